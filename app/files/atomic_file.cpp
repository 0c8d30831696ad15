#include "app/files/atomic_file.hpp"

#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <utility>

#include <fmt/format.h>

#include "app/files/state_file.hpp"

namespace tovik_sf_lib::config {

namespace {

// One mutex per path, kept for the life of the process (a handful of configuration files).
std::mutex& path_mutex(const std::filesystem::path& path) {
  static std::mutex registry_mutex;
  static std::map<std::string, std::unique_ptr<std::mutex>> registry;
  std::lock_guard lock(registry_mutex);
  auto& slot = registry[std::filesystem::absolute(path).lexically_normal().string()];
  if (!slot) slot = std::make_unique<std::mutex>();
  return *slot;
}

}  // namespace

std::expected<void, std::string> write_file_atomic(const std::filesystem::path& path,
                                                   std::string_view contents) {
  std::lock_guard lock(path_mutex(path));
  auto written = bot::state_file::replace(path, contents);
  if (!written) return std::unexpected(std::move(written.error().text));
  return {};
}

std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(fmt::format("could not open {}", path.string()));
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return std::unexpected(fmt::format("could not read {}", path.string()));
  return buffer.str();
}

}  // namespace tovik_sf_lib::config
