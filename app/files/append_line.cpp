#include "app/files/append_line.hpp"

#include <spdlog/logger.h>

#include <cerrno>
#include <mutex>
#include <set>
#include <string>
#include <system_error>

#include "core/utf8.hpp"

namespace tovik_sf_lib::files {

namespace {

// The files whose last append failed, so each failure is told once.
struct FailingFiles {
  std::mutex mutex;
  std::set<std::string, std::less<>> paths;
};

FailingFiles& failing_files() {
  static auto* files = new FailingFiles;
  return *files;
}

// A bound for a pathological run of failing names; past it a failure is still told each time.
constexpr std::size_t kMaxFailingFiles = 4096;

}  // namespace

bool append_line_or_warn(const std::filesystem::path& path, std::string_view line, spdlog::logger& log) {
  if (append_line(path, line)) {
    auto& failing = failing_files();
    std::lock_guard lock(failing.mutex);
    if (!failing.paths.empty()) {
      if (const auto it = failing.paths.find(path.native()); it != failing.paths.end())
        failing.paths.erase(it);
    }
    return true;
  }
  const int error = errno;
  {
    auto& failing = failing_files();
    std::lock_guard lock(failing.mutex);
    if (failing.paths.contains(path.native())) return false;
    if (failing.paths.size() < kMaxFailingFiles) failing.paths.emplace(path.native());
  }
  log.warn("Could not append a line to {}: {}", tovik_sf_core::utf8::for_log_line(path.native()),
           std::error_code(error, std::generic_category()).message());
  return false;
}

}  // namespace tovik_sf_lib::files
