// The arena target choice, its planner and the Combat run against a scripted game: look-ups by name
// or id, one Hall-of-Fame page, CheckArena and Fight with the answers a test writes down.
#include <gtest/gtest.h>

#include <date/tz.h>

#include <functional>
#include <map>

#include "app/battle_history/battle_history.hpp"
#include "app/bot/arena/combat.hpp"
#include "app/bot/engine/module_run.hpp"
#include "app/bot/engine/session_port.hpp"
#include "app/bot/engine/session_tally.hpp"
#include "app/bot/registries/decision_tally.hpp"
#include "app/bot/registries/registries.hpp"
#include "app/simulation/album.hpp"
#include "app/simulation/fight_calibration.hpp"
#include "app/simulation/honour_book.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace cb = tovik_sf_lib::bot::combat;
namespace ca = tovik_sf_lib::bot::counterattack;
namespace sc = tovik_sf_lib::bot::scrapbook_cache;
namespace gs = tovik_sf_core::gamestate;
namespace cmd = tovik_sf_core::command::cmd;
namespace history = tovik_sf_lib::battle_history;
using tovik_sf_core::GameError;

// A game that answers look-ups from its own list of players, one Hall-of-Fame page and the arena.
class ArenaGame final : public tovik_sf_lib::bot::session_port::SessionPort {
 public:
  // Server and name joined by "|" give key_, under which the registries, the honour book and the
  // battle history file this character. Changing either after the fixture is built would split the
  // two.
  std::string server = "https://s1.sfgame.net/";
  std::string name = "Anna";
  gs::GameState state;
  std::vector<gs::OtherPlayer> players;  // ViewPlayer by name or decimal id finds them
  std::vector<gs::HallOfFamePlayer> page;
  std::optional<GameError> page_error;
  std::optional<GameError> fight_error;
  std::optional<gs::Fight> fight;  // what a Fight leaves as the last fight
  std::function<void(gs::GameState&)> on_check_arena;
  // Runs after last_fight is stored but still inside send, so a test can change the state between
  // the fight and its booking.
  std::function<void(gs::GameState&)> on_fight;
  std::vector<std::string> sent;

  std::string server_url() const override { return server; }
  std::string character_name() const override { return name; }
  bool has_game_state() const override { return true; }
  std::uint32_t mushrooms() const override { return state.character.mushrooms; }
  bool bag_has_free_slot() const override { return true; }
  std::optional<tovik_sf_lib::bot::session_port::WheelResult> wheel_result() const override { return {}; }
  std::optional<std::uint8_t> offered_wheel() const override { return {}; }
  bool wheel_layout_known(std::uint8_t) const override { return false; }
  gs::GameState* game_state() override { return &state; }

  // Notes each scripted command first and answers second, so a refused command still shows up in
  // sent. A look-up that succeeds puts the player into state.lookup, where later steps find level
  // and equipment. Other kinds of command succeed without a trace, so a new one needs a branch
  // here before a test can see it.
  std::expected<void, GameError> send(const tovik_sf_core::command::Command& c) override {
    if (const auto* view = c.get_if<cmd::ViewPlayer>()) {
      sent.push_back("ViewPlayer:" + view->ident);
      // Matches the exact name or the decimal id, without trimming or folding case: the code under
      // test has to send a clean name, as " Bob " would not be found.
      for (const auto& p : players)
        if (p.name == view->ident || std::to_string(p.player_id) == view->ident) {
          state.lookup.insert_player(p);
          return {};
        }
      return std::unexpected(GameError::server_error("player not found"));
    }
    if (const auto* hof = c.get_if<cmd::HallOfFamePage>()) {
      sent.push_back("HallOfFamePage:" + std::to_string(hof->page));
      if (page_error) return std::unexpected(*page_error);
      state.hall_of_fames.players = page;
      return {};
    }
    if (const auto* f = c.get_if<cmd::Fight>()) {
      sent.push_back("Fight:" + f->name + (f->use_mushroom ? "/1" : "/0"));
      if (fight_error) return std::unexpected(*fight_error);
      state.last_fight = fight;
      if (on_fight) on_fight(state);
      return {};
    }
    if (c.get_if<cmd::CheckArena>()) {
      sent.emplace_back("CheckArena");
      if (on_check_arena) on_check_arena(state);
      return {};
    }
    if (c.get_if<cmd::ViewScrapbook>()) sent.emplace_back("ViewScrapbook");
    return {};
  }

