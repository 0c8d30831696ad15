// The JSON form of the world boss: the character's standing, the battle with its segments, the
// projectile and catapult offers, the catapult, the projectile and the daily chests.

#include "core/gamestate/json_values.hpp"
#include "core/gamestate/view_json.hpp"

namespace tovik_sf_core::gamestate {

// The WorldBossChestType list named here is the one world_boss_json_chests expands again for its
// keys, so a change to that list reaches both places.
TSF_GS_DEFINE_NAME_OF(ProjectileType, TSF_PROJECTILE_TYPES)
TSF_GS_DEFINE_NAME_OF(UpgradeType, TSF_UPGRADE_TYPES)
TSF_GS_DEFINE_NAME_OF(WorldBossChestType, TSF_WORLD_BOSS_CHEST_TYPES)

namespace {

using json::Writer;

// The second template argument is the number of entries, two here. A new field needs its own entry
// and a higher count; the same holds for each table below.
constexpr json::FieldTable<WorldBossHero, 2> kWorldBossJsonHeroFields{std::array{
    TSF_JSON_FIELD(WorldBossHero, "name", name),
    TSF_JSON_FIELD(WorldBossHero, "level", level),
}};

constexpr json::FieldTable<WorldBossSpecialAttacker, 3> kWorldBossJsonAttackerFields{std::array{
    TSF_JSON_FIELD(WorldBossSpecialAttacker, "name", name),
    TSF_JSON_FIELD(WorldBossSpecialAttacker, "level", level),
    TSF_JSON_FIELD(WorldBossSpecialAttacker, "count", count),
}};

// The first five entries name only the member. The two hero lists need lambdas because their
// elements are records, and write_records has to be told which table describes one element. Both
// element tables must therefore stand above this one.
constexpr json::FieldTable<WorldBossSegmentState, 7> kWorldBossJsonSegmentFields{std::array{
    TSF_JSON_FIELD(WorldBossSegmentState, "signed_up_heroes", signed_up_heroes),
    TSF_JSON_FIELD(WorldBossSegmentState, "joint_damage", joint_damage),
    TSF_JSON_FIELD(WorldBossSegmentState, "max_health", max_health),
    TSF_JSON_FIELD(WorldBossSegmentState, "remaining_health", remaining_health),
    TSF_JSON_FIELD(WorldBossSegmentState, "active_special_attacks", active_special_attacks),
    json::Field<WorldBossSegmentState>{"most_damage_heroes",
                                       [](Writer& w, const WorldBossSegmentState& v) {
                                         write_records(w, v.most_damage_heroes, kWorldBossJsonHeroFields);
                                       }},
    json::Field<WorldBossSegmentState>{"most_special_atk_heroes",
                                       [](Writer& w, const WorldBossSegmentState& v) {
                                         write_records(w, v.most_special_atk_heroes,
                                                       kWorldBossJsonAttackerFields);
                                       }},
}};

// Writes the three segments as an object instead of an array. A segment's place in the array
// decides its key: segments[0] goes under the first WorldBossSegment name. Reordering that
// enumeration without reordering the array would put the values under the wrong keys.
void world_boss_json_segments(Writer& w, const std::array<WorldBossSegmentState, 3>& segments) {
  // Both tables are built on the first call and kept for later ones. names has to come first,
  // since by_key is worked out from it.
  static const auto names = command_names<WorldBossSegment, 3>();
  static const auto by_key = names_by_key(names);
  // The callback gets the place in names, not the place in the output. If the second name sorts
  // first, its key can be written first while at is still 1, so segments[at] stays with its own
  // name.
  write_keyed(w, names, by_key, [&](Writer& out, std::size_t at) {
    json::write_record(out, kWorldBossJsonSegmentFields, segments[at]);
  });
}

constexpr json::FieldTable<WorldBossBattle, 5> kWorldBossJsonBattleFields{std::array{
    TSF_JSON_FIELD(WorldBossBattle, "boss_nr", boss_nr),
    TSF_JSON_FIELD(WorldBossBattle, "unknown", unknown),
    TSF_JSON_FIELD(WorldBossBattle, "weak_point", weak_point),
    TSF_JSON_FIELD(WorldBossBattle, "weak_point_hit", weak_point_hit),
    TSF_JSON_FIELD_WITH(WorldBossBattle, "segments", segments, world_boss_json_segments),
}};

constexpr json::FieldTable<ProjectileBuyOption, 2> kWorldBossJsonBuyOptionFields{std::array{
    TSF_JSON_FIELD(ProjectileBuyOption, "amount", amount),
    TSF_JSON_FIELD(ProjectileBuyOption, "price", price),
}};

// Follows the same pattern as the segments: options[0] belongs to the first ProjectileAmount name
// and options[1] to the second. The amount inside the record is the offer's own number and plays
// no part in choosing the key.
void world_boss_json_buy_options(Writer& w, const std::array<ProjectileBuyOption, 2>& options) {
  static const auto names = command_names<command::ProjectileAmount, 2>();
  static const auto by_key = names_by_key(names);
  write_keyed(w, names, by_key, [&](Writer& out, std::size_t at) {
    json::write_record(out, kWorldBossJsonBuyOptionFields, options[at]);
  });
}

constexpr json::FieldTable<ProjectileOffer, 3> kWorldBossJsonProjectileOfferFields{std::array{
    TSF_JSON_FIELD(ProjectileOffer, "typ", typ),
    TSF_JSON_FIELD_WITH(ProjectileOffer, "buy_options", buy_options, world_boss_json_buy_options),
    TSF_JSON_FIELD(ProjectileOffer, "effect_val", effect_val),
}};

// An offer carries prices and levels, which the upgrades in kWorldBossJsonCatapultUpgradeFields
// below do not have, so the two record types keep separate tables although typ, restriction and
// effect_val occur in both.
constexpr json::FieldTable<UpgradeOffer, 7> kWorldBossJsonUpgradeOfferFields{std::array{
    TSF_JSON_FIELD(UpgradeOffer, "typ", typ),
    TSF_JSON_FIELD(UpgradeOffer, "restriction", restriction),
    TSF_JSON_FIELD(UpgradeOffer, "price_gold", price_gold),
    TSF_JSON_FIELD(UpgradeOffer, "price_mushrooms", price_mushrooms),
    TSF_JSON_FIELD(UpgradeOffer, "effect_val", effect_val),
    TSF_JSON_FIELD(UpgradeOffer, "target_level", target_level),
    TSF_JSON_FIELD(UpgradeOffer, "max_level", max_level),
}};

constexpr json::FieldTable<CatapultUpgrade, 4> kWorldBossJsonCatapultUpgradeFields{std::array{
    TSF_JSON_FIELD(CatapultUpgrade, "typ", typ),
    TSF_JSON_FIELD(CatapultUpgrade, "amount", amount),
    TSF_JSON_FIELD(CatapultUpgrade, "restriction", restriction),
    TSF_JSON_FIELD(CatapultUpgrade, "effect_val", effect_val),
}};

// Keeps the four places of the catapult by position. An empty place is written as null and not
// skipped, so with only the second place filled the result is [null, {...}, null, null] and a
// reader can still tell which place an upgrade is in.
void world_boss_json_upgrades(Writer& w, const std::array<std::optional<CatapultUpgrade>, 4>& upgrades) {
  w.begin_array();
  // When the writer asks for types, the array shows both forms an element can take, one record and
  // one null, whatever the upgrades hold. Going by the values would show no record at all for a
  // catapult with four empty places.
  if (w.writes_types()) [[unlikely]] {
    // A place without an upgrade is null beside the others.
    json::write_record(w, kWorldBossJsonCatapultUpgradeFields, CatapultUpgrade{});
    w.null();
    // Closes the array here and leaves, so the loop over the real values adds nothing after the
    // two samples.
    return w.end_array();
  }
  for (const auto& upgrade : upgrades) {
    if (upgrade) {
      json::write_record(w, kWorldBossJsonCatapultUpgradeFields, *upgrade);
    } else {
      w.null();
    }
  }
  w.end_array();
}

// breaks is written as a plain member, while upgrades goes through world_boss_json_upgrades, which
// handles the empty places and the type sample.
constexpr json::FieldTable<Catapult, 2> kWorldBossJsonCatapultFields{std::array{
    TSF_JSON_FIELD(Catapult, "breaks", breaks),
    TSF_JSON_FIELD_WITH(Catapult, "upgrades", upgrades, world_boss_json_upgrades),
}};

constexpr json::FieldTable<Projectile, 3> kWorldBossJsonProjectileFields{std::array{
    TSF_JSON_FIELD(Projectile, "typ", typ),
    TSF_JSON_FIELD(Projectile, "amount", amount),
    TSF_JSON_FIELD(Projectile, "extra_dmg", extra_dmg),
}};

// Writes the five counters as an object keyed by chest name. chests[i] belongs to the i-th entry
// of TSF_WORLD_BOSS_CHEST_TYPES, so the order of that list must match the order in which the array
// is filled.
void world_boss_json_chests(Writer& w, const std::array<std::uint32_t, 5>& chests) {
// Turns each list entry into its first argument as quoted text plus a comma, and drops the other
// arguments. The result is the initialiser of kNames.
#define TSF_WORLD_BOSS_JSON_NAME(Variant, ...) #Variant,
  // A sixth entry in the list would not compile against the fixed size of five. A list of only
  // four would compile and leave the last name empty, so the size has to be changed together with
  // the list.
  static constexpr std::array<std::string_view, 5> kNames{
      TSF_WORLD_BOSS_CHEST_TYPES(TSF_WORLD_BOSS_JSON_NAME)};
#undef TSF_WORLD_BOSS_JSON_NAME
  // The names are literals here, so their key order is worked out at compile time and not on the
  // first call as for the segments and buy options.
  static constexpr auto kByKey = names_by_key(kNames);
  write_keyed(w, kNames, kByKey, [&](Writer& out, std::size_t at) { write_field_json(out, chests[at]); });
}

// The top of the tree: single members go straight to the writer, while nested records and lists
// pass through the tables above. It has to stand last, because a constexpr table can only refer to
// what is already declared.
constexpr json::FieldTable<WorldBoss, 20> kWorldBossJsonFields{std::array{
    TSF_JSON_FIELD(WorldBoss, "catalysts", catalysts),
    TSF_JSON_FIELD(WorldBoss, "medals", medals),
    TSF_JSON_FIELD(WorldBoss, "rank", rank),
    TSF_JSON_FIELD(WorldBoss, "current_segment", current_segment),
    TSF_JSON_FIELD(WorldBoss, "battle_reward_chests", battle_reward_chests),
    TSF_JSON_FIELD(WorldBoss, "attack_timer", attack_timer),
    TSF_JSON_FIELD(WorldBoss, "next_battle_loot_issued", next_battle_loot_issued),
    TSF_JSON_FIELD(WorldBoss, "damage_per_hour", damage_per_hour),
    TSF_JSON_FIELD(WorldBoss, "damage_per_attack", damage_per_attack),
    TSF_JSON_FIELD(WorldBoss, "damage_comparative", damage_comparative),
    TSF_JSON_FIELD(WorldBoss, "loot_per_hour", loot_per_hour),
    json::Field<WorldBoss>{"battle",
                           [](Writer& w, const WorldBoss& v) {
                             // The battle is optional and is written as null when there is none,
                             // so the key stays in place. The catapult and the projectile below
                             // are handled alike.
                             write_optional_record(w, v.battle, kWorldBossJsonBattleFields);
                           }},
    json::Field<WorldBoss>{"projectile_offers",
                           [](Writer& w, const WorldBoss& v) {
                             // A list of offers, each written with the same table. That table in
                             // turn calls world_boss_json_buy_options, so the two buy options
                             // appear as an object inside each offer.
                             write_records(w, v.projectile_offers, kWorldBossJsonProjectileOfferFields);
                           }},
    json::Field<WorldBoss>{"upgrade_offers",
                           [](Writer& w, const WorldBoss& v) {
                             write_records(w, v.upgrade_offers, kWorldBossJsonUpgradeOfferFields);
                           }},
    json::Field<WorldBoss>{"catapult",
                           [](Writer& w, const WorldBoss& v) {
                             write_optional_record(w, v.catapult, kWorldBossJsonCatapultFields);
                           }},
    json::Field<WorldBoss>{"projectile",
                           [](Writer& w, const WorldBoss& v) {
                             write_optional_record(w, v.projectile, kWorldBossJsonProjectileFields);
                           }},
    TSF_JSON_FIELD(WorldBoss, "max_international_ranks", max_international_ranks),
    TSF_JSON_FIELD(WorldBoss, "max_world_ranks", max_world_ranks),
    TSF_JSON_FIELD(WorldBoss, "max_fighter_ranks", max_fighter_ranks),
    TSF_JSON_FIELD_WITH(WorldBoss, "available_daily_chests", available_daily_chests, world_boss_json_chests),
}};

}  // namespace

// The way in from outside this unit; the tables and helpers above are local to it.
void write_json(Writer& w, const WorldBoss& boss) {
  json::write_record(w, kWorldBossJsonFields, boss);
}

}  // namespace tovik_sf_core::gamestate
