/*
 * Keeps each character's fights in three places: a pending list that record_fight and add_pending
 * fill, a JSON file, and a cached copy of that file. take_pending hands the pending records over,
 * and append_records merges the records it is given into the file and refreshes the cache. Where
 * both locks are needed, the file's is taken before the cache's; the reverse order could deadlock.
 * A key in the cache's unwritten set means that the cached list, not the file, is the full
 * history, so appends start from it until a write succeeds.
 */
#include "app/battle_history/battle_history.hpp"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>

#include <fmt/format.h>

#include "app/analytics/analytics.hpp"
#include "app/files/file_lock.hpp"
#include "app/files/file_names.hpp"
#include "app/files/file_read.hpp"
#include "app/files/paths.hpp"
#include "app/files/state_file.hpp"
#include "core/command/arguments.hpp"
#include "core/gamestate/mod.hpp"
#include "core/json/append_string.hpp"
#include "core/json/fields.hpp"
#include "core/keyed_shards.hpp"
#include "core/log.hpp"
#include "core/rfc3339.hpp"

namespace tovik_sf_lib::battle_history {
namespace {

namespace json = tovik_sf_core::json;

struct BattleKindRow {
  std::string_view text;
  std::string_view display;
};
// Rows must stand in the order of BattleKind, since the enum value is the index here and a row
// found by its text is cast back to the enum. The first text is what files store, so changing one
// makes stored lists that use it fail to parse.
constexpr BattleKindRow kBattleKinds[] = {
    {"arena", "Arena"},
    {"scrapbook", "Scrapbook"},
    {"dungeon", "Dungeon"},
    {"tower", "Tower"},
    {"pet_arena", "PetArena"},
    {"pet_dungeon", "PetDungeon"},
    {"guild_raid", "GuildRaid"},
    {"guild_battle", "GuildBattle"},
    {"guild_portal", "GuildPortal"},
    {"hydra", "Hydra"},
    {"underworld", "Underworld"},
    {"fortress", "Fortress"},
    {"hellevator", "Hellevator"},
    {"legendary_dungeon", "LegendaryDungeon"},
    {"expedition", "Expedition"},
    {"quest", "Quest"},
    {"world_boss", "WorldBoss"},
    {"other", "Other"},
};

const std::shared_ptr<spdlog::logger>& history_logger() {
  static const auto logger = tovik_sf_core::log::get("tovik_sf_lib::battle_history");
  return logger;
}

std::atomic<std::uint64_t>& history_next_id() {
  static std::atomic<std::uint64_t> next{0};
  return next;
}

// The first caller seeds the counter with the clock. If two threads both see 0, one exchange
// succeeds and the other fails without effect, so a seed of 5000 gives them 5000 and 5001 in some
// order.
std::uint64_t history_take_id() {
  auto& next = history_next_id();
  if (next.load() == 0) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    std::uint64_t expected = 0;
    next.compare_exchange_strong(expected, ms < 0 ? 0 : static_cast<std::uint64_t>(ms));
  }
  return next.fetch_add(1);
}

TimePoint history_now() {
  return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
}

// The transparent comparator lets a string_view search the map without building a string; lock
// guards lists and, in HistoryCache, the unwritten keys too.
struct HistoryLists {
  std::mutex lock;
  std::map<std::string, std::vector<BattleRecord>, std::less<>> lists;
};
// The records not yet flushed, by character in shards: every bot takes its own each cycle.
using PendingLists = tovik_sf_core::KeyedShards<std::vector<BattleRecord>>;
PendingLists& history_pending() {
  static PendingLists lists;
  return lists;
}
// The cached lists, and the keys whose cached list holds records the last flush could not write.
struct HistoryCache : HistoryLists {
  std::set<std::string, std::less<>> unwritten;
};
HistoryCache& history_cache() {
  static HistoryCache lists;
  return lists;
}

// The cached list when the file lacks some of it; nothing when the file is the whole history.
std::optional<std::vector<BattleRecord>> history_unwritten(std::string_view character_key) {
  auto& c = history_cache();
  std::lock_guard lock(c.lock);
  if (!c.unwritten.contains(character_key)) return std::nullopt;
  auto it = c.lists.find(character_key);
  if (it == c.lists.end()) return std::nullopt;
  return it->second;
}

void history_append_text(std::string& out, std::string_view text) {
  json::append_string(out, text);
}

// Consumes the first letter and then demands the rest, so `true` is read as `t` and `rue`.
// Anything that starts with another character is reported as a wrong type.
json::Result<bool> history_bool(json::Reader& in) {
  const auto next = in.peek_ws();
  if (next == 't' || next == 'f') {
    in.bump();
    auto ident = in.read_ident(*next == 't' ? "rue" : "alse");
    if (!ident) return std::unexpected(ident.error());
    return *next == 't';
  }
  return std::unexpected(in.peek_error(json::invalid_type("a value", "a boolean")));
}

// A portrait number: the bytes unsigned in their width, the special portrait signed.
json::Result<void> history_read_portrait_number(json::Reader& in, std::uint8_t& field) {
  return json::read_unsigned_into(in, field);
}

// The field's type picks the overload: uint8_t or int64_t. The reference parameters accept no
// other type, so a new portrait field of another width fails to compile until it gets its own
// overload.
json::Result<void> history_read_portrait_number(json::Reader& in, std::int64_t& field) {
  auto value = json::read_signed(in);
  if (!value) return std::unexpected(value.error());
  field = *value;
  return {};
}

json::Result<PortraitDto> history_read_portrait(json::Reader& in) {
  PortraitDto p;
  auto read = json::read_fields(in, "struct PortraitDto",
                                {
#define TSF_PORTRAIT_FIELD(name, type) #name,
#include "core/gamestate/portrait_fields.def"
                                },
                                0xFFF, [&](std::size_t i) -> json::Result<void> {
                                  // Each included field expands to one comparison that counts up,
                                  // so name i in the list above is paired with field i of the same
                                  // definition file. For i = 2 the tests against 0 and 1 fail and
                                  // the third one reads its field.
                                  std::size_t at = 0;
#define TSF_PORTRAIT_FIELD(name, type) \
  if (i == at++) return history_read_portrait_number(in, p.name);
#include "core/gamestate/portrait_fields.def"
                                  return {};
                                });
  if (!read) return std::unexpected(read.error());
  return p;
}

// Checks the range before narrowing: for int32_t, 3000000000 is an error, not a wrapped negative
// number.
template <typename T>
json::Result<T> history_signed_as(json::Reader& in) {
  auto value = json::read_signed(in);
  if (!value) return std::unexpected(value.error());
  if (*value < std::numeric_limits<T>::min() || *value > std::numeric_limits<T>::max())
    return std::unexpected(in.error(json::invalid_value(json::describe_signed(*value), "a number in range")));
  return static_cast<T>(*value);
}

json::Result<BattleRecord> history_read_record(json::Reader& in) {
  BattleRecord r;
  // The cases follow the order of this name list, so a new field needs its name and its case at
  // the same position. The seven bits of the mask match id to won, the fields that
  // history_write_record writes unconditionally; the later ones it may leave out.
  auto read = json::read_fields(
      in, "struct BattleRecord",
      {"id", "timestamp", "kind", "source", "is_player", "enemy_name", "won", "enemy_level", "enemy_class",
       "enemy_race", "enemy_portrait", "xp", "gold", "silver", "honor", "mushrooms", "items",
       "scrapbook_items", "note"},
      0b1111111, [&](std::size_t i) -> json::Result<void> {
        const auto set = [](auto& field, auto value) -> json::Result<void> {
          if (!value) return std::unexpected(value.error());
          field = std::move(*value);
          return {};
        };
        switch (i) {
          case 0:
            return json::read_unsigned_into(in, r.id);
          case 1: {
            auto text = in.read_string("a date and time");
            if (!text) return std::unexpected(text.error());
            auto at = tovik_sf_core::parse_rfc3339(*text);
            if (!at)
              return std::unexpected(
                  in.error(json::invalid_value(json::describe_string(*text), "a date and time")));
            r.timestamp = *at;
            return {};
          }
          case 2: {
            auto text = in.read_string("a battle kind");
            if (!text) return std::unexpected(text.error());
            // The row index becomes the enum value: `tower` is found at 3, which is
            // BattleKind::Tower. An unknown text is an error that fails the whole list.
            for (std::size_t k = 0; k < std::size(kBattleKinds); ++k) {
              if (kBattleKinds[k].text == *text) {
                r.kind = static_cast<BattleKind>(k);
                return {};
              }
            }
            return std::unexpected(in.error(fmt::format("unknown variant `{}`", *text)));
          }
          case 3:
            return set(r.source, json::read_text(in));
          case 4:
            return set(r.is_player, history_bool(in));
          case 5:
            return set(r.enemy_name, json::read_text(in));
          case 6:
            return set(r.won, history_bool(in));
          case 7:
            return json::read_nullable(in, r.enemy_level, [](json::Reader& x) -> json::Result<std::uint16_t> {
              auto v = json::read_unsigned(x, 0xFFFF);
              if (!v) return std::unexpected(v.error());
              return static_cast<std::uint16_t>(*v);
            });
          case 8:
            return json::read_nullable(in, r.enemy_class, json::read_text);
          case 9:
            return json::read_nullable(in, r.enemy_race, json::read_text);
          case 10:
            return json::read_nullable(in, r.enemy_portrait, history_read_portrait);
          case 11:
            return json::read_nullable(in, r.xp, json::read_signed);
          case 12:
            return json::read_nullable(in, r.gold, json::read_signed);
          case 13:
            return json::read_nullable(in, r.silver, json::read_signed);
          case 14:
            return json::read_nullable(in, r.honor, history_signed_as<std::int32_t>);
          case 15:
            return json::read_nullable(in, r.mushrooms, history_signed_as<std::int32_t>);
          case 16:
            return set(r.items, json::read_list<std::string>(in, json::read_text));
          case 17:
            return json::read_unsigned_into(in, r.scrapbook_items);
          default:
            return json::read_nullable(in, r.note, json::read_text);
        }
      });
  if (!read) return std::unexpected(read.error());
  return r;
}

// Leaves out unset optionals, an empty item list and a zero scrapbook_items; the reader then keeps
// the member defaults, so those fields come back unchanged. A value skipped here must therefore
// equal the default in BattleRecord.
void history_write_record(std::string& out, const BattleRecord& r) {
  // The inserter refers to the string itself, so direct appends to out may alternate with
  // formatted ones.
  const auto it = std::back_inserter(out);
  fmt::format_to(it, R"({{"id":{},"timestamp":"{}","kind":"{}","source":)", r.id,
                 tovik_sf_core::datetime_to_rfc3339(r.timestamp), kind_text(r.kind));
  history_append_text(out, r.source);
  fmt::format_to(it, R"(,"is_player":{},"enemy_name":)", r.is_player);
  history_append_text(out, r.enemy_name);
  fmt::format_to(it, R"(,"won":{})", r.won);
  if (r.enemy_level) fmt::format_to(it, R"(,"enemy_level":{})", *r.enemy_level);
  if (r.enemy_class) {
    out += R"(,"enemy_class":)";
    history_append_text(out, *r.enemy_class);
  }
  if (r.enemy_race) {
    out += R"(,"enemy_race":)";
    history_append_text(out, *r.enemy_race);
  }
  if (r.enemy_portrait) {
    out += R"(,"enemy_portrait":)";
    append_portrait(out, *r.enemy_portrait);
  }
  if (r.xp) fmt::format_to(it, R"(,"xp":{})", *r.xp);
  if (r.gold) fmt::format_to(it, R"(,"gold":{})", *r.gold);
  if (r.silver) fmt::format_to(it, R"(,"silver":{})", *r.silver);
  if (r.honor) fmt::format_to(it, R"(,"honor":{})", *r.honor);
  if (r.mushrooms) fmt::format_to(it, R"(,"mushrooms":{})", *r.mushrooms);
  if (!r.items.empty()) {
    out += R"(,"items":[)";
    for (std::size_t i = 0; i < r.items.size(); ++i) {
      if (i > 0) out += ',';
      history_append_text(out, r.items[i]);
    }
    out += ']';
  }
  if (r.scrapbook_items != 0) fmt::format_to(it, R"(,"scrapbook_items":{})", r.scrapbook_items);
  if (r.note) {
    out += R"(,"note":)";
    history_append_text(out, *r.note);
  }
  out += '}';
}

std::optional<std::vector<BattleRecord>> history_load(const std::filesystem::path& file) {
  std::error_code error;
  // A missing file sets the error and passes on to files::load. One above 16 MiB goes to
  // keep_aside instead and yields no list; exactly 16777216 bytes is still handed on.
  const auto size = std::filesystem::file_size(file, error);
  if (!error && size > kMaxFileBytes) {
    files::keep_aside(file);
    return std::nullopt;
  }
  return files::load(file, [](const std::string& text) -> std::optional<std::vector<BattleRecord>> {
    auto list = BattleRecord::deserialize(text);
    if (!list) return std::nullopt;
    return std::move(*list);
  });
}

// The name comes from splitting the key at its first bar: for `s1|A/B` the server is `s1` and the
// name part `A_B`, so the slash cannot add a folder level. A key without a bar is all server, with
// an empty name.
std::filesystem::path history_legacy_path(const std::filesystem::path& folder,
                                          std::string_view character_key) {
  const auto bar = character_key.find('|');
  const auto server = character_key.substr(0, bar);
  std::string name(bar == std::string_view::npos ? std::string_view() : character_key.substr(bar + 1));
  std::replace(name.begin(), name.end(), '/', '_');
  return folder / (analytics::sanitize_file_name(server) + "_" + name + ".json");
}

// The amendment of one list; true when a record qualified.
bool history_amend(std::vector<BattleRecord>& list, std::uint32_t n, TimePoint since) {
  // Walks from the back because new records are appended there, so the newest match wins. Other
  // kinds and older records are skipped rather than ending the search; a timestamp equal to since
  // still counts.
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    if (it->kind != BattleKind::Scrapbook || it->timestamp < since) continue;
    it->scrapbook_items += n;
    // For n = 1 this adds `+1 scrapbook item`, for n = 3 `+3 scrapbook items`.
    it->items.push_back(fmt::format("+{} scrapbook item{}", n, n == 1 ? "" : "s"));
    return true;
  }
  return false;
}

}  // namespace