  // Offers the same game as two callbacks, for the choice and the planner, which take a crawl
  // session instead of a SessionPort. Both capture this, so the result must not outlive the game.
  tovik_sf_lib::bot::scrapbook::CrawlSession crawl_session() {
    return {[this](const tovik_sf_core::command::Command& c) { return send(c); },
            [this]() -> const gs::GameState* { return &state; }};
  }
};

gs::Item run_hat(std::uint16_t model) {
  gs::Item hat;
  hat.typ = gs::ItemType::of(gs::ItemType::Kind::Hat);
  hat.model_id = model;
  hat.color = 1;
  return hat;
}

// A player far weaker than the character (the simulator gives us every fight), wearing one hat.
gs::OtherPlayer run_player(std::string name, std::uint32_t id, std::uint32_t rank,
                           std::uint32_t strength = 20, std::uint16_t level = 90) {
  gs::OtherPlayer p;
  p.name = std::move(name);
  p.player_id = id;
  p.rank = rank;
  p.level = level;
  p.attribute_basis = {strength, strength, strength, strength, strength};
  // The model runs from 1 to 80: id 12 gives 13, id 100 gives 21. Ids less than 80 apart get
  // different hats, and none can equal the model 200 that the tests use as an owned item.
  p.equipment[0] = run_hat(static_cast<std::uint16_t>(id % 80 + 1));
  return p;
}

// A row carries neither id nor equipment here, so the choice needs a look-up by name before it can
// simulate a fight.
gs::HallOfFamePlayer run_row(std::string name, std::uint32_t rank, std::uint32_t level = 90) {
  gs::HallOfFamePlayer row;
  row.name = std::move(name);
  row.rank = rank;
  row.level = level;
  return row;
}

// Sets up a level 100 character at rank 500 with an empty past. Two ways lead into the code:
// choose() calls the target choice alone, with album_ as the album, while run() goes through the
// whole Combat module, which takes its album from the game state.
class CombatRunTest : public ::testing::Test {
 public:  // the case tables' set-up functions reach the fixture
  CombatRunTest() {
    // The tests build local times straight from the fake clock's seconds, which is right only
    // while the local zone is UTC.
    tovik_sf_core::set_local_time_zone_for_testing(date::locate_zone("UTC"));
    game_.name = "Anna" + std::to_string(++run_serial_);  // the honour book and samples are per process
    key_ = game_.server + "|" + game_.name;
    auto& c = game_.state.character;
    c.name = game_.name;
    c.level = 100;
    c.rank = 500;
    // Five times 2000 gives the total of 10'000 that request() passes and that a lost fight
    // stores.
    c.attribute_basis = {2000, 2000, 2000, 2000, 2000};
    config_.scrapbook_crawler_enabled = false;
    config_.scrapbook_shared_index = false;
    config_.auto_arena_xp_first = false;
  }
  ~CombatRunTest() override {
    // The zone, the pending battles and the session tally outlive the fixture, so they are put
    // back or drained for the next test in the same process.
    tovik_sf_core::set_local_time_zone_for_testing(nullptr);
    history::take_pending(key_);
    tovik_sf_lib::bot::session_tally::take(key_);
  }

