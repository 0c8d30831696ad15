// The immediate item actions against the fake game server: the exact request each sends, the
// checks that send nothing, and what a refusal and a success leave in the log and the feed.

#include <gtest/gtest.h>

#include "app/bot/registries/activity_events.hpp"
#include "app/bot/registries/registries.hpp"
#include "app/commands/items.hpp"
#include "app/state.hpp"
#include "core/random.hpp"
#include "core/session.hpp"
#include "tests/fakes/game_server.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/log_capture.hpp"

namespace {

namespace gs = tovik_sf_core::gamestate;
namespace items = tovik_sf_lib::commands::items;
using tovik_sf_fake::FakeWorld;
using tovik_sf_lib::dispatch::CommandContext;
using tovik_sf_lib::dispatch::CommandResult;

// Drives the immediate item commands in-process against a fake world and compares the requests the
// fake recorded with expected strings. ItemActionWorld opens a session, fills a ten-slot bag by
// hand with items from item_action_item, and registers the session at index 0 of an AppState. A
// test passes a command body to call(), then reads sent() for the requests and events() for the
// activity feed. The feed belongs to process-wide registries and reading it empties it, so the
// constructor drains it once and a test calls events() after the actions it wants to see.
gs::Item item_action_item(gs::ItemType::Kind kind, std::uint32_t model) {
  gs::Item item;
  item.typ = gs::ItemType::of(kind);
  item.full_model_id = model;
  item.price = 40;
  return item;
}

struct ItemActionWorld {
  ItemActionWorld() {
    // The session is handed pointers to clock and random. Both are declared before slot and state,
    // so they are built first and destroyed last; keep that member order.
    auto opened = tovik_sf_core::session::open_direct_session({}, FakeWorld::kUser, FakeWorld::kPassword,
                                                              FakeWorld::kOfficialHost, {&clock, &random});
    EXPECT_TRUE(opened);
    slot = std::make_shared<tovik_sf_lib::SessionSlot>();
    slot->session = std::make_shared<tovik_sf_core::session::Session>(std::move(*opened));
    auto& backpack = slot->session->game_state->character.backpack;
    backpack.resize(10);
    backpack[3] = item_action_item(gs::ItemType::Kind::Weapon, 812);
    backpack[5] = item_action_item(gs::ItemType::Kind::Shield, 500);
    backpack[6] = item_action_item(gs::ItemType::Kind::Hat, 330);
    backpack[7] = item_action_item(gs::ItemType::Kind::Potion, 1);
    backpack[8] = item_action_item(gs::ItemType::Kind::Weapon, 900);
    // Slots 3 and 8 both hold weapons and differ in model and in this class. The checks below
    // expect scrapping costs of 1 for slot 3 and 2 for slot 8.
    backpack[8]->class_ = tovik_sf_core::command::Class::Mage;
    state.sessions->list.slots = {slot};
    state.sessions->list.infos = {tovik_sf_lib::SessionInfo{"s1.sfgame.net", "tovik", ""}};
    // Login has already sent requests and earlier tests may have left feed events in the shared
    // registries. Both are dropped here so that the tests can compare exact counts.
    fakes.official().clear_requests();
    tovik_sf_lib::bot::process_registries().activity_events.drain_activity_events();
  }
  CommandResult call(CommandResult (*body)(CommandContext&, const nlohmann::json&),
                     const nlohmann::json& args) {
    CommandContext context{.state = &state, .command = "item_action"};
    return body(context, args);
  }
  std::vector<std::string> sent() {
    std::vector<std::string> out;
    for (const auto& request : fakes.official().requests())
      out.push_back(request.command + ":" + request.arguments);
    return out;
  }
  // Const only towards this struct: the call drains the shared feed, so a second call returns just
  // what was pushed in between.
  nlohmann::json events() const {
    return nlohmann::json::parse(
        tovik_sf_lib::bot::process_registries().activity_events.drain_activity_events());
  }