std::string_view kind_text(BattleKind kind) {
  // Indexes the table directly, so kind must be one of the enumerators.
  return kBattleKinds[static_cast<std::size_t>(kind)].text;
}

std::string_view kind_display_name(BattleKind kind) {
  return kBattleKinds[static_cast<std::size_t>(kind)].display;
}

void append_portrait(std::string& out, const PortraitDto& p) {
  char separator = '{';
#define TSF_PORTRAIT_FIELD(name, type)                                              \
  fmt::format_to(std::back_inserter(out), "{}\"" #name "\":{}", separator, p.name); \
  separator = ',';
#include "core/gamestate/portrait_fields.def"
  out += '}';
}

std::string BattleRecord::serialize(const std::vector<BattleRecord>& records) {
  std::string out = "[";
  out.reserve(records.size() * 200 + 2);
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (i > 0) out += ',';
    history_write_record(out, records[i]);
  }
  out += ']';
  return out;
}

std::expected<std::vector<BattleRecord>, std::string> BattleRecord::deserialize(std::string_view text) {
  json::Reader in(text, 16);
  auto list = json::read_list<BattleRecord>(in, history_read_record);
  if (!list) return std::unexpected(list.error().to_string());
  // Text after the closing bracket fails the whole parse too, so callers get the full list or none
  // of it.
  if (auto end = in.finish(); !end) return std::unexpected(end.error().to_string());
  return std::move(*list);
}

