// The Combat module from the module table against the loopback fake game server and the maker's
// web-service fake: a character with a known album crawls, exchanges with the shared pool, picks its
// target by simulated odds and fights it, spending no mushroom it was not granted.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/battle_history/battle_history.hpp"
#include "app/bot/arena/combat.hpp"
#include "app/bot/arena/scrapbook.hpp"
#include "app/bot/engine/locked_session.hpp"
#include "app/bot/engine/mod.hpp"
#include "app/bot/registries/decision_tally.hpp"
#include "app/bot/registries/registries.hpp"
#include "app/simulation/fight_calibration.hpp"
#include "app/simulation/honour_book.hpp"
#include "core/random.hpp"
#include "core/session.hpp"
#include "tests/fakes/answer_builder.hpp"
#include "tests/fakes/game_server.hpp"
#include "tests/fakes/maker_service/maker_service.hpp"
#include "tests/support/engine_fixture.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using tovik_sf_fake::AnswerBuilder;
using tovik_sf_fake::FakeWorld;
namespace bot = tovik_sf_lib::bot;
namespace files = tovik_sf_lib::files;

// kind 6 (Hat), model 12, colour 0, no class: what the pooled player wears.
constexpr std::uint64_t kCombatPooledHat = (6ull << 24) | (12ull << 8);

