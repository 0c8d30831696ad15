#pragma once
// Captures the lines that core and app loggers write while it lives: a sink is added to the named
// loggers (made on first use like the code under test makes them) at trace level, and removed again
// with their levels restored.

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tovik_sf_test {

// One captured line, for checks on where and at which level it was written.
struct LogRecord {
  std::string target;
  spdlog::level::level_enum level;
  std::string text;
};

class CaptureSink : public spdlog::sinks::base_sink<std::mutex> {
 public:
  std::vector<LogRecord> records() {
    std::lock_guard lock(mutex_);
    return records_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    records_.clear();
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    records_.push_back({std::string(msg.logger_name.begin(), msg.logger_name.end()), msg.level,
                        std::string(msg.payload.begin(), msg.payload.end())});
  }
  void flush_() override {}

 private:
  std::vector<LogRecord> records_;
};

class LogCapture {
 public:
  // The core's reply, game-state and command loggers: where parsing reports what it skipped.
  LogCapture();
  explicit LogCapture(std::vector<std::string> targets);
  explicit LogCapture(std::shared_ptr<spdlog::logger> logger);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // The texts alone.
  std::vector<std::string> lines() const;
  std::vector<LogRecord> records() const { return sink_->records(); }
  bool contains(const std::string& needle) const;
  // Lines holding `needle`.
  std::size_t count(const std::string& needle) const;
  void clear() { sink_->clear(); }

 private:
  void attach(std::shared_ptr<spdlog::logger> logger);

  std::shared_ptr<CaptureSink> sink_ = std::make_shared<CaptureSink>();
  std::vector<std::shared_ptr<spdlog::logger>> loggers_;
  std::vector<spdlog::level::level_enum> levels_;
};

}  // namespace tovik_sf_test
