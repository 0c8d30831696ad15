/*
 * Turns pieces of a server answer into fight and world boss state. For fights, a key picks the
 * SingleFight to fill, the pieces of a header become a Fighter, and a numeric code becomes an
 * action kind. For the world boss, each update method takes one list of values and overwrites its
 * own part of WorldBoss, so none depends on another having run first. Many out-of-range numbers
 * fall back to zero, Unknown or none, while the methods returning Read<void> can hand a failed
 * read to the caller.
 */
#include "core/gamestate/arena.hpp"

#include "core/gamestate/reader_support.hpp"
#include "core/log.hpp"

namespace tovik_sf_core::gamestate {
namespace {

spdlog::logger& state_log() {
  static const auto logger = log::get("tovik_sf_core::gamestate");
  return *logger;
}

spdlog::logger& misc_log() {
  static const auto logger = log::get("tovik_sf_core::misc");
  return *logger;
}

// A missing piece gives nullopt silently, an unreadable one gives nullopt with a warning; the
// caller can't tell them apart, but the log can.
template <typename T>
std::optional<T> piece_number(std::span<const std::string_view> pieces, std::size_t index,
                              std::string_view name) {
  if (index >= pieces.size()) return std::nullopt;
  auto n = parse_number<T>(pieces[index]);
  if (!n) misc_log().warn("Invalid value for {} in server response: {}", name, pieces[index]);
  return n;
}

}  // namespace

// The result is never 0, which entry_for_key relies on when it subtracts one. A key without a
// digit, or whose number is 0 or unreadable, counts as fight 1.
std::uint64_t fight_number_of_key(std::string_view key) {
  const auto digit = key.find_first_of("0123456789");
  if (digit == std::string_view::npos) return 1;
  auto number = parse_number<std::uint64_t>(key.substr(digit));
  if (!number || *number == 0) return 1;
  if (*number > kMaxFightsPerAnswer) {
    state_log().warn(
        "Fight header {} names fight {}, past the {} a response can hold. Reading it as the last one rather "
        "than "
        "sizing a list from it.",
        key, *number, kMaxFightsPerAnswer);
    return kMaxFightsPerAnswer;
  }
  return *number;
}

// The reference points into the fights vector, so a later call that grows the list can leave it
// dangling. Finish with one entry before asking for the next.
SingleFight& Fight::entry_for_key(std::optional<Fight>& last_fight, std::string_view key) {
  auto& fight = last_fight ? *last_fight : last_fight.emplace();
  const auto number = static_cast<std::size_t>(fight_number_of_key(key));
  // The list grows but never shrinks: fight 3 on an empty list creates three entries and returns
  // index 2, and asking for fight 1 afterwards keeps all three.
  if (fight.fights.size() < number) fight.fights.resize(number);
  return fight.fights[number - 1];
}

// Codes 200 to 250 count as summons, both ends included; an unlisted code such as 8 or 251 becomes
// Unknown instead of an error.
FightActionKind fight_action_kind(std::uint32_t code) {
  switch (code) {
    case 0:
    case 1:
      return FightActionKind::Attack;
    case 2:
      return FightActionKind::MushroomCatapult;
    case 3:
      return FightActionKind::Blocked;
    case 4:
      return FightActionKind::Evaded;
    case 5:
      return FightActionKind::MinionAttack;
    case 6:
      return FightActionKind::MinionAttackBlocked;
    case 7:
      return FightActionKind::MinionAttackEvaded;
    case 25:
      return FightActionKind::MinionCrit;
    default:
      return code >= 200 && code <= 250 ? FightActionKind::SummonSpecial : FightActionKind::Unknown;
  }
}

// The type is settled in two steps: piece 5 gives a first guess from its value, then a numeric
// name in piece 6 may replace it. A missing or unreadable type, attribute, class, level or life
// drops the whole fighter.
std::optional<Fighter> Fighter::parse(std::span<const std::string_view> pieces) {
  auto typ_number = piece_number<std::int64_t>(pieces, 5, "fighter typ");
  if (!typ_number) return std::nullopt;
  Fighter f;
  const auto v = *typ_number;
  using K = FighterType::Kind;
  // This test must come before v < 1, which would take companions for monsters. -391 - v turns
  // -391, -392 and -393 into 0, 1 and 2, so the order of command::Companion matters.
  if (v == -391 || v == -392 || v == -393) {
    f.typ.kind = K::Companion;
    f.typ.companion = static_cast<command::Companion>(-391 - v);
  } else if (v < 1) {
    f.typ.kind = K::Monster;
    // Negating the smallest number would overflow; it is no monster id anyway.
    const auto id = v == INT64_MIN ? INT64_MAX : -v;
    f.typ.monster_id = fit_or<std::uint16_t>(id, "monster_id", 0);
  } else {
    f.typ.kind = K::Player;
  }
  if (pieces.size() < 15) return std::nullopt;
  for (std::size_t i = 0; i < 5; ++i) {
    auto a = piece_number<std::int64_t>(pieces, 10 + i, "fighter attributes");
    if (!a) return std::nullopt;
    f.attributes[i] = fit_or<std::uint32_t>(*a, "attribute val", 0);
  }
  // 28 pieces cover the class at index 27 and also the unchecked reads of pieces[6] and pieces[15]
  // below.
  if (pieces.size() < 28) return std::nullopt;
  auto cls = piece_number<std::int32_t>(pieces, 27, "fighter class");
  if (!cls || *cls < 1 || *cls > 13) return std::nullopt;
  // The answer counts classes from 1 and the enum from 0, so 1 to 13 become 0 to 12.
  f.class_ = static_cast<Class>(*cls - 1);
  f.id = piece_number<std::int64_t>(pieces, 5, "fighter id").value_or(0);
  const auto name = pieces[6];
  // A name that reads as a number can be a marker for a special fighter. A negative number outside
  // the listed ones leaves the type from piece 5 and no name.
  if (auto number = parse_number<std::int64_t>(name)) {
    if (*number >= -770 && *number <= -740) {
      f.typ = FighterType{K::FortressWall, 0, {}};
    } else if (*number == -712) {
      f.typ = FighterType{K::FortressPillager, 0, {}};
    } else if (*number == 0) {
      const auto uwm = pieces[15];
      if (uwm == "-910" || uwm == "-935" || uwm == "-933" || uwm == "-924")
        f.typ = FighterType{K::UnderworldMinion, 0, {}};
    } else if (*number > 0) {
      // A player whose name repeats its own id is a pet and stays nameless; another positive
      // number is kept as a name made of digits.
      if (*number == f.id && f.typ.kind == K::Player) {
        f.typ = FighterType{K::Pet, 0, {}};
      } else {
        f.name = std::string(name);
      }
    }
  } else {
    f.name = std::string(name);
  }
  auto level = piece_number<std::uint32_t>(pieces, 7, "fighter lvl");
  auto life = piece_number<std::uint32_t>(pieces, 8, "fighter life");
  if (!level || !life) return std::nullopt;
  f.level = *level;
  f.life = *life;
  return f;
}

namespace {

// A negative or too large value becomes 0 instead of wrapping round.
std::uint32_t u32_or_zero(std::int64_t v) {
  return std::in_range<std::uint32_t>(v) ? static_cast<std::uint32_t>(v) : 0;
}

std::optional<WorldBossSegment> segment_or_none(std::int64_t v) {
  if (v >= 1 && v <= 3) return static_cast<WorldBossSegment>(v);
  return std::nullopt;
}

ProjectileType projectile_type(std::int64_t v) {
  return v >= 1 && v <= 3 ? static_cast<ProjectileType>(v) : ProjectileType::Unknown;
}

UpgradeType upgrade_type(std::int64_t v) {
  return v >= 1 && v <= 4 ? static_cast<UpgradeType>(v) : UpgradeType::Unknown;
}

}  // namespace

// Values are stored as they are read, so if a read fails midway, the earlier fields are already
// new and the later ones still old.
Read<void> WorldBoss::update_character(std::span<const std::int64_t> n, std::int64_t diff) {
  TSF_TRY(cat, read_u32_or(n, 0, "wb catalysts", 0));
  catalysts = *cat;
  TSF_TRY(med, read_u32_or(n, 1, "wb medals", 0));
  medals = *med;
  TSF_TRY(r, read_u32_or(n, 2, "wb rank", 0));
  rank = *r;
  TSF_TRY(segment, read_number(n, 3, "wb segment"));
  // A number other than 2 or 3 is read as Top.
  current_segment = *segment == 2 ? WorldBossSegment::Middle
                                  : (*segment == 3 ? WorldBossSegment::Bottom : WorldBossSegment::Top);
  TSF_TRY(timer, read_time_at(n, 5, "wb attack timer", diff));
  attack_timer = *timer;
  TSF_TRY(per_hour, read_u32_or(n, 6, "wb dmg per hour", 0));
  damage_per_hour = *per_hour;
  TSF_TRY(per_attack, read_u32_or(n, 7, "wb dmg per attack", 0));
  damage_per_attack = *per_attack;
  TSF_TRY(comparative, read_u32_or(n, 8, "wb dmg comparative", 0));
  damage_comparative = *comparative;
  TSF_TRY(loot, read_u32_or(n, 9, "wb loot per hour", 0));
  loot_per_hour = *loot;
  TSF_TRY(next, read_time_at(n, 14, "wb next loot", diff));
  next_battle_loot_issued = *next;
  return {};
}

// Takes up to four parts split at slashes: "7/0/2/1" gives boss 7, unknown 0, the weak point for 2
// and a hit. Missing or unreadable parts count as 0.
void WorldBoss::update_tower(std::string_view value) {
  std::array<std::optional<std::int64_t>, 4> pieces{};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto slash = i < 3 ? value.find('/') : std::string_view::npos;
    pieces[i] = parse_number<std::int64_t>(value.substr(0, slash));
    if (slash == std::string_view::npos) break;
    value.remove_prefix(slash + 1);
  }
  // An existing battle is reused, so its segments survive the update.
  auto& b = battle ? *battle : battle.emplace();
  b.boss_nr = u32_or_zero(pieces[0].value_or(0));
  b.unknown = pieces[1].value_or(0);
  b.weak_point = segment_or_none(pieces[2].value_or(0));
  b.weak_point_hit = pieces[3].value_or(0) != 0;
}