// `open` logs the character in, and `run` or `crawl` then work on the same `slot_`, `regs_` and
// `config_`. Caches, marks and decisions therefore carry over from one run to the next within a
// test, and a test can change `config_` between runs.
class CombatIntegrationTest : public ::testing::Test {
 protected:
  CombatIntegrationTest() {
    // Proxy variables of the machine running the tests could divert requests meant for the
    // loopback fakes. `env_` limits the change to the life of the fixture.
    for (const char* name :
         {"HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy", "ALL_PROXY", "all_proxy"})
      env_.set(name, nullptr);
    env_.set("TSF_ACCOUNT_TOKEN", "pool-token");
    // The honour books are process-wide and kept by `key()`, which is the same for each test here,
    // so wins of an earlier test would otherwise show up in this one.
    tovik_sf_lib::simulation::forget_honour_books_for_testing();
    // Both album features start switched off, so a test that says nothing about them sends no
    // crawl and no request to the maker's service.
    config_.scrapbook_crawler_enabled = false;
    config_.scrapbook_shared_index = false;
  }
  // Logs in with `parts` in the login answer (an `AnswerBuilder`'s text).
  void open(const std::string& parts = {}) {
    // Must come before the login, whose answer carries this state. With empty `parts` the fake's
    // own default character is used.
    if (!parts.empty()) world_.official().set_login_state(parts);
    auto opened = tovik_sf_core::session::open_direct_session({}, FakeWorld::kUser, FakeWorld::kPassword,
                                                              FakeWorld::kOfficialHost, {&clock_, &random_});
    // A failed ASSERT leaves only this function, not the test that called it. The tests therefore
    // check `HasFatalFailure` before they touch `slot_`, which would still be null.
    ASSERT_TRUE(opened) << opened.error().to_string();
    slot_ = std::make_shared<tovik_sf_lib::SessionSlot>();
    slot_->session = std::make_shared<tovik_sf_core::session::Session>(std::move(*opened));
    // Forgets the login's requests and any battle records an earlier test left under the same key,
    // so a test counts only its own.
    world_.official().clear_requests();
    (void)tovik_sf_lib::battle_history::take_pending(key());
  }
  // Level 100 at rank 200 of 255, far stronger than anyone here, an album holding one item and
  // the free fight ready.
  void open_album_fighter() {
    // 255 ranks at 51 to a page make five pages. Rank 200 lies on page 3, counted from 0, since
    // (200 - 1) / 51 = 3, and that is where the crawl begins.
    open(AnswerBuilder{}
             .fighter_save(100, 200, 3000)
             .arena(0, 0)
             .scrapbook({801})
             .add("maxrank", "255")
             .text());
    config_.scrapbook_crawler_enabled = true;
    config_.scrapbook_shared_index = true;
    // One look-up per crawl keeps the order of requests predictable: only the first player worth a
    // look is asked about.
    config_.scrapbook_max_hof_lookups = 1;
  }
  // Needs a logged-in `slot_`. The environment points into the fixture, so a context must not
  // outlive it.
  bot::RunContext run_context() {
    bot::RunContext context;
    context.session = slot_;
    context.character_name = slot_->session->label();
    context.server = slot_->session->server_url.text;
    context.env = bot::EngineEnv{&clock_, &regs_, files::fixed_data_folder(dir_.path())};
    // Sends the module's web requests to the maker's fake.
    context.env.outbound = &maker_.outbound();
    return context;
  }
  // Fetches the constructor from the real module table by its `ModuleId`, so the test also covers
  // that Combat is registered in the right slot. `context` stays alive until the module has
  // finished.
  bot::ModuleResult run() {
    const auto context = run_context();
    const auto& table = bot::module_table();
    auto module = table.constructors[static_cast<std::size_t>(tovik_sf_lib::config::ModuleId::Combat)](
        context, config_);
    return module->run();
  }
  // One crawl over the logged-in session, as the Combat run starts it.
  std::expected<void, tovik_sf_core::GameError> crawl(std::uint64_t min_spacing) {
    // `port` is a local that both callbacks below capture by reference, so the `CrawlSession` is
    // only good for this one call.
    bot::LockedSession port(*slot_->session, run_context());
    bot::scrapbook::CrawlSession session{
        [&](const tovik_sf_core::command::Command& c) { return port.send(c); },
        [&]() -> const tovik_sf_core::gamestate::GameState* { return port.game_state(); }};
    // Filled by position: the entries must keep the order of the fields of `CrawlServices`.
    const bot::scrapbook::CrawlServices services{
        regs_.hof_caches,     regs_.scrapbook_index, regs_.hof_names, regs_.vanished_names,
        regs_.decision_tally, regs_.log_gate,        std::nullopt,    nullptr};
    // A copy, because the crawl's own requests may change the game state while the album is in
    // use. The login must have included a scrapbook, since the optional is dereferenced unchecked.
    const auto album = slot_->session->game_state->character.scrapbook->items;
    return regs_.hof_crawl.crawl_hall_of_fame(services, key(), session, config_, album, min_spacing);
  }
  // The arguments of each request of `command`.
  std::vector<std::string> arguments_of(const std::string& command) {
    // Lists the requests since the last `clear_requests` in the order they arrived, matching the
    // command's name exactly.
    std::vector<std::string> out;
    for (const auto& request : world_.official().requests())
      if (request.command == command) out.push_back(request.arguments);
    return out;
  }
  // Ranks count up from `first_rank` and all rows share one level: `hof_page(358, 100, {"Gone",
  // "Kept"}, 510)` lists Gone at 358 and Kept at 359.
  static std::string hof_page(std::uint32_t first_rank, std::uint32_t level, std::vector<std::string> names,
                              std::uint32_t players_total) {
    std::vector<AnswerBuilder::HofRow> rows;
    for (auto& name : names)
      rows.push_back({first_rank++, std::move(name), "Guild", level});
    return AnswerBuilder{}.hall_of_fame(rows, players_total).text();
  }
  // The key under which the registries, the honour book and the battle history file this
  // character. It needs a logged-in `slot_`.
  std::string key() const { return slot_->session->server_url.text + "|" + slot_->session->label(); }
  std::vector<std::string> maker_paths() const {
    std::vector<std::string> paths;
    for (const auto& request : maker_.requests())
      paths.push_back(request.path);
    return paths;
  }
  // The crawl's page, the rank-up page and the look-ups, in the order the run sends them.
  void script_album_world(const tovik_sf_fake::Scripted& fight) {
    auto& game = world_.official();
    // Weak stands one rank above the character at the same level. Far, at level 900, is well
    // outside the level window and must never be looked up.
    const std::vector<AnswerBuilder::HofRow> rows = {{199, "Weak", "Guild", 100}, {201, "Far", "", 900}};
    for (int page = 0; page < 2; ++page)
      game.script("PlayerGetHallOfFame", {.state = AnswerBuilder{}.hall_of_fame(rows, 255).text()});
    // Scripted answers are used up in order for each command, so Weak's has to be queued before
    // Pooled's. The hat gives Weak something for the album.
    game.script(
        "PlayerLookAt",
        {.state =
             AnswerBuilder{}
                 .other_player(
                     {.name = "Weak", .id = 31, .level = 100, .rank = 199, .guild = "Guild", .hat_model = 7})
                 .text()});
    // Pooled is shown without a hat, although the pool says it wears one, so this look-up leaves
    // nothing to gain from fighting it.
    game.script(
        "PlayerLookAt",
        {.state =
             AnswerBuilder{}.other_player({.name = "Pooled", .id = 32, .level = 99, .rank = 230}).text()});
    game.script("PlayerArenaFight", fight);
    // The pool is a single page, as `more` is false. Pooled's one item is (6 << 24) | (12 << 8) =
    // 100663296 + 3072 = 100666368.
    maker_.scrapbook_pool({nlohmann::json{
        {"players", {{{"name", "Pooled"}, {"level", 99}, {"idents", {kCombatPooledHat}}}}},
        {"more", false}}.dump()});
    maker_.scrapbook_submit(R"({"accepted":1})");
  }

