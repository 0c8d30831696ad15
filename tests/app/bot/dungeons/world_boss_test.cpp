// The World Boss: its registries and windows, the persisted upgrade latch, the catapult queries and
// the ammunition choice, then runs against a session whose answers a test writes.

#include "app/bot/dungeons/world_boss.hpp"

#include <date/tz.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "app/bot/dungeons/event_marks.hpp"
#include "app/bot/engine/engine.hpp"
#include "app/bot/engine/locked_session.hpp"
#include "app/bot/engine/mod.hpp"
#include "app/bot/engine/module_run.hpp"
#include "app/bot/registries/registries.hpp"
#include "tests/support/answer.hpp"
#include "tests/support/bot_day.hpp"
#include "tests/support/engine_fixture.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace wb = tovik_sf_lib::bot::world_boss;
namespace gs = tovik_sf_core::gamestate;
namespace cmd = tovik_sf_core::command::cmd;
using tovik_sf_core::GameError;
using Segment = gs::WorldBossSegment;
using gs::UpgradeType;
using tovik_sf_core::command::Command;

// A joined character in a running battle, catapult built, nothing else to do.
gs::WorldBoss& join_battle(gs::GameState& state) {
  // Each call replaces the boss with a fresh one, so anything set on an earlier one is lost: join
  // first, then adjust. Fifty loaded shots keep the ammunition purchase from starting by itself.
  auto& boss = state.world_boss.emplace();
  boss.battle.emplace();
  boss.catapult.emplace();
  boss.projectile = gs::Projectile{gs::ProjectileType::Impacting, 50, 0};
  return boss;
}

// Runs the module against a scripted session: each send takes the next entry of `session.steps` as
// its answer and is kept in `session.sent`. The registries and the clock outlive a single run, so
// a test can call `run()` repeatedly and watch throttles and latches carry over.
struct BossDay : tovik_sf_test::BotDay {
  // Counts how often the module asked for the session, which shows whether a run reached for it at
  // all.
  int locks = 0;

  BossDay() {
    // Everything that spends something is off at first, so each test switches on just what it
    // examines. The two zeros mean no limit on the level and on the catalysts.
    config.auto_world_boss = true;
    config.world_boss_auto_upgrade = false;
    config.world_boss_reroll_upgrade_shop = false;
    config.world_boss_max_upgrade_level = 0;
    config.world_boss_max_catalysts_spend = 0;
    state().character.level = 50;
    state().character.name = "Anna";
    state().character.mushrooms = 20;
  }
  gs::WorldBoss& joined() { return join_battle(state()); }
  std::expected<void, GameError> run() {
    // The first member stands in for taking the session's lock: it runs the body at once on the
    // scripted session and hands its step back.
    wb::WbEnv env{
        [this](const std::function<wb::WbStep(tovik_sf_lib::bot::session_port::SessionPort&)>& body) {
          ++locks;
          return body(session);
        },
        regs,
        clock,
        {},
        key};
    return wb::run_world_boss(env, config);
  }
  std::vector<std::string> requests() const {
    std::vector<std::string> out;
    // A command that cannot be turned into text gets a marker of its own, so it shows up in a
    // comparison instead of vanishing.
    for (const auto& c : session.sent)
      out.push_back(c.request_text().value_or("<unencodable>"));
    return out;
  }
  std::size_t sent(std::string_view request) const {
    std::size_t n = 0;
    for (const auto& r : requests())
      n += r == request ? 1 : 0;
    return n;
  }
};

gs::UpgradeOffer boss_offer(UpgradeType typ, std::optional<Segment> restriction = std::nullopt,
                            std::uint32_t gold = 100) {
  // The mushroom price is set on every offer, so a run that took the wrong way to pay would have
  // the chance to do so.
  gs::UpgradeOffer offer;
  offer.typ = typ;
  offer.restriction = restriction;
  offer.price_gold = gold;
  offer.price_mushrooms = 5;
  offer.target_level = 1;
  offer.max_level = 10;
  return offer;
}

gs::CatapultUpgrade boss_slot(UpgradeType typ, std::uint8_t level,
                              std::optional<Segment> restriction = std::nullopt) {
  return gs::CatapultUpgrade{typ, level, restriction, 7};
}

// --- registries ------------------------------------------------------------------------------------

