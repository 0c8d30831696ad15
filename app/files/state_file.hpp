#pragma once
// How the bot registries find and keep their files: the data folder is asked for at every use, and
// every write goes through the file's lock to a temporary file that replaces the old one (0600).

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace tovik_sf_lib::files {

// Where the files live; none when no configuration folder is known (nothing is read or written).
using DataFolder = std::function<std::optional<std::filesystem::path>()>;

// The program's data folder (tovik-sf in the user's configuration folder), asked for at every use.
DataFolder default_data_folder();
// A fixed folder, for tests.
DataFolder fixed_data_folder(std::filesystem::path folder);

// Why the one writer failed: the step, the system's error number and a sentence naming both.
struct WriteFailure {
  enum class Step { Folder, Create, Write, Flush, Replace };
  Step step = Step::Create;
  int error = 0;
  std::string text;
};

// The one writer of whole files, which every other writer of the program ends on: the folders are
// made 0700, the text goes to a uniquely named temporary file beside `path` (O_EXCL, 0600), is
// flushed and renamed over `path`, then the folder is flushed. On failure the temporary file is
// removed and `path` keeps what it had. Writes of one path are the caller's to serialise (a
// FileLock). The tests-only hook `atomic_file_hooks::before_rename` runs before the rename.
std::expected<void, WriteFailure> replace(const std::filesystem::path& path, std::string_view contents);

// The same writer for a file that must not exist yet: it appears whole or not at all, and when
// another process made it first the failure's error is EEXIST and its file is left as it is.
std::expected<void, WriteFailure> create_new(const std::filesystem::path& path, std::string_view contents);

// Whether a file name is one of the writer's temporary files (or of the writers before it).
bool is_temporary_name(std::string_view file_name);
// Removes such files left by a killed process in `folder` and the folders below; gives how many.
std::size_t remove_stale_temporaries(const std::filesystem::path& folder);

// No budget: what `read(path)` uses.
inline constexpr std::size_t kNoReadLimit = std::numeric_limits<std::size_t>::max();

// The whole file, or none when it is missing or cannot be read.
std::optional<std::string> read(const std::filesystem::path& path);
// As `read(path)`, but a file longer than `max_bytes` is refused before it is read: a warning names
// it and the limit, and it is kept aside (see keep_aside), so the next write does not destroy it.
std::optional<std::string> read(const std::filesystem::path& path, std::size_t max_bytes);

// Makes the parent folders (0700), then replaces the file atomically (0600). False on failure; the
// old file is then unchanged.
bool write(const std::filesystem::path& path, std::string_view contents);
// The same, giving the failure (which is logged as well) to a caller that reports it.
std::expected<void, WriteFailure> write_or_failure(const std::filesystem::path& path,
                                                   std::string_view contents);
// The same for a large file that every writer replaces whole: the text is written and flushed to the
// temporary file before the file's lock is taken, and the lock covers only the rename, so a reader
// or writer of the file waits for the rename, not for the disk.
bool write_then_lock_rename(const std::filesystem::path& path, std::string_view contents);
// A text handed over in pieces: `pieces(put)` calls `put` with each, in order. A large file is then
// never held whole, and its first megabytes go to the disk while the rest is being made.
using Put = std::function<void(std::string_view)>;
using Pieces = std::function<void(const Put& put)>;
bool write_then_lock_rename(const std::filesystem::path& path, const Pieces& pieces);

// Renames a file (making the target's folders); false when it could not.
bool move(const std::filesystem::path& from, const std::filesystem::path& to);

// Moves a file that could not be parsed to "<name>.bad" (replacing an older copy), so the next write
// does not destroy what it held.
void keep_aside(const std::filesystem::path& path);

// Reads and parses the file at `path`: none when there is no path, no file, no readable text or
// more than `max_bytes`; a file that does not parse is kept aside (see keep_aside) and none is
// returned.
template <typename Parse>
auto load(const std::optional<std::filesystem::path>& path, Parse&& parse,
          std::size_t max_bytes = kNoReadLimit) -> decltype(parse(std::string())) {
  if (!path) return std::nullopt;
  auto text = read(*path, max_bytes);
  if (!text) return std::nullopt;
  auto parsed = parse(*text);
  if (!parsed) keep_aside(*path);
  return parsed;
}

}  // namespace tovik_sf_lib::files