  ca::ChoiceServices services() {
    return {regs_.hof_caches, regs_.vanished_names, regs_.calibrations,
            regs_.hof_names,  regs_.log_gate,       clock_};
  }
  // An empty album_ is reported as not known, rather than as an album with nothing in it. A
  // paid_minimum of 0 means a free fight.
  ca::ChoiceRequest request(double paid_minimum = 0) {
    ca::ChoiceRequest r;
    r.paid_minimum = paid_minimum;
    r.rank = game_.state.character.rank;
    r.level = game_.state.character.level;
    r.auto_arena = config_.auto_arena;
    r.album_known = !album_.empty();
    r.xp_fights_left = true;
    r.attribute_total = 10'000;
    r.album = &album_;
    return r;
  }
  std::expected<ca::TargetChoice, GameError> choose(double paid_minimum = 0) {
    auto session = game_.crawl_session();
    return ca::choose_arena_target(services(), key_, session, config_, request(paid_minimum));
  }
  tovik_sf_lib::bot::ModuleResult run() {
    // Decisions, marks and caches stay in regs_ between two calls, so a second run in one test
    // sees what the first one left.
    tovik_sf_lib::bot::module_run::DayContext day{game_, config_, regs_, clock_, key_, {}, nullptr};
    return cb::run_combat(day);
  }
  std::optional<cb::CombatDecision> decision() { return regs_.combat_decisions.combat_decision(key_); }
  std::uint64_t tally(const std::string& outcome) {
    const auto counts = regs_.decision_tally.decision_tally_snapshot();
    const auto it = counts.find("combat." + outcome);
    return it == counts.end() ? 0 : it->second;
  }
  static std::vector<std::string> names(const std::vector<cb::CombatCandidate>& list) {
    std::vector<std::string> out;
    for (const auto& c : list)
      out.push_back(c.name);
    return out;
  }
  // The arena offers these players (known to the game only after a look-up).
  void offer(std::vector<gs::OtherPlayer> opponents) {
    // Fills the three arena slots at most; a fourth player would only be known to the look-up. The
    // slots start anew on each call while the players add up, so an earlier opponent can still be
    // looked up.
    game_.state.arena.enemy_ids = {};
    for (std::size_t i = 0; i < opponents.size() && i < 3; ++i)
      game_.state.arena.enemy_ids[i] = opponents[i].player_id;
    for (auto& p : opponents)
      game_.players.push_back(std::move(p));
  }
  // Scripts the result of the fights that follow, a loss as well as a win. Call it before run(),
  // because send copies the value into last_fight when the Fight arrives.
  void won_fight(bool won, std::int64_t honour, std::int64_t silver) {
    gs::Fight f;
    f.has_result = true;
    f.has_player_won = won;
    f.honor_change = honour;
    f.silver_change = silver;
    f.xp_change = 40;
    game_.fight = f;
  }

  static inline int run_serial_ = 0;
  tovik_sf_test::TempDataFolder data_;  // the honour book and calibration samples
  tovik_sf_test::TempDir dir_;
  tovik_sf_test::FakeClock clock_;
  // Built from clock_ and dir_, so both must stay declared above it.
  tovik_sf_lib::bot::Registries regs_{clock_, tovik_sf_lib::files::fixed_data_folder(dir_.path())};
  tovik_sf_lib::config::BotConfig config_;
  sc::IdentSet album_;
  ArenaGame game_;
  std::string key_;
};

// Without a known album no item counts as missing: an empty set would make every fight an album
// fight.
TEST_F(CombatRunTest, WithoutAKnownAlbumNothingIsMissing) {
  offer({run_player("Bob", 11, 520), run_player("Cid", 12, 530)});
  const auto choice = choose();
  ASSERT_TRUE(choice) << choice.error().to_string();
  ASSERT_FALSE(choice->candidates.empty());
  for (const auto& c : choice->candidates)
    EXPECT_EQ(c.missing, 0u) << c.name;
}

