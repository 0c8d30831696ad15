/*
 * Runs one large login answer through Response::parse and GameState::create, then checks the
 * resulting state record by record. The answer is built around a single stamp, so expected times
 * follow from that stamp and the offset between the server clock and the local one. ASSERT checks
 * come before optional records and list elements are read, because a failed ASSERT leaves the
 * test. EXPECT checks let the remaining fields be compared after a mismatch.
 */
#include <gtest/gtest.h>

#include "core/gamestate/mod.hpp"
#include "core/response.hpp"
#include "tests/support/full_login_state.hpp"
#include "tests/support/log_capture.hpp"

namespace tovik_sf_core::gamestate {
namespace {

using namespace std::chrono_literals;

TEST(FullLogin, FillsEveryRecordItCarries) {
  set_local_time_zone_for_testing(date::locate_zone("Europe/Berlin"));
  // The extra 250 ms make the clock difference a fraction: the stamp is 60 s after 12:00:00, so it
  // lies 59.75 s after receipt, and the state is expected to hold 59. With a whole second here,
  // dropping the fraction would go untested.
  const LocalDateTime received = std::chrono::local_days{std::chrono::year{2024} / 5 / 1} + 12h + 250ms;
  const auto stamp = std::chrono::floor<std::chrono::seconds>(received).time_since_epoch().count() + 60;
  auto response = Response::parse(tovik_sf_test::full_login_answer_with_events(stamp), received);
  ASSERT_TRUE(response);
  // Set up before create, since the check for ignored updates below needs the lines logged while
  // the answer is applied.
  tovik_sf_test::LogCapture logs;
  auto created = GameState::create(std::move(*response));
  // The zone is reset ahead of the next ASSERT, which would return from the test and leave the
  // override in place for later ones.
  set_local_time_zone_for_testing(nullptr);
  ASSERT_TRUE(created) << created.error().to_string();
  const auto& s = *created;
  // Server times are stored on the local clock, that is, less the 59 s difference. An event one
  // hour after the stamp is at 13:01:00 server time and therefore at 13:00:01 here. Six fields
  // below are compared with this value, from the mount's end to the dungeon's healing start.
  const LocalTime later{std::chrono::seconds(stamp + 3600 - 59)};

  EXPECT_EQ(s.server_time_diff, 59);
  EXPECT_EQ(s.last_request_timestamp, stamp);
  // Each key of the answer must be known to the state, so a key that loses its handler shows up
  // here.
  EXPECT_EQ(logs.count("Update ignored"), 0u);

  const auto& c = s.character;
  EXPECT_EQ(c.name, "Tovik");
  // An & separates the keys of an answer, so this one has to arrive escaped and be decoded after
  // the text has been split.
  EXPECT_EQ(c.description, "A&B:C");
  EXPECT_EQ(c.player_id, 4711u);
  EXPECT_EQ(c.level, 250);
  EXPECT_EQ(c.experience, 1000u);
  EXPECT_EQ(c.race, Race::Gnome);
  EXPECT_EQ(c.class_, Class::Bard);
  EXPECT_EQ(c.mount, Mount::Tiger);
  EXPECT_EQ(c.mount_end, later);
  EXPECT_EQ(c.mirror, 0x123);
  EXPECT_EQ(c.portrait.hair_color, 12);
  EXPECT_EQ(c.portrait.hair, 5);
  EXPECT_EQ(c.portrait.mouth, 3);
  EXPECT_EQ(c.portrait.gender, Gender::Female);
  EXPECT_EQ(c.attribute_basis, (Attributes{100, 101, 102, 103, 104}));
  EXPECT_EQ(c.mount_dragon_refund, 55u);
  ASSERT_TRUE(c.active_potions[0]);
  EXPECT_EQ(c.active_potions[0]->typ, PotionType::EternalLife);
  EXPECT_EQ(c.active_potions[1]->size, PotionSize::Medium);
  EXPECT_FALSE(c.active_potions[2]);
  // Empty slots keep their place in the list: slot 1 holds nothing, yet the potion is still found
  // at 2 and the last item at 6. Indexes are therefore slot positions, not a count of items.
  ASSERT_EQ(c.backpack.size(), 7u);
  EXPECT_FALSE(c.backpack[1]);
  EXPECT_EQ(c.backpack[2]->typ.kind, ItemType::Kind::Potion);
  EXPECT_EQ(c.backpack[3]->typ.kind, ItemType::Kind::Gem);
  EXPECT_EQ(c.backpack[6]->typ.kind, ItemType::Kind::Gral);
  EXPECT_EQ(c.equipment[8]->typ.kind, ItemType::Kind::Weapon);
  EXPECT_EQ(c.equipment[9]->typ.kind, ItemType::Kind::Shield);
  ASSERT_TRUE(c.mannequin);
  // Slot 1 is filled and slot 2 is not, which would fail if the items were packed together or
  // shifted by one.
  EXPECT_TRUE((*c.mannequin)[1]);
  EXPECT_FALSE((*c.mannequin)[2]);
  ASSERT_EQ(c.relations.size(), 2u);

  const auto& t = s.tavern;
  EXPECT_EQ(t.current_action.kind, CurrentAction::Kind::CityGuard);
  EXPECT_EQ(t.current_action.hours, 8);
  EXPECT_EQ(t.current_action.busy_until, later);
  // The same moment is kept twice: busy_until is moved to the local clock, while busy_until_stamp
  // stays as the server sent it. The two are 59 s apart, so they must not be compared directly.
  EXPECT_EQ(t.current_action.busy_until_stamp, stamp + 3600);
  EXPECT_EQ(t.thirst_for_adventure_sec, 6000u);
  EXPECT_EQ(t.beer_drunk, 3);
  EXPECT_EQ(t.beer_max, 11);
  EXPECT_EQ(t.quests[0].monster_id, 12);
  EXPECT_EQ(t.quests[1].location_id, Location::RottenLands);
  EXPECT_EQ(t.quests[2].monster_id, 1);
  EXPECT_EQ(t.quests[0].item->typ.kind, ItemType::Kind::Weapon);
  // A quest without an item leaves the optional empty instead of holding a blank item.
  EXPECT_FALSE(t.quests[2].item);
  ASSERT_TRUE(t.toilet);
  EXPECT_EQ(*t.toilet, (Toilet{3, 40, 1000, 4}));
  EXPECT_EQ(t.dice_game.remaining, 9);
  EXPECT_TRUE(t.mushroom_skip_allowed);
  EXPECT_EQ(t.guard_wage, 1234u);
  EXPECT_EQ(t.questing_preference, command::ExpeditionSetting::PreferExpeditions);
  EXPECT_EQ(s.language, command::Language::German);

  EXPECT_EQ(s.arena.enemy_ids, (std::array<std::uint32_t, 3>{101, 102, 103}));
  // The same position in both shops holds different kinds of item, so a mix-up of the two stocks
  // would be noticed.
  EXPECT_EQ(s.shops[0].items[5].typ.kind, ItemType::Kind::Hat);
  EXPECT_EQ(s.shops[1].items[5].typ.kind, ItemType::Kind::Gem);
  EXPECT_EQ(s.shop_item_lvl, 250u);

  ASSERT_TRUE(s.guild);
  EXPECT_EQ(s.guild->name, "Wolves");
  EXPECT_EQ(s.guild->rank, 17u);
  EXPECT_EQ(s.guild->own_treasure_skill, 12u);
  EXPECT_EQ(s.guild->portal.damage_bonus, 20);
  EXPECT_EQ(s.guild->joined, later);

  // Comparing the whole set also catches an event that is wrongly switched on.
  EXPECT_EQ(s.specials.events.active, (std::set<Event>{Event::TidyToiletTime, Event::RumbleForRiches}));
  EXPECT_EQ(s.specials.calendar.collected, 4u);
  EXPECT_EQ(s.specials.wheel.spins_today, 1);

  ASSERT_TRUE(s.dungeons.portal);
  EXPECT_EQ(s.dungeons.portal->enemy_level, 260u);
  EXPECT_EQ(s.dungeons.portal->player_hp_bonus, 15);
  ASSERT_TRUE(s.dungeons.companions);
  // Companions are read by index, and the checks use different ones for level and attributes, so
  // data put under the wrong companion fails.
  EXPECT_EQ((*s.dungeons.companions)[2].level, 202);
  EXPECT_EQ((*s.dungeons.companions)[1].attributes[0], 11u);
  EXPECT_EQ((*s.dungeons.companions)[1].equipment[0]->typ.kind, ItemType::Kind::BreastPlate);

  ASSERT_TRUE(s.underworld);
  EXPECT_EQ(s.underworld->buildings[0].level, 10);
  EXPECT_EQ(s.underworld->units[0].count, 3);
  EXPECT_EQ(s.underworld->upgrade_building, command::UnderworldBuildingType::Gate);
  // The suggestion is stored inside the underworld record, so it can be kept only if that record
  // exists.
  EXPECT_EQ(s.underworld->lure_suggestion, 4242u);
  EXPECT_EQ(s.underworld->buildings[0].upgrade_cost.time, 3600s);
  EXPECT_EQ(s.underworld->units[2].upgrade_next_lvl, 4);

  ASSERT_TRUE(s.pets);
  EXPECT_EQ(s.pets->rank, 55u);
  EXPECT_EQ(s.pets->opponent.habitat, HabitatType::Earth);
  ASSERT_TRUE(s.fortress);
  EXPECT_EQ(s.fortress->wall_combat_lvl, 12);
  EXPECT_EQ(s.fortress->hall_of_knights_upgrade_price.silver, 1000u);
  ASSERT_TRUE(s.blacksmith);
  EXPECT_EQ(s.blacksmith->dismantle_left, 7);
  ASSERT_TRUE(s.witch);
  EXPECT_EQ(s.witch->required_item, command::EquipmentSlot::Weapon);
  EXPECT_EQ(s.witch->progress, 50u);
  EXPECT_EQ(s.witch->enchantment_price, 5000u);
  EXPECT_EQ(s.witch->enchantments[1], 1);
  EXPECT_EQ(s.witch->enchantments[7], 2);
  EXPECT_FALSE(s.witch->enchantments[0]);
  ASSERT_TRUE(s.world_boss);
  const auto& wb = *s.world_boss;
  EXPECT_EQ(wb.rank, 345u);
  EXPECT_EQ(wb.current_segment, WorldBossSegment::Bottom);
  EXPECT_EQ(wb.next_battle_loot_issued, later);
  ASSERT_TRUE(wb.battle);
  // Negative numbers must survive here, as with the -3 in the catapult upgrade below; an unsigned
  // read would turn them into huge values.
  EXPECT_EQ(wb.battle->unknown, -9);
  EXPECT_EQ(wb.battle->weak_point, WorldBossSegment::Middle);
  ASSERT_TRUE(wb.catapult);
  ASSERT_TRUE(wb.catapult->upgrades[0]);
  EXPECT_EQ(*wb.catapult->upgrades[0], (CatapultUpgrade{UpgradeType::Bowl, 2, WorldBossSegment::Bottom, -3}));
  // A free upgrade slot stays empty, and the filled one before it keeps index 0.
  EXPECT_FALSE(wb.catapult->upgrades[1]);
  ASSERT_EQ(wb.upgrade_offers.size(), 1u);
  EXPECT_EQ(wb.upgrade_offers[0].target_level, 3u);
  ASSERT_EQ(wb.projectile_offers.size(), 1u);
  EXPECT_EQ(wb.projectile_offers[0].buy_options[1].price, 900u);
  EXPECT_EQ(wb.projectile->extra_dmg, 12u);
  EXPECT_EQ(wb.available_daily_chests, (std::array<std::uint32_t, 5>{0, 1, 0, 0, 2}));
  EXPECT_EQ(wb.max_world_ranks, 5000u);
  EXPECT_FALSE(wb.max_fighter_ranks);
  ASSERT_TRUE(s.hellevator.active);
  EXPECT_EQ(s.hellevator.active->guild_rank_of, 50u);
  EXPECT_EQ(s.hellevator.active->guild_raid_floors.size(), 2u);
  const auto& ld = s.legendary_dungeon;
  EXPECT_EQ(ld.theme, LegendaryDungeonTheme::AbyssOfMadness);
  EXPECT_EQ(ld.end, later);
  ASSERT_TRUE(ld.active);
  const auto& run = *ld.active;
  EXPECT_EQ(run.healing_start, later);
  EXPECT_EQ(run.health_status, 2);
  EXPECT_EQ(run.current_hp, 800);
  EXPECT_EQ(run.max_hp, 1000);
  EXPECT_EQ(run.blessings[0], (DungeonEffect{DungeonEffectType::Raider, 2, 3, 5}));
  EXPECT_EQ(run.curses[0], (DungeonEffect{DungeonEffectType::Poisoned, 1, 2, 2}));
  EXPECT_EQ(run.stage, DungeonStage::DoorSelect);
  EXPECT_EQ(run.doors[0], (Door{DoorType::EpicDoor, DoorTrap::BearTrap}));
  // A door without a trap holds nullopt, which differs from a door with some default trap.
  EXPECT_EQ(run.doors[1], (Door{DoorType::Monster1, std::nullopt}));
  EXPECT_EQ(run.encounter, (RoomEncounter{RoomEncounter::Kind::Monster, 7}));
  EXPECT_EQ(run.current_floor, 4u);
  EXPECT_EQ(run.max_floor, 9u);
  EXPECT_EQ(run.keys, 5u);
  EXPECT_EQ(run.stats, (Stats{1, 2, 3, 400, 5}));
  EXPECT_EQ(run.total_stats.gold_found, 1000u);
  EXPECT_EQ(run.heal_quarter_cost, 12u);
  ASSERT_EQ(run.merchant_offers.size(), 2u);
  // The second offer is compared as a whole, so an error in the step from one offer to the next
  // shows in its fields.
  EXPECT_EQ(run.merchant_offers[1], (MerchantOffer{DungeonEffectType::HardLock, 2, 1, 7}));
  ASSERT_EQ(run.active_gems.size(), 1u);
  EXPECT_EQ(run.active_gems[0].typ, GemOfFateType::BoulderOfGreed);
  ASSERT_EQ(run.available_gems.size(), 1u);
  EXPECT_EQ(run.available_gems[0].disadvantage_effect, GemOfFateDisadvantageEffect::TrapsInflictCurse);
  EXPECT_EQ(run.pending_items.size(), 1u);  // "iadungeon" keeps them: the answer brings them

  EXPECT_EQ(s.hall_of_fames.players_total, 120000u);
  EXPECT_EQ(s.hall_of_fames.underworlds_total, 6000u);
  EXPECT_EQ(s.hall_of_fames.hellevator_total, 999u);
  EXPECT_EQ(s.mail.inbox.size(), 2u);
  EXPECT_EQ(s.mail.inbox[1].msg_typ, MessageType::GuildInvite);
  EXPECT_EQ(s.mail.combat_log.size(), 2u);
  EXPECT_EQ(s.mail.combat_log[1].battle_type, CombatLogType::Underworld);
  EXPECT_EQ(s.mail.news_inbox.size(), 1u);
  EXPECT_EQ(s.mail.inbox_capacity, 100);
  EXPECT_EQ(s.webshop_id, 123456u);
  EXPECT_EQ(s.payment_id, 77u);

  // The lookup gives back a pointer, null when the id is not stored, so it is checked before use.
  const auto* rival = s.lookup.player_by_id(9001);
  ASSERT_NE(rival, nullptr);
  EXPECT_EQ(rival->name, "Rival");
  EXPECT_EQ(rival->scrapbook_count, 100u);
  EXPECT_EQ(rival->fortress->rank, 33u);
  EXPECT_EQ(s.lookup.guilds.at("Bears").members.size(), 3u);
}

}  // namespace
}  // namespace tovik_sf_core::gamestate
