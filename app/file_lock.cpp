/*
 * Serialises work on one file among this process's threads, and replaces a file's contents through
 * a temporary sibling. `replace_file` takes no lock and uses one fixed temporary name per path, so
 * callers writing the same path need to hold its `FileLock` around the call.
 */
#include "app/file_lock.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <unordered_map>

namespace tovik_sf_lib::file_lock {
namespace {

std::shared_ptr<std::mutex> mutex_for(const std::filesystem::path& path) {
  static std::mutex registry_mutex;
  // Entries are kept for the process's life: one per history or statistics file, a small number.
  static std::unordered_map<std::string, std::shared_ptr<std::mutex>> registry;
  // Textual only: `a/./b` and `a/x/../b` share one key, while symbolic links are not followed.
  std::string key = std::filesystem::absolute(path).lexically_normal().string();
  std::lock_guard guard(registry_mutex);
  auto& slot = registry[key];
  if (!slot) slot = std::make_shared<std::mutex>();
  return slot;
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write may take only part: of 10 bytes with n = 4, the last 6 go round again.
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

FileLock::FileLock(const std::filesystem::path& path) : mutex_(mutex_for(path)), lock_(*mutex_) {}

bool replace_file(const std::filesystem::path& path, std::string_view contents, unsigned mode) {
  std::filesystem::path temp = path;
  temp += ".tmp";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return false;
  bool ok = write_all(fd, contents) && ::fsync(fd) == 0;
  // `close` stands first so that the descriptor is released even when the write or sync failed.
  ok = (::close(fd) == 0) && ok;
  if (ok && ::rename(temp.c_str(), path.c_str()) == 0) {
    // The rename itself reaches the disk with the folder's entry.
    int dir =
        ::open(path.has_parent_path() ? path.parent_path().c_str() : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
    return true;
  }
  ::unlink(temp.c_str());
  return false;
}

}  // namespace tovik_sf_lib::file_lock
