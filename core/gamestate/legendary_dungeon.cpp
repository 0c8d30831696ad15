/*
 * Turns the server's flat lists of numbers into the state of a legendary dungeon run, and that
 * state into a status and debug text. Tables pairing enum values with their names serve both
 * directions, number to value and value to name. LegendaryDungeon::update fills a run from one
 * long list by fixed positions, while gems, offers and counts are parsed by functions of their
 * own. legendary_dungeon_status then combines the event, its run and the current time, asking
 * legendary_dungeon_healing how far a healing has come. Numbers without a known meaning become
 * Unknown or an empty value and do not fail the reading.
 */
#include "core/gamestate/legendary_dungeon.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "core/gamestate/reader_support.hpp"
#include "core/log.hpp"
#include "core/rfc3339.hpp"

namespace tovik_sf_core::gamestate {
namespace {

spdlog::logger& ld_log() {
  static const auto logger = log::get("tovik_sf_core::gamestate::legendary_dungeon");
  return *logger;
}

using Numbers = std::span<const std::int64_t>;

template <typename E>
struct Named {
  E value;
  std::string_view name;
};

// #V turns the enumerator into text, so TSF_N(DoorTrap, Shark) gives DoorTrap::Shark with the name
// "Shark" and the two cannot drift apart.
#define TSF_N(E, V) \
  Named<E> {        \
    E::V, #V        \
  }

// An enumerator left out of its table is not found by number and prints as "Unknown", so a new one
// must be added to the table as well as to the enum.
constexpr std::array kStages = {
    TSF_N(DungeonStage, NotEntered),     TSF_N(DungeonStage, DoorSelect),  TSF_N(DungeonStage, RoomEntered),
    TSF_N(DungeonStage, RoomInteracted), TSF_N(DungeonStage, RoomSpecial), TSF_N(DungeonStage, RoomFinished),
    TSF_N(DungeonStage, Healing),        TSF_N(DungeonStage, Finished),    TSF_N(DungeonStage, Unknown),
};

constexpr std::array kRoomTypes = {
    TSF_N(RoomType, Generic),
    TSF_N(RoomType, BossRoom),
    TSF_N(RoomType, FinalBossRoom),
    TSF_N(RoomType, Encounter),
    TSF_N(RoomType, Empty),
    TSF_N(RoomType, FountainOfLife),
    TSF_N(RoomType, HoleInTheFloor),
    TSF_N(RoomType, PileOfRocks),
    TSF_N(RoomType, TheFloorIsLava),
    TSF_N(RoomType, DungeonNarrator),
    TSF_N(RoomType, FloodedRoom),
    TSF_N(RoomType, WishingWell),
    TSF_N(RoomType, RockPaperScissors),
    TSF_N(RoomType, Sewers),
    TSF_N(RoomType, UndeadFiend),
    TSF_N(RoomType, LockerRoom),
    TSF_N(RoomType, UnlockedSarcophagus),
    TSF_N(RoomType, Valaraukar),
    TSF_N(RoomType, PileOfWood),
    TSF_N(RoomType, KeyMasterShop),
    TSF_N(RoomType, WheelOfFortune),
    TSF_N(RoomType, SpiderWeb),
    TSF_N(RoomType, BetaRoom),
    TSF_N(RoomType, FlyingTube),
    TSF_N(RoomType, SoulBath),
    TSF_N(RoomType, ArcaneSplintersCave),
    TSF_N(RoomType, KeyToFailureShop),
    TSF_N(RoomType, RainbowRoom),
    TSF_N(RoomType, PigRoom),
    TSF_N(RoomType, AuctionHouse),
    TSF_N(RoomType, MonsterCat1),
    TSF_N(RoomType, MonsterCat2),
    TSF_N(RoomType, Armory),
    TSF_N(RoomType, Unknown),
};

constexpr std::array kTraps = {
    TSF_N(DoorTrap, PoisonedDaggers), TSF_N(DoorTrap, SwingingAxe), TSF_N(DoorTrap, PaintBucket),
    TSF_N(DoorTrap, BearTrap),        TSF_N(DoorTrap, Guillotine),  TSF_N(DoorTrap, HammerAmbush),
    TSF_N(DoorTrap, TripWire),        TSF_N(DoorTrap, TopSpikes),   TSF_N(DoorTrap, Shark),
    TSF_N(DoorTrap, Unknown),
};

// Used for both the advantage and the disadvantage of a gem; kGofDisadvantages below serves the
// extra effect in the sixth number.
constexpr std::array kGofEffects = {
    TSF_N(GemOfFateEffect, ChanceOfKeys),
    TSF_N(GemOfFateEffect, EscapeChance),
    TSF_N(GemOfFateEffect, DamageFromEscape),
    TSF_N(GemOfFateEffect, ChanceOfKeyAfterEscape),
    TSF_N(GemOfFateEffect, ChanceOfCurseAfterEscape),
    TSF_N(GemOfFateEffect, DurationOfBlessings),
    TSF_N(GemOfFateEffect, DurationOfCurses),
    TSF_N(GemOfFateEffect, ChanceOfStrongerCurses),
    TSF_N(GemOfFateEffect, DamageFromMonsters),
    TSF_N(GemOfFateEffect, ChanceOfBlessingAfterFight),
    TSF_N(GemOfFateEffect, ChanceOfCurseAfterFight),
    TSF_N(GemOfFateEffect, ChanceOfBlessingsInBarrels),
    TSF_N(GemOfFateEffect, ChanceOfBetterBlessingsInBarrels),
    TSF_N(GemOfFateEffect, DamageFromSacDoors),
    TSF_N(GemOfFateEffect, DamageFromChests),
    TSF_N(GemOfFateEffect, DamageFromTraps),
    TSF_N(GemOfFateEffect, BlessingOrCurseAfterRevive),
    TSF_N(GemOfFateEffect, BlessingsInBarrelsChestsCorpses),
    TSF_N(GemOfFateEffect, HealingFromBlessings),
    TSF_N(GemOfFateEffect, Unknown),
};

constexpr std::array kGofDisadvantages = {
    TSF_N(GemOfFateDisadvantageEffect, WeakerMonstersSpawn),
    TSF_N(GemOfFateDisadvantageEffect, StrongerMonstersSpawn),
    TSF_N(GemOfFateDisadvantageEffect, MoreTrapsSpawn),
    TSF_N(GemOfFateDisadvantageEffect, SacChestsSpawnBehindClosedDoors),
    TSF_N(GemOfFateDisadvantageEffect, MoreSacDoors),
    TSF_N(GemOfFateDisadvantageEffect, FewerSacDoors),
    TSF_N(GemOfFateDisadvantageEffect, CursedChestsSpawnBehindClosedDoors),
    TSF_N(GemOfFateDisadvantageEffect, MoreCursedDoors),
    TSF_N(GemOfFateDisadvantageEffect, FewerCursedDoors),
    TSF_N(GemOfFateDisadvantageEffect, ChanceOfEpicDoors),
    TSF_N(GemOfFateDisadvantageEffect, ChanceOfUnlockedDoors),
    TSF_N(GemOfFateDisadvantageEffect, ChanceOfDoubleLockedDoor),
    TSF_N(GemOfFateDisadvantageEffect, MoreMysteriousRooms),
    TSF_N(GemOfFateDisadvantageEffect, FewerMysteriousRooms),
    TSF_N(GemOfFateDisadvantageEffect, AlwaysOneTrap),
    TSF_N(GemOfFateDisadvantageEffect, AlwaysOneLock),
    TSF_N(GemOfFateDisadvantageEffect, MonstersBehindDoors),
    TSF_N(GemOfFateDisadvantageEffect, NoMoreEpicChests),
    TSF_N(GemOfFateDisadvantageEffect, TrapsInflictCurse),
    TSF_N(GemOfFateDisadvantageEffect, Unknown),
};

#undef TSF_N

// Widens each enum value to 64 bits and compares there, instead of casting the number to the enum.
// A number too large for the enum's type, such as 65537 for a 16-bit one, therefore finds nothing
// and cannot wrap around to 1.
template <typename E, std::size_t N>
std::optional<E> lookup(const std::array<Named<E>, N>& table, std::int64_t number) {
  for (const auto& v : table) {
    if (static_cast<std::int64_t>(std::to_underlying(v.value)) == number) return v.value;
  }
  return std::nullopt;
}

template <typename E, std::size_t N>
std::string_view name_in(const std::array<Named<E>, N>& table, E value) {
  for (const auto& v : table) {
    if (v.value == value) return v.name;
  }
  return "Unknown";
}

// Listed numbers and -1 give their value, 0 none quietly, anything else none with the note.
template <typename E, std::size_t N>
std::optional<E> noted_lookup(const std::array<Named<E>, N>& table, std::int64_t number,
                              std::string_view name) {
  auto value = lookup(table, number);
  if (!value) note_unknown(name, number);
  return value;
}

// One blessing or curse slot: type T, uses-and-strength R (uses × 10000 + strength), maximum M.
// Curses are read under the blessing labels too.
Read<std::optional<DungeonEffect>> read_effect(Numbers n, std::size_t typ_at, std::size_t rem_at,
                                               std::size_t max_at) {
  // The three numbers are read before the type is tested, so one that cannot be read is an error
  // even for an empty slot, which is a type below 1.
  TSF_TRY(r, read_number(n, rem_at, "ld blessing rem"));
  TSF_TRY(t, read_number(n, typ_at, "ld blessing typ"));
  TSF_TRY(m, read_number(n, max_at, "ld blessing max"));
  if (*t < 1) return std::optional<DungeonEffect>{};
  DungeonEffect e;
  e.typ = effect_type_from(*t).value_or(DungeonEffectType::Unknown);
  // 30250 splits into 3 uses and strength 250. Division rounds toward zero, so -5 gives 0 uses and
  // a remainder of -5, which the test below turns into strength 0.
  const auto uses = *r / 10000;
  e.remaining_uses = std::in_range<std::uint32_t>(uses) ? static_cast<std::uint32_t>(uses) : 0;
  const auto strength = *r % 10000;
  e.strength = strength > 0 ? static_cast<std::uint32_t>(strength) : 0;
  e.max_uses = std::in_range<std::uint32_t>(*m) ? static_cast<std::uint32_t>(*m) : 0;
  return std::optional<DungeonEffect>{e};
}

// Each gem takes six numbers. The first three groups are the active gems and the groups after them
// the available ones: 24 numbers hold three active and one available. Leftover numbers are
// ignored, and empty groups are left out, so an index in the result is not a slot number.
std::vector<GemOfFate> gems_of(Numbers n, bool active) {
  std::vector<GemOfFate> gems;
  const std::size_t groups = n.size() / 6;
  for (std::size_t g = active ? 0 : 3; g < (active ? std::min<std::size_t>(groups, 3) : groups); ++g) {
    if (auto gem = GemOfFate::parse(n.subspan(g * 6).first<6>())) gems.push_back(*gem);
  }
  return gems;
}

}  // namespace

// --- conversions -----------------------------------------------------------------------------------

std::optional<DungeonStage> dungeon_stage_from(std::int64_t number) {
  return noted_lookup(kStages, number, "dungeon stage");
}

std::optional<RoomType> room_type_from(std::int64_t number) {
  return noted_lookup(kRoomTypes, number, "ld room type");
}

std::optional<DoorType> door_type_from(std::int64_t number) {
  // Answered first, so that -1 is not reported as an unknown door.
  if (number == -1) return DoorType::Unknown;
  // The command's Unknown is all sixteen bits; no door of the game has that number.
  auto typ = number == 0xFFFF ? std::nullopt : command::enum_from_number<DoorType>(number);
  if (!typ) note_unknown("ld door typ", number);
  return typ;
}

// Unlike the conversions above, gives none for an unknown number without noting it.
std::optional<DoorTrap> door_trap_from(std::int64_t number) {
  return lookup(kTraps, number);
}

// Leaves the reporting to the caller: collect_merchant_offers notes an unknown type, read_effect
// takes Unknown without a note.
std::optional<DungeonEffectType> effect_type_from(std::int64_t number) {
  return command::enum_from_number<DungeonEffectType>(number);
}

// The caller passes the label because two positions of a gem use the same table, and a note should
// tell which one held the number.
std::optional<GemOfFateEffect> gof_effect_from(std::int64_t number, std::string_view name) {
  return noted_lookup(kGofEffects, number, name);
}

// Gives an encounter for whatever number comes in: listed codes have their own kind, negative
// numbers are monsters, so -45 is monster 45, and the rest become Unknown with a warning.
RoomEncounter encounter_from(std::int64_t number) {
  using K = RoomEncounter::Kind;
  switch (number) {
    // 0 is a real code here and does not mean that the room is without an encounter.
    case 0:
      return {K::BronzeChest, 0};
    case 1:
      return {K::SilverChest, 0};
    case 2:
      return {K::EpicChest, 0};
    case 100:
      return {K::Crate1, 0};
    case 101:
      return {K::Crate2, 0};
    case 102:
      return {K::Crate3, 0};
    case 300:
      return {K::MageSkeleton, 0};
    case 301:
      return {K::WarriorSkeleton, 0};
    case 400:
      return {K::Barrel, 0};
    case 500:
      return {K::MimicChest, 0};
    case 600:
      return {K::SacrificialChest, 0};
    case 601:
      return {K::CurseChest, 0};
    case 602:
      return {K::PrizeChest, 0};
    case 603:
      return {K::SatedChest, 0};
    default:
      break;
  }
  if (number < 0) {
    // -m without negating: the smallest i64 has no positive counterpart.
    const bool fits = number >= -65535;
    // -65535 is the lowest number whose positive value fits 16 bits. Below it the kind stays
    // Monster with id 0; a plain cast would turn -70000 into monster 4464.
    return {K::Monster, fits ? static_cast<std::uint16_t>(-number) : std::uint16_t{0}};
  }
  ld_log().warn("Unknown room encounter: {}", number);
  return {K::Unknown, 0};
}

// There are three outcomes: a theme for 1 to 8 and Unknown for -1, none with a note for another
// number, and an error when the number cannot be read.
Read<std::optional<LegendaryDungeonTheme>> theme_from(Numbers n) {
  TSF_TRY(number, read_number(n, 0, "ld theme"));
  if (*number == -1) return LegendaryDungeonTheme::Unknown;
  if (*number >= 1 && *number <= 8) return static_cast<LegendaryDungeonTheme>(*number);
  note_unknown("ld theme", *number);
  return std::nullopt;
}

// --- records ---------------------------------------------------------------------------------------

std::optional<GemOfFate> GemOfFate::parse(std::span<const std::int64_t, 6> g) {
  // A group of six zeros is an empty slot. A type of 0 beside a number other than zero is kept as
  // a gem of Unknown type.
  if (g[0] == 0 && std::all_of(g.begin() + 1, g.end(), [](std::int64_t v) { return v == 0; }))
    return std::nullopt;
  GemOfFate gem;
  // The range is tested before the cast, which would also accept numbers outside it. A gem with an
  // unknown type is kept, so its effects are not lost.
  if (g[0] >= 1 && g[0] <= 23) {
    gem.typ = static_cast<GemOfFateType>(g[0]);
  } else {
    gem.typ = GemOfFateType::Unknown;
    note_unknown("ld gof typ", g[0]);
  }
  gem.advantage = gof_effect_from(g[1], "ld gof adv");
  gem.advantage_pwr = g[2];
  gem.disadvantage = gof_effect_from(g[3], "ld gof dis");
  gem.disadvantage_pwr = g[4];
  gem.disadvantage_effect = noted_lookup(kGofDisadvantages, g[5], "ld gof dis effect");
  return gem;
}

// Fills a local object and returns it at the end, so an error gives no half-read counts.
// TotalStats::parse works the same way but in another order: the epics are at index 1 here and at
// index 3 there.
Read<Stats> Stats::parse(Numbers n) {
  Stats s;
  TSF_TRY(items, read_u32_or(n, 0, "ld item found", 0));
  s.items_found = *items;
  TSF_TRY(epics, read_u32_or(n, 1, "ld epic found", 0));
  s.epics_found = *epics;
  TSF_TRY(keys, read_u32_or(n, 2, "ld keys found", 0));
  s.keys_found = *keys;
  TSF_TRY(silver, read_u64_or(n, 3, "ld silver found", 0));
  s.silver_found = *silver;
  TSF_TRY(attempts, read_u32_or(n, 4, "ld attempts", 0));
  s.attempts = *attempts;
  return s;
}

Read<TotalStats> TotalStats::parse(Numbers n) {
  TotalStats s;
  TSF_TRY(legendaries, read_u32_or(n, 0, "ld total legendaries", 0));
  s.legendaries_found = *legendaries;
  TSF_TRY(best, read_u32_or(n, 1, "ld best attempts", 0));
  s.attempts_best_run = *best;
  TSF_TRY(enemies, read_u32_or(n, 2, "ld enemies defeated", 0));
  s.enemies_defeated = *enemies;
  TSF_TRY(epics, read_u32_or(n, 3, "ld total epics", 0));
  s.epics_found = *epics;
  TSF_TRY(gold, read_u64_or(n, 4, "ld total gold", 0));
  s.gold_found = *gold;
  return s;
}

// Stores step by step: after an error the fields read before it are new and the later ones old.
// The highest index read is 47. Parts of the run that are not in this list, such as the offers and
// gems, are not touched.
Read<void> LegendaryDungeon::update(Numbers n) {
  TSF_TRY(status, read_number(n, 1, "ld unknown"));
  health_status = *status;
  TSF_TRY(hp, read_number(n, 2, "ld current hp"));
  current_hp = std::max<std::int64_t>(*hp, 0);
  TSF_TRY(pre, read_number(n, 3, "ld pre hp"));
  pre_battle_hp = *pre;
  TSF_TRY(max, read_number(n, 4, "ld max hp"));
  max_hp = *max;
  // Type, uses and maximum of a slot lie in three separate stretches of the list: the second
  // blessing uses indexes 6, 12 and 43.
  for (std::size_t k = 0; k < 3; ++k) {
    TSF_TRY(slot, read_effect(n, 5 + k, 11 + k, 42 + k));
    blessings[k] = *slot;
  }
  // The uses of the curses do not lie side by side: the first is at 14, right after the blessings'
  // 11 to 13, the other two at 40 and 41.
  static constexpr std::array<std::size_t, 3> kCurseRem = {14, 40, 41};
  for (std::size_t k = 0; k < 3; ++k) {
    TSF_TRY(slot, read_effect(n, 8 + k, kCurseRem[k], 45 + k));
    curses[k] = *slot;
  }
  TSF_TRY(stage_number, read_number(n, 15, "dungeon stage"));
  // Must be set before the branch below, since the stage decides what the number at index 19
  // means. An unknown stage is read as a room.
  stage = dungeon_stage_from(*stage_number).value_or(DungeonStage::Unknown);
  TSF_TRY(floor, read_u32_or(n, 17, "ld floor", 0));
  current_floor = *floor;
  TSF_TRY(deepest, read_u32_or(n, 18, "ld max floor", 0));
  max_floor = *deepest;
  // While a door is being chosen, 19 and 20 are the door types and 25 and 26 their traps; in any
  // other stage 19 is the room type. The side that is not read keeps its last value.
  if (stage == DungeonStage::DoorSelect) {
    for (std::size_t i = 0; i < 2; ++i) {
      TSF_TRY(typ, read_number(n, 19 + i, "ld door typ"));
      TSF_TRY(trap, read_number(n, 25 + i, "ld door trap"));
      doors[i].typ = door_type_from(*typ).value_or(DoorType::Unknown);
      doors[i].trap = *trap == 0 ? std::nullopt : door_trap_from(*trap);
    }
  } else {
    TSF_TRY(room, read_number(n, 19, "ld room type"));
    room_type = room_type_from(*room).value_or(RoomType::Unknown);
  }
  TSF_TRY(enc, read_number(n, 22, "ld encounter"));
  encounter = encounter_from(*enc);
  TSF_TRY(held, read_u32_or(n, 39, "ld keys", 0));
  keys = *held;
  return {};
}

// Offers are triples of type, effect and price; an incomplete last triple is ignored.
std::vector<MerchantOffer> collect_merchant_offers(Numbers n) {
  std::vector<MerchantOffer> offers;
  for (std::size_t g = 0; g + 3 <= n.size(); g += 3) {
    const auto typ = n[g];
    const auto effect = n[g + 1];
    const auto price = n[g + 2];
    // Three zeros are an empty place and are skipped, so the index of an offer need not be its
    // place in the list.
    if (typ == 0 && effect == 0 && price == 0) continue;
    MerchantOffer o;
    const auto known = effect_type_from(typ);
    o.typ = known.value_or(DungeonEffectType::Unknown);
    if (!known) note_unknown("ld merchant offer type", typ);
    const auto e = fit_or<std::uint32_t>(effect, "ld merchant effect", 0);
    // Same packing as in read_effect: 20150 means 2 uses with strength 150.
    o.max_uses = e / 10000;
    o.strength = e % 10000;
    // A price that does not fit becomes the largest 32-bit number, so it cannot pass for a cheap
    // one.
    o.keys = fit_or<std::uint32_t>(price, "ld merchant price", 4294967295u);
    offers.push_back(o);
  }
  return offers;
}

std::vector<GemOfFate> collect_active_gems(Numbers n) {
  return gems_of(n, true);
}

std::vector<GemOfFate> collect_available_gems(Numbers n) {
  return gems_of(n, false);
}

// --- names -----------------------------------------------------------------------------------------

std::string_view name_of(DungeonStage value) {
  return name_in(kStages, value);
}
std::string_view name_of(RoomType value) {
  return name_in(kRoomTypes, value);
}
std::string_view name_of(DoorTrap value) {
  return name_in(kTraps, value);
}
std::string_view name_of(GemOfFateEffect value) {
  return name_in(kGofEffects, value);
}
std::string_view name_of(GemOfFateDisadvantageEffect value) {
  return name_in(kGofDisadvantages, value);
}
// The names are picked by the number of the enumerator, so their order must follow the enum. A
// number past the end gives the last name.
std::string_view name_of(RoomStatus value) {
  static constexpr std::array<std::string_view, 4> kNames = {"Entered", "Interacted", "Special", "Finished"};
  return kNames[std::min<std::size_t>(std::to_underlying(value), 3)];
}
std::string_view name_of(RoomEncounter::Kind value) {
  static constexpr std::array<std::string_view, 16> kNames = {
      "BronzeChest",     "SilverChest",  "EpicChest", "Crate1",     "Crate2",           "Crate3",
      "WarriorSkeleton", "MageSkeleton", "Barrel",    "MimicChest", "SacrificialChest", "CurseChest",
      "PrizeChest",      "SatedChest",   "Monster",   "Unknown"};
  return kNames[std::min<std::size_t>(std::to_underlying(value), 15)];
}

std::string debug_text(const RoomEncounter& encounter) {
  if (encounter.kind == RoomEncounter::Kind::Monster) return fmt::format("Monster({})", encounter.monster);
  return std::string(name_of(encounter.kind));
}

namespace {

template <typename T>
std::string some_or_none(const std::optional<T>& value) {
  return value ? fmt::format("Some({})", name_of(*value)) : std::string("None");
}

template <typename T>
std::string listed(std::span<const T> values) {
  std::string out = "[";
  for (std::size_t k = 0; k < values.size(); ++k) {
    if (k > 0) out += ", ";
    out += debug_text(values[k]);
  }
  return out + "]";
}

}  // namespace

// In an fmt format string, doubled braces print one brace.
std::string debug_text(const DungeonEffect& e) {
  return fmt::format("DungeonEffect {{ typ: {}, remaining_uses: {}, max_uses: {}, strength: {} }}",
                     command::name_of(e.typ), e.remaining_uses, e.max_uses, e.strength);
}

std::string debug_text(const MerchantOffer& o) {
  return fmt::format("MerchantOffer {{ typ: {}, max_uses: {}, strength: {}, keys: {} }}",
                     command::name_of(o.typ), o.max_uses, o.strength, o.keys);
}

std::string debug_text(const GemOfFate& g) {
  return fmt::format(
      "GemOfFate {{ typ: {}, advantage: {}, advantage_pwr: {}, disadvantage: {}, disadvantage_pwr: {}, "
      "disadvantage_effect: {} }}",
      command::name_of(g.typ), some_or_none(g.advantage), g.advantage_pwr, some_or_none(g.disadvantage),
      g.disadvantage_pwr, some_or_none(g.disadvantage_effect));
}

std::string debug_text(const Door& d) {
  return fmt::format("Door {{ typ: {}, trap: {} }}", command::name_of(d.typ), some_or_none(d.trap));
}

std::string debug_text(const Stats& s) {
  return fmt::format(
      "Stats {{ items_found: {}, epics_found: {}, keys_found: {}, silver_found: {}, attempts: {} }}",
      s.items_found, s.epics_found, s.keys_found, s.silver_found, s.attempts);
}

std::string debug_text(const TotalStats& s) {
  return fmt::format(
      "TotalStats {{ legendaries_found: {}, attempts_best_run: {}, enemies_defeated: {}, epics_found: {}, "
      "gold_found: {} }}",
      s.legendaries_found, s.attempts_best_run, s.enemies_defeated, s.epics_found, s.gold_found);
}

std::string debug_text(std::span<const MerchantOffer> offers) {
  return listed(offers);
}

std::string debug_text(std::span<const GemOfFate> gems) {
  return listed(gems);
}

// --- views -----------------------------------------------------------------------------------------

LegendaryDungeonStatus legendary_dungeon_status(const LegendaryDungeonEvent& event, LocalDateTime now) {
  using K = LegendaryDungeonStatus::Kind;
  // Returned as it is by the first exits below. The checks go from the outside in: event open,
  // theme present, run started, items waiting, and only then the stage.
  LegendaryDungeonStatus status;
  if (!event.start || *event.start > now) return status;
  // An event without a close time closes at its end. With a later close, a started run is still
  // shown between the two, while NotEntered needs a time before the end. The closing moment itself
  // still counts as open.
  const auto closing = event.close ? event.close : event.end;
  if (!closing || now > *closing) return status;
  if (!event.theme) return status;
  status.theme = *event.theme;
  if (!event.active) {
    if (event.end && now < *event.end) status.kind = K::NotEntered;
    return status;
  }
  const auto& run = *event.active;
  // Waiting items come before the stage: whatever stage the run has, the status is TakeItem until
  // the list is empty.
  if (!run.pending_items.empty()) {
    status.kind = K::TakeItem;
    status.pending_items = run.pending_items;
    return status;
  }
  // The room stages differ only in the RoomStatus, so one lambda fills the fields for them.
  auto room = [&](RoomStatus stage) {
    status.kind = K::Room;
    status.room_stage = stage;
    status.room_type = run.room_type;
    status.encounter = run.encounter;
  };
  switch (run.stage) {
    case DungeonStage::NotEntered:
      status.kind = K::NotEntered;
      break;
    case DungeonStage::DoorSelect:
      status.kind = K::DoorSelect;
      status.doors = run.doors;
      break;
    case DungeonStage::RoomEntered:
      room(RoomStatus::Entered);
      break;
    case DungeonStage::RoomInteracted:
      room(RoomStatus::Interacted);
      break;
    case DungeonStage::RoomFinished:
      room(RoomStatus::Finished);
      break;
    case DungeonStage::RoomSpecial:
      // In a boss room the special stage is the choice of a gem, so the available gems are given
      // in place of the room.
      if (run.room_type == RoomType::BossRoom) {
        status.kind = K::PickGem;
        status.gems = run.available_gems;
      } else {
        room(RoomStatus::Special);
      }
      break;
    case DungeonStage::Healing: {
      const auto healing = legendary_dungeon_healing(event, now);
      status.kind = K::Healing;
      status.healing_known = healing.known;
      status.healed_percent = healing.percent;
      // Without a known start this is set to now; healing_known tells the two cases apart.
      status.healing_start = run.healing_start ? LocalDateTime(*run.healing_start) : now;
      break;
    }
    case DungeonStage::Finished:
      status.kind = K::Ended;
      // Points into the event passed in, so the status must not be used after that event is gone
      // or its run has been replaced.
      status.total_stats = &run.total_stats;
      break;
    case DungeonStage::Unknown:
      status.kind = K::Unknown;
      break;
  }
  return status;
}

LegendaryDungeonHealing legendary_dungeon_healing(const LegendaryDungeonEvent& event, LocalDateTime now) {
  if (!event.active || !event.active->healing_start) return {};
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(now - LocalDateTime(*event.active->healing_start))
          .count();
  // Counts full minutes: 59 seconds give 0, and 100 minutes give 6.94, cut to 6. The clamp turns a
  // start later than now into 0 and 1500 minutes, about 104, into 100. It has to come before the
  // cast, which is undefined for values the type cannot hold.
  const double percent = static_cast<double>(seconds / 60) * 0.06944444444444445;
  return {true, static_cast<std::uint8_t>(std::clamp(percent, 0.0, 100.0))};
}

namespace {

// The switch has no default, so a compiler can warn when a new kind is not listed; the last return
// covers numbers outside the enum.
std::string_view ld_status_name(LegendaryDungeonStatus::Kind kind) {
  switch (kind) {
    case LegendaryDungeonStatus::Kind::Unavailable:
      return "Unavailable";
    case LegendaryDungeonStatus::Kind::NotEntered:
      return "NotEntered";
    case LegendaryDungeonStatus::Kind::Ended:
      return "Ended";
    case LegendaryDungeonStatus::Kind::DoorSelect:
      return "DoorSelect";
    case LegendaryDungeonStatus::Kind::PickGem:
      return "PickGem";
    case LegendaryDungeonStatus::Kind::Healing:
      return "Healing";
    case LegendaryDungeonStatus::Kind::Room:
      return "Room";
    case LegendaryDungeonStatus::Kind::TakeItem:
      return "TakeItem";
    case LegendaryDungeonStatus::Kind::Unknown:
      return "Unknown";
  }
  return "Unknown";
}

std::string items_text(std::span<const Item> items) {
  std::string out = "[";
  for (std::size_t k = 0; k < items.size(); ++k) {
    if (k > 0) out += ", ";
    append_debug_text(out, items[k]);
  }
  return out + "]";
}

}  // namespace

std::string debug_text(const LegendaryDungeon& ld) {
  std::string effects[2];
  // The first round prints the blessings, the second the curses. Empty slots print None, so each
  // effect keeps its place in the text.
  for (int k = 0; k < 2; ++k) {
    const auto& slots = k == 0 ? ld.blessings : ld.curses;
    effects[k] = "[";
    for (std::size_t i = 0; i < slots.size(); ++i) {
      if (i) effects[k] += ", ";
      effects[k] += slots[i] ? fmt::format("Some({})", debug_text(*slots[i])) : std::string("None");
    }
    effects[k] += "]";
  }
  // fmt fills the placeholders by position. Swapping two arguments of the same type still compiles
  // and prints the values under the wrong names, so a new field needs its argument at the matching
  // place.
  return fmt::format(
      "LegendaryDungeon {{ stats: {}, total_stats: {}, current_hp: {}, pre_battle_hp: {}, max_hp: {}, "
      "blessings: {}, "
      "curses: {}, stage: {}, current_floor: {}, max_floor: {}, keys: {}, heal_quarter_cost: {}, "
      "merchant_offers: "
      "{}, active_gems: {}, doors: [{}, {}], room_type: {}, encounter: {}, pending_items: {}, "
      "available_gems: {}, "
      "health_status: {}, healing_start: {} }}",
      debug_text(ld.stats), debug_text(ld.total_stats), ld.current_hp, ld.pre_battle_hp, ld.max_hp,
      effects[0], effects[1], name_of(ld.stage), ld.current_floor, ld.max_floor, ld.keys,
      ld.heal_quarter_cost, debug_text(std::span<const MerchantOffer>(ld.merchant_offers)),
      debug_text(std::span<const GemOfFate>(ld.active_gems)), debug_text(ld.doors[0]),
      debug_text(ld.doors[1]), name_of(ld.room_type), debug_text(ld.encounter), items_text(ld.pending_items),
      debug_text(std::span<const GemOfFate>(ld.available_gems)), ld.health_status,
      ld.healing_start
          ? fmt::format("Some({})", datetime_to_rfc3339(LocalDateTime{ld.healing_start->time_since_epoch()},
                                                        local_time_zone()))
          : std::string("None"));
}

// ld may be null and then prints as None. Kinds with data of their own have a case; the default
// prints the bare name.
std::string debug_text(const LegendaryDungeonStatus& s, const LegendaryDungeon* ld) {
  const auto name = ld_status_name(s.kind);
  const auto dungeon = ld ? debug_text(*ld) : std::string("None");
  switch (s.kind) {
    case LegendaryDungeonStatus::Kind::NotEntered:
      return fmt::format("{}({})", name, tovik_sf_core::command::name_of(s.theme));
    case LegendaryDungeonStatus::Kind::Ended:
      return fmt::format("{}({})", name, s.total_stats ? debug_text(*s.total_stats) : std::string("None"));
    case LegendaryDungeonStatus::Kind::DoorSelect: {
      // Opens the list; the closing bracket stands in the format string below.
      std::string doors = "[";
      for (std::size_t i = 0; i < s.doors.size(); ++i)
        doors += (i ? ", " : "") + debug_text(s.doors[i]);
      return fmt::format("{} {{ dungeon: {}, doors: {}] }}", name, dungeon, doors);
    }
    case LegendaryDungeonStatus::Kind::PickGem:
      return fmt::format("{} {{ dungeon: {}, available_gems: {} }}", name, dungeon, debug_text(s.gems));
    case LegendaryDungeonStatus::Kind::Healing:
      return fmt::format("{} {{ dungeon: {}, started: {}, current_health_percent: {} }}", name, dungeon,
                         datetime_to_rfc3339(s.healing_start, local_time_zone()),
                         s.healing_known ? fmt::format("Some({})", s.healed_percent) : std::string("None"));
    case LegendaryDungeonStatus::Kind::Room:
      return fmt::format("{} {{ dungeon: {}, status: {}, encounter: {}, typ: {} }}", name, dungeon,
                         name_of(s.room_stage), debug_text(s.encounter), name_of(s.room_type));
    case LegendaryDungeonStatus::Kind::TakeItem:
      return fmt::format("{} {{ dungeon: {}, items: {} }}", name, dungeon, items_text(s.pending_items));
    default:
      return std::string(name);
  }
}

}  // namespace tovik_sf_core::gamestate
