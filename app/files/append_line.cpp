#include "app/files/append_line.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "app/files/file_read.hpp"

namespace tovik_sf_lib::files {

int open_for_append(const char* path) noexcept {
  const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600);
  if (fd < 0) return -1;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

bool append_line(const std::filesystem::path& path, std::string_view line) {
  std::string text(line);
  text.push_back('\n');
  const int fd = open_for_append(path.c_str());
  if (fd < 0) return false;
  // One write: lines of bots that append at once never interleave.
  const auto written = ::write(fd, text.data(), text.size());
  const bool closed = ::close(fd) == 0;
  return written == static_cast<ssize_t>(text.size()) && closed;
}

}  // namespace tovik_sf_lib::files
