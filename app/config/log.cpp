#include "app/config/log.hpp"

#include "core/log.hpp"

namespace tovik_sf_lib::config {

std::shared_ptr<spdlog::logger> config_logger() {
  static const auto logger = tovik_sf_core::log::get("tovik_sf_lib::config");
  return logger;
}

std::shared_ptr<spdlog::logger> methods_logger() {
  static const auto logger = tovik_sf_core::log::get("tovik_sf_lib::config::methods");
  return logger;
}

}  // namespace tovik_sf_lib::config
