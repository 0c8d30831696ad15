// The gem ratio's counting and split, and the gem plan a character's configuration and worn items
// give.

#include <gtest/gtest.h>

#include "app/bot/items/gem_ratio.hpp"
#include "app/commands/character.hpp"
#include "app/commands/items.hpp"
#include "app/config/methods.hpp"
#include "app/state.hpp"
#include "core/session.hpp"
#include "tests/support/temp_dir.hpp"

namespace tovik_sf_lib::commands::items {
namespace {

namespace gr = tovik_sf_lib::bot::gem_ratio;
namespace gs = tovik_sf_core::gamestate;

// Gives three kinds of item: without a socket, with an empty socket, or with a gem in it. With
// socket false the gem argument is ignored.
gs::Item gem_plan_item(std::optional<gs::GemType> gem, bool socket = true) {
  gs::Item item;
  if (socket) {
    item.gem_slot.emplace();
    if (gem) item.gem_slot->filled = gs::Gem{*gem, 10};
  }
  return item;
}

// Empty sockets count as sockets but socketless items do not, so six items give 5. The tally holds
// the five attributes first, then Black, which is where GemType::All is counted, then Legendary.
TEST(GemRatio, TallyAndSplit) {
  gs::Equipment worn{};
  worn[0] = gem_plan_item(std::nullopt, false);
  worn[1] = gem_plan_item(std::nullopt);
  worn[2] = gem_plan_item(gs::GemType::Strength);
  worn[3] = gem_plan_item(gs::GemType::Intelligence);
  worn[4] = gem_plan_item(gs::GemType::All);
  worn[5] = gem_plan_item(gs::GemType::Legendary);
  const auto tally = gr::gem_tally(worn);
  EXPECT_EQ(tally.sockets, 5u);
  EXPECT_EQ(tally.gems, (std::array<std::uint32_t, 7>{1, 0, 0, 1, 0, 1, 1}));

  struct Case {
    gr::AttributeShares weights;
    std::uint32_t sockets;
    gr::AttributeShares shares;
  };
  // Each share is rounded down and the sockets left over go to the largest remainders, the earlier
  // attribute winning ties. For weights 2 and 1 over 7 sockets the shares are 4.67 and 2.33: 4 and
  // 2, then the spare one makes 5. In the last case the total weight exceeds 32 bits, and the
  // small weight's remainder of almost 0.5 beats 0.25 and takes the spare socket.
  const Case cases[] = {
      {{1, 1, 1, 0, 0}, 10, {4, 3, 3, 0, 0}},
      {{1, 1, 0, 0, 1}, 10, {4, 3, 0, 0, 3}},
      {{2, 1, 0, 0, 0}, 7, {5, 2, 0, 0, 0}},
      {{0, 0, 0, 0, 0}, 5, {0, 0, 0, 0, 0}},
      {{1, 2, 0, 0, 0}, 3, {1, 2, 0, 0, 0}},
      {{1, 3, 0, 0, 0}, 0, {0, 0, 0, 0, 0}},
      {{UINT32_MAX, UINT32_MAX, 0, 0, 1}, UINT32_MAX, {2147483647, 2147483647, 0, 0, 1}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(gr::apportion_gems(c.weights, c.sockets), c.shares) << c.sockets;
}

class GemPlanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    slot_ = std::make_shared<SessionSlot>();
    // The session starts without a game state, which the first plan in the test relies on.
    slot_->session = std::make_shared<tovik_sf_core::session::Session>();
    slot_->session->server_url = *tovik_sf_core::Url::parse("https://s1.sfgame.net/");
    // Server and name must match those in own_config, or the plan would not pick up the saved
    // configuration.
    slot_->session->login_data = tovik_sf_core::session::DirectLogin{"Anna", ""};
    // Slots and infos are parallel lists, so both get one entry.
    state_.sessions->list.slots = {slot_};
    state_.sessions->list.infos = {std::nullopt};
  }
  CommandResult plan(std::uint64_t index = 0) {
    CommandContext context{.state = &state_, .command = "gem_plan"};
    return gem_plan(context, {{"index", index}});
  }
  void own_config(const config::BotConfig& config) {
    ASSERT_TRUE(
        config::methods::save_for_character(config_storage(), config, "https://s1.sfgame.net/", "Anna"));
  }
  static std::vector<std::uint32_t> targets(const dispatch::ReplyJson& reply) {
    std::vector<std::uint32_t> out;
    for (const auto& row : reply["rows"])
      out.push_back(row["target"]);
    return out;
  }

  tovik_sf_test::TempDataFolder data_;
  AppState state_;
  std::shared_ptr<SessionSlot> slot_;
};

TEST_F(GemPlanTest, Plans) {
  EXPECT_EQ(plan(3).error(), "Invalid session index");
  // A session without a game state is no error: the plan is null.
  EXPECT_TRUE(plan()->json().is_null());

  // The reference stays valid through the test, so later changes to the character reach the next
  // plan.
  auto& character = slot_->session->game_state.emplace().character;
  for (std::size_t i = 0; i < 10; ++i)
    character.equipment[i] = gem_plan_item(std::nullopt);
  // A filled socket still counts, so the targets are split over 10 sockets, not 9.
  character.equipment[9] = gem_plan_item(gs::GemType::All);
  auto config = config::BotConfig::defaults();
  config.equip_gems_ratio_enabled = true;
  config.gem_ratio_dynamic = false;
  // Equal weights over 10 sockets give 3 each, and the spare one goes to Strength as the first.
  config.gem_ratio_strength = config.gem_ratio_dexterity = config.gem_ratio_constitution = 1;
  own_config(config);
  auto reply = plan()->json();
  EXPECT_EQ(reply["sockets"], 10);
  EXPECT_EQ(reply["active"], true);
  EXPECT_EQ(targets(reply), (std::vector<std::uint32_t>{4, 3, 3, 0, 0, 0, 0}));
  EXPECT_EQ(reply["rows"][5].dump(), R"({"kind":"Black","is_main":false,"target":0,"have":1})");
  EXPECT_EQ(reply["rows"][0]["is_main"], true);  // a Warrior's main kind

  // A Warrior's main weight folds into Strength: 4 of 5 weight.
  config.gem_ratio_dynamic = true;
  // Strength keeps its weight of 1 from above, so it reaches 1 + 3 = 4 against Luck's 1: 10 * 4 /
  // 5 = 8 sockets, and 2 for Luck.
  config.gem_ratio_main = 3;
  config.gem_ratio_dexterity = config.gem_ratio_constitution = 0;
  config.gem_ratio_luck = 1;
  own_config(config);
  EXPECT_EQ(targets(plan()->json()), (std::vector<std::uint32_t>{8, 0, 0, 0, 2, 0, 0}));

  // Only Black weighs: in force, nothing apportioned.
  config = config::BotConfig::defaults();
  // Starting again from the defaults drops the attribute weights set above.
  config.equip_gems_ratio_enabled = true;
  config.gem_ratio_black = 2;
  own_config(config);
  reply = plan()->json();
  EXPECT_EQ(reply["active"], true);
  EXPECT_EQ(targets(reply), (std::vector<std::uint32_t>(7, 0)));

  // A Mage's main kind.
  character.class_ = tovik_sf_core::command::Class::Mage;
  // The class is read at each call, so no new save is needed for the main kind to move.
  reply = plan()->json();
  for (const auto& row : reply["rows"])
    EXPECT_EQ(row["is_main"], row["kind"] == "Intelligence");
}

}  // namespace
}  // namespace tovik_sf_lib::commands::items
