#pragma once
// The named loggers of the configuration modules.

#include <memory>

namespace spdlog {
class logger;
}

namespace tovik_sf_lib::config {

// "tovik_sf_lib::config": the readers and writers.
std::shared_ptr<spdlog::logger> config_logger();
// "tovik_sf_lib::config::methods": files, layers and migrations.
std::shared_ptr<spdlog::logger> methods_logger();

}  // namespace tovik_sf_lib::config