void WorldBoss::update_catapult(std::span<const std::int64_t> n, std::int64_t diff) {
  if (n.size() < 17) {
    static const auto logger = log::get("tovik_sf_core::gamestate::keys_character");
    logger->warn(
        "wb catapult: expected 17 fields (breaks + 4 slots x 4), got {} — slots past the end will read as "
        "empty. "
        "Raw: {}",
        n.size(), bracket_list(n));
  }
  auto at = [&](std::size_t i) -> std::int64_t { return i < n.size() ? n[i] : 0; };
  // Without a break time there is no catapult, and the slots are not looked at.
  const auto breaks = server_time_to_local(diff, at(0), "wb catapult breaks");
  if (!breaks) {
    catapult.reset();
    return;
  }
  Catapult c;
  c.breaks = *breaks;
  for (std::size_t k = 0; k < 4; ++k) {
    // Slot k starts at 4k + 1, so slot 2 takes fields 9 to 12: type, restriction, amount, effect.
    // A type of 0 or less leaves the slot empty.
    const auto typ = at(4 * k + 1);
    if (typ <= 0) continue;
    const auto amount = at(4 * k + 3);
    c.upgrades[k] = CatapultUpgrade{
        upgrade_type(typ),
        std::in_range<std::uint8_t>(amount) ? static_cast<std::uint8_t>(amount) : std::uint8_t{0},
        segment_or_none(at(4 * k + 2)), at(4 * k + 4)};
  }
  catapult = c;
}

