/*
 * Reads whole files under a size budget and puts new contents in place in one step. Every writer
 * ends in state_file_put, which fills and flushes a temporary file beside the target, then renames
 * or links it to the final name. Reads end in read_file_held, which may move an unreadable file
 * aside; read_tail stands apart and takes no lock. FileLock is not recursive: replace, create_new,
 * replace_program and read_file_held leave it to the caller, while the other readers and writers,
 * move and keep_aside take it themselves, so a thread that holds it must not call them.
 */
#include "app/files/state_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <system_error>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "app/files/file_lock.hpp"
#include "app/files/file_read.hpp"
#include "app/files/paths.hpp"
#include "app/files/program_file.hpp"
#include "app/files/write_hooks.hpp"
#include "core/log.hpp"

namespace tovik_sf_lib::files::atomic_file_hooks {
void (*before_rename)() = nullptr;
int (*open_error)(const char*) = nullptr;
}  // namespace tovik_sf_lib::files::atomic_file_hooks

namespace tovik_sf_lib::files {

DataFolder default_data_folder() {
  // The folder is looked up at each call, so a later change of the environment or of the fallback
  // is seen.
  return [] { return data_dir(); };
}

DataFolder fixed_data_folder(std::filesystem::path folder) {
  return [folder = std::move(folder)]() -> std::optional<std::filesystem::path> { return folder; };
}

namespace {

// keep_aside's body, for a caller that holds the path's lock already.
bool state_file_keep_aside_locked(const std::filesystem::path& path) {
  std::filesystem::path bad = path;
  // += adds to the file name itself ("a.json" becomes "a.json.bad"), so the copy stays in the same
  // folder and the rename never crosses file systems. An older copy there is replaced.
  bad += ".bad";
  std::error_code error;
  std::filesystem::rename(path, bad, error);
  return !error;
}

const std::shared_ptr<spdlog::logger>& state_file_logger() {
  static const auto made = tovik_sf_core::log::get("tovik_sf_lib::bot::state_file");
  return made;
}

std::string state_file_reason(int error) {
  return std::error_code(error, std::generic_category()).message();
}

}  // namespace

std::expected<std::string, ReadFailure> read_file(const std::filesystem::path& path, std::size_t max_bytes,
                                                  OnUnreadable on_unreadable) {
  // Held over the read and the move aside, so a writer that takes the same lock cannot put a good
  // file in place between the two and have that one moved.
  FileLock lock(path);
  return read_file_held(path, max_bytes, on_unreadable);
}

std::expected<std::string, ReadFailure> read_file_held(const std::filesystem::path& path,
                                                       std::size_t max_bytes, OnUnreadable on_unreadable) {
  using Kind = ReadFailure::Kind;
  const std::string name = path.filename().string();
  // Set before refuse is called for a folder; refuse sees it by reference and then only logs,
  // because moving a folder would take everything in it along.
  bool is_folder = false;
  // Builds the failure for every kind but Missing and, under KeepAside, moves the file on the way
  // out. The descriptor is already closed when this runs.
  const auto refuse = [&](Kind kind, int error, std::string reason) -> std::unexpected<ReadFailure> {
    ReadFailure failure{kind, error, fmt::format("{} could not be read: {}", path.string(), reason)};
    if (on_unreadable == OnUnreadable::KeepAside) {
      if (is_folder) {
        state_file_logger()->warn("{} is not a file ({}): left as it is", name, reason);
      } else {
        if (state_file_keep_aside_locked(path)) {
          state_file_logger()->warn("{} could not be read ({}): kept aside as {}.bad", name, reason, name);
        } else {
          state_file_logger()->warn("{} could not be read ({}) nor kept aside", name, reason);
        }
      }
    }
    return std::unexpected(std::move(failure));
  };
  auto* const hook = atomic_file_hooks::open_error;
  const int simulated = hook != nullptr ? hook(path.c_str()) : 0;
  // Without O_NONBLOCK a FIFO would hold the open until a writer came.
  const int fd = simulated != 0 ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  // A simulated failure goes through errno, so it takes the same branches below as a real one.
  if (simulated != 0) errno = simulated;
  if (fd < 0) {
    const int error = errno;
    // ENOTDIR means that a part of the path before the name is not a folder, so the file cannot
    // exist either. Nothing is logged or moved for a missing file.
    if (error == ENOENT || error == ENOTDIR) {
      return std::unexpected(
          ReadFailure{Kind::Missing, error, fmt::format("{} does not exist", path.string())});
    }
    return refuse(Kind::Unreadable, error, state_file_reason(error));
  }
  // The open descriptor is examined, not the path, so the type and size belong to the very file
  // that is read even if the path is renamed over meanwhile.
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    return refuse(Kind::Unreadable, error, state_file_reason(error));
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    is_folder = S_ISDIR(info.st_mode);
    return refuse(Kind::NotRegular, 0, is_folder ? "it is a folder" : "it is not a regular file");
  }
  const auto too_large = [&] {
    ::close(fd);
    return refuse(Kind::TooLarge, EFBIG, fmt::format("larger than {} bytes", max_bytes));
  };
  const auto size = static_cast<std::uintmax_t>(info.st_size);
  // A file of exactly max_bytes is still read. Past this check text.size() is never above
  // max_bytes, which the subtraction in the loop relies on.
  if (size > max_bytes) return too_large();
  std::string text(static_cast<std::size_t>(size), '\0');
  std::size_t filled = 0;
  // A file that grows while it is read is taken in small steps up to its budget, never further.
  char more[4096];
  // Fills the size that fstat gave first, then keeps reading into the small buffer until the end
  // of the file. A file of 10 bytes with a budget of 12 that grows by 3 fills 10, then gets 3
  // more; 3 is above 12 - 10, so it is refused as too large.
  for (;;) {
    const bool sized = filled < text.size();
    const ssize_t n =
        sized ? ::read(fd, text.data() + filled, text.size() - filled) : ::read(fd, more, sizeof more);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      return refuse(Kind::Unreadable, error, state_file_reason(error));
    }
    if (n == 0) break;
    const auto got = static_cast<std::size_t>(n);
    if (sized) {
      filled += got;
      continue;
    }
    // Compared by subtraction because text.size() + got could wrap when the budget is near the
    // largest size_t.
    if (got > max_bytes - text.size()) return too_large();
    text.append(more, got);
    // Keeps filled equal to the text's size, so the next round reads into the small buffer again.
    filled = text.size();
  }
  ::close(fd);
  // A file that shrank after fstat ends early; this cuts off the zero bytes that were never
  // filled.
  text.resize(filled);
  return text;
}

