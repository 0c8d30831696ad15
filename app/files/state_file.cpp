#include "app/files/state_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "app/files/file_lock.hpp"
#include "app/files/paths.hpp"
#include "app/files/write_hooks.hpp"
#include "core/log.hpp"

namespace tovik_sf_lib::config::atomic_file_hooks {
void (*before_rename)() = nullptr;
}

namespace tovik_sf_lib::bot::state_file {

DataFolder default_data_folder() {
  return [] { return paths::data_dir(); };
}

DataFolder fixed_data_folder(std::filesystem::path folder) {
  return [folder = std::move(folder)]() -> std::optional<std::filesystem::path> { return folder; };
}

namespace {

// keep_aside's body, for a caller that holds the path's lock already.
void state_file_keep_aside_locked(const std::filesystem::path& path) {
  std::filesystem::path bad = path;
  bad += ".bad";
  std::error_code error;
  std::filesystem::rename(path, bad, error);
}

}  // namespace

std::optional<std::string> read(const std::filesystem::path& path) {
  return read(path, kNoReadLimit);
}

std::optional<std::string> read(const std::filesystem::path& path, std::size_t max_bytes) {
  file_lock::FileLock lock(path);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  const auto size = static_cast<std::uintmax_t>(info.st_size);
  const auto refuse = [&] {
    ::close(fd);
    tovik_sf_core::log::get("tovik_sf_lib::bot::state_file")
        ->warn("{} is larger than {} bytes: kept aside unread", path.filename().string(), max_bytes);
    state_file_keep_aside_locked(path);
    return std::nullopt;
  };
  if (size > max_bytes) return refuse();
  std::string text(static_cast<std::size_t>(size), '\0');
  std::size_t filled = 0;
  // A file that grows while it is read is taken in small steps up to its budget, never further.
  char more[4096];
  for (;;) {
    const bool sized = filled < text.size();
    const ssize_t n =
        sized ? ::read(fd, text.data() + filled, text.size() - filled) : ::read(fd, more, sizeof more);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    const auto got = static_cast<std::size_t>(n);
    if (sized) {
      filled += got;
      continue;
    }
    if (got > max_bytes - text.size()) return refuse();
    text.append(more, got);
    filled = text.size();
  }
  ::close(fd);
  text.resize(filled);
  return text;
}

namespace {

// Temporary files are ".<name>.tmp-XXXXXX"; the writers before the one writer left "<name>.tmp",
// "<name>.tmp.XXXXXX" and ".<name>.XXXXXX" behind.
constexpr std::string_view kStateFileTempMark = ".tmp-";

bool state_file_random_tail(std::string_view text) {
  if (text.size() != 6) return false;
  for (const char c : text) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

bool state_file_write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool state_file_fsync(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// The body of both: `create_only` puts the finished file in place with link(), which fails when
// the path exists, instead of rename().
std::expected<void, WriteFailure> state_file_put(const std::filesystem::path& path, std::string_view contents,
                                                 bool create_only, bool lock_for_rename = false) {
  using Step = WriteFailure::Step;
  const auto folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  const auto failure = [](Step step, std::string_view what, const std::filesystem::path& where) {
    const int error = errno;
    return std::unexpected(WriteFailure{
        step, error, fmt::format("could not {} {}: {}", what, where.string(), std::strerror(error))});
  };
  if (!paths::make_private_dirs(folder)) return failure(Step::Folder, "create", folder);
  std::string temp =
      (folder / ("." + path.filename().string() + std::string(kStateFileTempMark) + "XXXXXX")).string();
  // mkostemp opens with O_CREAT | O_EXCL and mode 0600.
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return failure(Step::Create, "create a temporary file for", path);
  const auto discard = [&](Step step, std::string_view what) {
    auto failed = failure(step, what, temp);
    ::unlink(temp.c_str());
    return failed;
  };
  if (!state_file_write_all(fd, contents)) {
    auto failed = discard(Step::Write, "write");
    ::close(fd);
    return failed;
  }
  if (!state_file_fsync(fd)) {
    auto failed = discard(Step::Flush, "flush");
    ::close(fd);
    return failed;
  }
  if (::close(fd) != 0) return discard(Step::Write, "close");
  if (config::atomic_file_hooks::before_rename != nullptr) config::atomic_file_hooks::before_rename();
  std::optional<file_lock::FileLock> lock;
  if (lock_for_rename) lock.emplace(path);
  const bool placed =
      create_only ? ::link(temp.c_str(), path.c_str()) == 0 : ::rename(temp.c_str(), path.c_str()) == 0;
  const int place_error = errno;
  lock.reset();
  errno = place_error;
  if (!placed) {
    auto failed = failure(Step::Replace, create_only ? "create" : "replace", path);
    ::unlink(temp.c_str());
    return failed;
  }
  if (create_only) ::unlink(temp.c_str());
  // The rename itself reaches the disk with the folder's entry.
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

}  // namespace

std::expected<void, WriteFailure> replace(const std::filesystem::path& path, std::string_view contents) {
  return state_file_put(path, contents, false);
}

std::expected<void, WriteFailure> create_new(const std::filesystem::path& path, std::string_view contents) {
  return state_file_put(path, contents, true);
}

bool is_temporary_name(std::string_view name) {
  if (name.size() > 7 && name.front() == '.') {
    const auto mark = name.rfind(kStateFileTempMark);
    if (mark != std::string_view::npos && mark > 1 &&
        state_file_random_tail(name.substr(mark + kStateFileTempMark.size())))
      return true;
  }
  // The earlier writers' names, still holding what a killed save was writing.
  if (name.size() > 4 && name.ends_with(".tmp") && name != ".tmp") return true;
  if (name.size() > 11 && state_file_random_tail(name.substr(name.size() - 6)) &&
      name.substr(name.size() - 11, 5) == ".tmp.")
    return true;
  if (name.size() > 13 && name.front() == '.' && state_file_random_tail(name.substr(name.size() - 6)) &&
      name.substr(name.size() - 12, 6) == ".json.")
    return true;
  return false;
}

std::size_t remove_stale_temporaries(const std::filesystem::path& folder) {
  std::size_t removed = 0;
  std::error_code error;
  std::filesystem::recursive_directory_iterator it(folder, error), end;
  for (; !error && it != end; it.increment(error)) {
    std::error_code ignored;
    if (it->is_symlink(ignored) || !it->is_regular_file(ignored)) continue;
    if (!is_temporary_name(it->path().filename().string())) continue;
    if (std::filesystem::remove(it->path(), ignored)) ++removed;
  }
  return removed;
}

bool write(const std::filesystem::path& path, std::string_view contents) {
  file_lock::FileLock lock(path);
  return replace(path, contents).has_value();
}

bool write_then_lock_rename(const std::filesystem::path& path, std::string_view contents) {
  return state_file_put(path, contents, false, true).has_value();
}

bool move(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (to.has_parent_path()) paths::make_private_dirs(to.parent_path());
  file_lock::FileLock lock(from);
  std::error_code error;
  std::filesystem::rename(from, to, error);
  return !error;
}

void keep_aside(const std::filesystem::path& path) {
  file_lock::FileLock lock(path);
  state_file_keep_aside_locked(path);
}

}  // namespace tovik_sf_lib::bot::state_file