// Follows one choice through its sources: the attacker is looked up by name, the arena opponents
// by id, then comes the page and last the page's remaining rows by name. Entries for the same
// player are merged into one.
TEST_F(CombatRunTest, ChoiceGathersFiltersAndMergesItsSources) {
  // Bob beat us an hour ago and is also offered by the arena; the page holds us, a vanished name,
  // a never-attack name and one more player.
  config_.arena_counterattack = true;
  // Blanks and lower case are deliberate: the row is called Nope and must still be dropped, so the
  // comparison trims and ignores case.
  config_.arena_never_attack = {" nope "};
  gs::CombatLogEntry attack;
  attack.player_name = " Bob ";
  attack.battle_type = gs::CombatLogType::LostFight;
  attack.time = std::chrono::floor<std::chrono::seconds>(
      tovik_sf_core::LocalTime{
          std::chrono::duration_cast<std::chrono::seconds>(clock_.system_now().time_since_epoch())} -
      std::chrono::hours(1));
  game_.state.mail.combat_log.push_back(attack);
  offer({run_player("Bob", 11, 520), run_player("Cid", 12, 530)});
  regs_.vanished_names.note_vanished_name(key_, "Gone");
  // Our own row, the vanished one and the never-attack one fall out before any look-up, so of four
  // rows only Dan, 20 places above us, costs a command.
  game_.page = {run_row("Dan", 480), run_row(game_.name, 500), run_row("GONE", 490), run_row("Nope", 495)};
  game_.players.push_back(run_player("Dan", 13, 480));
  album_.insert(sc::AlbumIdent{200, 1, 255, 1});  // a known album without their hats

  // Rank 500 asks for page 9: with 51 rows a page, counted from 0, 499 / 51 = 9, which holds ranks
  // 460 to 510.
  const auto choice = choose();
  ASSERT_TRUE(choice) << choice.error().to_string();
  // Bob's name look-up also makes id 11 known: only Cid is looked up by id.
  EXPECT_EQ(game_.sent, (std::vector<std::string>{"ViewPlayer:Bob", "ViewPlayer:12", "HallOfFamePage:9",
                                                  "ViewPlayer:Dan"}));
  // Bob as attacker, opponent and pool player, Cid as opponent and pool player, and Dan.
  EXPECT_EQ(choice->considered, 6u);
  ASSERT_EQ(choice->candidates.size(), 3u);
  const auto bob = std::find_if(choice->candidates.begin(), choice->candidates.end(),
                                [](const cb::CombatCandidate& c) { return c.name == "Bob"; });
  ASSERT_NE(bob, choice->candidates.end());
  // The merged entry takes Arena as its source and keeps the favourite flag of the attacker entry.
  EXPECT_EQ(bob->source, "Arena");
  EXPECT_TRUE(bob->favourite);
  EXPECT_EQ(bob->missing, 1u);
  EXPECT_GT(bob->sim_chance, 0.9);
  ASSERT_TRUE(choice->chosen);
  EXPECT_EQ(choice->chosen->target.name, "Bob");  // the favourite comes first
  // The arena opponents were cached before the choice counted the pool; the looked-up row after.
  EXPECT_EQ(choice->pool_size, 2u);
  EXPECT_EQ(regs_.hof_caches.hof_cache_len(key_), 3u);
}

TEST_F(CombatRunTest, ChoiceEndsWithAFailedPageAndKeepsAtMostNCandidates) {
  game_.page_error = GameError::server_error("busy");
  // A page that cannot be read fails the whole choice; it is not taken for an empty page.
  const auto failed = choose();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().to_string(), GameError::server_error("busy").to_string());

  game_.page_error.reset();
  // Ranks 470 to 509 lie around our 500. 470 is 30 places above, the farthest that still counts,
  // so all 40 rows pass the filters.
  for (std::uint32_t i = 0; i < 40; ++i) {
    game_.page.push_back(run_row("r" + std::to_string(i), 470 + i));
    game_.players.push_back(run_player("r" + std::to_string(i), 100 + i, 470 + i));
  }
  // 0 stands for the default of 8, 100 is capped at 32 and 3 is taken as it is.
  for (const auto& [setting, kept] : {std::pair{0u, 8u}, std::pair{100u, 32u}, std::pair{3u, 3u}}) {
    config_.arena_compare_targets = setting;
    game_.sent.clear();
    // A known player is not looked up again, so without this reset the later rounds would send too
    // few commands.
    game_.state.lookup = {};
    const auto choice = choose();
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->candidates.size(), kept) << setting;
    EXPECT_EQ(game_.sent.size(), 1 + kept) << setting;  // the page, then one look-up per kept candidate
    // Counted before the cut, hence 40 for each setting; players cached in an earlier round do not
    // add to it.
    EXPECT_EQ(choice->considered, 40u);
  }
}

