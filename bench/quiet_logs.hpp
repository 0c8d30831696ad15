#pragma once
// Warnings and errors only, for every logger made so far and every later one: a benchmark that
// logs each answer at the trace level measures the log instead (and fills the screen).

#include <spdlog/spdlog.h>

#include "core/log.hpp"

namespace tsf_bench {

inline void quiet_logs() {
  tovik_sf_core::log::set_setup([](spdlog::logger& logger) { logger.set_level(spdlog::level::warn); });
}

}  // namespace tsf_bench
