#include "app/files/file_lock.hpp"

#include <array>
#include <functional>
#include <unordered_map>

namespace tovik_sf_lib::files {
namespace {

std::shared_ptr<std::mutex> mutex_for(const std::filesystem::path& path) {
  // Entries are kept for the process's life: one per history or statistics file, a few per
  // character. Every bot's every file read and write comes here, so the table is split by the
  // path's hash, each part behind its own lock.
  struct Part {
    std::mutex mutex;
    std::unordered_map<std::string, std::shared_ptr<std::mutex>> locks;
  };
  static std::array<Part, 64> parts;
  std::error_code error;
  auto absolute = std::filesystem::absolute(path, error);
  std::string key = (error ? path : absolute).lexically_normal().string();
  auto& part = parts[std::hash<std::string>{}(key) % parts.size()];
  std::lock_guard guard(part.mutex);
  auto& slot = part.locks[key];
  if (!slot) slot = std::make_shared<std::mutex>();
  return slot;
}

}  // namespace

namespace file_lock_hooks {
void (*contended)(const std::filesystem::path& path) = nullptr;
}

FileLock::FileLock(const std::filesystem::path& path)
    : mutex_(mutex_for(path)), lock_(*mutex_, std::try_to_lock) {
  if (lock_.owns_lock()) return;
  if (file_lock_hooks::contended != nullptr) file_lock_hooks::contended(path);
  lock_.lock();
}

}  // namespace tovik_sf_lib::files