TEST_F(CombatRunTest, PlannerStoresPlannedWaitingOrEmpty) {
  struct Case {
    const char* what;
    std::function<void(CombatRunTest&)> setup;
    const char* outcome;
    const char* reason_start;
  };
  const std::vector<Case> cases = {
      {"a weak player above us",
       [](CombatRunTest& t) {
         t.game_.page = {run_row("Dan", 480)};
         t.game_.players.push_back(run_player("Dan", 13, 480));
       },
       "planned", "Next: Dan sits 20 place(s) above us"},
      {"only a far stronger one",
       [](CombatRunTest& t) {
         // Level 150 is within the 60 levels above ours that the page filter lets through, so Max
         // is weighed and turned down for his odds instead of being dropped early.
         t.game_.page = {run_row("Max", 480, 150)};
         t.game_.players.push_back(run_player("Max", 14, 480, 900'000, 150));
       },
       "waiting", "Nobody on the list is worth a fight right now"},
      {"nobody at all", [](CombatRunTest&) {}, "empty", "Nobody to fight yet: the crawler"},
  };
  for (const auto& c : cases) {
    // Rows, players and look-ups of the case before would otherwise still be on offer, and the
    // last case needs nobody at all.
    game_.page.clear();
    game_.players.clear();
    game_.state.lookup = {};
    c.setup(*this);
    cb::PlanRequest plan;
    // Cooldown and last target pass through the planner unchanged into the stored decision.
    plan.cooldown_until = 1'700'000'000;
    plan.last_target = "Zed";
    plan.rank = 500;
    plan.level = 100;
    plan.arena_on = true;
    // Ten daily XP fights less these 3 give the 7 left below.
    plan.fights_for_xp = 3;
    auto session = game_.crawl_session();
    // Holds for "waiting" and "empty" as well: finding nobody is a result, not an error.
    ASSERT_TRUE(cb::plan_next_fight(services(), regs_.combat_decisions, key_, session, config_, plan))
        << c.what;
    const auto d = decision();
    ASSERT_TRUE(d) << c.what;
    EXPECT_EQ(d->outcome, c.outcome) << c.what;
    EXPECT_EQ(d->reason.rfind(c.reason_start, 0), 0u) << c.what << ": " << d->reason;
    EXPECT_EQ(d->cooldown_until, 1'700'000'000);
    EXPECT_EQ(d->last_target, "Zed");
    EXPECT_EQ(d->last_won, false);
    EXPECT_EQ(d->xp_fights_left, 7u);
    EXPECT_FALSE(d->paying_mushroom);
  }
  // The choice's error reaches the caller and replaces no decision.
  game_.page_error = GameError::server_error("busy");
  cb::PlanRequest plan;
  plan.arena_on = true;
  auto session = game_.crawl_session();
  EXPECT_FALSE(cb::plan_next_fight(services(), regs_.combat_decisions, key_, session, config_, plan));
  EXPECT_EQ(decision()->outcome, "empty");
}

TEST_F(CombatRunTest, RunStopsBeforeAnyCommand) {
  const auto later = [](CombatRunTest& t) {
    t.game_.state.arena.next_free_fight =
        tovik_sf_core::LocalTime{
            std::chrono::duration_cast<std::chrono::seconds>(t.clock_.system_now().time_since_epoch())} +
        std::chrono::minutes(5);
  };
  struct Case {
    const char* what;
    std::function<void(CombatRunTest&)> setup;
    const char* outcome;  // "" for none stored
    const char* reason;
    const char* tally;
  };
  const std::vector<Case> cases = {
      {"city guard",
       [](CombatRunTest& t) {
         t.config_.auto_arena_stop_on_cityguard = true;
         t.game_.state.tavern.current_action.kind = gs::CurrentAction::Kind::CityGuard;
       },
       "blocked", "Working city guard: arena fighting is paused, as configured.", nullptr},
      {"no source", [](CombatRunTest& t) { t.config_.arena_mode = tovik_sf_lib::config::ArenaMode::None; },
       "blocked",
       "Arena targets are set to none and the album is not being filled, so there is nobody to fight.",
       "no_target_source"},
      {"ten fights",
       [](CombatRunTest& t) {
         t.config_.arena_stop_after_10_fights = true;
         t.game_.state.arena.fights_for_xp = 10;
       },
       "blocked", "All 10 daily XP fights are done and \"stop after 10 fights\" is on.", nullptr},
      {"cooldown, nobody looking", later, "", "", "preview_skipped_nobody_looking"},
  };
  for (const auto& c : cases) {
    // Fresh registries for each case, so a decision or tally from the one before cannot satisfy
    // the checks. The helper decision() reads regs_ and would miss these.
    tovik_sf_lib::bot::Registries regs(clock_, tovik_sf_lib::files::fixed_data_folder(dir_.path()));
    // Also drops the switches set in the constructor, so these cases run on the plain defaults
    // plus their own setup.
    config_ = {};
    game_.state.tavern = {};
    game_.state.arena = {};
    game_.sent.clear();
    c.setup(*this);
    tovik_sf_lib::bot::module_run::DayContext day{game_, config_, regs, clock_, key_, {}, nullptr};
    ASSERT_TRUE(cb::run_combat(day)) << c.what;
    EXPECT_TRUE(game_.sent.empty()) << c.what;
    const auto d = regs.combat_decisions.combat_decision(key_);
    // Nobody has viewed the decision under this key, so the cooldown case neither plans the next
    // fight nor stores anything.
    if (*c.outcome == '\0') {
      EXPECT_FALSE(d) << c.what;
    } else {
      ASSERT_TRUE(d) << c.what;
      EXPECT_EQ(d->outcome, c.outcome) << c.what;
      EXPECT_EQ(d->reason, c.reason) << c.what;
    }
    if (c.tally) {
      // The snapshot is a map, so a count of 1 says that the outcome was tallied, not how often.
      EXPECT_EQ(regs.decision_tally.decision_tally_snapshot().count(std::string("combat.") + c.tally), 1u)
          << c.what;
    }
  }
}

// One win over a player with a missing item has to reach the decision, the battle history, the
// session tally, the honour book, the calibration samples and the album cache, so each of them is
// read back.
TEST_F(CombatRunTest, WonAlbumFightIsBookedEverywhere) {
  auto cid = run_player("Cid", 12, 530);
  const auto idents = tovik_sf_lib::simulation::player_album_idents(cid.equipment);
  ASSERT_EQ(idents.size(), 1u);
  // The run knows an album only through the character's scrapbook; without one the same fight
  // would be booked as a plain Arena battle.
  gs::ScrapBook book;
  book.items.insert(sc::AlbumIdent{200, 1, 255, 1});  // something else we own
  game_.state.character.scrapbook = book;
  offer({cid});
  // 199 silver are booked as 1 gold, the remainder being cut off.
  won_fight(true, 12, 199);

  ASSERT_TRUE(run());
  // The fight sits between two choices. The page is asked for again to plan the next fight, but
  // Cid is not, since the look-up still holds him. "/0" marks a fight without a mushroom.
  EXPECT_EQ(game_.sent, (std::vector<std::string>{"CheckArena", "ViewPlayer:12", "HallOfFamePage:9",
                                                  "Fight:Cid/0", "ViewScrapbook", "HallOfFamePage:9"}));
  const auto d = decision();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->outcome, "planned");
  EXPECT_EQ(d->last_target, "Cid");
  EXPECT_EQ(d->last_won, true);

  const auto pending = history::take_pending(key_);
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].kind, history::BattleKind::Scrapbook);
  EXPECT_EQ(pending[0].source, "Arena");
  EXPECT_EQ(pending[0].gold, 1);
  EXPECT_EQ(pending[0].honor, 12);
  EXPECT_EQ(pending[0].enemy_level, 90);
  const auto tallies = tovik_sf_lib::bot::session_tally::take(key_);
  EXPECT_EQ(tallies, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                         {static_cast<std::uint32_t>(tovik_sf_lib::bot::TallyKind::ScrapbookWin), 0}}));
  const auto honour = tovik_sf_lib::simulation::honour_book(key_);
  // The honour book files opponents in lower case, unlike the cache, which keeps the spelling Cid.
  ASSERT_TRUE(honour.gegner.contains("cid"));
  EXPECT_EQ(honour.gegner.at("cid").siege, 1u);
  const auto samples = tovik_sf_lib::simulation::calibration_samples(key_);
  ASSERT_EQ(samples.size(), 1u);
  EXPECT_TRUE(samples[0].won);
  // ViewScrapbook changes nothing in this game, so the won hat is known only because the run
  // itself noted it in just_won.
  regs_.hof_caches.with_cache(
      key_, [&](const sc::HofCache& cache) { EXPECT_TRUE(cache.just_won.contains(idents[0])); });
}

