#pragma once
// The one reader's rules, beside the one writer (state_file.hpp): every read has a size budget,
// opens without blocking and takes only a regular file, and a file that exists but does not read is
// told apart from a missing one.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>

#include "core/line_file.hpp"

namespace tovik_sf_lib::files {

// What a read allows when its caller names no budget of its own (`read(path)`, `load` and
// `read(path, kNoReadLimit)`).
inline constexpr std::size_t kDefaultReadBudget = std::size_t{64} << 20;

// Why the one reader gave no text.
struct ReadFailure {
  enum class Kind {
    Missing,     // nothing at the path (or a folder on the way is missing)
    Unreadable,  // it exists but could not be opened or read
    NotRegular,  // a folder, FIFO, device or socket (or a link to one)
    TooLarge,    // longer than the budget
  };
  Kind kind = Kind::Missing;
  int error = 0;
  std::string text;  // names the file and the reason
};

// What the reader does with a file that exists but gives no text (every kind but Missing).
enum class OnUnreadable {
  KeepAside,  // moved to "<name>.bad" (replacing an older copy), so the next write cannot destroy it
  Leave,      // left where it is: the caller must not write over it blindly
};

// The one reader: opens without blocking (a FIFO never stalls it), reads only a regular file and at
// most `max_bytes` of it. A file that exists but cannot be read is logged with the reason and,
// unless told otherwise, kept aside; a folder is never moved. `read`, `load` and
// `read_whole_file` end here.
std::expected<std::string, ReadFailure> read_file(const std::filesystem::path& path, std::size_t max_bytes,
                                                  OnUnreadable on_unreadable = OnUnreadable::KeepAside);
// The same for a caller that holds the path's FileLock already (or serialises its writes another way).
std::expected<std::string, ReadFailure> read_file_held(const std::filesystem::path& path,
                                                       std::size_t max_bytes,
                                                       OnUnreadable on_unreadable = OnUnreadable::KeepAside);

// The last `max_bytes` of a regular file (the whole file when shorter), opened as read_file opens
// it; nothing is moved aside. For logs and other records that only grow.
std::expected<std::string, ReadFailure> read_tail(const std::filesystem::path& path, std::size_t max_bytes);

// Removes the writer's temporary files of `path` alone (".<name>.tmp-XXXXXX" beside it), for a file
// in a folder no start-up sweep reaches; gives how many. The caller holds the path's FileLock.
std::size_t remove_stale_temporaries_of(const std::filesystem::path& path);

// `read_whole_file` with the caller's budget.
std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path,
                                                        std::size_t max_bytes);

// Tests only: asked before the one reader opens a file; a non-zero errno makes the open fail with it
// (so a test run as root still meets a file it may not read).
namespace atomic_file_hooks {
extern int (*open_error)(const char* path);
}

// Opens (creating 0600) a regular file for appending; the body is the one append-only writer's.
using tovik_sf_core::line_file::open_for_append;

}  // namespace tovik_sf_lib::files