BattleRecord new_record(BattleKind kind, std::string source, std::string enemy_name, bool won) {
  BattleRecord r;
  r.id = history_take_id();
  r.timestamp = history_now();
  r.kind = kind;
  r.source = std::move(source);
  r.enemy_name = std::move(enemy_name);
  r.won = won;
  return r;
}

BattleRecord record_for_player(BattleKind kind, std::string source,
                               const tovik_sf_core::gamestate::OtherPlayer& opponent, bool won) {
  BattleRecord r = new_record(kind, std::move(source), opponent.name, won);
  r.is_player = true;
  r.enemy_level = opponent.level;
  r.enemy_class = std::string(tovik_sf_core::command::name_of(opponent.class_));
  r.enemy_race = std::string(tovik_sf_core::command::name_of(opponent.race));
  const auto& p = opponent.portrait;
  PortraitDto portrait;
#define TSF_PORTRAIT_FIELD(name, type) portrait.name = static_cast<type>(p.name);
#include "core/gamestate/portrait_fields.def"
  r.enemy_portrait = portrait;
  return r;
}

// Cuts the debug text at the first brace, space or parenthesis: `Weapon { .. }` becomes `Weapon`.
// A text with none of them stays whole, as resizing to npos would throw.
std::string battle_record_shared_text(const tovik_sf_core::gamestate::Item& item) {
  std::string text = item.typ.debug_text();
  const auto cut = text.find_first_of("{ (");
  if (cut != std::string::npos) text.resize(cut);
  return text;
}

