#include "tests/support/log_capture.hpp"

#include <algorithm>

#include "core/log.hpp"

namespace tovik_sf_test {

LogCapture::LogCapture(std::vector<std::string> targets) {
  for (const auto& target : targets) {
    auto logger = tovik_sf_core::log::get(target);
    levels_.push_back(logger->level());
    logger->sinks().push_back(sink_);
    logger->set_level(spdlog::level::trace);
    loggers_.push_back(std::move(logger));
  }
}

LogCapture::~LogCapture() {
  for (std::size_t k = 0; k < loggers_.size(); ++k) {
    auto& sinks = loggers_[k]->sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
    loggers_[k]->set_level(levels_[k]);
  }
}

bool LogCapture::contains(const std::string& needle) const {
  const auto all = lines();
  return std::any_of(all.begin(), all.end(),
                     [&](const std::string& l) { return l.find(needle) != std::string::npos; });
}

}  // namespace tovik_sf_test
