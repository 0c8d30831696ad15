/*
 * Extends answers in old layouts with the keys of the current layout, appending to the text and
 * leaving what was there. convert_legacy_save handles a looked-up player first, then the own save:
 * a full list replaces the caller's memory, and a partial one changes single positions of it, so a
 * full save must come before partial ones can take effect. The resulting list goes to
 * append_current_keys, which maps old positions to new ones, and to summarize, which logs a line.
 * The times of those lines are shared by the process under a mutex.
 */
#include "core/protocol/legacy_save.hpp"

#include <fmt/format.h>

#include <charconv>
#include <chrono>
#include <limits>
#include <map>
#include <mutex>

#include "core/log.hpp"
#include "core/wire/journal.hpp"

namespace tovik_sf_core::protocol {
namespace {

using List = std::vector<std::int64_t>;

// The largest unsigned 32-bit value; append_items writes it to slot 14 of every item, filled or
// empty.
constexpr std::int64_t kNoItemClass = 4294967295;
constexpr auto kSummaryEvery = std::chrono::seconds(120);
constexpr std::int64_t kTimerWindowSeconds = 2'678'400;  // 31 days

const std::shared_ptr<spdlog::logger>& logger() {
  static const auto lg = log::get("tovik_sf_core::protocol::legacy_save");
  return lg;
}

std::string_view trim(std::string_view s) {
  const auto ws = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  while (!s.empty() && ws(s.front()))
    s.remove_prefix(1);
  while (!s.empty() && ws(s.back()))
    s.remove_suffix(1);
  return s;
}

// Accepts surrounding whitespace and one sign, then digits only. Anything else, or a number
// outside the signed 64-bit range, gives nullopt.
std::optional<std::int64_t> parse_i64(std::string_view s) {
  s = trim(s);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  // Magnitude up to 2^63 so that the smallest number reads too.
  std::uint64_t magnitude = 0;
  const auto res = std::from_chars(s.data(), s.data() + s.size(), magnitude);
  if (res.ec != std::errc()) return std::nullopt;
  constexpr std::uint64_t kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (!negative) {
    if (magnitude > kMax) return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
  }
  if (magnitude > kMax + 1) return std::nullopt;
  // 2^63 has no positive signed counterpart, so negating it after a cast would not work and the
  // smallest number is returned directly.
  if (magnitude == kMax + 1) return std::numeric_limits<std::int64_t>::min();
  return -static_cast<std::int64_t>(magnitude);
}

// Unlike parse_i64 this takes no minus sign; the end pointer check turns down trailing characters
// such as in "12x".
std::optional<std::uint64_t> parse_position(std::string_view s) {
  s = trim(s);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
  if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

// One number per "/"-piece; a piece that is no number counts as 0.
List number_list(std::string_view value) {
  List out;
  std::size_t start = 0;
  while (true) {
    const auto slash = value.find('/', start);
    const auto piece =
        value.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    // A bad piece must still take up its place, as every later number is found by index: "5//x/7"
    // gives 5, 0, 0, 7. An empty value gives a single 0.
    out.push_back(parse_i64(piece).value_or(0));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return out;
}

// Reading beyond the end gives 0, so the mappings below can name any position even when the save
// is short.
std::int64_t at(const List& s, std::size_t i) {
  return i < s.size() ? s[i] : 0;
}

// The leading "&" ends the previous piece, so a part can be added to the text at any time: key "a"
// with 1 and 2 adds "&a:1/2".
void append_part(std::string& text, std::string_view key, const List& numbers) {
  text += '&';
  text += key;
  text += ':';
  for (std::size_t k = 0; k < numbers.size(); ++k) {
    if (k) text += '/';
    text += fmt::format("{}", numbers[k]);
  }
}

// Spreads each old item of 12 numbers over 19 new slots; the twelfth number is dropped. With
// position 48, item 2 starts at 72 and its slot 3 comes from 73. An item that does not fit wholly
// in the list stays empty, but still adds its 19 numbers, so the output length is always 19 *
// count.
void append_items(List& out, const List& s, std::size_t position, std::size_t count) {
  for (std::size_t item = 0; item < count; ++item) {
    const std::size_t p = position + 12 * item;
    std::int64_t n[19] = {};
    n[14] = kNoItemClass;
    if (p + 12 <= s.size()) {
      n[0] = s[p];
      n[3] = s[p + 1];
      n[5] = s[p + 2];
      n[6] = s[p + 3];
      for (int j = 0; j < 6; ++j)
        n[7 + j] = s[p + 4 + static_cast<std::size_t>(j)];
      n[13] = s[p + 10];
    }
    out.insert(out.end(), std::begin(n), std::end(n));
  }
}

// Keeps append_current_keys from adding a second copy of a key that the answer already brings
// along.
bool absent(const std::string& text, std::string_view key) {
  return text.find(std::string(key) + ":") == std::string::npos;
}

// Subtracting from the smallest value would overflow, which is undefined for signed numbers, so
// that value stays as it is.
std::int64_t minus_one_checked(std::int64_t v) {
  return v == std::numeric_limits<std::int64_t>::min() ? v : v - 1;
}

// Maps the looked-up player's list to 70 slots; those not assigned stay 0. Slots 1 to 7 come from
// one position lower and slots 30 to 44 from nine lower, so slot 30 reads position 21. Of position
// 18 only the low byte is kept: 300 becomes 44.
List other_player_character(const List& s) {
  List n(70, 0);
  for (std::size_t k = 1; k <= 7; ++k)
    n[k] = at(s, k - 1);
  for (std::size_t k = 8; k <= 17; ++k)
    n[k] = at(s, k);
  n[18] = at(s, 18) & 255;
  n[19] = at(s, 19);
  n[20] = at(s, 20);
  for (std::size_t k = 30; k <= 44; ++k)
    n[k] = at(s, k - 9);
  return n;
}

void append_current_keys(std::string& text, const List& s) {
  const std::size_t n = s.size();
  {
    // No check for an existing key is needed here, since convert_legacy_save returns early when
    // the text already has it.
    List c(45, 0);
    c[1] = at(s, 1);
    for (std::size_t k = 3; k <= 7; ++k)
      c[k] = at(s, k + 4);
    for (std::size_t k = 8; k <= 17; ++k)
      c[k] = at(s, k + 9);
    c[18] = at(s, 27) & 255;
    c[20] = at(s, 29);
    c[21] = at(s, 286) & 255;
    c[23] = at(s, 447);
    c[24] = at(s, 448);
    c[25] = at(s, 449);
    c[29] = at(s, 451);
    for (std::size_t k = 30; k <= 44; ++k)
      c[k] = at(s, k);
    append_part(text, "ownplayersavecharacter", c);
  }
  if (absent(text, "resources")) {
    List r(17, 0);
    // The two positions swap order: summary_line prints 13 as silver and 14 as mushrooms, and here
    // 14 comes first.
    r[1] = at(s, 14);
    r[2] = at(s, 13);
    r[4] = at(s, 542);
    r[5] = at(s, 544);
    r[7] = at(s, 545);
    append_part(text, "resources", r);
  }
  if (absent(text, "characterstatus")) {
    List c(23, 0);
    const auto status = at(s, 45);
    // Status 2 needs a time above 0 in position 47. With 2, 3 and such a time in positions 45 to
    // 47 the result is status 2 and value 2, one lower than stored; with time 0 it is status 0 and
    // value 3.
    if (status == 2) {
      if (at(s, 47) > 0) {
        c[1] = 2;
        c[2] = minus_one_checked(at(s, 46));
      } else {
        c[1] = 0;
        c[2] = at(s, 46);
      }
    } else {
      c[1] = status;
      c[2] = at(s, 46);
    }
    c[3] = at(s, 47);
    c[5] = 10;
    c[6] = at(s, 456);
    c[7] = at(s, 457);
    c[8] = 245;
    c[21] = at(s, 459);
    append_part(text, "characterstatus", c);
  }
  // The size limits on this and the following parts leave a part out instead of filling it with
  // zeros. Here the highest position read is 243, so 244 numbers are enough.
  if (absent(text, "adventure") && n >= 244) {
    List a(23, 0);
    for (std::size_t k = 0; k < 3; ++k) {
      // Three entries of seven slots each, gathered from three separate runs: for k = 1, slots 11,
      // 12 and 13 come from positions 236, 233 and 242.
      a[4 + 7 * k] = at(s, 235 + k);
      a[5 + 7 * k] = at(s, 232 + k);
      a[6 + 7 * k] = at(s, 241 + k);
    }
    append_part(text, "adventure", a);
  }
  if (absent(text, "wheel") && n >= 581) append_part(text, "wheel", List{0, at(s, 579), at(s, 580)});
  if (absent(text, "arena") && n >= 652) {
    append_part(text, "arena", List{at(s, 460), at(s, 651), at(s, 599), at(s, 600), at(s, 601)});
  }
  if (absent(text, "ownplayersavepotions") && n >= 499) {
    List p(10, 0);
    for (std::size_t k = 1; k <= 6; ++k)
      p[k] = at(s, 492 + k);
    append_part(text, "ownplayersavepotions", p);
  }
  // Position 596, read for slot 24 of the first part, is the highest that these three parts need.
  if (n >= 597) {
    if (absent(text, "fortress")) {
      List f(26, 0);
      for (std::size_t k = 0; k <= 11; ++k)
        f[k] = at(s, 524 + k);
      for (std::size_t k = 12; k <= 14; ++k)
        f[k] = at(s, 559 + k);
      f[15] = at(s, 524);
      f[18] = at(s, 586);
      f[19] = at(s, 587);
      for (std::size_t k = 22; k <= 24; ++k)
        f[k] = at(s, 572 + k);
      append_part(text, "fortress", f);
    }
    if (absent(text, "fortressstorage")) {
      List f(17, 0);
      for (std::size_t k = 0; k <= 7; ++k)
        f[k] = at(s, 562 + k);
      for (std::size_t k = 8; k <= 10; ++k)
        f[k] = at(s, 566 + k);
      for (std::size_t k = 0; k <= 10; ++k)
        f[k] = std::max<std::int64_t>(f[k], 0);
      f[11] = at(s, 577);
      append_part(text, "fortressstorage", f);
    }
    if (absent(text, "fortressunits")) {
      List u(12, 0);
      for (std::size_t k = 0; k < 3; ++k) {
        // One old number packs two 16-bit counts: 196613 is 3 * 65536 + 5 and gives 5, then 3.
        const auto v = at(s, 547 + k);
        u[2 * k] = v & 65535;
        u[2 * k + 1] = (v >> 16) & 65535;
      }
      for (std::size_t k = 9; k <= 11; ++k)
        u[k] = at(s, 544 + k);
      append_part(text, "fortressunits", u);
    }
  }
  // The last run covers positions 361 to 432, so at this size every item of all five runs is
  // complete.
  if (n >= 434) {
    const struct {
      std::string_view key;
      std::size_t position;
      std::size_t count;
    } runs[] = {{"ownplayersaveequipment", 48, 10},
                {"backpack", 168, 5},
                {"questofferitems", 244, 3},
                {"storeitemsshakes", 288, 6},
                {"storeitemsfidget", 361, 6}};
    for (const auto& run : runs) {
      if (!absent(text, run.key)) continue;
      List items;
      items.reserve(run.count * 19);
      append_items(items, s, run.position, run.count);
      append_part(text, run.key, items);
    }
  }
  // Added only to an answer that also carries the group save.
  if (absent(text, "charactergroup") && text.find("owngroupsave") != std::string::npos && n >= 630) {
    List g(7, 0);
    g[0] = at(s, 623);
    g[1] = at(s, 624);
    g[4] = at(s, 629);
    append_part(text, "charactergroup", g);
  }
}

// (T - S[2]) / 3600 as "+2.5h"; "-" when T is not above 0 or lies beyond the list. Worked out wide
// so that no difference of two answer numbers overflows.
std::string hours_until(const List& s, std::size_t position) {
  if (position >= s.size() || s[position] <= 0) return "-";
  // Measured against position 2 of the save and not the local clock, so a wrong local clock does
  // not shift it. A time one hour in the past gives "-1.0h".
  const long double diff = static_cast<long double>(s[position]) - static_cast<long double>(at(s, 2));
  return fmt::format("{:+.1f}h", static_cast<double>(diff / 3600.0L));
}

std::string summary_line(const List& s) {
  const auto status = at(s, 45);
  const char* status_word = status == 0 ? "idle" : status == 1 ? "town watch" : status == 2 ? "quest" : "?";
  // The stored number counts from 10000: 10250 is shown as 250, and anything up to 10000 as 0.
  const std::int64_t album = at(s, 438) > 10000 ? at(s, 438) - 10000 : 0;
  std::string potions;
  for (std::size_t k = 0; k < 3; ++k) {
    // Positions 493 to 495 pair up with the times in 496 to 498; a slot that is not above 0 is
    // skipped.
    if (at(s, 493 + k) > 0) {
      if (!potions.empty()) potions += ' ';
      potions += fmt::format("{}({})", at(s, 493 + k), hours_until(s, 496 + k));
    }
  }
  if (potions.empty()) potions = "none";
  return fmt::format(
      "[old save #{}] level {} | {} silver, {} mushrooms | thirst {}s, {} beers          | {} until {} | "
      "arena {}/10 "
      "free {} | dungeon free {}          | mount {} until {} | album {} | potions {}",
      at(s, 1), at(s, 7) & 65535, at(s, 13), at(s, 14), at(s, 456), at(s, 457), status_word,
      hours_until(s, 47), at(s, 651), hours_until(s, 460), hours_until(s, 459), at(s, 286) & 255,
      hours_until(s, 451), album, potions);
}

// When each character's summary line was last written.
struct LegacySummaryMarks {
  // Guards marks, and is held over both the look and the update in summarize.
  std::mutex mutex;
  std::map<std::int64_t, std::chrono::steady_clock::time_point> marks;
};
LegacySummaryMarks& legacy_summary_marks() {
  static LegacySummaryMarks m;
  return m;
}

// The mark is set under the same lock as the check, so of two threads with the same character only
// one goes on to write. The line itself is built and logged after the lock is released. The mark
// is also set when the info level is off.
void summarize(const List& s) {
  auto& summaries = legacy_summary_marks();
  const auto now = std::chrono::steady_clock::now();
  const auto id = at(s, 1);
  {
    std::lock_guard lock(summaries.mutex);
    const auto it = summaries.marks.find(id);
    if (it != summaries.marks.end() && now - it->second < kSummaryEvery) return;
    summaries.marks[id] = now;
  }
  if (logger()->should_log(spdlog::level::info)) logger()->info("{}", summary_line(s));
}

// Notes key names with the length of each value instead of its content: "a:12&b:" gives "keys:
// a(2) b(0)".
std::string key_note(std::string_view text) {
  std::string note = "keys:";
  std::size_t start = 0;
  while (true) {
    const auto amp = text.find('&', start);
    const auto piece =
        text.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
    if (const auto colon = piece.find(':'); colon != std::string_view::npos) {
      note += fmt::format(" {}({})", piece.substr(0, colon), piece.size() - colon - 1);
    }
    if (amp == std::string_view::npos) break;
    start = amp + 1;
  }
  return note;
}

}  // namespace

// The result is a view into `text` and becomes invalid once that text is changed, so callers that
// append have to copy the numbers out first. A leading "#" is part of the key, which keeps full
// and partial saves apart.
std::optional<std::string_view> find_answer_value(std::string_view text, std::string_view name) {
  std::size_t start = 0;
  while (true) {
    const auto amp = text.find('&', start);
    const auto piece =
        text.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
    if (const auto colon = piece.find(':'); colon != std::string_view::npos) {
      auto key = piece.substr(0, colon);
      key = key.substr(0, key.find('.'));
      key = key.substr(0, key.find('('));
      if (key == name) return piece.substr(colon + 1);
    }
    if (amp == std::string_view::npos) return std::nullopt;
    start = amp + 1;
  }
}

// Both ends of a range count. The answer only steers what is reported: a change to a position
// outside the ranges is noted as unread but still stored in the memory.
bool is_read_position(std::size_t p) {
  static constexpr std::pair<std::size_t, std::size_t> kRanges[] = {
      {1, 1},     {7, 11},    {13, 14},   {17, 27},   {29, 227},  {229, 279}, {286, 286},
      {288, 359}, {361, 432}, {447, 449}, {451, 451}, {456, 457}, {459, 460}, {493, 498},
      {524, 535}, {544, 545}, {547, 549}, {553, 555}, {562, 569}, {571, 577}, {579, 580},
      {586, 587}, {594, 596}, {599, 601}, {651, 651}};
  for (const auto& [low, high] : kRanges) {
    if (p >= low && p <= high) return true;
  }
  return false;
}

std::string convert_legacy_save(std::string text, OldSaveMemory& memory) {
  const bool journal = wire::journal_enabled();

  if (text.find("otherplayersavecharacter") == std::string::npos) {
    if (const auto value = find_answer_value(text, "otherplayer")) {
      const List s = number_list(*value);
      // The ten items start at position 39 and end at 39 + 120 - 1 = 158, so this size guarantees
      // that all are complete.
      if (s.size() >= 159) {
        append_part(text, "otherplayersavecharacter", other_player_character(s));
        if (text.find("otherplayersaveequipment") == std::string::npos) {
          List items;
          append_items(items, s, 39, 10);
          append_part(text, "otherplayersaveequipment", items);
        }
      }
    }
  }

  if (journal) wire::journal_note("old save", key_note(text));

  // An answer that already has the current key needs no conversion; it leaves the memory as it
  // was.
  if (text.find("ownplayersavecharacter") != std::string::npos) return text;

  List save;
  if (const auto full = find_answer_value(text, "ownplayersave")) {
    save = number_list(*full);
    // A list this short is not stored, so the last good save remains the base for later changes.
    if (save.size() < 45) return text;
    if (journal) {
      std::string note = fmt::format("full save ({} numbers):", save.size());
      for (std::size_t k = 0; k < save.size(); ++k)
        note += fmt::format(" {}={}", k, save[k]);
      wire::journal_note("old save", note);
    }
    memory = save;
  } else if (const auto partial = find_answer_value(text, "#ownplayersave")) {
    // Changes to single positions mean nothing without an earlier full save to apply them to, so
    // the text goes back without own-save keys.
    if (memory.size() < 45) return text;
    const auto unix_now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    std::string unread;
    std::string timers;
    bool changed = false;
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
      const auto slash = partial->find('/', start);
      pieces.push_back(
          partial->substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
      if (slash == std::string_view::npos) break;
      start = slash + 1;
    }
    // Pieces come as position and value: "13/500/14/7" sets position 13 to 500 and 14 to 7. A last
    // piece without a partner is ignored, and a pair with an unreadable half is skipped.
    for (std::size_t k = 0; k + 1 < pieces.size(); k += 2) {
      const auto position = parse_position(pieces[k]);
      const auto value = parse_i64(pieces[k + 1]);
      if (!position || !value) continue;
      // The range is tested before the position is narrowed to std::size_t, so a huge one cannot
      // wrap round to a small one where that type has 32 bits.
      const bool read = *position <= std::numeric_limits<std::size_t>::max() && is_read_position(*position);
      if (!read) unread += fmt::format(" {}={}", *position, *value);
      // The memory never grows; a position beyond its end has been noted above but changes
      // nothing.
      if (*position >= memory.size()) continue;
      auto& slot = memory[*position];
      // Has to run before the slot is overwritten, as it compares with the old value. A changed,
      // unread number that lies in the future by less than the window is taken for a timer.
      if (!read && *value != slot && *value > unix_now && *value < unix_now + kTimerWindowSeconds) {
        timers += fmt::format(" {}={}", *position, *value);
      }
      slot = *value;
      changed = true;
    }
    if (journal && !unread.empty()) wire::journal_note("old save", "moved (unread):" + unread);
    if (!timers.empty() && logger()->should_log(spdlog::level::info)) {
      logger()->info("[old save] a timer nothing reads yet was just set:{}", timers);
    }
    if (!changed) return text;
    // The current keys are lists built from many positions, so even one change has them computed
    // again from the whole save.
    save = memory;
  } else {
    return text;
  }

  append_current_keys(text, save);
  summarize(save);
  return text;
}

// Clears the marks so that the next save of any character is summarised at once.
void forget_legacy_summaries_for_testing() {
  auto& summaries = legacy_summary_marks();
  std::lock_guard lock(summaries.mutex);
  summaries.marks.clear();
}

}  // namespace tovik_sf_core::protocol