void record_fight(const tovik_sf_core::gamestate::GameState* state, std::string_view character_key,
                  BattleKind kind, std::string_view source,
                  const tovik_sf_core::gamestate::OtherPlayer* opponent,
                  std::optional<std::string> enemy_name) {
  if (state == nullptr || !state->last_fight) return;
  const auto& fight = *state->last_fight;
  if (!fight.has_result) {
    history_logger()->debug("{} ({}): no fight result in response, not recording", kind_display_name(kind),
                            source);
    return;
  }
  // A given opponent takes precedence and enemy_name is then ignored; with neither, the name is
  // `Enemy`.
  BattleRecord r =
      opponent != nullptr
          ? record_for_player(kind, std::string(source), *opponent, fight.has_player_won)
          : new_record(kind, std::string(source), enemy_name ? std::move(*enemy_name) : std::string("Enemy"),
                       fight.has_player_won);
  if (fight.xp_change != 0) r.xp = static_cast<std::int64_t>(fight.xp_change);
  // Silver holds the full amount and gold the same amount in whole hundreds, so the two must not
  // be added: 1234 gives silver 1234 and gold 12. A negative change stays in silver while gold is
  // held at 0. Both are stored even when 0, unlike xp, honor and mushrooms, which then stay unset.
  r.silver = fight.silver_change;
  r.gold = std::max<std::int64_t>(fight.silver_change / 100, 0);
  // Takes the low 32 bits as a signed number, so 4294967291 is recorded as -5.
  if (fight.honor_change != 0)
    r.honor = static_cast<std::int32_t>(static_cast<std::uint32_t>(fight.honor_change));
  if (fight.mushroom_change != 0) r.mushrooms = fight.mushroom_change;
  if (fight.item_won) r.items = {battle_record_shared_text(*fight.item_won)};
  add_pending(character_key, std::move(r));
}

