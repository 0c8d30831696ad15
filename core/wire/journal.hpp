#pragma once
// The wire journal: an optional file of JSON lines with what went out to the game servers, what came
// back and what failed, credentials blanked. Off unless TOVIK_WIRE_JOURNAL names the file.
// Every line goes through one writer under one lock: the rotation at 20 MiB (with a fresh header
// line), a folder the journal makes is 0700, the file 0600.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tovik_sf_core::wire {

inline constexpr std::uintmax_t kJournalRotateBytes = 20 * 1024 * 1024;
inline constexpr std::size_t kJournalBodyLimit = 16 * 1024;
inline constexpr std::size_t kJournalLoginBodyLimit = 256 * 1024;

// Whether the journal is on; the first call of any journal operation reads the environment
// (TOVIK_WIRE_JOURNAL, TOVIK_WIRE_JOURNAL_ONLY) once.
bool journal_enabled();

// True when there is no filter, else when the lower-cased what text contains a filter piece.
bool journal_wants(std::string_view what);

// One entry line ("out", "in" or "err"), the body blanked and cut.
std::string write_journal_entry(std::string_view account_label, std::string_view dir, std::string_view what,
                                std::optional<std::string_view> body);

// Appends one line (rotating first when the file has grown to the limit). Failures lose the line.
void append_journal_line(std::string_view line);

// The "in" line of an answer, when the journal is on and wants the what text.
void journal_answer(std::string_view account_label, std::string_view what, std::string_view body);

// A diagnostic note of the answer conversion, as an entry line with dir "note".
void journal_note(std::string_view what, std::string_view note);

// Tests: set the journal up from these values instead of the environment (an empty path turns it
// off), with a rotation size of their choice.
void configure_journal_for_tests(const std::filesystem::path& path, std::optional<std::string> only,
                                 std::uintmax_t rotate_bytes = kJournalRotateBytes);

// The header's "program" text of the program's file name: invalid UTF-8 as U+FFFD.
std::string journal_program_text(std::string_view file_name);

// The program's file name as `link` (/proc/self/exe) names it: the resolved path's when that works,
// else the link's own (a replaced running file no longer resolves), without the " (deleted)" mark.
std::string journal_program_of(const std::filesystem::path& link);

// JSON string content with the journal's escaping (no quotes added).
std::string journal_escape(std::string_view text);

}  // namespace tovik_sf_core::wire
