#pragma once
// Named loggers of the game client, one per log target ("tovik_sf_core::response", ...). A logger is
// made on first use with the default logger's sinks and level; the application later gives the
// default logger its own sinks, tests add capturing ones.

#include <spdlog/spdlog.h>

#include <memory>
#include <string_view>

namespace tovik_sf_core::log {

std::shared_ptr<spdlog::logger> get(std::string_view target);

}  // namespace tovik_sf_core::log