  FakeWorld fakes;
  tovik_sf_test::FakeClock clock;
  tovik_sf_core::random::SeededRandom random{7};
  std::shared_ptr<tovik_sf_lib::SessionSlot> slot;
  tovik_sf_lib::AppState state;
};

TEST(ItemActionsIntegration, EachCommandsRequest) {
  ItemActionWorld world;
  struct Case {
    CommandResult (*body)(CommandContext&, const nlohmann::json&);
    nlohmann::json args;
    std::string request;
  };
  // The first two numbers are the bag position: slot 3 goes out as 2/4, slot 5 as 5/1 and slot 6
  // as 5/2, so the count restarts at slot 5. The item's model and price come near the end, as in
  // 812/40 for the weapon. The companion case differs from the plain hat case in one number, 102
  // instead of 1.
  const Case cases[] = {
      {items::equip_item_now, {{"index", 0}, {"slot", 3}}, "PlayerItemMove:2/4/1/9/1/812/40/0"},
      {items::equip_item_now, {{"index", 0}, {"slot", 5}}, "PlayerItemMove:5/1/1/10/2/500/40/0"},
      {items::equip_item_now, {{"index", 0}, {"slot", 6}}, "PlayerItemMove:5/2/1/1/6/330/40/0"},
      {items::equip_companion_now,
       {{"index", 0}, {"slot", 6}, {"companion", "Mage"}},
       "PlayerItemMove:5/2/102/1/6/330/40/0"},
      {items::dismantle_item_now, {{"index", 0}, {"slot", 3}}, "PlayerItemMove:2/4/201/-1/1/812/40/0"},
      {items::toilet_item_now, {{"index", 0}, {"slot", 6}}, "PlayerToilettLoad:5/2"},
  };
  // One scrapping left is exactly enough for the single dismantle case; without it that case would
  // be turned down before a request is sent.
  world.slot->session->game_state->blacksmith.emplace().dismantle_left = 1;
  // Slots 3 and 6 are used more than once. That works because the fake's plain answers leave the
  // bag as the constructor filled it, so an equipped hat is still in slot 6 for the toilet.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    world.fakes.official().clear_requests();
    const auto reply = world.call(c.body, c.args);
    ASSERT_TRUE(reply) << reply.error();
    const auto sent = world.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], c.request);
    EXPECT_TRUE(nlohmann::json::parse(reply->dump())["lookup"].is_null());
  }
  const auto events = world.events();
  ASSERT_EQ(events.size(), std::size(cases));
  EXPECT_EQ(events.back()["key"], "Threw {item} into the toilet");
  EXPECT_EQ(events.back()["kind"], "success");
  EXPECT_EQ(events.back()["params"].dump(), R"([["item","Hat"]])");
}

TEST(ItemActionsIntegration, ChecksSendNothing) {
  ItemActionWorld world;
  struct Case {
    CommandResult (*body)(CommandContext&, const nlohmann::json&);
    nlohmann::json args;
    std::string error;
  };
  // Some rows fix the order of the checks. The Knight row also has the bad session index 4, yet
  // the companion error is the one reported, with the name in lower case.
  const Case cases[] = {
      {items::equip_item_now, {{"index", 0}, {"slot", 7}}, "That item cannot be worn"},
      {items::equip_companion_now,
       {{"index", 0}, {"slot", 7}, {"companion", "scout"}},
       "That item cannot be worn"},
      {items::equip_companion_now,
       {{"index", 4}, {"slot", 3}, {"companion", "Knight"}},
       "There is no companion called knight"},
      {items::sell_item_now, {{"index", 4}, {"slot", 3}}, "Invalid session index"},
      {items::sell_item_now, {{"index", 0}, {"slot", 200}}, "There is no bag slot 200"},
      {items::sell_item_now, {{"index", 0}, {"slot", 4}}, "That slot is empty"},
      {items::dismantle_item_now,
       {{"index", 0}, {"slot", 3}},
       "The blacksmith has 0 scrapping left today, and this item needs 1."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(world.call(c.body, c.args).error(), c.error) << c.args.dump();
  // Set after the loop, because the loop's dismantle row expects the count of 0. With 1 left, the
  // slot 8 weapon that needs 2 is still turned down.
  world.slot->session->game_state->blacksmith.emplace().dismantle_left = 1;
  EXPECT_EQ(world.call(items::dismantle_item_now, {{"index", 0}, {"slot", 8}}).error(),
            "The blacksmith has 1 scrapping left today, and this item needs 2.");
  EXPECT_TRUE(world.sent().empty());
  EXPECT_TRUE(world.events().empty());
}

TEST(ItemActionsIntegration, RefusalIsLoggedPushedAndReplied) {
  ItemActionWorld world;
  tovik_sf_test::LogCapture log({"tovik_sf_lib::commands::items"});
  // One scripted refusal covers one request. The later sale of the same slot gets the fake's plain
  // answer and succeeds, which also shows that the refusal left the shield in the bag.
  world.fakes.official().script("PlayerItemMove", {"Error:item not found"});
  const auto refused = world.call(items::sell_item_now, {{"index", 0}, {"slot", 5}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Server responded with error: item not found");
  EXPECT_TRUE(
      log.contains("s1.sfgame.net|tovik: sell slot 5 (Shield { block_chance: 0 }) failed: "
                   "Server responded with error: item not found"));
  const auto events = world.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["key"], "Could not do that to {item}: {error}");
  EXPECT_EQ(events[0]["kind"], "error");
  EXPECT_EQ(
      events[0]["params"].dump(),
      R"([["item","Shield { block_chance: 0 }"],["error","Server responded with error: item not found"]])");

  ASSERT_TRUE(world.call(items::sell_item_now, {{"index", 0}, {"slot", 5}}));
  EXPECT_TRUE(log.contains("s1.sfgame.net|tovik: sell slot 5 (Shield { block_chance: 0 }): done"));
}

}  // namespace
