#include "app/accounts/backup.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

#include <fmt/format.h>

#include "app/files/state_file.hpp"
#include "core/utf8.hpp"

namespace tovik_sf_lib::backup {
namespace {

std::string errno_text(int error) {
  return std::error_code(error, std::generic_category()).message();
}

}  // namespace

std::expected<void, std::string> write_backup(const std::filesystem::path& file, std::string_view text) {
  // The backup carries notification tokens: the one writer makes it whole, flushed and owner-only.
  if (auto written = bot::state_file::replace(file, text); !written)
    return std::unexpected(fmt::format("Failed to write backup: {}", errno_text(written.error().error)));
  return {};
}

std::expected<std::string, std::string> read_backup(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(fmt::format("Failed to read backup: {}", errno_text(errno)));
  std::string text;
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      return std::unexpected(fmt::format("Failed to read backup: {}", errno_text(error)));
    }
    if (n == 0) break;
    if (text.size() + static_cast<std::size_t>(n) > kMaxBackupBytes) {
      ::close(fd);
      return std::unexpected("Failed to read backup: larger than 32 MiB");
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (!tovik_sf_core::utf8::is_valid(text))
    return std::unexpected("Failed to read backup: stream did not contain valid UTF-8");
  return text;
}

}  // namespace tovik_sf_lib::backup
