// Every watched row of the action table against one full world: what moves on its own (the server
// clock's offset, the standings, the other players) changes no row's text, and what a command
// changes or its sender reads to decide changes its row's.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>

#include "app/bot/engine/action_table.hpp"
#include "core/gamestate/mod.hpp"
#include "core/response.hpp"
#include "tests/support/full_login_state.hpp"

namespace {

namespace action_table = tovik_sf_lib::bot::action_table;
namespace gs = tovik_sf_core::gamestate;
using tovik_sf_core::command::CommandKind;
using tovik_sf_core::command::kCommandCount;
using tovik_sf_test::number_list;

// The full login and the records it leaves out, each with its times an hour after `stamp`: the
// active wheels, the event tasks, the fortress with its free reroll, the pets and their opponent,
// the Hellevator, the claimables and a guild.
std::string world_answer(std::int64_t stamp) {
  const auto t = stamp + 3600;
  std::string a = tovik_sf_test::full_login_answer_with_events(stamp);
  const auto add = [&](std::string_view key, const std::string& value) {
    a += fmt::format("&{}:{}", key, value);
  };
  add("wheelsactive", fmt::format("1/1/1/5/{}", t));
  add("eventtaskinfo", fmt::format("{}/{}/1", t - 7200, t));
  add("fortress", number_list(27, {{0, 5}, {1, 3}, {18, t}}));
  add("ownpets", number_list(300, {{232, t}, {233, 55}, {237, t}}));
  add("gttime", fmt::format("{}/{}/0/{}", t - 7200, t, t + 3600));
  add("gtsave", number_list(30, {{0, 3}, {1, t}, {2, t}, {3, 1}, {4, 10}, {5, t}}));
  add("gtraidfights", fmt::format("{}/{}", t, t));
  add("owngroupsave",
      number_list(500, {{0, 77}, {3, 2}, {6, 30}, {7, 20}, {114, t}, {115, t}, {314, 1}, {315, 3}}));
  add("owngroupmember", "Tovik,Ann");
  return a;
}

// The world as an answer received at noon of 1 May 2024 in Berlin reads it, with the server's
// clock `offset` seconds further ahead of the local one (the answer received that much earlier).
gs::GameState world_read(std::int64_t offset) {
  using namespace std::chrono_literals;
  tovik_sf_core::set_local_time_zone_for_testing(date::locate_zone("Europe/Berlin"));
  const tovik_sf_core::LocalTime noon{std::chrono::local_days{std::chrono::year{2024} / 5 / 1} + 12h};
  const auto stamp = noon.time_since_epoch().count() + 60;
  auto response = tovik_sf_core::Response::parse(world_answer(stamp), noon - std::chrono::seconds(offset));
  EXPECT_TRUE(response) << (response ? "" : response.error().to_string());
  auto created = gs::GameState::create(std::move(*response));
  EXPECT_TRUE(created) << (created ? "" : created.error().to_string());
  tovik_sf_core::set_local_time_zone_for_testing(nullptr);
  return created ? std::move(*created) : gs::GameState{};
}

std::vector<CommandKind> watched_kinds() {
  std::vector<CommandKind> out;
  for (std::size_t i = 0; i < kCommandCount; ++i) {
    const auto kind = static_cast<CommandKind>(i);
    if (action_table::row(kind).road == action_table::Road::Watched) out.push_back(kind);
  }
  return out;
}

// The same world read a second later on the server's clock: every local time made from a stamp
// moved by a second, and no row's text did.
TEST(ActionRows, NoWatchedRowMovesWithTheServerClocksOffset) {
  const auto before = world_read(0);
  const auto after = world_read(1);
  ASSERT_EQ(after.server_time_diff, before.server_time_diff + 1);
  // The records whose times moved, so that the rows below are asked about them.
  ASSERT_TRUE(before.pets);
  ASSERT_TRUE(before.pets->opponent.reroll_date);
  ASSERT_TRUE(before.pets->next_free_exploration);
  ASSERT_TRUE(before.fortress && before.fortress->attack_free_reroll);
  ASSERT_TRUE(before.world_boss && before.world_boss->next_battle_loot_issued);
  ASSERT_TRUE(before.hellevator.active && before.hellevator.active->next_card_generated);
  ASSERT_TRUE(before.hellevator.start && before.specials.tasks.event.start);
  ASSERT_FALSE(before.specials.wheel.active.empty());
  ASSERT_TRUE(before.specials.wheel.active.front().next_free_turn && before.character.mount_end);
  ASSERT_TRUE(before.blacksmith && before.blacksmith->last_dismantled);
  ASSERT_FALSE(before.mail.inbox.empty());
  ASSERT_NE(after.pets->opponent.reroll_date, before.pets->opponent.reroll_date);
  for (const auto kind : watched_kinds())
    EXPECT_EQ(action_table::part_text(kind, after), action_table::part_text(kind, before))
        << action_table::row(kind).name;
}

// What other players move, and the character's own standing: in no watched row.
TEST(ActionRows, WhatOnlyOthersMoveReleasesNoWatchedRow) {
  const auto base = world_read(0);
  ASSERT_TRUE(base.guild && base.guild->members.size() == 2);
  const std::pair<const char*, std::function<void(gs::GameState&)>> moves[] = {
      {"the rank, the honour and the experience",
       [](gs::GameState& s) {
         s.character.rank += 7;
         s.character.honor += 30;
         s.character.experience += 1000;
       }},
      {"the guild's totals and standing",
       [](gs::GameState& s) {
         s.guild->total_treasure_skill += 5;
         s.guild->total_instructor_skill += 5;
         s.guild->honor += 100;
         s.guild->rank += 1;
         s.guild->pet_max_lvl += 1;
       }},
      {"another member's skills, level and last visit",
       [](gs::GameState& s) {
         auto& ann = s.guild->members[1];
         ann.treasure_skill += 3;
         ann.instructor_skill += 3;
         ann.guild_pet_lvl += 1;
         ann.level += 1;
         ann.last_online.reset();
       }},
      {"a member joining",
       [](gs::GameState& s) {
         s.guild->members.push_back(s.guild->members[1]);
         s.guild->members.back().name = "Bob";
         ++s.guild->member_count;
       }},
      {"the guild's chat",
       [](gs::GameState& s) {
         s.guild->chat.push_back({"Ann", "hi", {}});
       }},
      {"a fight in the combat log",
       [](gs::GameState& s) {
         s.mail.combat_log.push_back(
             {99, "Eve", false, gs::CombatLogType::Arena, tovik_sf_core::LocalTime{}});
       }},
      {"the news",
       [](gs::GameState& s) {
         s.mail.news_inbox.push_back({5, "News", {}, false});
       }},
      {"the standings of the fortress, the pets, the world boss and the Hellevator",
       [](gs::GameState& s) {
         s.fortress->honor += 10;
         s.fortress->rank = 5;
         s.pets->rank += 1;
         s.pets->honor += 1;
         s.world_boss->rank += 1;
         s.world_boss->damage_comparative += 1;
         s.hellevator.active->guild_rank += 1;
         s.hellevator.active->guild_points_today += 1;
       }},
  };
  for (const auto& [name, move] : moves) {
    auto moved = base;
    move(moved);
    for (const auto kind : watched_kinds())
      EXPECT_EQ(action_table::part_text(kind, moved), action_table::part_text(kind, base))
          << name << ": " << action_table::row(kind).name;
  }
}

// What a command changes, spends or its sender reads to decide, where the fake world does not show
// it: each changes the row's text.
TEST(ActionRows, WhatTheSenderReadsOrTheCommandChangesReleasesItsRow) {
  auto base = world_read(0);
  ASSERT_TRUE(!base.character.backpack.empty() && base.character.backpack[0]);
  ASSERT_TRUE(base.fortress && base.guild && !base.specials.wheel.active.empty());
  auto& offer = base.black_market.emplace().offers.emplace_back();
  offer.identifier = "con-30";
  offer.bought = 0;
  const auto bag_slot_freed = [](gs::GameState& s) { s.character.backpack[0].reset(); };
  const auto worn_changed = [](gs::GameState& s) { s.character.equipment[0].reset(); };
  const auto shop_changed = [](gs::GameState& s) { s.shops[0].items[0].price += 1; };
  const auto silver_rose = [](gs::GameState& s) { s.character.silver += 1000; };
  const struct {
    const char* name;
    std::vector<CommandKind> kinds;
    std::function<void(gs::GameState&)> change;
  } cases[] = {
      {"a free bag slot for a turn of the wheel",
       {CommandKind::SpinWheelOfFortune, CommandKind::SpinWheel},
       bag_slot_freed},
      {"the turn taken",
       {CommandKind::SpinWheelOfFortune, CommandKind::SpinWheel},
       [](gs::GameState& s) { ++s.specials.wheel.active.front().turns_today; }},
      {"the Fortress's level a unit's upgrade is bounded by",
       {CommandKind::FortressUpgradeUnit},
       [](gs::GameState& s) { ++s.fortress->buildings[0].level; }},
      {"the silver a purchase needs",
       {CommandKind::BuyShop, CommandKind::PlayerItemMove, CommandKind::ItemMove,
        CommandKind::PlayerItemMoveMultiple, CommandKind::StartWork},
       silver_rose},
      {"the bag an Items move plans from",
       {CommandKind::Equip, CommandKind::EquipCompanion, CommandKind::EquipMannequin,
        CommandKind::SwapMannequin, CommandKind::BuyShop, CommandKind::SellShop, CommandKind::RefreshShop,
        CommandKind::UsePotion, CommandKind::ToiletOpen, CommandKind::WitchDropCauldron,
        CommandKind::Blacksmith},
       bag_slot_freed},
      {"the worn items an Items move plans from",
       {CommandKind::Equip, CommandKind::EquipCompanion, CommandKind::EquipMannequin,
        CommandKind::SwapMannequin, CommandKind::BuyShop, CommandKind::SellShop, CommandKind::RefreshShop,
        CommandKind::UsePotion, CommandKind::ToiletOpen, CommandKind::WitchDropCauldron,
        CommandKind::Blacksmith},
       worn_changed},
      {"the shops an Items move plans from",
       {CommandKind::Equip, CommandKind::EquipCompanion, CommandKind::EquipMannequin,
        CommandKind::SwapMannequin, CommandKind::BuyShop, CommandKind::SellShop, CommandKind::RefreshShop,
        CommandKind::UsePotion, CommandKind::ToiletOpen, CommandKind::WitchDropCauldron,
        CommandKind::Blacksmith},
       shop_changed},
      {"a shift's end by its stamp",
       {CommandKind::StartWork, CommandKind::FinishWork},
       [](gs::GameState& s) { s.tavern.current_action.busy_until_stamp += 3600; }},
      {"an invitation out",
       {CommandKind::GuildInvitePlayer},
       [](gs::GameState& s) {
         auto& invited = s.guild->members.emplace_back();
         invited.name = "Cleo";
         invited.guild_rank = gs::GuildRank::Invited;
       }},
      {"the shop's confirmation of a checkout",
       {CommandKind::ShopCheckout},
       [](gs::GameState& s) {
         s.last_shop_answer = gs::ShopAnswer{true, true, "7", std::nullopt};
       }},
      {"the offer counted as bought",
       {CommandKind::ShopCheckout},
       [](gs::GameState& s) { gs::bump_offer_counter(s.black_market->offers, "con-30"); }},
  };
  for (const auto& c : cases) {
    auto changed = base;
    c.change(changed);
    for (const auto kind : c.kinds)
      EXPECT_NE(action_table::part_text(kind, changed), action_table::part_text(kind, base))
          << c.name << ": " << action_table::row(kind).name;
  }
  // A refused checkout leaves the world as it was: the shop's refusal is no change.
  auto refused = base;
  refused.last_shop_answer = gs::ShopAnswer{false, false, std::nullopt, "not enough"};
  EXPECT_EQ(action_table::part_text(CommandKind::ShopCheckout, refused),
            action_table::part_text(CommandKind::ShopCheckout, base));
}

}  // namespace
