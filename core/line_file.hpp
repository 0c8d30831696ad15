#pragma once
// The one append-only writer: records that only grow (event log, coupon codes, traces, deliveries,
// the wire journal) take one line at a time. It lives here, below the application, so the game
// client's own journal appends by the same rule; the application names it `files::append_line`.
//
// A kill can still cut the one write of a line (a pending SIGKILL stops a write to a regular file at
// a page boundary). The next append cuts that piece away before it writes, so the file holds whole
// lines again; until then a reader skips a last line without its line feed where a piece would
// pass for a whole record (a player's name), and a line that does not parse where lines are JSON.

#include <filesystem>
#include <string_view>

namespace tovik_sf_core::line_file {

// Appends a line, with its line feed, to the file by one write on an O_APPEND descriptor (0600 when
// it makes the file). A cut line at the file's end is removed first (one longer than a megabyte is
// ended by a line feed in the same write instead). Appenders take turns on the file (flock) for
// the look at its end and the write. False on any failure, with errno set (ENOSPC when the write
// stopped short: the disk or the file's size limit was reached).
bool append_line(const std::filesystem::path& path, std::string_view line);

// Whether the file is missing, empty or ends with a line feed (also when its end cannot be read,
// so a failed look never adds a blank line). For a writer that keeps its descriptor open (the
// day's log): asked once after the open, it says whether a line feed must come first.
bool ends_on_line_feed(const std::filesystem::path& path) noexcept;

// Opens (creating 0600) a regular file for appending, or -1 with errno set: the open never blocks,
// so a FIFO put in a log's place is refused (EINVAL) instead of stalling its writer. Safe in a
// signal handler.
int open_for_append(const char* path) noexcept;

}  // namespace tovik_sf_core::line_file