void WorldBoss::update_upgrade_store(std::span<const std::int64_t> n) {
  upgrade_offers.clear();
  // An incomplete group at the end is ignored: 15 numbers give two groups of seven and the last
  // number is dropped.
  for (std::size_t at = 0; at + 7 <= n.size(); at += 7) {
    const auto g = n.subspan(at, 7);
    if (g[0] <= 0) continue;
    upgrade_offers.push_back(UpgradeOffer{upgrade_type(g[0]), segment_or_none(g[1]), u32_or_zero(g[3]),
                                          u32_or_zero(g[4]), u32_or_zero(g[6]), u32_or_zero(g[5]), g[2]});
  }
}

Read<void> WorldBoss::update_ammo(std::span<const std::int64_t> n) {
  // The three numbers are read before the projectile is touched, so a failed read keeps the old
  // one.
  TSF_TRY(typ, read_number(n, 0, "wb ammo typ"));
  TSF_TRY(amount, read_u32_or(n, 1, "wb ammo amount", 0));
  TSF_TRY(extra, read_u32_or(n, 2, "wb ammo extra", 0));
  // Type 0 is the game's word for nothing loaded, whatever the other numbers say.
  if (*typ == 0) {
    projectile.reset();
  } else {
    projectile = Projectile{projectile_type(*typ), *amount, *extra};
  }
  return {};
}

void WorldBoss::update_ammo_store(std::span<const std::int64_t> n) {
  projectile_offers.clear();
  // Amounts sit at 1 and 2 and their prices at 4 and 5. Unlike in the upgrade store, a group of
  // type 0 is kept, as an Unknown offer.
  for (std::size_t at = 0; at + 6 <= n.size(); at += 6) {
    const auto g = n.subspan(at, 6);
    ProjectileOffer offer;
    offer.typ = projectile_type(g[0]);
    offer.buy_options = {ProjectileBuyOption{u32_or_zero(g[1]), u32_or_zero(g[4])},
                         ProjectileBuyOption{u32_or_zero(g[2]), u32_or_zero(g[5])}};
    offer.effect_val = g[3];
    projectile_offers.push_back(offer);
  }
}

Read<void> WorldBoss::update_daily_chests(std::span<const std::int64_t> n) {
  // WeakPointChest, KillStealChest, SingleHitChest, DamageMasterChest in the answer's order.
  constexpr std::array<std::size_t, 4> kSlots = {1, 2, 4, 3};
  for (std::size_t i = 0; i < kSlots.size(); ++i) {
    // The third count goes to slot 4 and the fourth to slot 3. Slot 0, BattleLoot, is not written
    // here.
    TSF_TRY(count, read_u32_or(n, i, "wb daily chest", 0));
    available_daily_chests[kSlots[i]] = *count;
  }
  return {};
}

}  // namespace tovik_sf_core::gamestate
