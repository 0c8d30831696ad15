#include "app/files/file_lock.hpp"

#include <unordered_map>

namespace tovik_sf_lib::files {
namespace {

std::shared_ptr<std::mutex> mutex_for(const std::filesystem::path& path) {
  static std::mutex registry_mutex;
  // Entries are kept for the process's life: one per history or statistics file, a small number.
  static std::unordered_map<std::string, std::shared_ptr<std::mutex>> registry;
  std::error_code error;
  auto absolute = std::filesystem::absolute(path, error);
  std::string key = (error ? path : absolute).lexically_normal().string();
  std::lock_guard guard(registry_mutex);
  auto& slot = registry[key];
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