void add_pending(std::string_view character_key, BattleRecord record) {
  history_pending().with(character_key, [&](auto& lists) {
    // Looks up by view first, so the key string is built only when the character has no list yet.
    auto it = lists.find(character_key);
    if (it == lists.end()) it = lists.emplace(std::string(character_key), std::vector<BattleRecord>{}).first;
    it->second.push_back(std::move(record));
  });
}

std::vector<BattleRecord> take_pending(std::string_view character_key) {
  return history_pending().take(character_key);
}

std::filesystem::path path(const std::filesystem::path& folder, std::string_view character_key) {
  return folder / (files::encode(character_key) + ".json");
}

// Takes no lock itself; append_records calls it while holding the file's.
std::vector<BattleRecord> read_file(const std::filesystem::path& folder, std::string_view character_key) {
  const auto file = path(folder, character_key);
  std::error_code error;
  // An older version's name is read until the first flush writes the file under its own name.
  auto list =
      history_load(std::filesystem::exists(file, error) ? file : history_legacy_path(folder, character_key));
  return list ? std::move(*list) : std::vector<BattleRecord>{};
}

namespace history_hooks {
void (*after_read)() = nullptr;
}

namespace {

// The stored list of `file`, whose lock the caller holds; what does not read is kept aside.
std::vector<BattleRecord> history_read_held(const std::filesystem::path& folder,
                                            std::string_view character_key,
                                            const std::filesystem::path& file) {
  std::error_code error;
  // An older version's name is read until the first flush writes the file under its own name.
  if (!std::filesystem::exists(file, error)) {
    auto list = history_load(history_legacy_path(folder, character_key));
    return list ? std::move(*list) : std::vector<BattleRecord>{};
  }
  const auto text = files::read_file_held(file, kMaxFileBytes, files::OnUnreadable::KeepAside);
  if (!text) return {};
  auto parsed = BattleRecord::deserialize(*text);
  if (parsed) return std::move(*parsed);
  // A text that does not parse moves from `x.json` to `x.json.bad`, and the history starts again
  // from an empty list.
  std::filesystem::path bad = file;
  bad += ".bad";
  std::filesystem::rename(file, bad, error);  // kept aside, never overwritten with less
  return {};
}

// records_for for a caller that holds the file's lock.
std::vector<BattleRecord> history_records_held(const std::filesystem::path& folder,
                                               std::string_view character_key,
                                               const std::filesystem::path& file) {
  auto& c = history_cache();
  std::lock_guard lock(c.lock);
  // Looked up again, since another thread may have cached the list while this one waited for the
  // file's lock.
  if (auto it = c.lists.find(character_key); it != c.lists.end()) return it->second;
  auto list = history_read_held(folder, character_key, file);
  // Runs with the cache lock held, so the hook must not call anything that takes that lock in its
  // own thread; the mutex is not recursive.
  if (history_hooks::after_read != nullptr) history_hooks::after_read();
  // An empty result is cached as well, so a character without a file is not looked for on disk
  // each time.
  c.lists.insert_or_assign(std::string(character_key), list);
  return list;
}

}  // namespace

