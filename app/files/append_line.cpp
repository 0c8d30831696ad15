#include "app/files/append_line.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace tovik_sf_lib::files {

bool append_line(const std::filesystem::path& path, std::string_view line) {
  std::string text(line);
  text.push_back('\n');
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // One write: lines of bots that append at once never interleave.
  const auto written = ::write(fd, text.data(), text.size());
  const bool closed = ::close(fd) == 0;
  return written == static_cast<ssize_t>(text.size()) && closed;
}

}  // namespace tovik_sf_lib::files
