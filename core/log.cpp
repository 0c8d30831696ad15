#include "core/log.hpp"

#include "core/old_server_map_log.hpp"

#include <spdlog/spdlog.h>

#include <mutex>
#include <string>
#include <unordered_map>

#include "core/keyed_shards.hpp"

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

std::shared_ptr<spdlog::logger> find_or_make(const std::string& target) {
  // A registered logger already has its setup: found without the factory's lock.
  if (auto existing = spdlog::get(target)) return existing;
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

}  // namespace

std::shared_ptr<spdlog::logger> get(std::string_view target_view) {
  // Bots ask for their loggers all the time, and spdlog's own look-up takes its registry's lock. A
  // registered logger is never dropped (set-ups change loggers in place), so each thread keeps the
  // ones it found.
  thread_local std::unordered_map<std::string, std::shared_ptr<spdlog::logger>, TextHash, std::equal_to<>>
      found;
  if (const auto it = found.find(target_view); it != found.end()) return it->second;
  std::string target(target_view);
  auto logger = find_or_make(target);
  found.emplace(std::move(target), logger);
  return logger;
}

void set_setup(Setup setup) {
  std::lock_guard guard(factory_mutex());
  current_setup() = setup;
  if (setup == nullptr) return;
  spdlog::apply_all([setup](const std::shared_ptr<spdlog::logger>& logger) { setup(*logger); });
}

}  // namespace tovik_sf_core::log

// The old-server-map log's path: one cell beside the loggers, filled by the process start.
namespace tovik_sf_core {
namespace {

struct OldServerMapLog {
  std::mutex mutex;
  std::optional<std::filesystem::path> path;
};

OldServerMapLog& old_server_map_log() {
  static OldServerMapLog cell;
  return cell;
}

}  // namespace

void set_old_server_map_log_path(std::filesystem::path path) {
  auto& cell = old_server_map_log();
  std::lock_guard lock(cell.mutex);
  cell.path = std::move(path);
}

std::optional<std::filesystem::path> old_server_map_log_path() {
  auto& cell = old_server_map_log();
  std::lock_guard lock(cell.mutex);
  return cell.path;
}

}  // namespace tovik_sf_core
