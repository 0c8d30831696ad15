/*
 * Writes a backup text to a file and reads it back through raw POSIX calls, returning system
 * errors as message text. Both directions loop until the whole text has moved, and reading ends
 * with a UTF-8 check, so a caller gets either complete, well-formed text or an error.
 */
#include "app/backup.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

#include <fmt/format.h>

namespace tovik_sf_lib::backup {
namespace {

std::string errno_text(int error) {
  return std::error_code(error, std::generic_category()).message();
}

// Decodes each sequence and checks its value, not just its byte pattern. E2 82 AC gives 0x2, then
// 0x82, then 0x20AC, which is above the three-byte minimum of 0x800 and passes.
bool valid_utf8(std::string_view text) {
  std::size_t k = 0;
  while (k < text.size()) {
    const auto b0 = static_cast<unsigned char>(text[k]);
    if (b0 < 0x80) {
      ++k;
      continue;
    }
    std::size_t len = 0;
    std::uint32_t cp = 0;
    std::uint32_t min = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
      return false;
    }
    if (k + len > text.size()) return false;
    for (std::size_t j = 1; j < len; ++j) {
      const auto b = static_cast<unsigned char>(text[k + j]);
      if ((b & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (b & 0x3F);
    }
    // Rejects encodings longer than needed, as E0 80 80 giving 0, and surrogates, as ED A0 80
    // giving 0xD800.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    k += len;
  }
  return true;
}

}  // namespace

std::expected<void, std::string> write_backup(const std::filesystem::path& file, std::string_view text) {
  // The backup carries notification tokens: a new file is readable by its owner only.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(fmt::format("Failed to write backup: {}", errno_text(errno)));
  // A write may take only part of the text, so the view shrinks by what was taken.
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first, since close may change errno.
      const int error = errno;
      ::close(fd);
      return std::unexpected(fmt::format("Failed to write backup: {}", errno_text(error)));
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::close(fd) != 0) return std::unexpected(fmt::format("Failed to write backup: {}", errno_text(errno)));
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
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  // Checked on the joined text, because a character can straddle two reads.
  if (!valid_utf8(text)) return std::unexpected("Failed to read backup: stream did not contain valid UTF-8");
  return text;
}

}  // namespace tovik_sf_lib::backup