  tovik_sf_test::ScopedEnv env_;
  // The order of these members matters: `maker_` takes its CA from `world_`, `regs_` is built on
  // `clock_` and `dir_`, and the session in `slot_` was given pointers to `clock_` and `random_`,
  // so it has to go before them.
  FakeWorld world_;
  tovik_sf_fake::FakeMakerService maker_{world_.ca()};
  tovik_sf_test::TempDataFolder data_;
  tovik_sf_test::TempDir dir_;
  tovik_sf_test::RecordingClock clock_;
  tovik_sf_core::random::SeededRandom random_{9};
  bot::Registries regs_{clock_, files::fixed_data_folder(dir_.path())};
  std::shared_ptr<tovik_sf_lib::SessionSlot> slot_;
  tovik_sf_lib::config::BotConfig config_;
};

TEST_F(CombatIntegrationTest, AlbumFightEndToEnd) {
  open_album_fighter();
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  script_album_world(
      {.state = AnswerBuilder{}.fight_result({.won = true, .silver = 250, .xp = 80, .honor = 12}).text()});
  // The samples are process-wide and may hold those of earlier tests, so only the difference is
  // checked.
  const auto samples_before = tovik_sf_lib::simulation::calibration_samples(key()).size();
  const auto mushrooms_before = world_.official().mushrooms();

  ASSERT_TRUE(run());
  const auto commands = world_.official().commands();
  // The whole sequence is compared, so an extra or a missing request fails the test. Two
  // hall-of-fame pages are scripted; the third request, for the preview, gets the fake's default
  // answer.
  EXPECT_EQ(commands, (std::vector<std::string>{"PlayerArenaEnemy",     // CheckArena
                                                "PlayerGetHallOfFame",  // the crawl's page 3
                                                "PlayerLookAt",         // the crawl looks Weak up
                                                "PlayerGetHallOfFame",  // the rank-up page
                                                "PlayerLookAt",         // Pooled, before its odds
                                                "PlayerArenaFight", "PlayerPollScrapbook",
                                                "PlayerGetHallOfFame"}));  // the next fight's preview
  // The part after the slash tells whether a mushroom pays: 0 for the free fight here, 1 in
  // OnlyTheMushroomTheGuardGrantedIsSpent.
  EXPECT_EQ(arguments_of("PlayerArenaFight"), (std::vector<std::string>{"Weak/0"}));
  EXPECT_EQ(maker_paths(), (std::vector<std::string>{"/api/scrapbook/pool", "/api/scrapbook/submit"}));
  for (const auto& request : maker_.requests())
    EXPECT_EQ(request.header("authorization"), "Bearer pool-token");
  EXPECT_EQ(world_.official().mushrooms(), mushrooms_before) << "a free fight costs nothing";
  const auto decision = regs_.combat_decisions.combat_decision(key());
  ASSERT_TRUE(decision);
  // The preview after the fight has already replaced the outcome, while `last_target` and
  // `last_won` still describe the fight itself.
  EXPECT_EQ(decision->outcome, "planned");
  EXPECT_EQ(decision->last_target, "Weak");
  EXPECT_EQ(decision->last_won, true);

  const auto book = tovik_sf_lib::simulation::honour_book(key());
  // The book files opponents under their lower-case name, unlike the battle record below, which
  // keeps the spelling.
  ASSERT_TRUE(book.gegner.contains("weak"));
  EXPECT_EQ(book.gegner.at("weak").siege, 1u);
  const auto records = tovik_sf_lib::battle_history::take_pending(key());
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].enemy_name, "Weak");
  EXPECT_TRUE(records[0].won);
  // The record counts whole gold: 250 silver / 100 = 2, with the rest dropped.
  EXPECT_EQ(records[0].gold, 2);
  EXPECT_EQ(tovik_sf_lib::simulation::calibration_samples(key()).size(), samples_before + 1);
  const auto pool_file = regs_.hof_caches.scrapbook_pool_path(key());
  ASSERT_TRUE(pool_file);
  EXPECT_TRUE(std::filesystem::exists(*pool_file));
}