TEST_F(CombatRunTest, LostFightMarksTheTargetAndSilverLossGivesNoGold) {
  offer({run_player("Cid", 12, 530)});
  // Dividing by 100 would make -150 silver -1 gold; the battle is booked with 0 instead.
  won_fight(false, -3, -150);
  ASSERT_TRUE(run());
  const auto pending = history::take_pending(key_);
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].kind, history::BattleKind::Arena);
  EXPECT_EQ(pending[0].gold, 0);
  regs_.hof_caches.with_cache(key_, [](const sc::HofCache& cache) {
    ASSERT_TRUE(cache.players.contains("Cid"));
    // This is our own attribute total at the time of the loss, not Cid's, which is only 5 x 20 =
    // 100.
    EXPECT_EQ(cache.players.at("Cid").beaten_at_stats, 10'000u);
  });
}

// The look-up may no longer know the opponent when the fight is booked: it is a player all the same.
TEST_F(CombatRunTest, AFightTheLookUpForgotIsStillAgainstAPlayer) {
  offer({run_player("Cid", 12, 530)});
  won_fight(true, 12, 199);
  // Empties the look-up once the fight is fought but before the run books it. The name is still
  // known from the chosen target, while the level has no source left and stays empty.
  game_.on_fight = [](gs::GameState& state) { state.lookup = {}; };
  ASSERT_TRUE(run());
  const auto pending = history::take_pending(key_);
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].enemy_name, "Cid");
  EXPECT_FALSE(pending[0].enemy_level.has_value());
  EXPECT_TRUE(pending[0].is_player);
}

