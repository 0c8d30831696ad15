#include "core/log.hpp"

#include <mutex>
#include <string>

namespace tovik_sf_core::log {

std::shared_ptr<spdlog::logger> get(std::string_view target) {
  static std::mutex mutex;
  const std::string name(target);
  std::lock_guard lock(mutex);
  if (auto existing = spdlog::get(name)) return existing;
  auto base = spdlog::default_logger();
  auto logger = std::make_shared<spdlog::logger>(name, base->sinks().begin(), base->sinks().end());
  logger->set_level(base->level());
  try {
    spdlog::register_logger(logger);
  } catch (const spdlog::spdlog_ex&) {
    // Registered by someone else meanwhile: use theirs.
    if (auto existing = spdlog::get(name)) return existing;
  }
  return logger;
}

}  // namespace tovik_sf_core::log
