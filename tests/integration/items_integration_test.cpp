// The Items module over the loopback game server with answers from the answer builder: it takes a
// gem out, equips a better item, sells by the keep rules while a locked item stays, buys a better
// shop item on gold, sockets the gem, spends no mushroom, and the lock outlives a restart.

#include <date/tz.h>
#include <gtest/gtest.h>

#include "app/bot/items/item/equipping.hpp"
#include "app/bot/items/item/locks.hpp"
#include "app/bot/items/item/marks.hpp"
#include "app/bot/items/item/mod.hpp"
#include "core/session.hpp"
#include "tests/fakes/answer_builder.hpp"
#include "tests/fakes/game_server.hpp"
#include "tests/support/engine_fixture.hpp"

namespace {

using tovik_sf_fake::AnswerBuilder;
using tovik_sf_fake::FakeGameServer;
using tovik_sf_fake::FakeWorld;
using tovik_sf_test::number_list;

// One item group: wire type, socket code (0 none, 1 empty, 10 + gem kind), sub type, Strength,
// price, mushroom price and gem power.
std::string items_e2e_group(std::int64_t type, std::int64_t socket, std::int64_t sub, std::int64_t strength,
                            std::int64_t price, std::int64_t mushrooms = 0, std::int64_t gem = 0) {
  return number_list(19, {{0, type},
                          {1, socket},
                          {3, sub},
                          {7, strength ? 1 : 0},
                          {10, strength},
                          {13, price},
                          {14, mushrooms},
                          {16, gem}});
}

std::string items_e2e_list(std::initializer_list<std::string> groups) {
  std::string out;
  for (const auto& g : groups) {
    if (!out.empty()) out += "/";
    out += g.empty() ? number_list(19) : g;
  }
  return out;
}

const std::string kRingGemmed = items_e2e_group(9, 10, 11, 0, 200, 0, 30);
const std::string kRingEmpty = items_e2e_group(9, 1, 11, 0, 200);
const std::string kOldHat = items_e2e_group(6, 0, 12, 20, 100);
const std::string kNewHat = items_e2e_group(6, 0, 13, 50, 150);
const std::string kMageBelt = items_e2e_group(7, 0, 1014, 1, 10);
const std::string kLockedBelt = items_e2e_group(7, 0, 1015, 1, 20);
const std::string kGem = items_e2e_group(15, 0, 10, 0, 5, 0, 30);
const std::string kAmuletEmpty = items_e2e_group(8, 1, 16, 10, 50);
const std::string kAmuletGemmed = items_e2e_group(8, 10, 16, 10, 50, 0, 30);
const std::string kShopBelt = items_e2e_group(7, 0, 17, 40, 300);
const std::string kMageHat = items_e2e_group(6, 0, 1018, 30, 100, 2);
const std::string kMidHat = items_e2e_group(6, 0, 19, 40, 120);

std::string items_e2e_worn(const std::string& hat, const std::string& amulet, const std::string& belt = {}) {
  return items_e2e_list({hat, {}, {}, {}, amulet, belt, {}, {}, {}, {}});
}

struct ItemsFakeDay {
  const date::time_zone* zone = date::locate_zone("UTC");
  FakeWorld world;
  tovik_sf_test::RecordingClock clock;
  tovik_sf_core::random::SeededRandom random{5};
  tovik_sf_test::TempDir dir;
  tovik_sf_lib::bot::Registries regs{clock, tovik_sf_lib::files::fixed_data_folder(dir.path()), zone};
  std::shared_ptr<tovik_sf_lib::SessionSlot> slot = std::make_shared<tovik_sf_lib::SessionSlot>();
  tovik_sf_lib::bot::BotConfig config = tovik_sf_test::quiet_config();

