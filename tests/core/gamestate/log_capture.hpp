/*
 * Constructing a capture gives its loggers one shared in-memory sink, and destroying it takes that
 * sink away again. In between, each message passes from a logger to LineSink, which stores it as a
 * CapturedLine that lines() and count() read back. Messages logged before the capture exists are
 * not seen, so it has to be created ahead of the code under test.
 */
#pragma once
// Captures the lines that named loggers write, for checks on the exact log texts.

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/log.hpp"

namespace tovik_sf_test {

struct CapturedLine {
  std::string target;
  spdlog::level::level_enum level;
  std::string text;
};

class LineSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  std::vector<CapturedLine> lines;

 protected:
  // The message only refers to text owned by the logging call, so both strings are copied. The
  // payload is the text before any output pattern is applied, which keeps times and level names
  // out of the checks. base_sink already holds its mutex here.
  void sink_it_(const spdlog::details::log_msg& msg) override {
    lines.push_back({std::string(msg.logger_name.begin(), msg.logger_name.end()), msg.level,
                     std::string(msg.payload.begin(), msg.payload.end())});
  }
  void flush_() override {}
};

// Attaches one sink to the given targets for the life of the object.
class LineCapture {
 public:
  explicit LineCapture(std::vector<std::string> targets =
                           {"tovik_sf_core::response", "tovik_sf_core::misc", "tovik_sf_core::gamestate",
                            "tovik_sf_core::gamestate::items", "tovik_sf_core::gamestate::keys_character",
                            "tovik_sf_core::gamestate::keys_world", "tovik_sf_core::gamestate::keys_fights",
                            "tovik_sf_core::gamestate::social", "tovik_sf_core::gamestate::guild",
                            "tovik_sf_core::gamestate::tavern", "tovik_sf_core::gamestate::rewards",
                            "tovik_sf_core::gamestate::fortress", "tovik_sf_core::gamestate::unlockables",
                            "tovik_sf_core::gamestate::arena", "tovik_sf_core::gamestate::dungeons",
                            "tovik_sf_core::command"})
      : sink_(std::make_shared<LineSink>()) {
    for (const auto& t : targets) {
      auto logger = tovik_sf_core::log::get(t);
      // A logger drops messages below its level before they reach a sink, so the level is lowered
      // first.
      logger->set_level(spdlog::level::trace);
      logger->sinks().push_back(sink_);
      loggers_.push_back(std::move(logger));
    }
  }
  ~LineCapture() {
    for (auto& logger : loggers_) {
      auto& sinks = logger->sinks();
      // Removes only this object's sink, so sinks that others added to the same logger stay
      // attached.
      sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
    }
  }
  LineCapture(const LineCapture&) = delete;
  LineCapture& operator=(const LineCapture&) = delete;

  const std::vector<CapturedLine>& lines() const { return sink_->lines; }
  // Counts lines that contain the text, not occurrences: a line that holds it twice counts once.
  std::size_t count(const std::string& needle) const {
    return static_cast<std::size_t>(std::count_if(lines().begin(), lines().end(), [&](const CapturedLine& l) {
      return l.text.find(needle) != std::string::npos;
    }));
  }
  void clear() { sink_->lines.clear(); }

 private:
  std::shared_ptr<LineSink> sink_;
  std::vector<std::shared_ptr<spdlog::logger>> loggers_;
};

}  // namespace tovik_sf_test