std::vector<BattleRecord> records_for(const std::filesystem::path& folder, std::string_view character_key) {
  {
    // This block ends before the file's lock is taken: holding the cache lock while waiting for it
    // would reverse the order used by append_records and could deadlock.
    auto& c = history_cache();
    std::lock_guard lock(c.lock);
    if (auto it = c.lists.find(character_key); it != c.lists.end()) return it->second;
  }
  const auto file = path(folder, character_key);
  files::FileLock lock(file);
  return history_records_held(folder, character_key, file);
}

// Replaces the cached list and clears the unwritten mark, so a caller whose write failed has to
// set the mark again afterwards.
void cache_put(std::string_view character_key, std::vector<BattleRecord> records) {
  auto& c = history_cache();
  std::lock_guard lock(c.lock);
  c.lists.insert_or_assign(std::string(character_key), std::move(records));
  if (auto it = c.unwritten.find(character_key); it != c.unwritten.end()) c.unwritten.erase(it);
}

void clear_cache() {
  auto& c = history_cache();
  std::lock_guard lock(c.lock);
  c.lists.clear();
  c.unwritten.clear();
}

void clear_written_cache(TimePoint cutoff) {
  auto& c = history_cache();
  std::lock_guard lock(c.lock);
  for (auto it = c.lists.begin(); it != c.lists.end();) {
    if (!c.unwritten.contains(it->first)) {
      it = c.lists.erase(it);
      continue;
    }
    // The sweep's cut-off holds here too, or the next write would bring the old records back.
    std::erase_if(it->second, [cutoff](const BattleRecord& record) { return record.timestamp < cutoff; });
    ++it;
  }
}