  ItemsFakeDay() {
    tovik_sf_core::set_local_time_zone_for_testing(zone);
    tovik_sf_lib::bot::item::reset_item_locks_for_testing(tovik_sf_lib::files::fixed_data_folder(dir.path()));
    clock.set_system_now(tovik_sf_test::FakeClock::default_start() + std::chrono::hours(12));
    config.mushroom_budget_enabled = false;
    config.min_mushrooms = 0;
    config.keep_slots_free = 3;
    config.buy_better_items_mushrooms = false;
  }
  ~ItemsFakeDay() {
    tovik_sf_lib::bot::item::reset_item_locks_for_testing(tovik_sf_lib::files::default_data_folder());
    tovik_sf_core::set_local_time_zone_for_testing(nullptr);
  }
  void login(FakeGameServer& server, const AnswerBuilder& state) {
    server.set_login_state(state.text());
    auto opened = tovik_sf_core::session::open_direct_session({}, FakeWorld::kUser, FakeWorld::kPassword,
                                                              FakeWorld::kOfficialHost, {&clock, &random});
    ASSERT_TRUE(opened) << opened.error().to_string();
    slot->session = std::make_shared<tovik_sf_core::session::Session>(std::move(*opened));
    server.clear_requests();
  }
  tovik_sf_lib::bot::ModuleResult run() {
    tovik_sf_lib::bot::RunContext c;
    c.session = slot;
    c.character_name = slot->session->label();
    c.server = slot->session->server_url.text;
    c.env = tovik_sf_lib::bot::EngineEnv{&clock, &regs, tovik_sf_lib::files::fixed_data_folder(dir.path())};
    return tovik_sf_lib::bot::item::items_module(c, config)->run();
  }
  std::string key() const { return slot->session->server_url.text + "|" + slot->session->label(); }
  const tovik_sf_core::gamestate::GameState& state() const { return *slot->session->game_state; }
};

AnswerBuilder items_e2e_answer(const std::string& bag, const std::string& worn) {
  AnswerBuilder a;
  a.add("backpack", bag).add("ownplayersaveequipment", worn);
  return a;
}

TEST(ItemsModuleIntegration, ExtractsEquipsSellsBuysAndSocketsWhileTheLockedItemStays) {
  ItemsFakeDay day;
  auto& game = day.world.official();
  game.set_mushrooms(20);
  AnswerBuilder login =
      items_e2e_answer(items_e2e_list({kRingGemmed, kNewHat, kMageBelt, kLockedBelt, {}, {}}),
                       items_e2e_worn(kOldHat, kAmuletEmpty));
  login.add("smith", "7/0");
  login.add("storeitemsshakes", items_e2e_list({kMageHat, kMageHat, kMageHat, kMageHat, kMageHat, kMageHat}));
  login.add("storeitemsfidget",
            items_e2e_list({kMageHat, kShopBelt, kMageHat, kMageHat, kMageHat, kMageHat}));
  day.login(game, login);
  ASSERT_EQ(day.state().character.backpack.size(), 6u);
  const auto locked = tovik_sf_core::gamestate::item_ident(*day.state().character.backpack[3]);
  ASSERT_TRUE(tovik_sf_lib::bot::item::item_locks().set_item_lock(
      day.key(), tovik_sf_lib::bot::item::lock_identity(locked), true));

  struct Step {
    std::string bag;
    std::string worn;
    std::string argument_prefix;  // of the one command the run sends
  };
  const Step steps[] = {
      // The gem comes out of the ring.
      {items_e2e_list({kRingEmpty, kNewHat, kMageBelt, kLockedBelt, kGem, {}}),
       items_e2e_worn(kOldHat, kAmuletEmpty), "2/1/203/"},
      // The better hat goes on.
      {items_e2e_list({kRingEmpty, kOldHat, kMageBelt, kLockedBelt, kGem, {}}),
       items_e2e_worn(kNewHat, kAmuletEmpty), "2/2/1/1/"},
      // The bag is short of free positions: the worst sellable item goes, then the next.
      {items_e2e_list({{}, kOldHat, kMageBelt, kLockedBelt, kGem, {}}), items_e2e_worn(kNewHat, kAmuletEmpty),
       "2/1/"},
      {items_e2e_list({{}, kOldHat, {}, kLockedBelt, kGem, {}}), items_e2e_worn(kNewHat, kAmuletEmpty),
       "2/3/"},
      // Enough room: the better belt of the magic shop is bought on gold into the first free position.
      {items_e2e_list({kShopBelt, kOldHat, {}, kLockedBelt, kGem, {}}), items_e2e_worn(kNewHat, kAmuletEmpty),
       "4/2/2/1"},
      {items_e2e_list({{}, kOldHat, {}, kLockedBelt, kGem, {}}),
       items_e2e_worn(kNewHat, kAmuletEmpty, kShopBelt), "2/1/1/6/"},
      // The gem goes into the amulet's socket; nothing is left to do.
      {items_e2e_list({{}, kOldHat, {}, kLockedBelt, {}, {}}),
       items_e2e_worn(kNewHat, kAmuletGemmed, kShopBelt), "2/5/1/5/"},
  };
  std::size_t sent = 0;
  for (const auto& step : steps) {
    AnswerBuilder answer = items_e2e_answer(step.bag, step.worn);
    if (step.argument_prefix.starts_with("4/")) {
      answer.add("storeitemsfidget",
                 items_e2e_list({kMageHat, kMageHat, kMageHat, kMageHat, kMageHat, kMageHat}));
    }
    game.script("PlayerItemMove", {.state = answer.text()});
    ASSERT_TRUE(day.run());
    const auto requests = game.requests();
    ASSERT_EQ(requests.size(), ++sent) << step.argument_prefix;
    EXPECT_EQ(requests.back().command, "PlayerItemMove");
    EXPECT_TRUE(requests.back().arguments.starts_with(step.argument_prefix)) << requests.back().arguments;
  }
  ASSERT_TRUE(day.run());
  EXPECT_EQ(game.requests().size(), sent);  // the locked belt is never sold
  EXPECT_EQ(game.mushrooms(), 20u);
  EXPECT_EQ(day.state().character.mushrooms, 20u);

  // A new process reads the lock back from its file.
  tovik_sf_lib::bot::item::reset_item_locks_for_testing(
      tovik_sf_lib::files::fixed_data_folder(day.dir.path()));
  EXPECT_TRUE(tovik_sf_lib::bot::item::item_locks().is_item_locked(day.key(), locked));
}

// With a dungeon to measure against, the hat the simulator chose goes on, not the weights' first:
// the verdict the run finds in the memo (as an earlier run left it) decides.
TEST(ItemsModuleIntegration, EquipsTheSimulatorsChoice) {
  ItemsFakeDay day;
  day.config.auto_equip_better = true;
  day.config.equip_by_simulation = true;
  day.config.auto_dungeon = true;  // the basket: the dungeons the bot plays
  auto& game = day.world.official();
  day.login(game, items_e2e_answer(items_e2e_list({kNewHat, kMidHat, {}, {}, {}, {}}),
                                   items_e2e_worn(kOldHat, kAmuletEmpty)));
  auto& state = *day.slot->session->game_state;
  state.dungeons.light[0] = {tovik_sf_core::gamestate::DungeonProgress::Kind::Open, 0};
  namespace equipping = tovik_sf_lib::bot::item::equipping;
  const tovik_sf_lib::bot::item::ItemContext context{state, day.config, day.key(), day.regs};
  const auto kept = equipping::simulated_candidates(context);
  ASSERT_EQ(kept.size(), 2u);
  ASSERT_EQ(kept[0].index, 0u);  // the weights' first: the new hat
  day.regs.items.store_sim_verdict(equipping::simulated_setup_hash(context, kept),
                                   {std::vector<std::size_t>{2}, 2, 0.75});

  game.script("PlayerItemMove", {.state = items_e2e_answer(items_e2e_list({kNewHat, kOldHat, {}, {}, {}, {}}),
                                                           items_e2e_worn(kMidHat, kAmuletEmpty))
                                              .text()});
  ASSERT_TRUE(day.run());
  const auto requests = game.requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.front().command, "PlayerItemMove");
  EXPECT_TRUE(requests.front().arguments.starts_with("2/2/1/1/")) << requests.front().arguments;
  EXPECT_EQ(day.regs.decision_tally.decision_tally_snapshot().at("item_model.sim_chose_another"), 1u);
}

}  // namespace
