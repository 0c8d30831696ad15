/*
 * Hooks one shared sink into a set of loggers, lowers them to trace, and puts them back on
 * destruction. The constructors all end in attach, which fills two parallel lists that the
 * destructor walks by index. The text queries work on a snapshot of the sink's records, so asking
 * twice gives the same lines.
 */
#include "tests/support/log_capture.hpp"

#include <algorithm>

#include "core/log.hpp"

namespace tovik_sf_test {

LogCapture::LogCapture()
    : LogCapture({"tovik_sf_core::response", "tovik_sf_core::misc", "tovik_sf_core::gamestate",
                  "tovik_sf_core::gamestate::items", "tovik_sf_core::gamestate::keys_character",
                  "tovik_sf_core::gamestate::keys_world", "tovik_sf_core::gamestate::keys_fights",
                  "tovik_sf_core::gamestate::social", "tovik_sf_core::gamestate::guild",
                  "tovik_sf_core::gamestate::tavern", "tovik_sf_core::gamestate::rewards",
                  "tovik_sf_core::gamestate::fortress", "tovik_sf_core::gamestate::unlockables",
                  "tovik_sf_core::gamestate::arena", "tovik_sf_core::gamestate::dungeons",
                  "tovik_sf_core::command"}) {}

LogCapture::LogCapture(std::vector<std::string> targets) {
  for (const auto& target : targets)
    attach(tovik_sf_core::log::get(target));
}

LogCapture::LogCapture(std::shared_ptr<spdlog::logger> logger) {
  attach(std::move(logger));
}

// The level must be read before it is set to trace, or the destructor would restore trace. Both
// lists grow together, so entry k of one belongs to entry k of the other, and the logger is moved
// only after its last use here.
void LogCapture::attach(std::shared_ptr<spdlog::logger> logger) {
  levels_.push_back(logger->level());
  logger->sinks().push_back(sink_);
  logger->set_level(spdlog::level::trace);
  loggers_.push_back(std::move(logger));
}

LogCapture::~LogCapture() {
  for (std::size_t k = 0; k < loggers_.size(); ++k) {
    auto& sinks = loggers_[k]->sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
    loggers_[k]->set_level(levels_[k]);
  }
}

std::vector<std::string> LogCapture::lines() const {
  std::vector<std::string> out;
  // records() returns a copy, so moving the texts out leaves the sink's own records intact.
  for (auto& record : sink_->records())
    out.push_back(std::move(record.text));
  return out;
}

bool LogCapture::contains(const std::string& needle) const {
  return count(needle) > 0;
}

// Counts lines, not occurrences: a line holding the needle twice adds one, and an empty needle
// matches every captured line.
std::size_t LogCapture::count(const std::string& needle) const {
  const auto all = lines();
  return static_cast<std::size_t>(std::count_if(
      all.begin(), all.end(), [&](const std::string& l) { return l.find(needle) != std::string::npos; }));
}

}  // namespace tovik_sf_test