bool append_records(const std::filesystem::path& folder, std::string_view character_key,
                    std::vector<BattleRecord> records) {
  files::make_private_dirs(folder);
  const auto file = path(folder, character_key);
  std::vector<BattleRecord> list;
  bool written = false;
  {
    files::FileLock lock(file);
    // Read under the lock rather than from the cache: a retention prune may have rewritten it. After a
    // failed write the cache is the whole history until a write succeeds (a prune keeps it).
    std::error_code error;
    // Takes the first source that applies: the cached list after a failed write, then the file,
    // then the old-named file through read_file. Taking the file first would lose the records that
    // only the cache holds.
    if (auto unwritten = history_unwritten(character_key)) {
      list = std::move(*unwritten);
    } else if (std::filesystem::exists(file, error)) {
      // Never blocking, regular files only, within the budget; what does not read is kept aside below.
      const auto text = files::read_file_held(file, kMaxFileBytes, files::OnUnreadable::Leave);
      auto parsed =
          text ? BattleRecord::deserialize(*text)
               : std::expected<std::vector<BattleRecord>, std::string>(std::unexpected("unreadable"));
      if (parsed) {
        list = std::move(*parsed);
      } else {
        std::filesystem::path bad = file;
        bad += ".bad";
        std::filesystem::rename(file, bad, error);  // kept aside, never overwritten with less
      }
    } else {
      list = read_file(folder, character_key);
    }
    for (auto& record : records)
      list.push_back(std::move(record));
    // New records are at the end, so the excess goes from the front: 410 records lose their first
    // 10.
    if (list.size() > kKeptRecords)
      list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(kKeptRecords));
    // Serialized before cache_put moves the list away.
    written = files::replace_file(file, BattleRecord::serialize(list));
    // Cached under the lock too, so a clear in between cannot be undone by this list.
    cache_put(character_key, std::move(list));
    // Must follow cache_put, which clears the mark. The mark makes the next append start from the
    // cached list, which includes the records this write failed to store.
    if (!written) {
      auto& c = history_cache();
      std::lock_guard cache_lock(c.lock);
      c.unwritten.emplace(character_key);
    }
  }
  return written;
}

bool amend_scrapbook(const std::filesystem::path& folder, std::string_view character_key, std::uint32_t n,
                     TimePoint now) {
  if (n == 0) return false;
  // The window is 900 seconds: at 10:20:00 a fight from 10:05:00 still qualifies and one from
  // 10:04:59 does not.
  const TimePoint since = now - kScrapbookAmendWindow;
  // Tries the records not yet flushed first, as they are newer than the stored ones, and touches
  // the file only when none of them qualifies.
  const bool amended = history_pending().with(character_key, [&](auto& lists) {
    const auto it = lists.find(character_key);
    return it != lists.end() && history_amend(it->second, n, since);
  });
  if (amended) return true;
  const auto file = path(folder, character_key);
  // Held from the read to the replacement, so an append cannot land between them and be
  // overwritten by the amended list.
  files::FileLock lock(file);
  auto list = history_records_held(folder, character_key, file);
  if (!history_amend(list, n, since)) return false;
  if (files::replace_file(file, BattleRecord::serialize(list))) cache_put(character_key, std::move(list));
  return true;
}

void reset_for_testing() {
  // The pending lists and the cache are emptied, but the id counter runs on, so ids stay distinct
  // between tests.
  history_pending().each([](auto& lists) { lists.clear(); });
  clear_cache();
}

}  // namespace tovik_sf_lib::battle_history
