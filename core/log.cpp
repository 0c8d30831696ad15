#include "core/log.hpp"

#include <spdlog/spdlog.h>

#include <mutex>

namespace tovik_sf_core::log {
namespace {

std::mutex& factory_mutex() {
  static std::mutex mutex;
  return mutex;
}

Setup& current_setup() {
  static Setup setup = nullptr;
  return setup;
}

}  // namespace

std::shared_ptr<spdlog::logger> get(std::string_view name) {
  const std::string target(name);
  std::lock_guard guard(factory_mutex());
  if (auto existing = spdlog::get(target)) return existing;
  auto made = std::make_shared<spdlog::logger>(target, spdlog::default_logger()->sinks().begin(),
                                               spdlog::default_logger()->sinks().end());
  made->set_level(spdlog::level::trace);
  if (Setup setup = current_setup()) setup(*made);
  try {
    spdlog::register_logger(made);
  } catch (const spdlog::spdlog_ex&) {
    // Someone registered the name outside this factory; theirs stays.
    if (auto existing = spdlog::get(target)) return existing;
  }
  return made;
}

void set_setup(Setup setup) {
  std::lock_guard guard(factory_mutex());
  current_setup() = setup;
  if (setup == nullptr) return;
  spdlog::apply_all([setup](const std::shared_ptr<spdlog::logger>& logger) { setup(*logger); });
}

}  // namespace tovik_sf_core::log
