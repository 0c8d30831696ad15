#include "app/config/log.hpp"

#include <spdlog/spdlog.h>
#include <mutex>

namespace tovik_sf_lib::config {

namespace {

std::shared_ptr<spdlog::logger> named(const char* name) {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  if (auto existing = spdlog::get(name)) return existing;
  // Until the application installs its own sinks, log where the default logger logs.
  auto created = std::make_shared<spdlog::logger>(name, spdlog::default_logger()->sinks().begin(),
                                                  spdlog::default_logger()->sinks().end());
  created->set_level(spdlog::level::trace);
  spdlog::register_logger(created);
  return created;
}

}  // namespace

std::shared_ptr<spdlog::logger> config_logger() {
  static const auto logger = named("tovik_sf_lib::config");
  return logger;
}

std::shared_ptr<spdlog::logger> methods_logger() {
  static const auto logger = named("tovik_sf_lib::config::methods");
  return logger;
}

}  // namespace tovik_sf_lib::config
