/*
 * Attaches a ring buffer to a logger for the lifetime of one object and hands the messages back as
 * text. The constructor saves the logger's level and lowers it to trace, and the destructor takes
 * the buffer off and restores the level. texts() and contains() both read through lines(), which
 * copies what the buffer holds at that moment. Only the last 1000 messages are kept.
 */
#pragma once
// Collects what a configuration logger logs while the capture lives.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

namespace tovik_sf_lib::config::testing {

struct LoggedLine {
  spdlog::level::level_enum level;
  std::string text;
};

class LogCapture {
 public:
  explicit LogCapture(std::shared_ptr<spdlog::logger> logger)
      : logger_(std::move(logger)), sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(1000)) {
    saved_level_ = logger_->level();
    logger_->set_level(spdlog::level::trace);
    logger_->sinks().push_back(sink_);
  }
  ~LogCapture() {
    auto& sinks = logger_->sinks();
    // Matches by pointer, so sinks attached by others stay.
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
    logger_->set_level(saved_level_);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LoggedLine> lines() const {
    std::vector<LoggedLine> out;
    for (const auto& message : sink_->last_raw()) {
      // Built from pointer and length because the payload is a view without a promised terminating
      // zero.
      out.push_back({message.level, std::string(message.payload.data(), message.payload.size())});
    }
    return out;
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& line : lines())
      out.push_back(line.text);
    return out;
  }
  bool contains(const std::string& part) const {
    for (const auto& line : lines()) {
      if (line.text.find(part) != std::string::npos) return true;
    }
    return false;
  }

 private:
  std::shared_ptr<spdlog::logger> logger_;
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
  spdlog::level::level_enum saved_level_ = spdlog::level::info;
};

}  // namespace tovik_sf_lib::config::testing