TEST_F(CombatIntegrationTest, AVanishedTargetEndsWithoutFailing) {
  open_album_fighter();
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  script_album_world({"Error:player not found"});
  const auto samples_before = tovik_sf_lib::simulation::calibration_samples(key()).size();
  ASSERT_TRUE(run());
  // A "player not found" answer marks the name, in lower case, as vanished, and the run still
  // succeeds.
  EXPECT_TRUE(regs_.vanished_names.is_vanished(key(), "weak"));
  EXPECT_TRUE(tovik_sf_lib::battle_history::take_pending(key()).empty());
  EXPECT_EQ(tovik_sf_lib::simulation::calibration_samples(key()).size(), samples_before)
      << "it never happened";
  const auto decision = regs_.combat_decisions.combat_decision(key());
  ASSERT_TRUE(decision);
  // The preview: Weak is gone and Pooled's look-up showed nothing for the album.
  EXPECT_EQ(decision->outcome, "empty");
  // The attempt is remembered as a target that was not beaten, even though neither a record nor a
  // sample was written.
  EXPECT_EQ(decision->last_target, "Weak");
  EXPECT_EQ(decision->last_won, false);
  // The outcome is "empty", but no nobody-mark is set for rank 200 and level 100, so the next run
  // is free to search again.
  EXPECT_FALSE(regs_.combat_decisions.nobody_mark_active(key(), 200, 100));
}

TEST_F(CombatIntegrationTest, AFightLostWithTheSessionIsTheRunsErrorAndNotSentAgain) {
  open_album_fighter();
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  script_album_world({"Error:sessionid invalid"});
  const auto mushrooms_before = world_.official().mushrooms();
  const auto result = run();
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().to_string().find("sessionid invalid"), std::string::npos);
  // Exactly one request: a fight whose answer was a session error must not be repeated within the
  // run.
  EXPECT_EQ(arguments_of("PlayerArenaFight"), (std::vector<std::string>{"Weak/0"}));
  const auto& commands = world_.official().commands();
  EXPECT_EQ(commands.back(), "PlayerArenaFight") << "nothing after the lost fight";
  EXPECT_EQ(world_.official().mushrooms(), mushrooms_before);
  const auto decision = regs_.combat_decisions.combat_decision(key());
  ASSERT_TRUE(decision);
  // The outcome stays at "fight" because the run ended before a preview could replace it.
  EXPECT_EQ(decision->outcome, "fight");
  EXPECT_TRUE(tovik_sf_lib::battle_history::take_pending(key()).empty());
}