// Takes no lock and only reads up to the size seen at the start, so what is appended meanwhile is
// left out. The result may begin in the middle of a line or of a multi-byte character.
std::expected<std::string, ReadFailure> read_tail(const std::filesystem::path& path, std::size_t max_bytes) {
  using Kind = ReadFailure::Kind;
  const auto failed = [&](Kind kind, int error, std::string_view reason) {
    return std::unexpected(
        ReadFailure{kind, error, fmt::format("{} could not be read: {}", path.string(), reason)});
  };
  auto* const hook = atomic_file_hooks::open_error;
  const int simulated = hook != nullptr ? hook(path.c_str()) : 0;
  const int fd = simulated != 0 ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    const int error = simulated != 0 ? simulated : errno;
    if (error == ENOENT || error == ENOTDIR) return failed(Kind::Missing, error, "it does not exist");
    return failed(Kind::Unreadable, error, state_file_reason(error));
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return failed(Kind::NotRegular, 0, "it is not a regular file");
  }
  const auto size = static_cast<std::uintmax_t>(info.st_size);
  // For 1000 bytes and a max_bytes of 300 the read starts at 700. The comparison keeps the
  // unsigned difference from wrapping for a shorter file.
  const std::uintmax_t start = size > max_bytes ? size - max_bytes : 0;
  std::string text(static_cast<std::size_t>(size - start), '\0');
  std::size_t filled = 0;
  while (filled < text.size()) {
    const ssize_t n =
        ::pread(fd, text.data() + filled, text.size() - filled, static_cast<off_t>(start + filled));
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      return failed(Kind::Unreadable, error, state_file_reason(error));
    }
    if (n == 0) break;  // it shrank meanwhile: what was there
    filled += static_cast<std::size_t>(n);
  }
  ::close(fd);
  text.resize(filled);
  return text;
}

