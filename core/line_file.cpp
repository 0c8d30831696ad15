#include "core/line_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace tovik_sf_core::line_file {

namespace {

// Opens a regular file for appending (0600 when new); anything else, a fifo or a device, is refused.
int open_regular(const char* path, int access) noexcept {
  const int fd = ::open(path, access | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600);
  if (fd < 0) return -1;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

}  // namespace

int open_for_append(const char* path) noexcept {
  return open_regular(path, O_WRONLY);
}

namespace {

// How far back the start of a cut line is looked for: a cut is one write's tail, a line or a batch
// of lines; a longer one is ended instead of cut away.
constexpr off_t kCutScanBytes = off_t{1} << 20;

// False only when the last byte was read and is not a line feed.
bool last_byte_is_line_feed(int fd, off_t size) noexcept {
  if (size <= 0) return true;
  char last = '\n';
  ssize_t got = -1;
  do {
    got = ::pread(fd, &last, 1, size - 1);
  } while (got < 0 && errno == EINTR);
  return got != 1 || last == '\n';
}

// The offset just past the file's last line feed (0 when a cut line is all it holds), or -1 when
// that is not within kCutScanBytes of the end or the file cannot be read.
off_t end_of_whole_lines(int fd, off_t size) noexcept {
  char chunk[4096];
  off_t end = size;
  while (end > 0 && size - end < kCutScanBytes) {
    const off_t begin = end > static_cast<off_t>(sizeof chunk) ? end - static_cast<off_t>(sizeof chunk) : 0;
    ssize_t got = -1;
    do {
      got = ::pread(fd, chunk, static_cast<std::size_t>(end - begin), begin);
    } while (got < 0 && errno == EINTR);
    if (got != end - begin) return -1;
    for (off_t i = end - begin; i > 0; --i) {
      if (chunk[i - 1] == '\n') return begin + i;
    }
    end = begin;
  }
  return end == 0 ? 0 : -1;
}

// As open_for_append, but readable too, so the end can be looked at; a file that may be written but
// not read is appended to all the same.
int open_line_file(const char* path) noexcept {
  // Read access lets a cut last line be found; a file we may only append to is still appended to.
  const int fd = open_regular(path, O_RDWR);
  return fd < 0 && errno == EACCES ? open_for_append(path) : fd;
}

// After a kill cut the file's last line: cuts the piece away (it is no line a reader could use,
// and a piece of a name or a code would read as a whole one once a line follows it). True when the
// file now ends on a line feed; false when the piece stays and a line feed must end it.
bool drop_cut_line(int fd) noexcept {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || last_byte_is_line_feed(fd, info.st_size)) return true;
  const off_t whole = end_of_whole_lines(fd, info.st_size);
  return whole >= 0 && ::ftruncate(fd, whole) == 0;
}

}  // namespace

bool ends_on_line_feed(const std::filesystem::path& path) noexcept {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return true;
  struct stat info {};
  const bool ends =
      ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || last_byte_is_line_feed(fd, info.st_size);
  ::close(fd);
  return ends;
}

bool append_line(const std::filesystem::path& path, std::string_view line) {
  const int fd = open_line_file(path.c_str());
  if (fd < 0) return false;
  // Held until the close: another appender cannot write between the look at the end and the write,
  // so a cut line is dealt with once, not once by each.
  while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  std::string text;
  text.reserve(line.size() + 2);
  if (!drop_cut_line(fd)) text.push_back('\n');
  text.append(line);
  text.push_back('\n');
  // One write: lines of bots that append at once never interleave.
  const auto written = ::write(fd, text.data(), text.size());
  int error = errno;
  // A regular file's write stops short only at the disk's end or the file's size limit.
  if (written >= 0 && written != static_cast<ssize_t>(text.size())) error = ENOSPC;
  const bool closed = ::close(fd) == 0;
  if (written != static_cast<ssize_t>(text.size())) {
    errno = error;
    return false;
  }
  return closed;
}

}  // namespace tovik_sf_core::line_file
