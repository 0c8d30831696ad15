/*
 * Replaces a file as one step by filling a temporary neighbour and renaming it over the target,
 * and reads whole files back. A write holds the mutex of its path from start to end, and after the
 * temporary file exists every failure before the rename completes goes through one exit that
 * removes it. Errors come back as text, with the system's reason for failed system calls.
 */
#include "app/config/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <utility>

#include <fmt/format.h>

namespace tovik_sf_lib::config {

namespace atomic_file_hooks {
void (*before_rename)() = nullptr;
}

namespace {

std::string errno_text(std::string_view what, const std::filesystem::path& path) {
  // Reads errno, so it has to run before another call can change it. In discard(errno_text(...))
  // the text is built before unlink runs.
  return fmt::format("{} {}: {}", what, path.string(), std::strerror(errno));
}

// One mutex per path, kept for the life of the process (a handful of configuration files).
std::mutex& path_mutex(const std::filesystem::path& path) {
  static std::mutex registry_mutex;
  static std::map<std::string, std::unique_ptr<std::mutex>> registry;
  std::lock_guard lock(registry_mutex);
  // The path is normalised as text, so "a/./b" and "a/b" share one mutex.
  auto& slot = registry[std::filesystem::absolute(path).lexically_normal().string()];
  if (!slot) slot = std::make_unique<std::mutex>();
  // The reference outlives registry_mutex: entries are not erased, and the mutex sits on the heap
  // behind its slot.
  return *slot;
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Leaves -1 behind, so the destructor does not close the descriptor a second time.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

}  // namespace

std::expected<void, std::string> write_file_atomic(const std::filesystem::path& path,
                                                   std::string_view contents) {
  std::lock_guard lock(path_mutex(path));
  const auto folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return std::unexpected(fmt::format("could not create {}: {}", folder.string(), ec.message()));

  // The temporary file shares the target's folder because rename cannot cross file systems.
  std::string temp = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
  Fd fd(::mkstemp(temp.data()));
  if (fd.get() < 0) return std::unexpected(errno_text("could not create a temporary file for", path));
  const auto discard = [&](std::string error) {
    ::unlink(temp.c_str());
    return std::unexpected(std::move(error));
  };
  if (::fchmod(fd.get(), S_IRUSR | S_IWUSR) != 0) return discard(errno_text("could not restrict", temp));
  std::size_t written = 0;
  while (written < contents.size()) {
    // write may take fewer bytes than asked, so the loop goes on from what was taken.
    const auto n = ::write(fd.get(), contents.data() + written, contents.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return discard(errno_text("could not write", temp));
    }
    written += static_cast<std::size_t>(n);
  }
  // Flushed before the rename; otherwise a crash could leave the new name on missing data.
  if (::fsync(fd.get()) != 0) return discard(errno_text("could not flush", temp));
  if (::close(fd.release()) != 0) return discard(errno_text("could not close", temp));
  if (atomic_file_hooks::before_rename != nullptr) atomic_file_hooks::before_rename();
  if (::rename(temp.c_str(), path.c_str()) != 0) return discard(errno_text("could not replace", path));
  // The rename itself reaches the disk with the folder.
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(fmt::format("could not open {}", path.string()));
  std::ostringstream buffer;
  // An empty file sets the fail bit on buffer, not on in, so it reads as an empty string.
  buffer << in.rdbuf();
  if (in.bad()) return std::unexpected(fmt::format("could not read {}", path.string()));
  return buffer.str();
}

}  // namespace tovik_sf_lib::config
