/*
 * Reads pets, the scrapbook, achievements, unlocks and the witch from the server's answers. Most
 * of it picks numbers from fixed positions in a flat list, while the scrapbook is a base64 text
 * whose bits mark what the player owns. Pets are filled in two ways that share the same slots: one
 * update covers levels and habitats, the other adds the detailed stats of a single pet. Errors in
 * the big updates go to the caller, while bad pet stats, an odd achievement list or an unreadable
 * scrapbook are logged and yield no data.
 */
#include "core/gamestate/unlockables.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "core/base64.hpp"
#include "core/gamestate/reader_support.hpp"
#include "core/log.hpp"

namespace tovik_sf_core::gamestate {
namespace {

spdlog::logger& unlockables_log() {
  static const auto logger = log::get("tovik_sf_core::gamestate::unlockables");
  return *logger;
}

GameError pet_index_error(std::uint64_t index) {
  return GameError::parsing_error("det pet typ", fmt::format("{}", index));
}

// Reads into a local value and returns it only when complete, so a failure halfway never reaches
// the stored pets. Single numbers sit at 0 to 3 and 14 to 16, with the two attribute blocks
// starting at 4 and 9.
Read<PetStats> parse_stats(std::span<const std::int64_t> n) {
  PetStats stats;
  TSF_TRY(id, read_u32_or(n, 0, "pet index", 0));
  stats.id = *id;
  TSF_TRY(level, read_u16_or(n, 1, "pet lvl", 0));
  stats.level = *level;
  TSF_TRY(armor, read_u16_or(n, 2, "pet armor", 0));
  stats.armor = *armor;
  TSF_TRY(cls, read_number(n, 3, "pet class"));
  // Checked before the cast, as a number outside 0 to 12 must not become a Class.
  if (*cls < 0 || *cls > 12)
    return std::unexpected(GameError::parsing_error("pet class", fmt::format("{}", *cls)));
  stats.class_ = static_cast<Class>(*cls);
  TSF_TRY(min_dmg, read_u16_or(n, 14, "min damage", 0));
  stats.min_damage = *min_dmg;
  TSF_TRY(max_dmg, read_u16_or(n, 15, "max damage", 0));
  stats.max_damage = *max_dmg;
  TSF_TRY(element, read_number(n, 16, "pet element"));
  // With no element sent, it follows from the id, as each habitat owns 20 ids in a row: id 45
  // gives 44 / 20 = 2. Ids outside 1 to 100 would give no valid habitat.
  if (*element == 0) {
    if (stats.id < 1 || stats.id > 100) return std::unexpected(pet_index_error(stats.id));
    stats.element = static_cast<HabitatType>((stats.id - 1) / 20);
  } else if (*element >= 1 && *element <= 5) {
    // An id of 0 names no slot, whatever the element says.
    if (stats.id == 0) return std::unexpected(pet_index_error(stats.id));
    // Sent counting from 1, stored counting from 0; update_stats uses the result as an index into
    // the habitats.
    stats.element = static_cast<HabitatType>(*element - 1);
  } else {
    return std::unexpected(GameError::parsing_error("det pet typ", fmt::format("{}", *element)));
  }
  TSF_TRY(attrs, skip_numbers(n, 4, "pet attrs"));
  read_attributes(*attrs, stats.attributes);
  TSF_TRY(bonus, skip_numbers(n, 9, "pet bonus"));
  read_attributes(*bonus, stats.bonus_attributes);
  return stats;
}

}  // namespace

// Writes in place as it reads, so an error leaves the habitats before it already updated. The
// detailed stats of the pets are not touched.
Read<void> Pets::update(std::span<const std::int64_t> n, std::int64_t diff) {
  for (std::size_t h = 0; h < habitats.size(); ++h) {
    auto& habitat = habitats[h];
    TSF_TRY(explored, read_u32_or(n, 210 + h, "pet exp", 20));
    // 20 means fully explored, and it is also the fallback for an unusable number. The level for
    // the next exploration is then not read at all.
    if (*explored == 20) {
      habitat.exploration = Exploration{true, 0, 0};
    } else {
      TSF_TRY(next, read_u16_or(n, 238 + h, "next exp pet lvl", 1000));
      habitat.exploration = Exploration{false, *explored, *next};
    }
    for (std::size_t i = 0; i < habitat.pets.size(); ++i) {
      // Running number of the pet over all habitats, from 0. For h = 2 and i = 4 it is 44, so the
      // id is 45, the level sits at 46 and the fruits at 154.
      const auto g = 20 * h + i;
      auto& pet = habitat.pets[i];
      pet.id = static_cast<std::uint32_t>(g + 1);
      TSF_TRY(level, read_u16_or(n, g + 2, "pet level", 0));
      pet.level = *level;
      TSF_TRY(fruits, read_u16_or(n, g + 110, "pet fruits td", 0));
      pet.fruits_today = *fruits;
      pet.element = static_cast<HabitatType>(h);
      // Only a pet not owned yet can be found, and only up to the explored stage: with 3 explored,
      // slots 0 to 3 qualify.
      pet.can_be_found = pet.level == 0 && i <= *explored;
    }
    TSF_TRY(battled, read_number(n, 223 + h, "element ff"));
    habitat.battled_opponent = *battled == 1;
  }
  TSF_TRY(total, read_u16_or(n, 103, "total pets", 0));
  total_collected = *total;
  TSF_TRY(opponent_id, read_u32_or(n, 231, "pet opponent id", 0));
  opponent.id = *opponent_id;
  TSF_TRY(next_fight, read_time_at(n, 232, "next free pet fight", diff));
  opponent.next_free_battle = *next_fight;
  // The raw number behind the time just read, kept next to the converted one.
  opponent.next_free_battle_stamp = n[232];
  TSF_TRY(pet_rank, read_u32_or(n, 233, "pet rank", 0));
  rank = *pet_rank;
  TSF_TRY(pet_honor, read_u32_or(n, 234, "pet honor", 0));
  honor = *pet_honor;
  TSF_TRY(count, read_u32_or(n, 235, "pet enemy count", 0));
  opponent.pet_count = *count;
  TSF_TRY(levels, read_u32_or(n, 236, "pet enemy lvl total", 0));
  opponent.level_total = *levels;
  TSF_TRY(reroll, read_time_at(n, 237, "pet enemy reroll date", diff));
  opponent.reroll_date = *reroll;
  TSF_TRY(bonus, skip_numbers(n, 250, "pet atr boni"));
  read_attributes(*bonus, atr_bonus);
  return {};
}

// Failure is only logged: the caller gets no sign of it, and the pet keeps its earlier stats.
void Pets::update_stats(std::span<const std::int64_t> n) {
  auto stats = parse_stats(n);
  if (!stats) {
    unlockables_log().warn("Could not parse pet stats: {}", stats.error());
    return;
  }
  const auto habitat = static_cast<std::size_t>(stats->element);
  // Id 45 lands in slot 44 % 20 = 4, the same slot update gives it. The subtraction cannot wrap,
  // because parse_stats refuses an id of 0.
  habitats[habitat].pets[static_cast<std::size_t>((stats->id - 1) % 20)].stats = *stats;
}

namespace {

// One range of album positions, from start up to but not including end. Using 0 for no exception
// works because album positions begin at 801.
struct AlbumRow {
  std::uint32_t start;
  std::uint32_t end;
  std::uint8_t typ;
  std::uint8_t class_;
  std::array<std::uint32_t, 2> exceptions;  // 0: none
};

// Position ranges of the album's items: each type's normal items, then its epic ones.
constexpr std::array<AlbumRow, 44> kAlbum = {{
    {801, 1011, 5, 255, {}},          {1011, 1051, 5, 255, {}},         {1051, 1211, 7, 255, {}},
    {1211, 1251, 7, 255, {}},         {1251, 1325, 8, 255, {}},         {1325, 1365, 8, 255, {}},
    {1365, 1665, 9, 0, {}},           {1665, 1705, 9, 0, {}},           {1705, 1805, 10, 0, {}},
    {1805, 1845, 10, 0, {}},          {1845, 1945, 2, 0, {}},           {1945, 1985, 2, 0, {1954, 1955}},
    {1985, 2085, 4, 0, {}},           {2085, 2125, 4, 0, {2094, 2095}}, {2125, 2225, 3, 0, {}},
    {2225, 2265, 3, 0, {2234, 2235}}, {2265, 2365, 1, 0, {}},           {2365, 2405, 1, 0, {2374, 2375}},
    {2405, 2505, 6, 0, {}},           {2505, 2545, 6, 0, {2514, 2515}}, {2545, 2645, 9, 1, {}},
    {2645, 2685, 9, 1, {}},           {2685, 2785, 2, 1, {}},           {2785, 2825, 2, 1, {2794, 2795}},
    {2825, 2925, 4, 1, {}},           {2925, 2965, 4, 1, {2934, 2935}}, {2965, 3065, 3, 1, {}},
    {3065, 3105, 3, 1, {3074, 3075}}, {3105, 3205, 1, 1, {}},           {3205, 3245, 1, 1, {3214, 3215}},
    {3245, 3345, 6, 1, {}},           {3345, 3385, 6, 1, {3354, 3355}}, {3385, 3485, 9, 2, {}},
    {3485, 3525, 9, 2, {}},           {3525, 3625, 2, 2, {}},           {3625, 3665, 2, 2, {3634, 3635}},
    {3665, 3765, 4, 2, {}},           {3765, 3805, 4, 2, {3774, 3775}}, {3805, 3905, 3, 2, {}},
    {3905, 3945, 3, 2, {3914, 3915}}, {3945, 4045, 1, 2, {}},           {4045, 4085, 1, 2, {4054, 4055}},
    {4085, 4185, 6, 2, {}},           {4185, 4225, 6, 2, {4194, 4195}},
}};

// The last characters of a text (whole UTF-8 characters) in reverse order.
std::string reverse_tail(std::string_view text, std::size_t count) {
  // Views into the text, last character first; joining them in this order does the reversing.
  // "abcdef" with a count of 4 gives "fedc".
  std::vector<std::string_view> chars;
  for (std::size_t i = text.size(); i > 0 && chars.size() < count;) {
    std::size_t start = i - 1;
    // Bytes of the form 10xxxxxx continue a character, so step back to the one that starts it. The
    // check on start ends the walk at the front even when the text is not valid UTF-8.
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
      --start;
    chars.push_back(text.substr(start, i - start));
    i = start;
  }
  std::string out;
  for (auto c : chars)
    out += c;
  return out;
}

// Counts characters and not bytes, by leaving out the continuation bytes.
std::size_t utf8_length(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(
      text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Translates an owned album position into model, colour, type and class. Positions outside the
// table, or listed as exceptions of their row, are logged and skipped.
void add_album_item(ScrapBook& book, std::uint32_t p) {
  const auto* row = std::find_if(kAlbum.begin(), kAlbum.end(),
                                 [&](const AlbumRow& r) { return r.start <= p && p < r.end; });
  if (row == kAlbum.end() || row->exceptions[0] == p || row->exceptions[1] == p) {
    unlockables_log().error("Owned, but not parsed: {}", p);
    return;
  }
  const auto n = p - row->start;
  const auto m = n + 1;
  ScrapbookItem item;
  // Relies on the rows alternating between normal and epic. Inserting a single row would swap the
  // two for everything after it.
  const bool epic = (row - kAlbum.begin()) % 2 == 1;
  if (epic) {
    // Epic items count up from 50 in a single colour: position 1945, the first of its row, gives
    // model 50.
    item.model_id = static_cast<std::uint16_t>(n + 50);
    item.color = 1;
  } else if (row->typ == 8) {
    item.model_id = static_cast<std::uint16_t>(m);
    item.color = 1;
  } else {
    // Five positions in a row are the colours of one model: 801 to 805 give model 1 in colours 1
    // to 5, and 806 starts model 2 in colour 1.
    item.model_id = static_cast<std::uint16_t>((m + 4) / 5);
    item.color = static_cast<std::uint8_t>((m - 1) % 5 + 1);
  }
  item.class_ = row->class_;
  item.typ = row->typ;
  // The set keeps one copy, so a repeat points to overlapping table entries and costs an item in
  // the count.
  if (!book.items.insert(item).second)
    unlockables_log().error("Two scrapbook positions parsed to the same ident: {}", p);
}

}  // namespace

// Gives nothing when the text cannot be decoded or when no bit is set, so a returned book holds a
// non-zero bit pattern.
std::optional<ScrapBook> ScrapBook::parse(std::string_view value) {
  auto decoded = base64::decode_any_or_error(value);
  std::optional<ScrapBook> book;
  if (decoded && std::any_of(decoded->begin(), decoded->end(), [](char c) { return c != 0; })) {
    ScrapBook b;
    std::uint32_t position = 0;
    for (char byte : *decoded) {
      // Highest bit first: the top bit of the first byte is position 1, and that of the 101st byte
      // is position 801.
      for (int bit = 7; bit >= 0; --bit) {
        // Counted before the test, because unset bits take up a position too.
        ++position;
        if (((static_cast<unsigned char>(byte) >> bit) & 1u) == 0) continue;
        // Monsters come first, and their position is used as the id unchanged.
        if (position <= 800) {
          b.monster.insert(static_cast<std::uint16_t>(position));
        } else {
          add_album_item(b, position);
        }
      }
    }
    book = std::move(b);
  }
  // An empty text gives no book without a warning; only text that arrived and yielded nothing is
  // reported, by its length and last four characters.
  if (!book && !value.empty()) {
    static const auto world = log::get("tovik_sf_core::gamestate::keys_world");
    world->warn(
        "The scrapbook arrived and could not be read: {} characters ending in {} (reversed): {}. The book is "
        "treated "
        "as missing, which switches off hunting for album items.",
        utf8_length(value), reverse_tail(value, 4),
        decoded ? std::string("the bytes decoded but held nothing") : decoded.error());
  }
  return book;
}

// The list holds all flags first and then all values: 1, 0, 7, 3 gives (true, 7) and (false, 3).
std::vector<Achievement> parse_achievements(std::span<const std::int64_t> n) {
  std::vector<Achievement> out;
  // Without an even length the middle is unknown, and flags would pair with the wrong values, so
  // nothing is read.
  if (n.size() % 2 != 0) {
    unlockables_log().warn("achievement data has the wrong length: {}", n.size());
    return out;
  }
  const auto half = n.size() / 2;
  for (std::size_t i = 0; i < half; ++i)
    out.push_back({n[i] == 1, n[half + i]});
  return out;
}

std::vector<Unlockable> parse_unlocks(std::span<const std::int64_t> n) {
  std::vector<Unlockable> out;
  for (std::size_t i = 0; i + 1 < n.size(); i += 2) {
    // A pair starting with 0 is skipped, as is a lone last number: 5, 1, 0, 9, 7, 2 gives two
    // entries.
    if (n[i] != 0) out.push_back({n[i], n[i + 1]});
  }
  return out;
}

// Changes the witch step by step, so after an error the price may be new while later parts are
// old.
Read<void> Witch::update(std::span<const std::int64_t> n) {
  TSF_TRY(price, read_u64_or(n, 35, "witch price", std::numeric_limits<std::uint64_t>::max()));
  enchantment_price = *price;
  // Cleared first, because only one of the branches below sets it again.
  required_item.reset();
  TSF_TRY(more, read_number(n, 33, "w needs more"));
  if (*more == 0) {
    TSF_TRY(kind, read_number(n, 34, "w required"));
    using S = command::EquipmentSlot;
    // In the order of the server's numbers, which start at 1: 1 is the weapon and 10 the talisman.
    static constexpr std::array<S, 10> kSlots = {S::Weapon, S::Shield,  S::BreastPlate, S::FootWear,
                                                 S::Gloves, S::Hat,     S::Belt,        S::Amulet,
                                                 S::Ring,   S::Talisman};
    if (*kind >= 1 && *kind <= 10) {
      required_item = kSlots[static_cast<std::size_t>(*kind - 1)];
      TSF_TRY(current, read_number(n, 2, "witch current"));
      if (!std::in_range<std::int32_t>(*current))
        return std::unexpected(GameError::parsing_error("witch current", fmt::format("{}", *current)));
      TSF_TRY(target, read_number(n, 3, "witch target"));
      if (!std::in_range<std::int32_t>(*target))
        return std::unexpected(GameError::parsing_error("witch target", fmt::format("{}", *target)));
      // A target of 0 never reaches the division.
      if (*current < 0 || *target <= 0) {
        progress = 100;
      } else {
        const double ratio = static_cast<double>(*current) / static_cast<double>(*target) * 100.0;
        // The clamp comes before the cast because converting a double outside the range is
        // undefined. 30 of 120 gives 25, and fractions are cut off.
        progress = static_cast<std::uint32_t>(std::clamp(ratio, 0.0, 4294967295.0));
      }
    } else {
      cauldron_bubbling = true;
    }
  } else {
    cauldron_bubbling = true;
  }
  TSF_TRY(count, read_number(n, 4, "enchant count"));
  // The place in the list is stored in 8 bits, so more than 255 entries would wrap. A negative
  // count passes and the loop does not run.
  if (*count > 255)
    return std::unexpected(GameError::parsing_error("enchant count", fmt::format("{}", *count)));
  static constexpr std::array<std::int64_t, 9> kCodes = {11, 31, 41, 51, 61, 71, 81, 91, 101};
  for (std::int64_t k = 0; k < *count; ++k) {
    // Entries are three numbers apart from position 6 on, so the second one is at 9.
    TSF_TRY(code, read_number(n, 6 + 3 * static_cast<std::size_t>(k), "iid"));
    const auto* at = std::find(kCodes.begin(), kCodes.end(), *code);
    if (at != kCodes.end()) {
      // The place in kCodes picks the slot, and the value is the entry's number from 1: code 41 as
      // second entry stores 2 in slot 2.
      enchantments[static_cast<std::size_t>(at - kCodes.begin())] = static_cast<std::uint8_t>(k + 1);
    } else if (*code != 1) {
      // The log shows the code minus one; the smallest number is shown as it is, since subtracting
      // would overflow. A code of 1 is passed over silently.
      unlockables_log().warn("Unknown witch enchant itemtype: {}", *code == INT64_MIN ? *code : *code - 1);
    }
  }
  return {};
}

}  // namespace tovik_sf_core::gamestate
