// The Combat module from the module table against the loopback fake game server: a run over a real
// session that finds nobody sends CheckArena and the rank-up page, spends nothing and stores "empty";
// a refused page is the run's error.

#include <gtest/gtest.h>

#include "app/bot/combat.hpp"
#include "app/bot/mod.hpp"
#include "app/bot/registries.hpp"
#include "core/random.hpp"
#include "core/session.hpp"
#include "tests/app/bot/engine_fixture.hpp"
#include "tests/fakes/game_server.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using tovik_sf_fake::FakeWorld;
namespace bot = tovik_sf_lib::bot;

class CombatIntegrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = tovik_sf_core::session::open_direct_session({}, FakeWorld::kUser, FakeWorld::kPassword,
                                                              FakeWorld::kOfficialHost, {&clock_, &random_});
    ASSERT_TRUE(opened) << opened.error().to_string();
    slot_ = std::make_shared<tovik_sf_lib::SessionSlot>();
    slot_->session = std::make_shared<tovik_sf_core::session::Session>(std::move(*opened));
    world_.official().clear_requests();
    config_.scrapbook_crawler_enabled = false;
  }
  bot::ModuleResult run() {
    bot::RunContext context;
    context.session = slot_;
    context.character_name = slot_->session->label();
    context.server = slot_->session->server_url.text;
    context.env = bot::EngineEnv{&clock_, &regs_, bot::state_file::fixed_data_folder(dir_.path())};
    const auto& table = bot::module_table();
    auto module = table.constructors[static_cast<std::size_t>(tovik_sf_lib::config::ModuleId::Combat)](
        context, config_);
    return module->run();
  }
  std::string key() const { return slot_->session->server_url.text + "|" + slot_->session->label(); }

  FakeWorld world_;
  tovik_sf_test::TempDataFolder data_;
  tovik_sf_test::TempDir dir_;
  tovik_sf_test::RecordingClock clock_;
  tovik_sf_core::random::SeededRandom random_{9};
  bot::Registries regs_{clock_, bot::state_file::fixed_data_folder(dir_.path())};
  std::shared_ptr<tovik_sf_lib::SessionSlot> slot_;
  tovik_sf_lib::config::BotConfig config_;
};

TEST_F(CombatIntegrationTest, NobodyToFightSpendsNothing) {
  ASSERT_TRUE(run());
  EXPECT_EQ(world_.official().commands(),
            (std::vector<std::string>{"PlayerArenaEnemy", "PlayerGetHallOfFame"}));
  const auto decision = regs_.combat_decisions.combat_decision(key());
  ASSERT_TRUE(decision);
  EXPECT_EQ(decision->outcome, "empty");
  // The search found nobody: the next run skips it while rank and level stay.
  world_.official().clear_requests();
  ASSERT_TRUE(run());
  EXPECT_TRUE(world_.official().commands().empty());
}

TEST_F(CombatIntegrationTest, ARefusedPageIsTheRunsError) {
  world_.official().script("PlayerGetHallOfFame", {"Error:not now"});
  const auto result = run();
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().to_string().find("not now"), std::string::npos) << result.error().to_string();
  EXPECT_FALSE(regs_.combat_decisions.combat_decision(key()));
}

}  // namespace
