// The decision-model status: what the installed bundle holds, the calibration switch of the whole
// configuration, and the gear agreement counts of the decision tally.

#include "app/commands/models_status.hpp"

#include <gtest/gtest.h>

#include "app/bot/models/remote.hpp"
#include "app/bot/registries/decision_tally.hpp"
#include "app/bot/registries/registries.hpp"
#include "app/commands/character.hpp"
#include "app/config/methods.hpp"
#include "tests/support/temp_dir.hpp"

namespace tovik_sf_lib::commands {
namespace {

namespace remote = tovik_sf_lib::bot::models::remote;

// These tests call models_status directly and compare its JSON with what the process holds. The
// installed bundle sits in the process-wide REMOTE_MODELS, so TearDown resets it and no test
// inherits another's models. The switches come from the saved bot configuration, which the first
// test writes and the second leaves unset. The agreement counts come from the process registries'
// decision tally.
class ModelsStatusTest : public ::testing::Test {
 protected:
  void TearDown() override { remote::REMOTE_MODELS.reset(); }
  static dispatch::ReplyJson status() {
    dispatch::CommandContext context{.command = "models_status"};
    return models_status(context, {})->json();
  }
  tovik_sf_test::TempDataFolder data_;
};

TEST_F(ModelsStatusTest, NoBundle) {
  auto whole = config::BotConfig::defaults();
  // The switch shows for arena, dungeon and wide even though no model is held. Item and settings
  // answer null because this switch does not cover them.
  whole.combat_calibration_enabled = true;
  ASSERT_TRUE(config::methods::save_bot_config(config_storage(), whole));
  EXPECT_EQ(status().dump(),
            R"({"bundle":null,"models":[)"
            R"({"id":"arena","held":false,"samples":null,"switched_on":true},)"
            R"({"id":"dungeon","held":false,"samples":null,"switched_on":true},)"
            R"({"id":"wide","held":false,"samples":null,"switched_on":true},)"
            R"({"id":"item","held":false,"samples":null,"switched_on":null},)"
            R"({"id":"settings","held":false,"samples":null,"switched_on":null}],"gear_agreement":null})");
}

TEST_F(ModelsStatusTest, BundleFactsAndTally) {
  remote::Bundle bundle;
  bundle.version = 7;
  bundle.arena = remote::Fit{.samples = 120};
  bundle.dungeon = remote::Fit{.samples = 30};
  // Engaged but empty weights still count as held. The wide model is left out altogether, so its
  // row stays false with null samples.
  bundle.item = remote::Weights{};  // general weights only
  bundle.settings.push_back(remote::SettingFinding{});
  remote::REMOTE_MODELS.install(bundle, "test");
  auto& tally = tovik_sf_lib::bot::process_registries().decision_tally;
  // Two and three counts under different names both land in sim_overruled, giving 5.
  for (int i = 0; i < 2; ++i)
    tally.decision_tally("item_model", "sim_chose_another");
  for (int i = 0; i < 3; ++i)
    tally.decision_tally("item_model", "sim_kept_what_weights_would_swap");
  // Counted for another model, so agreed must stay 0 in the reply.
  tally.decision_tally("other_model", "weights_agreed");

  const auto reply = status();
  EXPECT_EQ(reply["bundle"], 7);
  EXPECT_EQ(reply["models"][0]["samples"], 120);
  EXPECT_EQ(reply["models"][1]["samples"], 30);
  EXPECT_EQ(reply["models"][2].dump(), R"({"id":"wide","held":false,"samples":null,"switched_on":false})");
  EXPECT_EQ(reply["models"][3]["held"], true);
  EXPECT_EQ(reply["models"][4]["held"], false);
  EXPECT_EQ(
      reply["gear_agreement"].dump(),
      R"({"agreed":0,"disagreed":0,"too_close":0,"sim_agreed":0,"sim_overruled":5,"sim_kept":0,"sim_no_signal":0})");
}

}  // namespace
}  // namespace tovik_sf_lib::commands