TEST_F(CombatRunTest, FightRefusals) {
  offer({run_player("Cid", 12, 530)});
  regs_.combat_decisions.mark_nothing_worth_it(key_, 1, 1);  // another rank: no skip, but cleared by a fight

  // The target vanished: no failure, no sample, the planner names it.
  game_.fight_error = GameError::server_error("Player not found");
  // A vanished target still makes a successful run. The name is noted so that later choices pass
  // over it, and history and samples stay empty because no fight took place.
  ASSERT_TRUE(run());
  EXPECT_TRUE(regs_.vanished_names.is_vanished(key_, "cid"));
  EXPECT_TRUE(tovik_sf_lib::simulation::calibration_samples(key_).empty());
  EXPECT_TRUE(history::take_pending(key_).empty());
  EXPECT_FALSE(regs_.combat_decisions.nobody_wait(key_));
  ASSERT_TRUE(decision());
  EXPECT_EQ(decision()->last_target, "Cid");
  EXPECT_EQ(decision()->last_won, false);

  // Any other refusal is the run's error; the "fight" decision stays.
  game_.fight_error = GameError::server_error("too tired");
  // Puts Dan alone in the arena. Cid is still known to the game, but his vanished name keeps him
  // out.
  offer({run_player("Dan", 13, 530)});
  game_.sent.clear();
  const auto failed = run();
  ASSERT_FALSE(failed);
  // Stored before the command goes out, so the refusal leaves it behind. No planning follows
  // either: the Fight is the last command sent.
  EXPECT_EQ(decision()->outcome, "fight");
  EXPECT_EQ(game_.sent.back(), "Fight:Dan/0");
}

// While a free XP fight is left, auto_arena_xp_first holds the mushrooms back; once all ten are
// done the run pays. The cooldown lies five minutes ahead in both passes, so a fight now can only
// be a paid one.
TEST_F(CombatRunTest, MushroomWaitsForFreeXpFightsThenPays) {
  config_.use_mushrooms_arena = true;
  config_.auto_arena_xp_first = true;
  game_.state.character.mushrooms = 500;
  const auto cooldown = tovik_sf_core::LocalTime{std::chrono::duration_cast<std::chrono::seconds>(
                            clock_.system_now().time_since_epoch())} +
                        std::chrono::minutes(5);
  game_.state.arena.next_free_fight = cooldown;
  offer({run_player("Cid", 12, 530)});
  won_fight(true, 5, 100);
  // 9 fights done leave 10 - 9 = 1 for the reason text; 10 leave none, and the null pointer
  // selects the paying branch.
  for (const auto& [fights, expected] :
       {std::pair<std::uint8_t, const char*>{9, "1 of the 10 daily XP fights are still free"},
        std::pair<std::uint8_t, const char*>{10, nullptr}}) {
    game_.state.arena.fights_for_xp = fights;
    game_.sent.clear();
    ASSERT_TRUE(run());
    if (expected) {
      EXPECT_EQ(game_.sent, std::vector<std::string>{"CheckArena"});
      EXPECT_EQ(decision()->outcome, "waiting");
      EXPECT_EQ(decision()->reason.rfind(expected, 0), 0u) << decision()->reason;
    } else {
      // "/1" marks the mushroom. Only the presence of the paid fight is checked, not the look-ups
      // around it.
      EXPECT_NE(std::find(game_.sent.begin(), game_.sent.end(), "Fight:Cid/1"), game_.sent.end());
    }
  }
}

}  // namespace
