/*
 * Turns exchanges with the game servers into JSON lines and appends them to one file. The
 * environment is read once, on first use, into a shared state that holds the path, the filter and
 * the rotation size. An answer passes the on/off test and the filter, is built into a line without
 * the lock, and is then appended under it, after a rotation when the file has grown enough.
 * Functions ending in _locked expect the caller to hold the mutex.
 */
#include "core/wire/journal.hpp"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <vector>

#include "core/json/append_string.hpp"
#include "core/line_file.hpp"
#include "core/misc.hpp"
#include "core/redact.hpp"
#include "core/utf8.hpp"
#include "core/wire/command_keys.hpp"

namespace tovik_sf_core::wire {
namespace {

struct JournalState {
  std::mutex mutex;  // one lock for the filter, the path and every append
  // Written under the lock, read without it: a journal that is off costs each exchange this test.
  std::atomic<bool> enabled = false;
  std::filesystem::path path;
  std::optional<std::string> only;  // lower-cased filter
  std::uintmax_t rotate_bytes = kJournalRotateBytes;
};

JournalState& state() {
  static JournalState s;
  return s;
}

// RFC 3339 local time with its offset; fractions only when not zero, in 3, 6 or 9 digits.
std::string local_rfc3339() {
  const auto now = std::chrono::system_clock::now();
  const auto since = now.time_since_epoch();
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs).count();
  const std::time_t t = static_cast<std::time_t>(secs.count());
  std::tm tm{};
  localtime_r(&t, &tm);
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", tm.tm_year + 1900, tm.tm_mon + 1,
                                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  // The shortest form that loses nothing is taken: 120'000'000 ns gives .120, 120'500'000 gives
  // .120500 and 1 gives .000000001.
  if (nanos != 0) {
    if (nanos % 1'000'000 == 0) {
      out += fmt::format(".{:03}", nanos / 1'000'000);
    } else if (nanos % 1'000 == 0) {
      out += fmt::format(".{:06}", nanos / 1'000);
    } else {
      out += fmt::format(".{:09}", nanos);
    }
  }
  const long offset = tm.tm_gmtoff;
  // The sign is written apart so that hours and minutes both come from a positive number: -12600 s
  // gives -03:30.
  const long abs_offset = offset < 0 ? -offset : offset;
  out += fmt::format("{}{:02}:{:02}", offset < 0 ? '-' : '+', abs_offset / 3600, (abs_offset % 3600) / 60);
  return out;
}

std::string program_name() {
  return journal_program_of("/proc/self/exe");
}

std::string header_line(const std::optional<std::string>& only) {
  return fmt::format("{{\"at\":\"{}\",\"dir\":\"kopf\",\"program\":\"{}\",\"only\":{},\"pid\":{}}}",
                     local_rfc3339(), journal_escape(program_name()),
                     only ? "\"" + journal_escape(*only) + "\"" : "null", static_cast<long>(getpid()));
}

// Makes the missing folders 0700; folders that exist stay as they are.
void make_folders(const std::filesystem::path& folder) {
  // The recursion climbs to the first folder that exists, or to the empty parent of a relative
  // path, so parents are made before children.
  if (folder.empty()) return;
  std::error_code ec;
  if (std::filesystem::exists(folder, ec)) return;
  make_folders(folder.parent_path());
  if (::mkdir(folder.c_str(), 0700) != 0) return;
}

// The one append-only writer: one write per line, and a line a kill cut is cut away before the next.
bool write_line_locked(const std::filesystem::path& path, std::string_view line) {
  return line_file::append_line(path, line);
}

std::filesystem::path rotation_path(const std::filesystem::path& path) {
  auto rotated = path;
  if (path.has_extension()) {
    rotated.replace_extension("1");
  } else {
    rotated += ".1";
  }
  return rotated;
}

void setup_locked(JournalState& s, const std::filesystem::path& path, std::optional<std::string> only,
                  std::uintmax_t rotate_bytes) {
  // Turned off first and on only at the end, so a caller testing enabled without the lock finds
  // the journal off while path and filter change.
  s.enabled = false;
  s.path = path;
  s.only = std::move(only);
  s.rotate_bytes = rotate_bytes;
  if (path.empty()) return;
  make_folders(path.parent_path());
  write_line_locked(path, header_line(s.only));
  s.enabled = true;
}

// Call this before taking the mutex: the setup locks the same non-recursive mutex, so a first call
// from under the lock would deadlock.
void ensure_setup() {
  static std::once_flag once;
  std::call_once(once, [] {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    const char* path = std::getenv("TOVIK_WIRE_JOURNAL");
    if (path == nullptr || *path == '\0') return;
    std::optional<std::string> only;
    // An empty filter, or one that is not valid UTF-8, counts as no filter.
    if (const char* f = std::getenv("TOVIK_WIRE_JOURNAL_ONLY");
        f != nullptr && *f != '\0' && utf8::is_valid(f)) {
      only = unicode_lower(f);
    }
    setup_locked(s, path, std::move(only), kJournalRotateBytes);
  });
}

}  // namespace

std::string journal_program_text(std::string_view file_name) {
  return utf8::lossy_utf8(file_name);
}

std::string journal_program_of(const std::filesystem::path& link) {
  std::error_code ec;
  if (auto exe = std::filesystem::canonical(link, ec); !ec)
    return journal_program_text(exe.filename().native());
  auto named = std::filesystem::read_symlink(link, ec);
  if (ec) return {};
  std::string name = named.filename().native();
  constexpr std::string_view kDeleted = " (deleted)";
  // A link text ending in "tool (deleted)" becomes "tool"; a name that came from canonical is left
  // as it stands.
  if (name.ends_with(kDeleted)) name.resize(name.size() - kDeleted.size());
  return journal_program_text(name);
}

std::string journal_escape(std::string_view text) {
  // The journal's lines have always written \b and \f as \u00xx; a stray byte becomes U+FFFD so
  // every line stays UTF-8.
  std::string out;
  out.reserve(text.size());
  json::append_string(out, text, {.quotes = false, .letter_b_f = false});
  return out;
}

bool journal_enabled() {
  ensure_setup();
  return state().enabled.load(std::memory_order_acquire);
}

bool journal_wants(std::string_view what) {
  ensure_setup();
  std::optional<std::string> only;
  {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // A copy lets the matching run without the lock.
    only = s.only;
  }
  if (!only) return true;
  const auto lowered = unicode_lower(what);
  std::string_view filter = *only;
  while (true) {
    const auto comma = filter.find(',');
    const auto piece = trim_white_space(filter.substr(0, comma));
    // Pieces match as substrings and one match is enough: "login, player" wants "PlayerPoll".
    // Empty pieces are skipped because find reports an empty text everywhere, so "a,,b" would
    // otherwise let everything through.
    if (!piece.empty() && lowered.find(piece) != std::string::npos) return true;
    if (comma == std::string_view::npos) return false;
    filter.remove_prefix(comma + 1);
  }
}

std::string write_journal_entry(std::string_view account_label, std::string_view dir, std::string_view what,
                                std::optional<std::string_view> body) {
  std::string line =
      fmt::format("{{\"at\":\"{}\",\"char\":\"{}\",\"dir\":\"{}\",\"what\":\"{}\"", local_rfc3339(),
                  journal_escape(account_label), journal_escape(dir), journal_escape(what));
  if (body) {
    // Blanking comes before the cut so that redact sees the whole body, and escaping comes after
    // it so that no escape sequence is split. The limit therefore counts unescaped bytes, while
    // len is the size of the body before blanking.
    std::string blanked = redact::answer(*body);
    const std::size_t limit = what == "Login" ? kJournalLoginBodyLimit : kJournalBodyLimit;
    bool cut = false;
    if (blanked.size() > limit) {
      std::size_t end = limit;
      // Steps back while the first dropped byte is a UTF-8 continuation byte: if a two-byte
      // character starts at 16383 and the limit is 16384, end becomes 16383 and the whole
      // character goes.
      while (end > 0 && (static_cast<unsigned char>(blanked[end]) & 0xC0) == 0x80)
        --end;
      blanked.resize(end);
      cut = true;
    }
    line += fmt::format(",\"len\":{},\"cut\":{},\"body\":\"{}\"", body->size(), cut ? "true" : "false",
                        journal_escape(blanked));
  }
  line += "}";
  return line;
}

void append_journal_line(std::string_view line) {
  ensure_setup();
  auto& s = state();
  std::lock_guard lock(s.mutex);
  // Tested again under the lock, since the setup may have changed after the caller's own test.
  if (!s.enabled) return;
  std::error_code ec;
  const auto size = std::filesystem::file_size(s.path, ec);
  // The size is taken before the append, so the file can pass the limit by its last line. A file
  // that is missing sets ec and skips the rotation.
  if (!ec && size >= s.rotate_bytes) {
    const auto rotated = rotation_path(s.path);
    std::filesystem::remove(rotated, ec);
    // One older file is kept. When the rename fails, no header is written and the line still goes
    // to the current file.
    std::filesystem::rename(s.path, rotated, ec);
    if (!ec) write_line_locked(s.path, header_line(s.only));
  }
  write_line_locked(s.path, line);
}

void journal_answer(std::string_view account_label, std::string_view what, std::string_view body) {
  if (!journal_enabled() || !journal_wants(what)) return;
  append_journal_line(write_journal_entry(account_label, "in", what, body));
}

void journal_note(std::string_view what, std::string_view note) {
  // The filter is not asked here, so notes are written whatever it names.
  if (!journal_enabled()) return;
  append_journal_line(write_journal_entry("", "note", what, note));
}

void configure_journal_for_tests(const std::filesystem::path& path, std::optional<std::string> only,
                                 std::uintmax_t rotate_bytes) {
  // Uses up the one environment setup first; otherwise the next journal call would run it and
  // overwrite these values.
  ensure_setup();
  auto& s = state();
  std::lock_guard lock(s.mutex);
  if (only) only = unicode_lower(*only);
  setup_locked(s, path, std::move(only), rotate_bytes);
}

}  // namespace tovik_sf_core::wire