std::optional<std::string> read(const std::filesystem::path& path) {
  return read(path, kDefaultReadBudget);
}

// Gives none for a missing file and for one that could not be read alike; a caller that must tell
// them apart uses read_file. A file over the budget is moved aside like any other unreadable one.
std::optional<std::string> read(const std::filesystem::path& path, std::size_t max_bytes) {
  // No read goes without a budget.
  if (max_bytes == kNoReadLimit) max_bytes = kDefaultReadBudget;
  auto text = read_file(path, max_bytes);
  if (!text) return std::nullopt;
  return std::move(*text);
}

namespace {

// Temporary files are ".<name>.tmp-XXXXXX"; the writers before the one writer left "<name>.tmp",
// "<name>.tmp.XXXXXX" and ".<name>.XXXXXX" behind.
constexpr std::string_view kStateFileTempMark = ".tmp-";

// Matches what mkostemp puts in place of XXXXXX: six letters or digits. The cast matters because
// isalnum is undefined for a negative char.
bool state_file_random_tail(std::string_view text) {
  if (text.size() != 6) return false;
  for (const char c : text) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// write may take only part of the data, so the rest is offered again until none is left. On false,
// errno still tells the reason.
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

// Writes the pieces, asking the kernel to start on every few megabytes as they come: the fsync at
// the end then waits for the last of them, not for the whole file.
class StateFileOut {
 public:
  // The descriptor is borrowed: state_file_put opens and closes it.
  explicit StateFileOut(int fd) : fd_(fd) {}
  void put(std::string_view data) {
    while (ok_ && !data.empty()) {
      // A write never crosses a step, so the unstarted part reaches kStep exactly and the equality
      // below cannot be jumped over. A piece of 5 MiB goes out as 2, 2 and 1 MiB; the last 1 MiB
      // is left to the fsync.
      const std::size_t n = std::min(data.size(), kStep - (written_ - started_));
      ok_ = state_file_write_all(fd_, data.substr(0, n));
      written_ += n;
      data.remove_prefix(n);
      if (written_ - started_ == kStep) {
#if defined(__linux__)
        ::sync_file_range(fd_, static_cast<off_t>(started_), static_cast<off_t>(kStep),
                          SYNC_FILE_RANGE_WRITE);
#endif
        // This only starts the disk writes and its result is not looked at; whether the data
        // arrived is decided by the fsync.
        started_ = written_;
      }
    }
  }
  bool ok() const {
    return ok_;
  }

 private:
  static constexpr std::size_t kStep = 2u << 20;
  int fd_;
  bool ok_ = true;
  std::size_t written_ = 0;
  std::size_t started_ = 0;
};

bool state_file_fsync(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

Pieces state_file_whole(std::string_view contents) {
  // Captures the view, not the characters, so the contents must outlive the returned function.
  return [contents](const Put& put) { put(contents); };
}

// How the body puts a file in place.
struct PutWay {
  // link() instead of rename(): fails when the path exists.
  bool create_only = false;
  // The file's lock is taken for the rename alone.
  bool lock_for_rename = false;
  // The finished file's mode, set before its first byte.
  mode_t mode = 0600;
  // The program's folder is there and not ours to make private.
  bool make_folders = true;
};

// The body of every writer.
std::expected<void, WriteFailure> state_file_put(const std::filesystem::path& path, const Pieces& contents,
                                                 const PutWay& way) {
  using Step = WriteFailure::Step;
  const auto folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  // Reads errno, so it must run before any other call that could change it.
  const auto failure = [](Step step, std::string_view what, const std::filesystem::path& where) {
    const int error = errno;
    return std::unexpected(WriteFailure{
        step, error, fmt::format("could not {} {}: {}", what, where.string(), std::strerror(error))});
  };
  if (way.make_folders && !make_private_dirs(folder)) return failure(Step::Folder, "create", folder);
  // The temporary file sits in the target's folder because rename and link work only within one
  // file system.
  std::string temp =
      (folder / ("." + path.filename().string() + std::string(kStateFileTempMark) + "XXXXXX")).string();
  // mkostemp opens with O_CREAT | O_EXCL and mode 0600; a link planted at the name is never followed.
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return failure(Step::Create, "create a temporary file for", path);
  // The failure is built before unlink, and callers close the descriptor after this, so neither
  // can overwrite the errno that is reported.
  const auto discard = [&](Step step, std::string_view what) {
    auto failed = failure(step, what, temp);
    ::unlink(temp.c_str());
    return failed;
  };
  // mkostemp already gives 0600, so only another mode needs the call. fchmod is not narrowed by
  // the umask.
  if (way.mode != 0600 && ::fchmod(fd, way.mode) != 0) {
    auto failed = discard(Step::Create, "set the mode of");
    ::close(fd);
    return failed;
  }
  StateFileOut out(fd);
  contents([&](std::string_view piece) { out.put(piece); });
  if (!out.ok()) {
    auto failed = discard(Step::Write, "write");
    ::close(fd);
    return failed;
  }
  // The data must be on disk before the rename; otherwise a crash could leave the final name on an
  // empty or partial file.
  if (!state_file_fsync(fd)) {
    auto failed = discard(Step::Flush, "flush");
    ::close(fd);
    return failed;
  }
  // The descriptor is not closed a second time on failure: its number may already belong to a file
  // another thread opened.
  if (::close(fd) != 0) return discard(Step::Write, "close");
  if (atomic_file_hooks::before_rename != nullptr) atomic_file_hooks::before_rename();
  std::optional<FileLock> lock;
  // Taken only now, so readers of the path do not wait while the text is written and flushed.
  if (way.lock_for_rename) lock.emplace(path);
  const bool placed =
      way.create_only ? ::link(temp.c_str(), path.c_str()) == 0 : ::rename(temp.c_str(), path.c_str()) == 0;
  // Releasing the lock may change errno, so the value from link or rename is kept and put back for
  // failure.
  const int place_error = errno;
  lock.reset();
  errno = place_error;
  if (!placed) {
    auto failed = failure(Step::Replace, way.create_only ? "create" : "replace", path);
    ::unlink(temp.c_str());
    return failed;
  }
  // link gives the file a second name, so the temporary one is still there; after a rename it is
  // gone.
  if (way.create_only) ::unlink(temp.c_str());
  // The rename itself reaches the disk with the folder's entry.
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

}  // namespace

std::expected<void, WriteFailure> replace(const std::filesystem::path& path, std::string_view contents) {
  return state_file_put(path, state_file_whole(contents), {});
}

std::expected<void, WriteFailure> create_new(const std::filesystem::path& path, std::string_view contents) {
  return state_file_put(path, state_file_whole(contents), {.create_only = true});
}

std::expected<void, WriteFailure> replace_program(const std::filesystem::path& path,
                                                  std::string_view contents) {
  // The new program may be run as the old one was: it keeps the old one's permission bits (never
  // set-id ones), 0755 when there was none.
  ::mode_t mode = 0755;
  // A missing file or anything that is not a regular file leaves 0755.
  if (struct stat old{}; ::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) mode = old.st_mode & 0777;
  // The owner's bits are always added: an old mode of 0644 gives 0744.
  return state_file_put(path, state_file_whole(contents), {.mode = mode | S_IRWXU, .make_folders = false});
}

bool is_temporary_name(std::string_view name) {
  if (name.size() > 7 && name.front() == '.') {
    const auto mark = name.rfind(kStateFileTempMark);
    // mark > 1 asks for at least one character of name between the leading dot and the mark:
    // ".a.tmp-x1Y2z3" counts, ".tmp-x1Y2z3" does not.
    if (mark != std::string_view::npos && mark > 1 &&
        state_file_random_tail(name.substr(mark + kStateFileTempMark.size())))
      return true;
  }
  // The earlier writers' names, still holding what a killed save was writing.
  if (name.size() > 4 && name.ends_with(".tmp") && name != ".tmp") return true;
  // The last 11 characters are ".tmp." and the six random ones, and something must stand before
  // them, as in "a.tmp.x1Y2z3".
  if (name.size() > 11 && state_file_random_tail(name.substr(name.size() - 6)) &&
      name.substr(name.size() - 11, 5) == ".tmp.")
    return true;
  if (name.size() > 13 && name.front() == '.' && state_file_random_tail(name.substr(name.size() - 6)) &&
      name.substr(name.size() - 12, 6) == ".json.")
    return true;
  return false;
}

// Judges by name alone and takes no lock, so a temporary file that a writer is still filling would
// be removed too; it has to run before writing starts. An error while walking ends the sweep, and
// the count so far is returned.
std::size_t remove_stale_temporaries(const std::filesystem::path& folder) {
  std::size_t removed = 0;
  std::error_code error;
  std::filesystem::recursive_directory_iterator it(folder, error), end;
  for (; !error && it != end; it.increment(error)) {
    std::error_code ignored;
    // Links are passed over, so only regular files found in the folder itself are removed.
    if (it->is_symlink(ignored) || !it->is_regular_file(ignored)) continue;
    if (!is_temporary_name(it->path().filename().string())) continue;
    if (std::filesystem::remove(it->path(), ignored)) ++removed;
  }
  return removed;
}

std::size_t remove_stale_temporaries_of(const std::filesystem::path& path) {
  const auto folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  const std::string prefix = "." + path.filename().string() + std::string(kStateFileTempMark);
  std::size_t removed = 0;
  std::error_code error;
  std::filesystem::directory_iterator it(folder, error), end;
  for (; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    // The exact length and prefix keep other files' temporaries out: for "a.json" only
    // ".a.json.tmp-" with six characters after it matches.
    if (name.size() != prefix.size() + 6 || !name.starts_with(prefix) ||
        !state_file_random_tail(std::string_view(name).substr(prefix.size())))
      continue;
    std::error_code ignored;
    if (it->is_symlink(ignored) || !it->is_regular_file(ignored)) continue;
    if (std::filesystem::remove(it->path(), ignored)) ++removed;
  }
  return removed;
}

std::expected<void, WriteFailure> write_or_failure(const std::filesystem::path& path,
                                                   std::string_view contents) {
  // Held from before the temporary file is made until the rename is done, which replace relies on
  // since it takes no lock of its own.
  FileLock lock(path);
  auto written = replace(path, contents);
  // Its callers keep going on the old file; the log says which save failed and why.
  if (!written)
    state_file_logger()->warn("{} was not saved: {}", path.filename().string(), written.error().text);
  return written;
}

bool write(const std::filesystem::path& path, std::string_view contents) {
  return write_or_failure(path, contents).has_value();
}

bool write_then_lock_rename(const std::filesystem::path& path, std::string_view contents) {
  return state_file_put(path, state_file_whole(contents), {.lock_for_rename = true}).has_value();
}

bool write_then_lock_rename(const std::filesystem::path& path, const Pieces& pieces) {
  return state_file_put(path, pieces, {.lock_for_rename = true}).has_value();
}

bool move(const std::filesystem::path& from, const std::filesystem::path& to) {
  // The result is not checked here: without the folder the rename below fails and gives false.
  if (to.has_parent_path()) make_private_dirs(to.parent_path());
  FileLock lock(from);
  std::error_code error;
  std::filesystem::rename(from, to, error);
  return !error;
}

void keep_aside(const std::filesystem::path& path) {
  FileLock lock(path);
  state_file_keep_aside_locked(path);
}

}  // namespace tovik_sf_lib::files
