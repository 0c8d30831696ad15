/*
 * A character's statistics are kept here as running totals and a series of timed snapshots, stored
 * as one JSON file. record compares a new snapshot with the last one seen to raise the totals,
 * appends it if enough time has passed, then thins old snapshots to one per clock hour and cuts
 * the oldest above the cap. serialize_to and read handle the same fields, and a name's position in
 * read's list is its case number. The session counters, last_seen and thinned_before are not
 * written, so read does not restore them.
 */
#include "app/analytics/analytics.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include "app/accounts/character_key.hpp"
#include "app/config/methods.hpp"
#include "app/files/file_names.hpp"
#include "app/files/state_file.hpp"
#include "app/runtime/runtime_limits.hpp"
#include "core/gamestate/mod.hpp"
#include "core/json/fields.hpp"
#include "core/rfc3339.hpp"

namespace tovik_sf_lib::analytics {
namespace {

namespace json = tovik_sf_core::json;

// The settings in force, clamped as the shell takes them over.
std::chrono::hours analytics_full_resolution() {
  // A setting of 0 becomes 1 hour, so there is a stretch of recent history that thinning leaves
  // alone.
  return std::chrono::hours(
      std::clamp<std::uint32_t>(runtime_limits::analytics_full_resolution_hours.load(), 1, 8760));
}
// The lower bound keeps a setting of 0 from emptying the series on each record; it gives a cap of
// 100.
std::size_t analytics_cap() {
  return std::clamp<std::uint32_t>(runtime_limits::analytics_max_snapshots.load(), 100, 500'000);
}

// Keeps, in order, the last element of each run of equal buckets (elements without a bucket stand
// alone), from `from` on; the elements before it are left as they are.
template <typename Bucket>
void analytics_fold(SnapshotSeries& list, Bucket&& bucket, std::size_t from = 0) {
  // kept is both the number of elements kept so far and the next place to write. It never passes
  // i, so the list can be compacted in place. For buckets 5, 5, 6, none, none the second 5, the 6
  // and both last elements remain.
  std::size_t kept = from;
  std::optional<std::int64_t> kept_bucket;
  for (std::size_t i = from; i < list.size(); ++i) {
    const auto b = bucket(list[i]);
    // kept_bucket is empty at the start, so the element at `from` opens a run of its own and is
    // never merged into the one before it. An element without a bucket likewise ends the run.
    if (kept > 0 && b && kept_bucket && *b == *kept_bucket) {
      list[kept - 1] = std::move(list[i]);
    } else {
      if (kept != i) list[kept] = std::move(list[i]);
      ++kept;
    }
    kept_bucket = b;
  }
  list.resize(kept);
}

// Hours are counted from the epoch, so the same hour on two days gives different numbers. Flooring
// keeps this right for times before 1970 too.
std::int64_t analytics_hour(const StatSnapshot& s) {
  return std::chrono::floor<std::chrono::hours>(s.timestamp).time_since_epoch().count();
}

// The part older than `cutoff` down to the last snapshot of each clock hour. Once a series is known
// to be in order and thinned before some instant, only the snapshots that crossed the cut-off since
// (and the one kept just before them) can share an hour, so a bot recording every minute into a
// long series neither walks nor moves the part that is already thinned.
void analytics_thin(AnalyticsData& data, TimePoint cutoff) {
  auto& list = data.snapshots;
  // Finds the first snapshot not older than `at` by binary search. This needs a series in time
  // order, so it is used only once thinned_before is set.
  const auto older_than = [&](TimePoint at) {
    return static_cast<std::size_t>(
        std::partition_point(list.begin(), list.end(),
                             [&](const StatSnapshot& s) { return s.timestamp < at; }) -
        list.begin());
  };
  std::size_t from = 0;
  if (data.thinned_before) {
    // Everything before this cut-off has been thinned already, for instance after the
    // full-resolution setting was raised.
    if (cutoff <= *data.thinned_before) return;
    const std::size_t crossed = older_than(*data.thinned_before);
    const std::size_t old_end = older_than(cutoff);
    // Steps back to the last snapshot already thinned, because a newly crossed one may fall in its
    // hour. With the old mark at 10:30 and the new at 10:45, snapshots at 10:29, 10:31 and 10:44
    // are folded together and only 10:44 stays.
    from = crossed > 0 ? crossed - 1 : 0;
    bool shared = false;
    for (std::size_t i = from + 1; i < old_end && !shared; ++i)
      shared = analytics_hour(list[i - 1]) == analytics_hour(list[i]);
    // No two neighbours share an hour, so nothing has to move and only the mark advances.
    if (!shared) {
      data.thinned_before = cutoff;
      return;
    }
  }
  analytics_fold(
      list,
      [&](const StatSnapshot& x) -> std::optional<std::int64_t> {
        // Without a bucket, the snapshots from the cut-off on stand alone and keep their full
        // resolution, even those in the same hour as older ones.
        if (x.timestamp >= cutoff) return std::nullopt;
        return analytics_hour(x);
      },
      from);
  // A series out of order (a hand-edited file) keeps being rebuilt whole.
  const bool in_order =
      data.thinned_before ||
      std::is_sorted(list.begin(), list.end(),
                     [](const StatSnapshot& a, const StatSnapshot& b) { return a.timestamp < b.timestamp; });
  // The mark promises two things: the series is in order and is thinned before that instant.
  // Setting it for an unordered series would let the binary search above give wrong positions.
  data.thinned_before = in_order ? std::optional<TimePoint>(cutoff) : std::nullopt;
}

void analytics_write_time(std::string& out, TimePoint at) {
  out += '"';
  out += tovik_sf_core::datetime_to_rfc3339(at);
  out += '"';
}

// The snapshots are written straight into a small buffer with to_chars and appended to the text a
// few kilobytes at a time: the series is most of a statistics file, which a bot saves every 30 s,
// and formatting each snapshot through a growing string cost several times the writing of its bytes.
class AnalyticsSnapshotWriter {
 public:
  // Only a reference to `out` is kept, so it has to outlive the writer. The destructor sends what
  // is still in the buffer, which means the text is complete only after the writer is gone.
  explicit AnalyticsSnapshotWriter(const files::Put& out) : out_(out) {}
  ~AnalyticsSnapshotWriter() { flush(); }
  AnalyticsSnapshotWriter(const AnalyticsSnapshotWriter&) = delete;
  AnalyticsSnapshotWriter& operator=(const AnalyticsSnapshotWriter&) = delete;

  void snapshot(const StatSnapshot& s) {
    // Room is checked once per snapshot; the helpers below write without checking. A field added
    // to the snapshot has to fit in kSnapshotMost as well.
    if (kBuffer - used_ < kSnapshotMost) flush();
    text(R"({"timestamp":")");
    time(s.timestamp);
    number(R"(","level":)", s.level);
    number(R"(,"experience":)", s.experience);
    number(R"(,"next_level_xp":)", s.next_level_xp);
    number(R"(,"silver":)", s.silver);
    number(R"(,"mushrooms":)", s.mushrooms);
    number(R"(,"honor":)", s.honor);
    number(R"(,"rank":)", s.rank);
    number(R"(,"armor":)", s.armor);
    number(R"(,"arena_fights_today":)", s.arena_fights_today);
    number(R"(,"dungeon_fights_today":)", s.dungeon_fights_today);
    number(R"(,"strength":)", s.strength);
    number(R"(,"dexterity":)", s.dexterity);
    number(R"(,"intelligence":)", s.intelligence);
    number(R"(,"constitution":)", s.constitution);
    number(R"(,"luck":)", s.luck);
    // The base object is closed together with the snapshot, hence two braces here. A snapshot
    // without base values says null, which the reader accepts.
    if (s.base) {
      number(R"(,"base":{"strength":)", s.base->strength);
      number(R"(,"dexterity":)", s.base->dexterity);
      number(R"(,"intelligence":)", s.base->intelligence);
      number(R"(,"constitution":)", s.base->constitution);
      number(R"(,"luck":)", s.base->luck);
      text("}}");
    } else {
      text(R"(,"base":null})");
    }
  }
  // Does not check for room. The single comma written between snapshots relies on the space
  // kSnapshotMost leaves over after a snapshot.
  void text(std::string_view part) {
    std::memcpy(buffer_ + used_, part.data(), part.size());
    used_ += part.size();
  }
  // The piece points into the buffer, which is filled again from the start afterwards, so the
  // receiver must be done with it when the call returns.
  void flush() {
    if (used_ > 0) out_(std::string_view(buffer_, used_));
    used_ = 0;
  }

 private:
  // The keys take about 330 bytes, 21 numbers at most 20 digits each, the time at most 35.
  static constexpr std::size_t kSnapshotMost = 1024;
  // Each full buffer is one write to the file.
  static constexpr std::size_t kBuffer = 64 * 1024;

  template <class Unsigned>
  void number(std::string_view key, Unsigned value) {
    text(key);
    // Widening to 64 bits gives one form for all counters. to_chars adds no terminator, and the
    // end it returns becomes the new fill level.
    used_ = static_cast<std::size_t>(
        std::to_chars(buffer_ + used_, buffer_ + kBuffer, static_cast<std::uint64_t>(value)).ptr - buffer_);
  }
  // Fills from the right and pads with zeros, so digits(7, 2) writes "07". Digits beyond the width
  // are dropped, so callers pass only values that fit.
  void digits(unsigned value, int width) {
    for (int k = width - 1; k >= 0; --k) {
      buffer_[used_ + static_cast<std::size_t>(k)] = static_cast<char>('0' + value % 10);
      value /= 10;
    }
    used_ += static_cast<std::size_t>(width);
  }
  // The same text as datetime_to_rfc3339, which takes the times it cannot write here.
  void time(TimePoint at) {
    // Flooring to the day keeps the time of day from being negative, also for dates before 1970.
    const auto day = std::chrono::floor<std::chrono::days>(at);
    const std::chrono::year_month_day date{day};
    const int year = static_cast<int>(date.year());
    if (year < 0 || year > 9999) {
      text(tovik_sf_core::datetime_to_rfc3339(at));
      return;
    }
    const std::chrono::hh_mm_ss<std::chrono::nanoseconds> clock{at - day};
    digits(static_cast<unsigned>(year), 4);
    buffer_[used_++] = '-';
    digits(static_cast<unsigned>(date.month()), 2);
    buffer_[used_++] = '-';
    digits(static_cast<unsigned>(date.day()), 2);
    buffer_[used_++] = 'T';
    digits(static_cast<unsigned>(clock.hours().count()), 2);
    buffer_[used_++] = ':';
    digits(static_cast<unsigned>(clock.minutes().count()), 2);
    buffer_[used_++] = ':';
    digits(static_cast<unsigned>(clock.seconds().count()), 2);
    const auto nanos = static_cast<unsigned>(clock.subseconds().count());
    // The fraction is left out when zero and otherwise gets 3, 6 or 9 digits, the shortest that
    // loses nothing: 120,000,000 ns gives .120, 250,000 ns gives .000250 and 1,500 ns gives
    // .000001500.
    if (nanos != 0) {
      buffer_[used_++] = '.';
      if (nanos % 1'000'000 == 0) {
        digits(nanos / 1'000'000, 3);
      } else if (nanos % 1000 == 0) {
        digits(nanos / 1000, 6);
      } else {
        digits(nanos, 9);
      }
    }
    buffer_[used_++] = 'Z';
  }

  const files::Put& out_;
  // The memory is left uninitialized because only the first used_ bytes are ever sent. It has to
  // be declared before buffer_, which takes its address during construction.
  std::unique_ptr<char[]> storage_ = std::make_unique_for_overwrite<char[]>(kBuffer);
  char* const buffer_ = storage_.get();
  std::size_t used_ = 0;
};

// Text that is a string but no valid time becomes a reader error like any other, so one bad
// timestamp fails the whole read.
json::Result<TimePoint> analytics_read_time(json::Reader& in) {
  auto text = in.read_string("a date and time");
  if (!text) return std::unexpected(text.error());
  auto at = tovik_sf_core::parse_rfc3339(*text);
  if (!at)
    return std::unexpected(
        in.error(json::invalid_value(json::describe_string(*text), "an RFC 3339 date and time")));
  return *at;
}

json::Result<BaseAttributes> analytics_read_base(json::Reader& in) {
  BaseAttributes base;
  // The order must match the names below, since the callback's index selects the target.
  std::uint32_t* fields[] = {&base.strength, &base.dexterity, &base.intelligence, &base.constitution,
                             &base.luck};
  auto read = json::read_fields(in, "struct BaseAttributes",
                                {"strength", "dexterity", "intelligence", "constitution", "luck"}, 0b11111,
                                [&](std::size_t i) { return json::read_unsigned_into(in, *fields[i]); });
  if (!read) return std::unexpected(read.error());
  return base;
}

// The case numbers are positions in the name list. The mask covers bits 0 to 15, so base, at index
// 16, lies outside it.
json::Result<StatSnapshot> analytics_read_snapshot(json::Reader& in) {
  StatSnapshot s;
  auto read = json::read_fields(in, "struct StatSnapshot",
                                {"timestamp", "level", "experience", "next_level_xp", "silver", "mushrooms",
                                 "honor", "rank", "armor", "arena_fights_today", "dungeon_fights_today",
                                 "strength", "dexterity", "intelligence", "constitution", "luck", "base"},
                                0xFFFF, [&](std::size_t i) -> json::Result<void> {
                                  switch (i) {
                                    case 0: {
                                      auto at = analytics_read_time(in);
                                      if (!at) return std::unexpected(at.error());
                                      s.timestamp = *at;
                                      return {};
                                    }
                                    case 1:
                                      return json::read_unsigned_into(in, s.level);
                                    case 2:
                                      return json::read_unsigned_into(in, s.experience);
                                    case 3:
                                      return json::read_unsigned_into(in, s.next_level_xp);
                                    case 4:
                                      return json::read_unsigned_into(in, s.silver);
                                    case 5:
                                      return json::read_unsigned_into(in, s.mushrooms);
                                    case 6:
                                      return json::read_unsigned_into(in, s.honor);
                                    case 7:
                                      return json::read_unsigned_into(in, s.rank);
                                    case 8:
                                      return json::read_unsigned_into(in, s.armor);
                                    case 9:
                                      return json::read_unsigned_into(in, s.arena_fights_today);
                                    case 10:
                                      return json::read_unsigned_into(in, s.dungeon_fights_today);
                                    case 11:
                                      return json::read_unsigned_into(in, s.strength);
                                    case 12:
                                      return json::read_unsigned_into(in, s.dexterity);
                                    case 13:
                                      return json::read_unsigned_into(in, s.intelligence);
                                    case 14:
                                      return json::read_unsigned_into(in, s.constitution);
                                    case 15:
                                      return json::read_unsigned_into(in, s.luck);
                                    default: {
                                      // Null leaves base empty, the state that the writer stores
                                      // as null; anything else has to be a complete base object.
                                      auto null = json::take_null(in);
                                      if (!null) return std::unexpected(null.error());
                                      if (*null) return {};
                                      auto base = analytics_read_base(in);
                                      if (!base) return std::unexpected(base.error());
                                      s.base = *base;
                                      return {};
                                    }
                                  }
                                });
  if (!read) return std::unexpected(read.error());
  return s;
}

// Used for the silver and mushroom totals, which are signed, unlike the other counters. The field
// is changed only after a successful read.
json::Result<void> analytics_read_signed(json::Reader& in, std::int64_t& field) {
  auto value = json::read_signed(in);
  if (!value) return std::unexpected(value.error());
  field = *value;
  return {};
}

// What the retention sweep last asked of running bots.
struct AnalyticsPostedPrune {
  // Guards cutoff, which is set by one caller and read by others. It is empty until the first
  // request.
  std::mutex mutex;
  std::optional<TimePoint> cutoff;
};
AnalyticsPostedPrune& analytics_posted_prune() {
  static AnalyticsPostedPrune posted;
  return posted;
}

std::filesystem::path analytics_legacy_path(const std::filesystem::path& folder, std::string_view server,
                                            std::string_view name) {
  // In this form only slashes are replaced in the name, while the server goes through the full
  // clean-up. load falls back on it to find existing files, so a changed rule would no longer find
  // them.
  std::string name_part(name);
  std::replace(name_part.begin(), name_part.end(), '/', '_');
  return folder / (sanitize_file_name(server) + "_" + name_part + ".json");
}

// An unreadable or oversized file gives no data rather than an error, and load then starts with
// empty statistics.
std::optional<AnalyticsData> analytics_load_file(const std::optional<std::filesystem::path>& file) {
  if (!file) return std::nullopt;
  std::error_code error;
  // The size is asked for first so that a file over the limit is put aside without being read. If
  // the size cannot be had, the normal load goes ahead and gets the same limit.
  const auto size = std::filesystem::file_size(*file, error);
  if (!error && size > kMaxFileBytes) {
    files::keep_aside(*file);
    return std::nullopt;
  }
  return files::load(
      file,
      [](const std::string& text) -> std::optional<AnalyticsData> {
        auto data = AnalyticsData::read(text);
        if (!data) return std::nullopt;
        return std::move(*data);
      },
      kMaxFileBytes);
}

}  // namespace

// The attribute arrays are read in the order strength, dexterity, intelligence, constitution,
// luck. The plain fields hold basis plus additions, while base holds the basis alone: a basis of
// 100 with 40 added gives 140 and 100.
StatSnapshot StatSnapshot::from_state(const tovik_sf_core::gamestate::GameState& state, TimePoint now) {
  const auto& c = state.character;
  StatSnapshot s;
  s.timestamp = now;
  s.level = c.level;
  s.experience = c.experience;
  s.next_level_xp = c.next_level_xp;
  s.silver = c.silver;
  s.mushrooms = c.mushrooms;
  s.honor = c.honor;
  s.rank = c.rank;
  s.armor = c.armor;
  s.arena_fights_today = state.arena.fights_for_xp;
  s.dungeon_fights_today = 0;
  const auto total = [&](std::size_t i) -> std::uint32_t {
    return c.attribute_basis[i] + c.attribute_additions[i];
  };
  s.strength = total(0);
  s.dexterity = total(1);
  s.intelligence = total(2);
  s.constitution = total(3);
  s.luck = total(4);
  s.base = BaseAttributes{c.attribute_basis[0], c.attribute_basis[1], c.attribute_basis[2],
                          c.attribute_basis[3], c.attribute_basis[4]};
  return s;
}

void AnalyticsData::record(const StatSnapshot& s, TimePoint now) {
  // A last_level of 0 means no level is known yet; without that test, the first record of a level
  // 50 character would count as 50 levels gained.
  if (s.level > last_level && last_level != 0) levels_gained += s.level - last_level;
  last_level = s.level;

  // last_seen is preferred because it can be newer than the last stored snapshot. Without it, as
  // after a load, the stored one is used, and with neither there is nothing to compare.
  const StatSnapshot* previous = last_seen ? &*last_seen : snapshots.empty() ? nullptr : &snapshots.back();
  if (previous != nullptr) {
    const auto& p = *previous;
    if (s.level > p.level) {
      // A level-up counts what was missing in the old level plus what is already there in the new
      // one. Going from 900 of 1000 to 50 in the next level gives 100 + 50 = 150. The inner test
      // keeps the subtraction from wrapping.
      total_xp_gained += (p.next_level_xp > p.experience ? p.next_level_xp - p.experience : 0) + s.experience;
    } else if (s.level == p.level && s.experience > p.experience) {
      total_xp_gained += s.experience - p.experience;
    }
    const auto silver_change = static_cast<std::int64_t>(s.silver - p.silver);
    if (silver_change > 0) total_silver_gained += silver_change;
    if (s.mushrooms > p.mushrooms) total_mushrooms_gained += s.mushrooms - p.mushrooms;
  }
  // Set before the spacing check, so the totals follow each call even if its snapshot is not
  // stored. Otherwise the next call would count the same gain again.
  last_seen = s;

  // A snapshot older than the last stored one gives a negative difference and is turned away too.
  // That keeps the appended series in order, as thinning needs.
  if (!snapshots.empty() && s.timestamp - snapshots.back().timestamp < kSnapshotSpacing) return;
  const bool had_any = !snapshots.empty();
  snapshots.push_back(s);

  if (had_any) {
    // The first snapshot is the oldest in an ordered series, so if it is still recent there is
    // nothing to thin.
    const TimePoint cutoff = now - analytics_full_resolution();
    if (snapshots.front().timestamp < cutoff) analytics_thin(*this, cutoff);
  }
  const auto cap = analytics_cap();
  // Applied after thinning, so snapshots are lost from the old end only if one per hour is still
  // too many. With a cap of 100 and 101 snapshots, the oldest one goes.
  if (snapshots.size() > cap)
    snapshots.erase(snapshots.begin(),
                    snapshots.begin() + static_cast<std::ptrdiff_t>(snapshots.size() - cap));
}

// The code is the row number in the table, and each row pairs a lasting total with its session
// counter, so the two grow by the same step. Reordering rows would change what existing codes
// mean. Codes past the end are ignored.
void AnalyticsData::apply_tally(std::uint32_t code, std::uint32_t amount) {
  struct Row {
    std::uint64_t AnalyticsData::*total;
    std::uint64_t AnalyticsData::*session;
  };
  static constexpr Row kRows[] = {
      {&AnalyticsData::arena_wins, &AnalyticsData::session_arena_wins},
      {&AnalyticsData::arena_losses, &AnalyticsData::session_arena_losses},
      {&AnalyticsData::dungeon_wins, &AnalyticsData::session_dungeon_wins},
      {&AnalyticsData::dungeon_losses, &AnalyticsData::session_dungeon_losses},
      {&AnalyticsData::quests_completed, &AnalyticsData::session_quests_completed},
      {&AnalyticsData::total_scrapbook_wins, &AnalyticsData::session_scrapbook_wins},
      {&AnalyticsData::total_scrapbook_losses, &AnalyticsData::session_scrapbook_losses},
      {&AnalyticsData::total_scrapbook_items_gained, &AnalyticsData::session_scrapbook_items_gained},
  };
  if (code >= std::size(kRows)) return;
  // Only the last row counts a quantity; the others count events. Code 7 with amount 3 adds 3,
  // code 0 with amount 3 adds 1.
  const std::uint64_t by = code == 7 ? amount : 1;
  this->*kRows[code].total += by;
  this->*kRows[code].session += by;
}

// bot_start_time moves up to `now` each time, so repeated calls add only the time since the last
// one. A clock set back adds 0, and a long gap, such as after a standby, adds at most
// kMaxRuntimeStepSecs. Without a start time nothing is counted.
void AnalyticsData::count_runtime(TimePoint now) {
  if (!bot_start_time) return;
  const auto secs = std::chrono::floor<std::chrono::seconds>(now - *bot_start_time).count();
  total_runtime_secs +=
      std::min<std::uint64_t>(secs < 0 ? 0 : static_cast<std::uint64_t>(secs), kMaxRuntimeStepSecs);
  bot_start_time = now;
}

// A snapshot exactly at the cut-off stays, and the totals are not reduced. Removing elements keeps
// the order, so thinned_before still holds afterwards.
void AnalyticsData::prune_before(TimePoint cutoff) {
  snapshots.erase_if([&](const StatSnapshot& s) { return s.timestamp < cutoff; });
}

void AnalyticsData::serialize_to(const files::Put& out) const {
  {
    // The inner block ends the writer's life before the totals are written. Its destructor sends
    // the last snapshots; without the block they would land after the totals and break the JSON.
    AnalyticsSnapshotWriter writer(out);
    writer.text(R"({"snapshots":[)");
    for (std::size_t i = 0; i < snapshots.size(); ++i) {
      if (i > 0) writer.text(",");
      writer.snapshot(snapshots[i]);
    }
  }
  // Begins by closing the snapshot array. The doubled brace at the end of the second format text
  // is an escaped single brace that closes the object.
  std::string totals = fmt::format(
      R"(],"arena_wins":{},"arena_losses":{},"dungeon_wins":{},"dungeon_losses":{},"quests_completed":{},)"
      R"("total_xp_gained":{},"total_silver_gained":{},"total_mushrooms_gained":{},"last_level":{},)"
      R"("levels_gained":{},"bot_start_time":)",
      arena_wins, arena_losses, dungeon_wins, dungeon_losses, quests_completed, total_xp_gained,
      total_silver_gained, total_mushrooms_gained, last_level, levels_gained);
  if (bot_start_time) {
    analytics_write_time(totals, *bot_start_time);
  } else {
    totals += "null";
  }
  fmt::format_to(std::back_inserter(totals),
                 R"(,"total_runtime_secs":{},"total_scrapbook_wins":{},"total_scrapbook_losses":{},)"
                 R"("total_scrapbook_items_gained":{}}})",
                 total_runtime_secs, total_scrapbook_wins, total_scrapbook_losses,
                 total_scrapbook_items_gained);
  out(totals);
}

std::string AnalyticsData::serialize() const {
  std::string out;
  // A snapshot takes 350 to 400 bytes: one allocation in most cases.
  out.reserve(snapshots.size() * 400 + 1024);
  serialize_to([&](std::string_view piece) { out.append(piece); });
  return out;
}

// Builds the data in a local value, so a failure part way returns only the error text and no
// half-filled statistics.
std::expected<AnalyticsData, std::string> AnalyticsData::read(std::string_view text) {
  AnalyticsData d;
  json::Reader in(text, 16);
  auto read = json::read_fields(
      in, "struct AnalyticsData",
      {"snapshots", "arena_wins", "arena_losses", "dungeon_wins", "dungeon_losses", "quests_completed",
       "total_xp_gained", "total_silver_gained", "total_mushrooms_gained", "last_level", "levels_gained",
       "bot_start_time", "total_runtime_secs", "total_scrapbook_wins", "total_scrapbook_losses",
       "total_scrapbook_items_gained"},
      0xFFFF & ~(1u << 11), [&](std::size_t i) -> json::Result<void> {
        switch (i) {
          case 0: {
            auto list = json::read_list<StatSnapshot>(in, analytics_read_snapshot);
            if (!list) return std::unexpected(list.error());
            d.snapshots = std::move(*list);
            return {};
          }
          case 1:
            return json::read_unsigned_into(in, d.arena_wins);
          case 2:
            return json::read_unsigned_into(in, d.arena_losses);
          case 3:
            return json::read_unsigned_into(in, d.dungeon_wins);
          case 4:
            return json::read_unsigned_into(in, d.dungeon_losses);
          case 5:
            return json::read_unsigned_into(in, d.quests_completed);
          case 6:
            return json::read_unsigned_into(in, d.total_xp_gained);
          case 7:
            return analytics_read_signed(in, d.total_silver_gained);
          case 8:
            return analytics_read_signed(in, d.total_mushrooms_gained);
          case 9:
            return json::read_unsigned_into(in, d.last_level);
          case 10:
            return json::read_unsigned_into(in, d.levels_gained);
          case 11: {
            // bot_start_time may be null, which leaves it empty. Its bit, 11, is the one taken out
            // of the mask above.
            auto null = json::take_null(in);
            if (!null) return std::unexpected(null.error());
            if (*null) return {};
            auto at = analytics_read_time(in);
            if (!at) return std::unexpected(at.error());
            d.bot_start_time = *at;
            return {};
          }
          case 12:
            return json::read_unsigned_into(in, d.total_runtime_secs);
          case 13:
            return json::read_unsigned_into(in, d.total_scrapbook_wins);
          case 14:
            return json::read_unsigned_into(in, d.total_scrapbook_losses);
          default:
            return json::read_unsigned_into(in, d.total_scrapbook_items_gained);
        }
      });
  if (!read) return std::unexpected(read.error().to_string());
  // finish is asked after the last field, and its failure rejects the text even though all fields
  // were read.
  if (auto end = in.finish(); !end) return std::unexpected(end.error().to_string());
  return d;
}

std::string sanitize_file_name(std::string_view text) {
  return config::methods::sanitize_file_name(text);
}

// Built from the same character key that the login code uses, then encoded to serve as a file
// name. load and save both go through here, so they agree on the file.
std::filesystem::path path(const std::filesystem::path& folder, std::string_view server,
                           std::string_view name) {
  return folder / (files::encode(account::character_key(server, name)) + ".json");
}

// Any failure ends in default statistics, so callers cannot tell a new character from a file that
// could not be read.
AnalyticsData load(const std::filesystem::path& folder, std::string_view server, std::string_view name) {
  const auto file = path(folder, server, name);
  std::optional<AnalyticsData> data;
  std::error_code error;
  if (!std::filesystem::exists(file, error)) {
    // An older version's name, read until the first save writes the file under its own name.
    data = analytics_load_file(analytics_legacy_path(folder, server, name));
  } else {
    data = analytics_load_file(file);
  }
  if (!data) return {};
  if (data->snapshots.size() > 1) {
    // Only the last snapshot of each clock minute is kept, at any age. This works on neighbours
    // and does not sort, so an unordered file stays unordered.
    analytics_fold(data->snapshots, [](const StatSnapshot& s) -> std::optional<std::int64_t> {
      return std::chrono::floor<std::chrono::minutes>(s.timestamp).time_since_epoch().count();
    });
  }
  return std::move(*data);
}

bool save(const std::filesystem::path& folder, const AnalyticsData& data, std::string_view server,
          std::string_view name) {
  // With history switched off nothing is written and the call still reports success; a file
  // already there is left as it is.
  if (!runtime_limits::keep_history.load()) return true;
  // Written as it is made: a long series is never held twice, and the disk starts on the first
  // megabytes while the rest is still being written out.
  return files::write_then_lock_rename(path(folder, server, name),
                                       [&](const files::Put& put) { data.serialize_to(put); });
}

// The latest request replaces the one before, even if its cut-off is earlier.
void post_prune(TimePoint cutoff) {
  auto& posted = analytics_posted_prune();
  std::lock_guard lock(posted.mutex);
  posted.cutoff = cutoff;
}

// Reading does not clear the request, so several running bots can each pick up the same cut-off.
std::optional<TimePoint> posted_prune() {
  auto& posted = analytics_posted_prune();
  std::lock_guard lock(posted.mutex);
  return posted.cutoff;
}

void forget_posted_prune_for_testing() {
  auto& posted = analytics_posted_prune();
  std::lock_guard lock(posted.mutex);
  posted.cutoff.reset();
}

}  // namespace tovik_sf_lib::analytics
