/*
 * Replaces whole files, one writer per path at a time, and reads them back. Both writers hold the
 * path's mutex around `replace` and differ only in which part of its error they return.
 */
#include "app/files/atomic_file.hpp"

#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "app/files/file_read.hpp"
#include "app/files/state_file.hpp"

namespace tovik_sf_lib::files {

namespace {

// One mutex per path, kept for the life of the process (a handful of configuration files).
std::mutex& path_mutex(const std::filesystem::path& path) {
  static std::mutex registry_mutex;
  static std::map<std::string, std::unique_ptr<std::mutex>> registry;
  std::lock_guard lock(registry_mutex);
  // The first use of a path makes an empty slot. Entries are never erased and each mutex sits on
  // the heap, so the returned reference stays valid after the registry lock is released.
  auto& slot = registry[std::filesystem::absolute(path).lexically_normal().string()];
  if (!slot) slot = std::make_unique<std::mutex>();
  return *slot;
}

}  // namespace

std::expected<void, std::string> write_file_atomic(const std::filesystem::path& path,
                                                   std::string_view contents) {
  // Held until the return; writers of other paths do not wait, as the registry's own lock ended
  // inside `path_mutex`.
  std::lock_guard lock(path_mutex(path));
  auto written = replace(path, contents);
  if (!written) return std::unexpected(std::move(written.error().text));
  return {};
}

std::expected<void, std::string> write_file_atomic_reason(const std::filesystem::path& path,
                                                          std::string_view contents) {
  std::lock_guard lock(path_mutex(path));
  auto written = replace(path, contents);
  // The error number is read as an errno value, so EACCES gives "Permission denied" without the
  // path or the failed step.
  if (!written)
    return std::unexpected(std::error_code(written.error().error, std::generic_category()).message());
  return {};
}

std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path) {
  return read_whole_file(path, kDefaultReadBudget);
}

std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path,
                                                        std::size_t max_bytes) {
  // Unlocked, as its callers hold the path's lock or write it under their own.
  auto text = read_file_held(path, max_bytes);
  if (!text) return std::unexpected(std::move(text.error().text));
  // `*text` names a local's content, so without the move the whole string would be copied into the
  // result.
  return std::move(*text);
}

}  // namespace tovik_sf_lib::files
