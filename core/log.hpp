#pragma once
// Named loggers whose names are the log targets ("tovik_sf_core::session", ...). Every logger made
// here gets the process's sinks and level rule, which the application installs once at start.

#include <spdlog/logger.h>

#include <memory>
#include <string>
#include <string_view>

namespace tovik_sf_core::log {

// The logger of a target; made on first use. Keep the result (a function-local static is enough).
std::shared_ptr<spdlog::logger> get(std::string_view target);

// How a logger is set up (sinks, level). Applied at once to every logger made so far and then to
// each new one. Until it is set, new loggers share the default logger's sinks.
using Setup = void (*)(spdlog::logger&);
void set_setup(Setup setup);

}  // namespace tovik_sf_core::log