TEST_F(CombatIntegrationTest, OnlyTheMushroomTheGuardGrantedIsSpent) {
  // The free fight is spent until the next day; mushrooms may pay for arena fights.
  open(AnswerBuilder{}
           .fighter_save(100, 200, 3000)
           .arena(1'704'153'600, 10)
           .scrapbook({801})
           .add("maxrank", "255")
           .text());
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  config_.use_mushrooms_arena = true;
  const auto balance = world_.official().mushrooms();

  // The reserve keeps every mushroom: nothing is sent, nothing spent.
  config_.min_mushrooms = balance;
  // With the reserve equal to the balance, paying even one mushroom would go below it. The run
  // succeeds without so much as a search.
  ASSERT_TRUE(run());
  EXPECT_TRUE(world_.official().commands().empty());
  EXPECT_EQ(world_.official().mushrooms(), balance);

  config_.min_mushrooms = 0;
  config_.scrapbook_crawler_enabled = true;
  config_.scrapbook_max_hof_lookups = 1;
  // A lost fight on purpose: the mushroom is spent whatever the result, so the balance below drops
  // by exactly one.
  script_album_world({.state = AnswerBuilder{}.fight_result({.won = false, .honor = -5}).text()});
  ASSERT_TRUE(run());
  EXPECT_EQ(arguments_of("PlayerArenaFight"), (std::vector<std::string>{"Weak/1"}));
  EXPECT_EQ(world_.official().mushrooms(), balance - 1);
}

TEST_F(CombatIntegrationTest, CrawlWalksTowardsTheBandAndDropsPlayersTheServerLost) {
  open(AnswerBuilder{}.fighter_save(100, 1, 10).scrapbook({801}).add("maxrank", "510").text());
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  auto& game = world_.official();
  // Ten pages, strongest first: level 100 (window 50 to 120) lies on page 7.
  game.script("PlayerGetHallOfFame", {.state = hof_page(1, 900, {"Top"}, 510)});
  // Page n starts at rank 51 * n + 1, so page 5 starts at 256 and page 7 at 358. The requests name
  // the middle rank, 51 * n + 26, which gives 26, 281 and 383.
  game.script("PlayerGetHallOfFame", {.state = hof_page(256, 400, {"Mid"}, 510)});
  game.script("PlayerGetHallOfFame", {.state = hof_page(358, 100, {"Gone", "Kept"}, 510)});
  // Other case and extra words than in the fight test above: the refusal has to be recognised
  // regardless of both.
  game.script("PlayerLookAt", {"Error:PLAYER NOT FOUND on this server"});
  game.script(
      "PlayerLookAt",
      {.state = AnswerBuilder{}
                    .other_player({.name = "Kept", .id = 40, .level = 100, .guild = "Guild", .hat_model = 7})
                    .text()});
  // Gone and Kept are both asked about despite the limit of one, so a vanished player does not use
  // up the allowance.
  config_.scrapbook_max_hof_lookups = 1;
  ASSERT_TRUE(crawl(0));
  // Rank 1 seeds page 0; the medians walk down 0, 5, 7 (a page names its middle rank).
  EXPECT_EQ(arguments_of("PlayerGetHallOfFame"),
            (std::vector<std::string>{"26//25/25", "281//25/25", "383//25/25"}));
  EXPECT_EQ(arguments_of("PlayerLookAt"), (std::vector<std::string>{"Gone", "Kept"}));
  EXPECT_TRUE(regs_.vanished_names.is_vanished(key(), "gone"));
  // The cache keeps names as they are spelled, whereas the vanished names are in lower case.
  regs_.hof_caches.with_cache(key(), [](const bot::scrapbook_cache::HofCache& cache) {
    EXPECT_FALSE(cache.players.contains("Gone"));
    ASSERT_TRUE(cache.players.contains("Kept"));
    EXPECT_EQ(cache.players.at("Kept").idents.size(), 1u);
    EXPECT_EQ(cache.players.at("Kept").player_id, 40u);
  });

  // The waiting roads space their crawls 25 s apart.
  const auto sent = game.requests().size();
  clock_.advance(std::chrono::seconds(10));
  // Only 10 s have passed since the last crawl, fewer than 25. Skipping is a success, not an
  // error.
  ASSERT_TRUE(crawl(25));
  EXPECT_EQ(game.requests().size(), sent);
  clock_.advance(std::chrono::seconds(20));
  // Now 10 + 20 = 30 s have passed since the crawl that ran. The skipped call must not restart the
  // wait, or just 20 s would count.
  ASSERT_TRUE(crawl(25));
  EXPECT_GT(game.requests().size(), sent);
}

TEST_F(CombatIntegrationTest, CrawlSaturatesAfterSixProbes) {
  open(AnswerBuilder{}.fighter_save(100, 1, 10).scrapbook({801}).add("maxrank", "5100").text());
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  // Each page shows only level 900, far above the window, so however far the crawl moves it never
  // finds its band.
  for (int page = 0; page < 7; ++page)
    world_.official().script("PlayerGetHallOfFame", {.state = hof_page(1, 900, {"Far"}, 5100)});
  ASSERT_TRUE(crawl(0));
  EXPECT_EQ(arguments_of("PlayerGetHallOfFame").size(), 7u) << "the first page and six probes";
  EXPECT_TRUE(arguments_of("PlayerLookAt").empty());
  // The band stays saturated at this level for 300 s.
  clock_.advance(std::chrono::seconds(30));
  // The spacing is 0 here, so it is the saturation mark alone that holds this crawl back.
  ASSERT_TRUE(crawl(0));
  EXPECT_EQ(arguments_of("PlayerGetHallOfFame").size(), 7u);
  const auto tallies = regs_.decision_tally.decision_tally_snapshot();
  // One tally for each crawl: the first found nothing new, the second was skipped.
  EXPECT_EQ(tallies.at("scrapbook.crawl_skipped_band_saturated"), 1u);
  EXPECT_EQ(tallies.at("scrapbook.crawl_found_nothing_new"), 1u);
}

TEST_F(CombatIntegrationTest, NobodyToFightSpendsNothing) {
  open();
  ASSERT_TRUE(run());
  // The default character has no crawl switched on, so the run asks for its arena enemies and one
  // page, then gives up.
  EXPECT_EQ(world_.official().commands(),
            (std::vector<std::string>{"PlayerArenaEnemy", "PlayerGetHallOfFame"}));
  const auto decision = regs_.combat_decisions.combat_decision(key());
  ASSERT_TRUE(decision);
  EXPECT_EQ(decision->outcome, "empty");
  // The search found nobody: the next run skips it while rank and level stay.
  world_.official().clear_requests();
  // The mark lives in `regs_`, and so it outlasts the first run.
  ASSERT_TRUE(run());
  EXPECT_TRUE(world_.official().commands().empty());
}

TEST_F(CombatIntegrationTest, ARefusedPageIsTheRunsError) {
  open();
  world_.official().script("PlayerGetHallOfFame", {"Error:not now"});
  const auto result = run();
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().to_string().find("not now"), std::string::npos) << result.error().to_string();
  // The run broke off during the search, so no decision is stored, unlike the lost fight above,
  // which leaves "fight" behind.
  EXPECT_FALSE(regs_.combat_decisions.combat_decision(key()));
}

}  // namespace
