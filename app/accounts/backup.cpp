#include "app/accounts/backup.hpp"

#include <cerrno>
#include <cstdint>
#include <system_error>

#include <fmt/format.h>

#include "app/files/file_lock.hpp"
#include "app/files/file_read.hpp"
#include "app/files/state_file.hpp"
#include "core/utf8.hpp"

namespace tovik_sf_lib::backup {
namespace {

std::string errno_text(int error) {
  return std::error_code(error, std::generic_category()).message();
}

}  // namespace

std::expected<void, std::string> write_backup(const std::filesystem::path& file, std::string_view text) {
  files::FileLock lock(file);
  // A killed export left its temporary copy (tokens included) in the user's folder: it goes first.
  files::remove_stale_temporaries_of(file);
  // The backup carries notification tokens: the one writer makes it whole, flushed and owner-only;
  // a failed export removes its temporary file.
  if (auto written = files::replace(file, text); !written)
    return std::unexpected(fmt::format("Failed to write backup: {}", errno_text(written.error().error)));
  return {};
}

std::expected<std::string, std::string> read_backup(const std::filesystem::path& file) {
  // The user's own file: read through the one reader (never blocking, regular files only), and
  // never moved aside.
  auto text = files::read_file(file, kMaxBackupBytes, files::OnUnreadable::Leave);
  if (!text) {
    using Kind = files::ReadFailure::Kind;
    switch (text.error().kind) {
      case Kind::TooLarge:
        return std::unexpected("Failed to read backup: larger than 32 MiB");
      case Kind::NotRegular:
        return std::unexpected("Failed to read backup: not a regular file");
      case Kind::Missing:
      case Kind::Unreadable:
        break;
    }
    return std::unexpected(fmt::format("Failed to read backup: {}", errno_text(text.error().error)));
  }
  if (!tovik_sf_core::utf8::is_valid(*text))
    return std::unexpected("Failed to read backup: stream did not contain valid UTF-8");
  return std::move(*text);
}

}  // namespace tovik_sf_lib::backup