TEST(WorldBossMarks, WindowsOfProbesMarksAndTheBuySpacing) {
  // Asking is what starts the 600 seconds: nothing else marks the first probe, yet 599.9 seconds
  // later the answer is no. That refused question does not start the time anew, since another 100
  // ms are enough.
  BossDay day;
  auto& marks = day.regs.world_boss;
  EXPECT_TRUE(marks.world_boss_enter_probe_allowed(day.key));
  day.clock.advance(std::chrono::milliseconds(599'900));
  EXPECT_FALSE(marks.world_boss_enter_probe_allowed(day.key));
  day.clock.advance(std::chrono::milliseconds(100));
  EXPECT_TRUE(marks.world_boss_enter_probe_allowed(day.key));
  // The successful question just before has opened a new window, so the next one would be refused
  // without this call.
  marks.forget_enter_probes(day.key);
  EXPECT_TRUE(marks.world_boss_enter_probe_allowed(day.key));

  // The spacing is 11 seconds and the rest is rounded up: after 10.5 seconds the answer is 1, not
  // 0. Whoever waits for the returned number of seconds is therefore never too early.
  marks.mark_upgrade_buy(day.key);
  EXPECT_EQ(marks.upgrade_buy_wait_secs(day.key), 11u);
  day.clock.advance(std::chrono::milliseconds(10'500));
  EXPECT_EQ(marks.upgrade_buy_wait_secs(day.key), 1u);
  day.clock.advance(std::chrono::milliseconds(500));
  EXPECT_EQ(marks.upgrade_buy_wait_secs(day.key), 0u);

  std::vector<std::uint32_t> hours;
  // Each refusal lowers the request by one hour from 10, and it stays at 4 from the sixth on. The
  // count is kept per key, so a key without a refusal still starts at 10.
  for (int i = 0; i < 7; ++i)
    hours.push_back(marks.catapult_hours_after_refusal("new"));
  EXPECT_EQ(hours, (std::vector<std::uint32_t>{9, 8, 7, 6, 5, 4, 4}));
  EXPECT_EQ(marks.catapult_build_hours("fresh"), 10u);
}

// A safety latch errs towards holding: a file that is no UTF-8 is told, and its keys stay latched.
TEST(WorldBossMarks, ALatchFileThatIsNoUtf8IsToldAndStillHolds) {
  tovik_sf_test::TempDir dir;
  tovik_sf_test::FakeClock clock;
  const auto file = std::string(tovik_sf_lib::bot::event_marks::kLatchFileName);
  // The first line is a good key and the second holds bytes that no UTF-8 text contains, so the
  // bad part must not cost the good one its latch.
  const std::string text = "s|a\n\xFF\xFE cut\n";
  dir.write(file, text);
  tovik_sf_lib::bot::event_marks::EventMarks marks(clock, tovik_sf_lib::files::fixed_data_folder(dir.path()));
  tovik_sf_test::LogCapture log({"tovik_sf_lib::bot::world_boss"});
  // The damaged file holds the keys it names and no others, so `s|b` stays free. Two questions
  // give one warning.
  EXPECT_TRUE(marks.wb_upgrades_latched("s|a"));
  EXPECT_FALSE(marks.wb_upgrades_latched("s|b"));
  const auto records = log.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, spdlog::level::warn);
  EXPECT_EQ(records[0].text,
            "World Boss: wb_upgrade_blocked.txt is no UTF-8 text: its latches are kept in force");
  // The file must stay byte for byte as it was; rewriting it could drop a latch.
  EXPECT_EQ(dir.read(file), text);
}

TEST(WorldBossMarks, RefusedOffersRestFiveOrTenMinutesAndSaySoInTenMinutes) {
  BossDay day;
  auto& marks = day.regs.world_boss;
  const auto motor = boss_offer(UpgradeType::Motor), bowl = boss_offer(UpgradeType::Bowl);
  // The server's wording sets the length of the rest: lacking resources gives five minutes, an
  // action not possible now gives ten. After 300 seconds the motor is free again and the bowl is
  // not.
  marks.note_offer_refusal(day.key, motor, "Need more resources", 40);
  marks.note_offer_refusal(day.key, bowl, "cannot do this right now", 40);
  EXPECT_EQ(marks.wb_cannot_now_cooldown(day.key, motor),
            "server said \"cannot do this right now\". Not retrying for 10m");
  day.clock.advance(std::chrono::seconds(300));
  EXPECT_FALSE(marks.wb_cannot_now_cooldown(day.key, motor));
  EXPECT_TRUE(marks.wb_cannot_now_cooldown(day.key, bowl));
  // effect_val and max_level are no part of an offer's identity.
  auto same_bowl = bowl;
  same_bowl.effect_val = 99;
  same_bowl.max_level = 99;
  EXPECT_TRUE(marks.wb_cannot_now_cooldown(day.key, same_bowl));
  marks.forget_offer_refusals(day.key);
  EXPECT_FALSE(marks.wb_cannot_now_cooldown(day.key, bowl));
}

// --- queries ---------------------------------------------------------------------------------------

TEST(WorldBossQueries, UpgradeLevelsAndTheOfferPick) {
  gs::WorldBoss boss;
  // Without a catapult there is no level to report and nothing to improve, so both questions
  // answer no instead of failing.
  EXPECT_FALSE(wb::catapult_upgrade_level(boss, 1, 0));
  EXPECT_FALSE(wb::catapult_can_improve(boss, 0));
  boss.upgrade_offers = {boss_offer(UpgradeType::Motor), boss_offer(UpgradeType::Bowl)};
  EXPECT_EQ(wb::pick_upgrade_offer(boss, 0, {}), 0u);  // no catapult: the first that passes

  boss.catapult.emplace();
  // The same type may sit in two slots, once for a single segment and once for all. These count
  // separately, so a question for level 3 on Top must not return the unrestricted 2.
  boss.catapult->upgrades[0] = boss_slot(UpgradeType::Motor, 3, Segment::Top);
  boss.catapult->upgrades[1] = boss_slot(UpgradeType::Motor, 2);
  // The last argument picks the segment: 0 finds the unrestricted motor, 1 the one for Top, and
  // 255 matches no slot.
  EXPECT_EQ(wb::catapult_upgrade_level(boss, 1, 0), 2);
  EXPECT_EQ(wb::catapult_upgrade_level(boss, 1, 1), 3);
  EXPECT_FALSE(wb::catapult_upgrade_level(boss, 1, 255));
  EXPECT_TRUE(wb::catapult_can_improve(boss, 3));

  // A type the catapult lacks, later in the shop, goes first.
  EXPECT_EQ(wb::pick_upgrade_offer(boss, 0, {}), 1u);
  // The last argument lists offers to leave out. Without the bowl at index 1 the choice falls back
  // to the motor.
  EXPECT_EQ(wb::pick_upgrade_offer(boss, 0, {1}), 0u);
  // Cap 3: Motor unrestricted at 2 passes, Motor on Top at 3 does not; another segment never passes.
  boss.current_segment = Segment::Top;
  // The level that counts is the one on the catapult, not the offer's `target_level`, which is 1
  // for all three. At cap 3 the unrestricted motor may go from 2 to 3; at cap 2 it may not, and
  // nothing is left.
  boss.upgrade_offers = {boss_offer(UpgradeType::Motor, Segment::Top), boss_offer(UpgradeType::Motor),
                         boss_offer(UpgradeType::Thread, Segment::Bottom)};
  EXPECT_EQ(wb::pick_upgrade_offer(boss, 3, {}), 1u);
  EXPECT_EQ(wb::pick_upgrade_offer(boss, 2, {}), std::nullopt);

  // Every slot at the cap means no improvement is possible, while a cap of 0 means there is none,
  // so the same level 5 can still rise.
  for (auto& slot : boss.catapult->upgrades)
    slot = boss_slot(UpgradeType::Bowl, 5);
  EXPECT_FALSE(wb::catapult_can_improve(boss, 5));
  EXPECT_TRUE(wb::catapult_can_improve(boss, 0));
}

TEST(WorldBossQueries, AmmunitionGoesByValuePerCatalystThenByShots) {
  struct Case {
    std::uint32_t small0_shots, small0_price;
    std::pair<std::size_t, std::uint8_t> pick;
  };
  // Value is effect × shots / price. In the first case both small packs give 5 × 2 / 20 = 5 × 3 /
  // 30 = 0.5, and the tie goes to the three shots. In the second, 5 × 2 / 10 = 1.0 wins outright.
  for (const auto& c : {Case{2, 20, {1, 1}}, Case{2, 10, {0, 1}}}) {
    gs::WorldBoss boss;
    boss.catalysts = 100;
    gs::ProjectileOffer first, second;
    first.effect_val = second.effect_val = 5;
    // The ten shots for 120 cost more than the 100 catalysts held and so drop out. The 0/0 option
    // is an empty place; it must be passed over before anything is divided by its price.
    first.buy_options = {gs::ProjectileBuyOption{c.small0_shots, c.small0_price},
                         gs::ProjectileBuyOption{10, 120}};
    second.buy_options = {gs::ProjectileBuyOption{3, 30}, gs::ProjectileBuyOption{0, 0}};
    boss.projectile_offers = {first, second};
    EXPECT_EQ(wb::choose_ammunition(boss, 0), c.pick) << c.small0_price;
  }
  gs::WorldBoss boss;
  boss.catalysts = 200;
  gs::ProjectileOffer offer;
  offer.effect_val = 1;
  // Five shots for 60 are the better value and 200 catalysts would pay for them, but the limit of
  // 50 per purchase leaves only the single shot for 40. The second half of the result numbers the
  // options from 1.
  offer.buy_options = {gs::ProjectileBuyOption{1, 40}, gs::ProjectileBuyOption{5, 60}};
  boss.projectile_offers = {offer};
  EXPECT_EQ(wb::choose_ammunition(boss, 50), (std::pair<std::size_t, std::uint8_t>{0, 1}));
  // A limit does not stand in for money: with no catalysts nothing is chosen.
  boss.catalysts = 0;
  EXPECT_FALSE(wb::choose_ammunition(boss, 50));
}

// --- runs ------------------------------------------------------------------------------------------

TEST(WorldBossRun, SwitchedOffSendsNothingAndTouchesNoSession) {
  BossDay day;
  day.config.auto_world_boss = false;
  ASSERT_TRUE(day.run());
  // The switch is read before the session is asked for, so a disabled module never makes others
  // wait for the lock.
  EXPECT_EQ(day.locks, 0);
  EXPECT_TRUE(day.session.sent.empty());
}

TEST(WorldBossRun, UnjoinedCharactersProbeOncePer600SecondsAndAgainAfterALevelUp) {
  BossDay day;
  // The skipped run must not use up the probe: the clock does not move before the next run, which
  // still sends one at level 5.
  day.state().character.level = 4;
  tovik_sf_test::LogCapture log({"tovik_sf_lib::bot::world_boss"});
  ASSERT_TRUE(day.run());
  EXPECT_TRUE(day.session.sent.empty());
  EXPECT_TRUE(log.contains("World Boss: level 4 is below the unlock level, skipping"));

  // Level 5 while the event status shows the boss live: the probe goes out all the same.
  day.state().character.level = 5;
  day.state().event_status = gs::EventStatus{};
  day.state().event_status->typ.kind = gs::EventKind::Kind::WorldBoss;
  // The probe is refused quietly, so the run ends after it.
  day.session.steps.push_back([](gs::GameState&) -> std::expected<void, GameError> {
    return std::unexpected(GameError::server_error("nope"));
  });
  ASSERT_TRUE(day.run());
  EXPECT_EQ(day.requests(), (std::vector<std::string>{"WorldBossEnter:"}));
  // One second short of the window, so this run stays quiet.
  day.clock.advance(std::chrono::seconds(599));
  ASSERT_TRUE(day.run());
  EXPECT_EQ(day.session.sent.size(), 1u);
  day.regs.world_boss.forget_enter_probes(day.key);  // what the loop does on a level-up
  day.session.steps.push_back([](gs::GameState&) -> std::expected<void, GameError> {
    return std::unexpected(GameError::server_error("no event"));
  });
  ASSERT_TRUE(day.run());
  // This second probe goes out only because the throttle was cleared. Its answer differs from the
  // first: "nope" leaves just the throttle in force, while "no event" also sets the longer mark
  // tested next.
  EXPECT_EQ(day.session.sent.size(), 2u);
  // "no event" marks the character: no probe for an hour even after the throttle.
  day.clock.advance(std::chrono::seconds(601));
  ASSERT_TRUE(day.run());
  EXPECT_EQ(day.session.sent.size(), 2u);
  EXPECT_TRUE(log.contains("World Boss: the server said the event is not running. Skipping"));
}

TEST(WorldBossRun, CatapultBuildsAskTenThenNineHoursAndEndWithTheRefusal) {
  BossDay day;
  // The battle goes on but the catapult is gone, so building it is the first thing the run wants
  // after the poll and the loot chest.
  day.joined().catapult.reset();
  tovik_sf_test::LogCapture log({"tovik_sf_lib::bot::world_boss"});
  const auto refuse = [](gs::GameState&) -> std::expected<void, GameError> {
    return std::unexpected(GameError::server_error("not now"));
  };
  day.session.steps = {[](gs::GameState&) -> std::expected<void, GameError> { return {}; },  // update
                       [](gs::GameState&) -> std::expected<void, GameError> { return {}; },  // loot
                       refuse};
  // Unlike a refused probe, a refused build comes back from the run as an error, and nothing more
  // is sent after it.
  EXPECT_FALSE(day.run());
  EXPECT_EQ(day.requests(), (std::vector<std::string>{"WorldBossEventPoll:", "WorldBossOpenChest:0",
                                                      "WorldBossUpgradeUnlock:10"}));
  EXPECT_TRUE(log.contains(
      "World Boss: catapult at 10h refused (Server responded with error: not now): trying 9h next"));
  day.session.sent.clear();
  // One answer fewer than before: the loot chest is throttled and the clock has not moved, so the
  // build follows the poll directly. The lowered hours come from the registry, which both runs
  // share.
  day.session.steps = {[](gs::GameState&) -> std::expected<void, GameError> { return {}; }, refuse};
  EXPECT_FALSE(day.run());
  EXPECT_EQ(day.requests().back(), "WorldBossUpgradeUnlock:9");
}

namespace {

// Five shots left and one ammunition offer the catalysts pay for.
void boss_ammo_offer(gs::WorldBoss& boss) {
  // The projectile is dereferenced, so the boss must come from `join_battle`. Five shots instead
  // of fifty make the run want more, and 100 catalysts cover the pack of three for 30.
  boss.projectile->amount = 5;
  boss.catalysts = 100;
  gs::ProjectileOffer ammo;
  ammo.effect_val = 1;
  ammo.buy_options = {gs::ProjectileBuyOption{3, 30}, gs::ProjectileBuyOption{0, 0}};
  boss.projectile_offers = {ammo};
}

}  // namespace

TEST(WorldBossRun, UpkeepCollectsAimsAndBuysAmmunitionThenStops) {
  BossDay day;
  auto& boss = day.joined();
  boss.battle_reward_chests = 1;
  boss.available_daily_chests = {0, 0, 0, 0, 1};
  boss.battle->weak_point = Segment::Bottom;
  boss_ammo_offer(boss);
  // Turns a change to the boss into one scripted answer. The change is copied into the lambda
  // because the step is called later, during the run.
  const auto apply = [](auto change) {
    return [change](gs::GameState& s) -> std::expected<void, GameError> {
      change(*s.world_boss);
      return {};
    };
  };
  // The steps must match the requests one for one and in order. Each action's answer also changes
  // the state as the server would, so the run sees the chest gone or the aim moved and goes on to
  // the next task.
  day.session.steps = {apply([](auto&) {}),
                       apply([](auto&) {}),
                       apply([](gs::WorldBoss& b) { b.battle_reward_chests = 0; }),
                       apply([](gs::WorldBoss& b) { b.available_daily_chests = {}; }),
                       apply([](gs::WorldBoss& b) { b.current_segment = Segment::Bottom; }),
                       apply([](gs::WorldBoss& b) { b.projectile->amount = 8; })};
  ASSERT_TRUE(day.run());
  // The first `WorldBossOpenChest:0` is the loot chest and the second the reward chest; they share
  // one command. Offers count from 1 on the wire, so index 0 is sent as `1/1`.
  EXPECT_EQ(day.requests(), (std::vector<std::string>{"WorldBossEventPoll:", "WorldBossOpenChest:0",
                                                      "WorldBossOpenChest:0", "WorldBossOpenChest:1",
                                                      "WorldBossChangeLevel:3", "WorldBossAmmoBuy:1/1"}));
  // Six requests give four sleeps: the first two answers, to the poll and the loot chest, change
  // nothing.
  EXPECT_EQ(day.clock.sleep_count(), 4);  // 120 ms after each accepted action
}

TEST(WorldBossRun, AnAmmunitionRecordOfTypeZeroIsNothingLoaded) {
  BossDay day;
  // This loads 50 shots first, so the parsed answer has to take the loaded ammunition away, not
  // merely leave an empty field empty.
  day.joined();
  // What the server sends while nothing is loaded: type 0, whatever the shots say.
  ASSERT_TRUE(day.state().apply_response(tovik_sf_test::answer("wbammo:0/10/0")));
  auto& boss = *day.state().world_boss;
  boss.catalysts = 100;
  gs::ProjectileOffer ammo;
  ammo.effect_val = 1;
  ammo.buy_options = {gs::ProjectileBuyOption{3, 30}, gs::ProjectileBuyOption{0, 0}};
  boss.projectile_offers = {ammo};
  // After this answer 13 shots are loaded, and the run must not buy a second time.
  const auto loaded = [](gs::GameState& s) -> std::expected<void, GameError> {
    s.world_boss->projectile = gs::Projectile{gs::ProjectileType::Impacting, 13, 0};
    return {};
  };
  const auto nothing = [](gs::GameState&) -> std::expected<void, GameError> { return {}; };
  // The event poll and the loot chest change nothing; the purchase loads.
  day.session.steps = {nothing, nothing, loaded};
  ASSERT_TRUE(day.run());
  EXPECT_EQ(day.sent("WorldBossAmmoBuy:1/1"), 1u) << fmt::format("{}", fmt::join(day.requests(), ", "));
}

TEST(WorldBossRun, AMushroomDropAfterAPurchaseLatchesBuyingOffForGood) {
  BossDay day;
  day.config.world_boss_auto_upgrade = true;
  auto& boss = day.joined();
  boss.upgrade_offers = {boss_offer(UpgradeType::Motor)};
  day.state().character.silver = 100'000;
  const auto ok = [](gs::GameState&) -> std::expected<void, GameError> { return {}; };
  // Silver falls as in an ordinary purchase, and one mushroom goes with it. The smallest loss has
  // to be enough for the latch.
  const auto charged = [](gs::GameState& s) -> std::expected<void, GameError> {
    s.character.mushrooms -= 1;
    s.character.silver -= 10'000;
    return {};
  };
  // poll, loot, shop enter, then Update, Enter, Buy (the charge shows), Update.
  day.session.steps = {ok, ok, ok, ok, ok, charged, ok};
  tovik_sf_test::LogCapture log({"tovik_sf_lib::bot::world_boss"});
  ASSERT_TRUE(day.run());
  EXPECT_EQ(day.sent("WorldBossUpgradeBuy:1/1"), 1u);  // the mushroom option off
  EXPECT_TRUE(log.contains("a catapult upgrade charged MUSHROOMS (balance went 20 -> 19"));
  // The latch is written to disk as one key per line, so it does not depend on this run's memory.
  EXPECT_EQ(*tovik_sf_lib::files::read(*day.regs.event_marks.wb_upgrade_blocked_path()), day.key + "\n");

  // Twenty minutes are longer than the buy spacing and the rests after a refusal, so if a purchase
  // is still held back, the latch is the reason.
  day.clock.advance(std::chrono::minutes(20));
  day.session.sent.clear();
  ASSERT_TRUE(day.run());
  EXPECT_EQ(day.sent("WorldBossUpgradeBuy:1/1"), 0u);
  EXPECT_TRUE(log.contains("| buy: BLOCKED (mushroom safety latch: clear it in the Events page)"));
  // The second number is the way to pay, and 2 would be mushrooms. The latched run must send no
  // such request for any offer.
  for (const auto& r : day.requests())
    EXPECT_FALSE(r.starts_with("WorldBossUpgradeBuy:") && r.ends_with("/2")) << r;
}

TEST(WorldBossRun, AFailedBalanceCheckIsMadeUpInTheNextIterationOrEndsTheRun) {
  // In both rounds the purchase is charged two mushrooms and the check right after it fails. The
  // rounds differ only in whether the repeated check gets an answer.
  for (const bool second_fails : {false, true}) {
    BossDay day;
    day.config.world_boss_auto_upgrade = true;
    day.joined().upgrade_offers = {boss_offer(UpgradeType::Motor)};
    const auto ok = [](gs::GameState&) -> std::expected<void, GameError> { return {}; };
    const auto fail = [](gs::GameState&) -> std::expected<void, GameError> {
      return std::unexpected(GameError::connection_error());
    };
    const auto charged = [](gs::GameState& s) -> std::expected<void, GameError> {
      s.character.mushrooms -= 2;
      return {};
    };
    // poll, loot, enter, Update, Enter, Buy (charged), Update fails; next iteration: Update.
    day.session.steps = {ok, ok, ok, ok, ok, charged, fail, second_fails ? fail : ok};
    ASSERT_TRUE(day.run());
    const auto requests = day.requests();
    // The last request is the repeated check and not another purchase: while a charge is
    // unchecked, nothing more is bought.
    EXPECT_EQ(requests.back(), "Poll:") << second_fails;
    // Only a check that succeeds can set the latch. If the second fails too, the run ends
    // unlatched, but also after a single purchase.
    EXPECT_EQ(day.regs.event_marks.wb_upgrades_latched(day.key), !second_fails);
    EXPECT_EQ(day.sent("WorldBossUpgradeBuy:1/1"), 1u);
  }
}

// Every balance check after a reroll fails: each reroll that went out still counts towards the
// 2 per run and the 10 per hour.
TEST(WorldBossRun, RerollsWhoseBalanceCheckFailsStillCountTowardsTheLimits) {
  BossDay day;
  day.config.world_boss_auto_upgrade = true;
  day.config.world_boss_reroll_upgrade_shop = true;
  day.joined();
  const auto step = [&day](gs::GameState&) -> std::expected<void, GameError> {
    const auto& sent = day.session.sent;
    // The command being answered is already the last one in `sent`, so the one before it tells
    // whether this poll follows a reroll. Other polls succeed, which keeps the run from ending for
    // another reason.
    const bool after_reroll = sent.size() >= 2 && sent.back().request_text() == "Poll:" &&
                              sent[sent.size() - 2].request_text() == "WorldBossUpgradeReroll:";
    if (after_reroll) return std::unexpected(GameError::connection_error());
    return {};
  };
  std::vector<std::size_t> per_run;
  for (int run = 0; run < 8; ++run) {
    // Emptying the list makes the count below that of one run. The 200 answers are more than a run
    // needs, so the script does not run dry.
    day.session.sent.clear();
    day.session.steps.assign(200, step);
    ASSERT_TRUE(day.run());
    per_run.push_back(day.sent("WorldBossUpgradeReroll:"));
    day.clock.advance(std::chrono::minutes(11));  // past the shop's 10 minutes left alone
  }
  // At 55 minutes the hour holds 10; at 66 the first two have left it.
  EXPECT_EQ(per_run, (std::vector<std::size_t>{2, 2, 2, 2, 2, 0, 2, 2}));
}

TEST(WorldBossReport, HeaderOffersAndTheNothingBuyableLine) {
  BossDay day;
  day.config.world_boss_auto_upgrade = true;
  day.config.world_boss_max_upgrade_level = 5;
  auto& boss = day.joined();
  boss.current_segment = Segment::Top;
  // Every slot is full, at the cap and meant for another segment than the one aimed at. The one
  // offer thus fails on two counts, and the report must name both, joined by a semicolon.
  for (auto& slot : boss.catapult->upgrades)
    slot = boss_slot(UpgradeType::Bowl, 5, Segment::Bottom);
  boss.upgrade_offers = {boss_offer(UpgradeType::Bowl, Segment::Bottom)};
  day.regs.world_boss.mark_upgrade_buy(day.key);
  // Four of the 11 seconds have passed, so the report must show the remaining 7.
  day.clock.advance(std::chrono::seconds(4));
  tovik_sf_test::LogCapture log({"tovik_sf_lib::bot::world_boss"});
  ASSERT_TRUE(day.run());
  EXPECT_TRUE(log.contains("| buy: RATE LIMITED: 7s until the next attempt is allowed"));
  // The level in the text is the catapult's 5 plus one, not the offer's own target level.
  EXPECT_TRUE(
      log.contains(":: level 6 > cap 5 (past the free tier: only the mushroom button buys this, and we never "
                   "press it); restricted "
                   "to Bottom, aiming Top"));
  EXPECT_TRUE(
      log.contains("nothing buyableand no reroll could help: every slot is filled and at the level cap, so "
                   "this catapult is "
                   "finished"));

  // An offer passed over only because another ranked higher.
  BossDay other;
  other.config.world_boss_auto_upgrade = true;
  other.joined().upgrade_offers = {boss_offer(UpgradeType::Motor), boss_offer(UpgradeType::Thread)};
  // The latch blocks the purchase, yet the offers must still be ranked and explained, so the
  // report stays useful while buying is off.
  other.regs.event_marks.wb_latch_set(other.key);
  tovik_sf_test::LogCapture second({"tovik_sf_lib::bot::world_boss"});
  ASSERT_TRUE(other.run());
  // The catapult lacks both types, so the motor at index 0 wins by its place. In `lvl -->1` the
  // first dash stands for no current level.
  EXPECT_TRUE(
      second.contains("offer[1] Thread lvl -->1 base=100 gold + catalysts (mushroom alt 5) segment=any :: "
                      "skipped (another offer ranked higher)"));
  EXPECT_EQ(second.count("[WB DECIDE] [Anna] gold="), 1u);
}

}  // namespace

namespace {

// A boss day on the port the module really sends through, with its wait for a changed world; the
// game answers through the engine's send hook.
struct PortBossDay : BossDay {
  std::shared_ptr<tovik_sf_lib::SessionSlot> slot = tovik_sf_test::make_slot();
  // Holds only what the send hook received. A command that the wait held back does not appear,
  // which is how the tests tell the two apart.
  std::vector<Command> wire;  // what went out
  // The game's answer; without one it takes every command and changes nothing.
  std::function<std::expected<void, GameError>(const Command&, gs::GameState&)> answer;

  PortBossDay() {
    // Copies the character prepared by the base constructor into the slot's game, once. The hook
    // is shared by the whole process, so the destructor clears it again.
    world() = state();
    tovik_sf_lib::bot::engine::hooks().send = [this](tovik_sf_core::session::Session& session,
                                                     const Command& command,
                                                     std::stop_token) -> std::expected<void, GameError> {
      wire.push_back(command);
      if (!answer) return {};
      return answer(command, *session.game_state);
    };
  }
  ~PortBossDay() { tovik_sf_lib::bot::engine::hooks() = {}; }
  // The hook keeps a pointer to this object, and a copy would leave it pointing at the original.
  PortBossDay(const PortBossDay&) = delete;
  PortBossDay& operator=(const PortBossDay&) = delete;

  gs::GameState& world() { return *slot->session->game_state; }
  gs::WorldBoss& joined() { return join_battle(world()); }
  tovik_sf_lib::bot::RunContext run_context() {
    return tovik_sf_test::anna_run_context(slot, clock, regs, dir.path());
  }
  std::expected<void, GameError> run() {
    const auto context = run_context();
    // Builds a new port for each time the session is taken, so the wait has to remember a held
    // command outside the port.
    wb::WbEnv env{[&](const std::function<wb::WbStep(tovik_sf_lib::bot::session_port::SessionPort&)>& body) {
                    ++locks;
                    tovik_sf_lib::bot::LockedSession port(*slot->session, context);
                    return body(port);
                  },
                  regs,
                  clock,
                  {},
                  key};
    return wb::run_world_boss(env, config);
  }
  // `command` goes out once through the port and is answered: unchanged, the wait now holds it.
  void send(const Command& command) {
    tovik_sf_lib::bot::LockedSession port(*slot->session, run_context());
    (void)port.send(command);
  }
  // Compares by request text, so two commands count as equal when the server would see the same
  // thing.
  std::size_t sent(const Command& command) const {
    std::size_t n = 0;
    for (const auto& c : wire)
      n += c.request_text() == command.request_text() ? 1 : 0;
    return n;
  }
};

}  // namespace

TEST(WorldBossRun, AHeldActionSaysNothingAndTheRunGoesOnWithoutIt) {
  // `never_said` is a word that any log line about the action would contain, so a missing line
  // covers success as well as refusal.
  const struct {
    const char* name;
    std::function<void(gs::WorldBoss&)> set;
    Command held;
    const char* never_said;
    std::optional<Command> then;  // the later action that still goes out
  } cases[] = {
      {"catapult", [](gs::WorldBoss& b) { b.catapult.reset(); }, cmd::WorldBossBuyCatapult{10}, "catapult",
       std::nullopt},
      {"re-aim",
       [](gs::WorldBoss& b) {
         b.battle->weak_point = Segment::Bottom;
         boss_ammo_offer(b);
       },
       cmd::WorldBossChangeTarget{Segment::Bottom}, "targeting",
       cmd::WorldBossProjectileBuy{0, tovik_sf_core::command::ProjectileAmount::Small}},
      {"ammunition", boss_ammo_offer,
       cmd::WorldBossProjectileBuy{0, tovik_sf_core::command::ProjectileAmount::Small}, "ammunition",
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PortBossDay day;
    // The order matters: the boss is set up first, then the command is sent once. A change to the
    // world afterwards would release the wait, and the run would send the command again.
    c.set(day.joined());
    day.send(c.held);
    // Drops that first send, so the counts below are those of the run alone.
    day.wire.clear();
    tovik_sf_test::LogCapture log({"tovik_sf_lib::bot::world_boss"});
    EXPECT_TRUE(day.run());
    EXPECT_FALSE(log.contains(c.never_said));
    EXPECT_EQ(day.sent(c.held), 0u);
    // Only the re-aim has something left to do: the run must go on to the ammunition instead of
    // ending at the held step.
    if (c.then) {
      EXPECT_EQ(day.sent(*c.then), 1u);
    }
  }
  // A held catapult is no refusal: once the battle moves, the build asks for as many hours as before.
  PortBossDay day;
  day.joined().catapult.reset();
  day.send(cmd::WorldBossBuyCatapult{10});
  EXPECT_TRUE(day.run());
  // Any change to the boss will do here; one more catalyst releases the wait. Asking for 10 hours
  // again shows that the held build was not counted as a refusal, which would have led to 9.
  day.world().world_boss->catalysts += 1;
  day.wire.clear();
  (void)day.run();
  EXPECT_EQ(day.sent(cmd::WorldBossBuyCatapult{10}), 1u);
}

// A held purchase was no attempt: no line, no buy spacing, no refusal noted, and neither the other
// offer nor a reroll goes in its place.
TEST(WorldBossRun, AHeldPurchaseSaysNothingAndNothingTakesItsPlace) {
  PortBossDay day;
  day.config.world_boss_auto_upgrade = day.config.world_boss_reroll_upgrade_shop = true;
  auto& boss = day.joined();
  boss.upgrade_offers = {boss_offer(UpgradeType::Motor), boss_offer(UpgradeType::Thread)};
  // Index 0 is the motor, the offer the run itself would choose, and `false` leaves mushrooms out.
  // The thread offer next to it is free to be bought, so the run has to decline it on purpose.
  day.send(cmd::WorldBossBuyUpgrade{0, false});
  day.wire.clear();
  tovik_sf_test::LogCapture log({"tovik_sf_lib::bot::world_boss"});
  EXPECT_TRUE(day.run());
  for (const auto& r : day.wire) {
    EXPECT_FALSE(r.request_text().value_or("").starts_with("WorldBossUpgradeBuy:"));
    EXPECT_NE(r.request_text(), "WorldBossUpgradeReroll:");
  }
  for (const char* text : {"[WB BUY]", "[WB SHOP]", "REFUSED", "leaving the shop alone"})
    EXPECT_FALSE(log.contains(text)) << text;
  auto& marks = day.regs.world_boss;
  // These marks are set by real attempts. Were any of them left here, the purchase would be
  // delayed further once the wait lets go.
  EXPECT_EQ(marks.upgrade_buy_wait_secs(day.key), 0u);
  EXPECT_FALSE(marks.reroll_refused_recently(day.key));
  EXPECT_FALSE(marks.wb_cannot_now_cooldown(day.key, day.world().world_boss->upgrade_offers[0]));
}

// Each chest's line comes before its send whenever the wait lets the send out, so a refused chest
// still has it; a held chest says nothing and does not go out.
TEST(WorldBossRun, AChestSaysItsLineBeforeItsSendUnlessTheWaitHoldsIt) {
  const struct {
    const char* name;
    std::function<void(PortBossDay&)> set;
    Command chest;
    const char* line;
  } chests[] = {
      {"battle loot", [](PortBossDay& day) { day.joined(); }, cmd::WorldBossCollectBattleRewards{},
       "World Boss: collecting battle loot chest"},
      {"battle rewards",
       [](PortBossDay& day) {
         // The loot chest and the reward chests send the same command. Using up the loot chest's
         // throttle beforehand makes sure that the one send counted below belongs to the reward
         // chests.
         day.joined().battle_reward_chests = 2;
         (void)day.regs.log_gate.log_throttled(day.key + "|wbloot", 30);  // the loot chest had its turn
       },
       cmd::WorldBossCollectBattleRewards{}, "World Boss: collecting battle reward chests"},
      {"daily", [](PortBossDay& day) { day.joined().available_daily_chests[2] = 1; },
       cmd::WorldBossCollectDailyChests{}, "World Boss: collecting daily chests"},
  };
  for (const auto& c : chests) {
    // Both rounds use the same setup; only the earlier send differs, and it turns a refused chest
    // into a held one.
    for (const bool held : {false, true}) {
      SCOPED_TRACE(fmt::format("{} {}", c.name, held ? "held" : "refused"));
      PortBossDay day;
      c.set(day);
      // This goes out before `answer` is set, so the hook accepts it and changes nothing, which is
      // what makes the wait hold the chest.
      if (held) day.send(c.chest);
      day.wire.clear();
      tovik_sf_test::LogCapture log({"tovik_sf_lib::bot::world_boss"});
      bool said_before = false;
      day.answer = [&](const Command& command, gs::GameState&) -> std::expected<void, GameError> {
        if (command.request_text() != c.chest.request_text()) return {};
        // Looks at the log at the moment of the send. A count after the run could not tell whether
        // the line came before or after.
        said_before = log.contains(c.line);
        return std::unexpected(GameError::server_error("nothing to open"));
      };
      // A refused chest does not end the run with an error.
      EXPECT_TRUE(day.run());
      EXPECT_EQ(day.sent(c.chest), held ? 0u : 1u);
      EXPECT_EQ(log.count(c.line), held ? 0u : 1u);
      // When held, the chest never reaches the hook, so the flag keeps its first value.
      EXPECT_EQ(said_before, !held);
    }
  }
}

// A held second reroll is a reroll with nothing to do: the run ends as after two, leaving the shop
// alone for ten minutes.
TEST(WorldBossRun, AHeldSecondRerollLeavesTheShopAloneForTenMinutes) {
  PortBossDay day;
  day.config.world_boss_auto_upgrade = day.config.world_boss_reroll_upgrade_shop = true;
  // No offers are set, so nothing is buyable and the run goes straight to a reroll.
  day.joined();
  tovik_sf_test::LogCapture log({"tovik_sf_lib::bot::world_boss"});
  EXPECT_TRUE(day.run());  // the first reroll's answer changes nothing: the second is held
  // One reroll on the wire and one announcement: the held second one must neither be sent nor be
  // announced.
  EXPECT_EQ(day.sent(cmd::WorldBossRerollUpgradeShop{}), 1u);
  EXPECT_EQ(log.count("[Anna] World Boss: no buyable upgrade offer. Rerolling the shop"), 1u);
  EXPECT_TRUE(log.contains(
      "[Anna] World Boss: rerolled the shop and still nothing is buyable. leaving it alone for 10m"));
  auto& marks = day.regs.world_boss;
  // The rest covers 599 seconds and is over at exactly 600.
  day.clock.advance(std::chrono::seconds(599));
  EXPECT_TRUE(marks.reroll_refused_recently(day.key));
  day.clock.advance(std::chrono::seconds(1));
  EXPECT_FALSE(marks.reroll_refused_recently(day.key));
}
