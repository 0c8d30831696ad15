#include "app/files/paths.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace tovik_sf_lib::files {
namespace {

// Filled at most once; readers hold the pointer without a lock, so a filled value is never freed.
std::atomic<const std::filesystem::path*>& fallback_cell() {
  static std::atomic<const std::filesystem::path*> cell{nullptr};
  return cell;
}

std::optional<std::string> home_from_passwd() {
  long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  while (true) {
    int rc = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
    if (rc == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (rc != 0 || found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] == '\0')
      return std::nullopt;
    return std::string(found->pw_dir);
  }
}

}  // namespace

std::optional<std::filesystem::path> config_base_dir() {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
    return std::filesystem::path(xdg);
  }
  // An empty HOME counts as unset: a relative ".config" would put the files under the working folder.
  std::optional<std::string> home;
  if (const char* env = std::getenv("HOME"); env != nullptr && env[0] != '\0') {
    home = env;
  } else {
    home = home_from_passwd();
  }
  if (home) return std::filesystem::path(*home) / ".config";
  return config_fallback();
}

void register_config_fallback(const std::filesystem::path& path) {
  auto* fresh = new std::filesystem::path(path);
  const std::filesystem::path* empty = nullptr;
  if (!fallback_cell().compare_exchange_strong(empty, fresh, std::memory_order_acq_rel)) delete fresh;
}

std::optional<std::filesystem::path> config_fallback() {
  if (const auto* stored = fallback_cell().load(std::memory_order_acquire)) return *stored;
  return std::nullopt;
}

void forget_config_fallback_for_testing() {
  // Between tests no reader holds the old value.
  delete fallback_cell().exchange(nullptr, std::memory_order_acq_rel);
}

std::optional<std::filesystem::path> data_dir() {
  auto base = config_base_dir();
  if (!base) return std::nullopt;
  return *base / kDataFolderName;
}

std::optional<std::filesystem::path> cache_dir() {
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && xdg[0] == '/')
    return std::filesystem::path(xdg) / kDataFolderName;
  std::optional<std::string> home;
  if (const char* env = std::getenv("HOME"); env != nullptr && env[0] != '\0') {
    home = env;
  } else {
    home = home_from_passwd();
  }
  if (!home || (*home)[0] != '/') return std::nullopt;
  return std::filesystem::path(*home) / ".cache" / kDataFolderName;
}

std::optional<std::filesystem::path> logs_dir() {
  auto data = data_dir();
  if (!data) return std::nullopt;
  return *data / "logs";
}

std::optional<std::filesystem::path> analytics_dir() {
  auto data = data_dir();
  if (!data) return std::nullopt;
  return *data / "analytics";
}

std::string today_text() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

std::optional<std::filesystem::path> log_file_path() {
  auto logs = logs_dir();
  if (!logs) return std::nullopt;
  return *logs / ("tovik-sf_" + today_text() + ".log");
}

bool make_private_dirs(const std::filesystem::path& folder) {
  if (folder.empty()) return false;
  // Every save comes here. A mkdir of a folder that exists still takes its parent's lock for
  // writing, so an existing folder is only looked at: the bots' saves must not queue on the
  // data folder's parents.
  if (struct stat info{}; stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return true;
  std::filesystem::path partial;
  for (const auto& piece : folder) {
    partial /= piece;
    if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat info {};
  return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace tovik_sf_lib::files
