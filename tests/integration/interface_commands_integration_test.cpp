// The interface's game commands against the fake game server: direct sends, the command queue and
// its processor, the blacksmith action, attribute purchases, the town watch and the guild buttons.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <thread>

#include <date/tz.h>

#include "app/bot/guild/guild_fights.hpp"
#include "app/bot/items/skills_basket.hpp"
#include "app/bot/registries/cooldowns.hpp"
#include "app/bot/registries/registries.hpp"
#include "app/bot/registries/tavern_marks.hpp"
#include "app/commands/all_accounts.hpp"
#include "app/commands/blacksmith.hpp"
#include "app/commands/command_clock.hpp"
#include "app/commands/game_commands.hpp"
#include "app/commands/queue/command_queue.hpp"
#include "app/commands/skills_now.hpp"
#include "app/commands/worldboss.hpp"
#include "app/state.hpp"
#include "core/command/json_form.hpp"
#include "core/json/dom.hpp"
#include "core/random.hpp"
#include "core/session.hpp"
#include "tests/fakes/game_server.hpp"
#include "tests/support/engine_fixture.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/golden.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/wait_for.hpp"

namespace {

namespace gs = tovik_sf_core::gamestate;
namespace commands = tovik_sf_lib::commands;
using tovik_sf_fake::FakeWorld;
using tovik_sf_lib::dispatch::CommandContext;
using tovik_sf_lib::dispatch::CommandResult;
using UiBody = CommandResult (*)(CommandContext&, const nlohmann::json&);
using namespace std::chrono_literals;

// A reply's text read back by the strict reader; a text it refuses fails the test and gives null.
template <class Tree = nlohmann::json>
Tree read_reply(const std::string& text) {
  // The streamed `tree.error()` is evaluated just when the check fails, which is also the case in
  // which `tree` holds an error to read.
  auto tree = tovik_sf_core::json::parse_tree<Tree>(text);
  EXPECT_TRUE(tree) << text << ": " << tree.error().to_string();
  return tree ? std::move(*tree) : Tree();
}

// One zone for the local times a stored reply writes, set before the login reads any.
struct PinnedZone {
  // `locate_zone` hands out a pointer into the tz database, so nothing has to be freed. The
  // setting is global to the process, and the destructor takes the pin away again so that later
  // tests do not inherit it.
  PinnedZone() { tovik_sf_core::set_local_time_zone_for_testing(date::locate_zone("UTC")); }
  ~PinnedZone() { tovik_sf_core::set_local_time_zone_for_testing(nullptr); }
  // A copy's destructor would clear the pin while the first object still counts on it.
  PinnedZone(const PinnedZone&) = delete;
  PinnedZone& operator=(const PinnedZone&) = delete;
};

// Sessions of the fake world's character, each in a slot of its own.
struct UiCommandsWorld {
  // Each login goes through the fake's normal answers. The requests it causes are cleared
  // afterwards, so `sent()` starts out empty and a test can compare the whole list.
  explicit UiCommandsWorld(int characters = 1) {
    for (int k = 0; k < characters; ++k)
      add_character();
    fakes.official().clear_requests();
    tovik_sf_lib::commands::set_command_clock_for_testing(&clock);
  }
  // Both hooks are global. The command clock points at the member `clock`, which is destroyed
  // right after this body, and a basket left in place would go on answering in later tests.
  ~UiCommandsWorld() {
    tovik_sf_lib::commands::set_command_clock_for_testing(nullptr);
    tovik_sf_lib::bot::skills::set_skills_basket_for_testing({});
  }
  // Logs in over the fake and appends a slot. Each call uses the same account, so several
  // characters differ by their index in the list and not by name or server.
  std::shared_ptr<tovik_sf_lib::SessionSlot> add_character() {
    auto opened = tovik_sf_core::session::open_direct_session({}, FakeWorld::kUser, FakeWorld::kPassword,
                                                              FakeWorld::kOfficialHost, {&clock, &random});
    EXPECT_TRUE(opened);
    auto slot = std::make_shared<tovik_sf_lib::SessionSlot>();
    slot->session = std::make_shared<tovik_sf_core::session::Session>(std::move(*opened));
    // `slots` and `infos` run in parallel: entry k of one describes entry k of the other, so they
    // must grow and shrink together.
    state.sessions->list.slots.push_back(slot);
    state.sessions->list.infos.push_back(tovik_sf_lib::SessionInfo{"s1.sfgame.net", "tovik", ""});
    return slot;
  }
  // Gives the live state without taking the slot's lock, for edits between two calls on the test's
  // thread. The reference is dead once that session's `game_state` is reset.
  gs::GameState& game(std::size_t index = 0) {
    return *state.sessions->list.slots[index]->session->game_state;
  }
  // Runs a command body directly on the calling thread. The name passed in is the one that shows
  // up in argument errors, so it should match the body.
  CommandResult call(UiBody body, std::string_view name, const nlohmann::json& args) {
    CommandContext context{.state = &state, .command = name};
    return body(context, args);
  }
  // One "command:arguments" string per request, in the order of arrival. A request without
  // arguments keeps its colon, as in "Poll:".
  std::vector<std::string> sent() {
    std::vector<std::string> out;
    for (const auto& request : fakes.official().requests())
      out.push_back(request.command + ":" + request.arguments);
    return out;
  }
  // The local time now, as the game state's times are kept.
  tovik_sf_core::LocalTime local_now() const {
    return std::chrono::floor<std::chrono::seconds>(commands::command_local_now());
  }

  // The order of these members matters. Destruction runs from the bottom up, so `state` and its
  // sessions go first, while the clock, the random source and the fake server they were opened
  // with still exist.
  tovik_sf_test::TempDataFolder data;
  FakeWorld fakes;
  tovik_sf_test::FakeClock clock;
  tovik_sf_core::random::SeededRandom random{7};
  tovik_sf_lib::AppState state;
};

TEST(InterfaceCommandsIntegration, DirectCommandsReadTheIndexFirstThenTheText) {
  UiCommandsWorld world;
  // A bad index wins over a bad text.
  EXPECT_EQ(
      world.call(commands::send_command, "send_command", {{"index", 5}, {"commandJson", "{bad"}}).error(),
      "Invalid session index");
  // `update` shares the index check, and with it the exact wording.
  EXPECT_EQ(world.call(commands::update, "update", {{"index", 5}}).error(), "Invalid session index");
  // Trailing white space passes; anything else after the value is the reader's error.
  const auto padded = world.call(commands::send_command, "send_command",
                                 {{"index", 0}, {"commandJson", "\"Update\" \t\r\n"}});
  ASSERT_TRUE(padded) << padded.error();
  EXPECT_TRUE(read_reply(padded->dump())["lookup"].is_null());
  for (const std::string text :
       {"\"Update\" x", "{\"HallOfFamePage\":{\"page\":\"one\"}}", "\"NoSuchCommand\""}) {
    // The expected error comes from the same parser the command uses. This test therefore fixes
    // the prefix and the unchanged passing on of the error, not the parser's own wording.
    const auto expected = tovik_sf_core::command::parse_command_json(text);
    ASSERT_FALSE(expected);
    EXPECT_EQ(
        world.call(commands::send_command, "send_command", {{"index", 0}, {"commandJson", text}}).error(),
        "Failed to parse command: " + expected.error().to_string());
  }
  // Of all the calls so far, just the padded "Update" got as far as the server. The bad indexes
  // and the unreadable texts were refused before anything was sent.
  EXPECT_EQ(world.sent(), (std::vector<std::string>{"Poll:"}));

  const auto page = world.call(commands::send_command, "send_command",
                               {{"index", 0}, {"commandJson", R"({"HallOfFamePage":{"page":0}})"}});
  ASSERT_TRUE(page) << page.error();
  EXPECT_TRUE(world.sent().back().starts_with("PlayerGetHallOfFame:"));
}

TEST(InterfaceCommandsIntegration, UpdateOnAnExpiredSessionLogsInAgain) {
  UiCommandsWorld world;
  // A scripted answer is used up by one request. The first Poll gets the expired session, and the
  // Poll after the new login gets the fake's normal answer.
  world.fakes.official().script("Poll", {"Error:sessionid invalid"});
  const auto view = world.call(commands::update, "update", {{"index", 0}});
  ASSERT_TRUE(view) << view.error();
  EXPECT_EQ(world.fakes.official().commands(), (std::vector<std::string>{"Poll", "AccountLogin", "Poll"}));
  // A refusal is the game client's text alone; a command that may change something is not sent again.
  world.fakes.official().script("Poll", {"Error:not now"});
  EXPECT_EQ(world.call(commands::update, "update", {{"index", 0}}).error(),
            "Server responded with error: not now");
  world.fakes.official().clear_requests();
  world.fakes.official().script("PlayerGetHallOfFame", {"Error:sessionid invalid"});
  // The same expiry error as for `update` above, but here it is handed back as a failure: the list
  // below holds neither a new login nor a second send.
  EXPECT_FALSE(world.call(commands::send_command, "send_command",
                          {{"index", 0}, {"commandJson", R"({"HallOfFamePage":{"page":0}})"}}));
  EXPECT_EQ(world.fakes.official().commands(), (std::vector<std::string>{"PlayerGetHallOfFame"}));
}

// The processor on its own thread with a clock whose pauses pass at once and are noted.
struct UiQueueRun {
  explicit UiQueueRun(tovik_sf_lib::AppState& state) : state_(state) {}
  // Separate from the constructor so that a test can set `clock.on_sleep` and fill the queue
  // before the processor's thread exists.
  void start() {
    thread_ = std::jthread([this](std::stop_token stop) {
      tovik_sf_lib::queue::run_command_queue(state_.sessions, state_.queue, state_.queue_wake, stop, clock);
    });
  }
  // The processor blocks until it is told to stop, so the stop must come before the join. If
  // `start()` was not called, `thread_` holds no thread and `joinable()` skips the join. Joining
  // here also keeps `clock` alive for as long as the thread uses it.
  ~UiQueueRun() {
    thread_.request_stop();
    if (thread_.joinable()) thread_.join();
  }
  tovik_sf_test::RecordingClock clock;

 private:
  tovik_sf_lib::AppState& state_;
  std::jthread thread_;
};

TEST(InterfaceCommandsIntegration, QueueSendsInOrderWithAPauseAfterEach) {
  UiCommandsWorld world;
  tovik_sf_test::LogCapture log({"tovik_sf_lib::queue", "tovik_sf_lib::commands::character"});
  auto& state = world.state;
  const auto queue = [&](std::uint64_t index, std::string text) {
    return tovik_sf_lib::queue::queue_command(state, index, text);
  };
  // Ids from 0; a text that does not read uses none up.
  world.fakes.official().script("PlayerGetHallOfFame", {"Error:not now"});  // the first one is refused
  // The session index and the text are judged at different times. The text is parsed when the
  // command is queued, while the index is looked up when its turn comes, which is why index 7
  // below still gets an id.
  EXPECT_EQ(queue(0, R"({"HallOfFamePage":{"page":0}})"), 0u);
  EXPECT_EQ(queue(0, "\"Update\" x").error().substr(0, 24), "Failed to parse command:");
  EXPECT_EQ(queue(7, "\"Update\""), 1u);  // no session when its turn comes
  EXPECT_EQ(queue(0, R"({"HallOfFamePage":{"page":1}})"), 2u);
  EXPECT_EQ(queue(0, R"({"HallOfFamePage":{"page":2}})"), 3u);
  EXPECT_EQ(queue(0, R"({"HallOfFamePage":{"page":3}})"), 4u);
  // Six calls, one of them refused for its text, leave five commands with the ids 0 to 4. Nothing
  // is taken off yet because the processor is not running.
  EXPECT_EQ(tovik_sf_lib::queue::queue_length(*state.queue), 5u);

  UiQueueRun run(state);
  // The hook below runs on the processor's thread while the test's thread reads the same vector,
  // so both sides go through this lock.
  std::mutex pauses_lock;
  std::vector<std::size_t> sent_at_pause;
  bool queued_in_pause = false;
  run.clock.on_sleep = [&](auto) {
    std::lock_guard pauses(pauses_lock);
    sent_at_pause.push_back(world.fakes.official().requests().size());
    if (!queued_in_pause) {
      // Appended during the pause without a signal: the processor still finds it.
      queued_in_pause = true;
      // The hook can take the queue's lock because the processor does not hold it while it pauses.
      // If it did, this line would block on its own thread and the test would run into its
      // timeout.
      std::lock_guard lock(state.queue->lock);
      // Pushed by hand, so the id 9 is free to choose and the counter behind `queue_command` does
      // not move. The command goes to session 0.
      state.queue->commands.push_back({9, 0, tovik_sf_core::command::cmd::HallOfFamePage{4}});
    }
  };
  run.start();
  ASSERT_TRUE(tovik_sf_test::wait_for([&] {
    std::lock_guard pauses(pauses_lock);
    // Five commands queued up front plus the one appended in the first pause make six pauses.
    return sent_at_pause.size() == 6;
  }));
  std::lock_guard pauses(pauses_lock);
  std::vector<std::string> pages;
  // The expected requests are built by the command type itself, so this compares order and
  // completeness, not how a page number is encoded.
  for (std::uint64_t page : {0, 1, 2, 3, 4})
    pages.push_back(
        *tovik_sf_core::command::Command(tovik_sf_core::command::cmd::HallOfFamePage{page}).request_text());
  // Page 0 is in the list although the server refused it: a refused command has still been sent,
  // and the ones after it go ahead.
  EXPECT_EQ(world.sent(), pages);
  // One request before each pause; the skipped line pauses too.
  EXPECT_EQ(sent_at_pause, (std::vector<std::size_t>{1, 1, 2, 3, 4, 5}));
  EXPECT_EQ(run.clock.sleeps(), std::vector<std::chrono::milliseconds>(6, 500ms));
  EXPECT_TRUE(log.contains("Queued command #1 skipped: session 7 not found"));
  EXPECT_TRUE(log.contains("Queued command #0 failed: Server responded with error: not now"));
  EXPECT_TRUE(log.contains("Queued command #2 succeeded"));
  EXPECT_TRUE(log.contains("Queued command #4 for session 0"));
  EXPECT_EQ(tovik_sf_lib::queue::queue_length(*state.queue), 0u);
}

// Its pauses last until the stop comes.
class UiEndlessPauseClock final : public tovik_sf_core::clock::Clock {
 public:
  SystemTime system_now() const override { return std::chrono::system_clock::now(); }
  SteadyTime steady_now() const override { return std::chrono::steady_clock::now(); }
  // Nobody notifies this condition variable and its predicate stays false, so the stop token is
  // the one way out. The requested duration is ignored, and the result is false since the pause
  // was cut short.
  bool sleep_for(Duration, std::stop_token stop) override {
    std::unique_lock lock(mutex_);
    // Tells the test that the processor has reached its pause, so that the stop is requested
    // during the pause and not before it.
    pausing = true;
    std::condition_variable_any().wait(lock, stop, [] { return false; });
    return false;
  }
  bool sleep_until(SteadyTime, std::stop_token stop) override { return sleep_for({}, stop); }
  std::atomic<bool> pausing = false;

 private:
  std::mutex mutex_;
};

// Both blocks rely on the destructor of `std::jthread`, which requests the stop and then joins. A
// processor that ignored the stop would show up as a test that hangs at the closing brace.
TEST(InterfaceCommandsIntegration, StopEndsTheWaitAndThePause) {
  tovik_sf_lib::AppState state;
  UiEndlessPauseClock clock;
  {
    std::jthread idle([&](std::stop_token stop) {
      tovik_sf_lib::queue::run_command_queue(state.sessions, state.queue, state.queue_wake, stop, clock);
    });
  }  // joined: the wait ended with the stop
  // This state has no sessions at all, so the command will be skipped. A skipped command is
  // followed by a pause too, which is all that is needed here.
  ASSERT_TRUE(tovik_sf_lib::queue::queue_command(state, 7, "\"Update\""));
  {
    std::jthread pausing([&](std::stop_token stop) {
      tovik_sf_lib::queue::run_command_queue(state.sessions, state.queue, state.queue_wake, stop, clock);
    });
    ASSERT_TRUE(tovik_sf_test::wait_for([&] { return clock.pausing.load(); }));
  }  // joined: the pause ended with the stop
  // The command had already left the queue when its pause began, so stopping in the pause does not
  // put it back.
  EXPECT_EQ(tovik_sf_lib::queue::queue_length(*state.queue), 0u);
}

TEST(InterfaceCommandsIntegration, TwoSignalsWhileNobodyWaitsEndOneWait) {
  tovik_sf_lib::WakeSignal wake;
  wake.notify();
  wake.notify();
  // An empty token can never be stopped. The wait returns because a signal given earlier, with
  // nobody waiting, is remembered.
  EXPECT_TRUE(wake.wait({}));
  std::stop_source stopped;
  stopped.request_stop();
  // Two signals count as one, so none is left for a second wait. The token is stopped beforehand
  // so that this wait gives false instead of blocking.
  EXPECT_FALSE(wake.wait(stopped.get_token()));
}

TEST(InterfaceCommandsIntegration, CredentialCommandsNeverReachTheLog) {
  UiCommandsWorld world;
  tovik_sf_test::LogCapture log(
      {"tovik_sf_lib::queue", "tovik_sf_lib::commands::character", "tovik_sf_core::session"});
  const std::string login = R"({"Login":{"username":"tovik","pw_hash":"S3cretHashValue","login_count":2}})";
  ASSERT_TRUE(tovik_sf_lib::queue::queue_command(world.state, 0, login));
  UiQueueRun run(world.state);
  run.start();
  // The pause follows the send, so one noted pause means the queued login has been carried out and
  // logged.
  ASSERT_TRUE(tovik_sf_test::wait_for([&] { return run.clock.sleeps().size() == 1; }));
  (void)world.call(commands::send_command, "send_command", {{"index", 0}, {"commandJson", login}});
  // A reader error about a credential field does not echo its value either.
  const auto bad =
      world.call(commands::send_command, "send_command",
                 {{"index", 0}, {"commandJson", R"({"Login":{"username":"tovik","pw_hash":7}})"}});
  ASSERT_FALSE(bad);
  // One login came through the queue and one directly. The third, with a number where the hash
  // should be text, failed in the reader and was not sent.
  EXPECT_EQ(world.fakes.official().commands().size(), 2u);
  EXPECT_FALSE(log.contains("S3cretHashValue"));
  // Shows that the capture did receive the queue's lines; without it, the missing hash could
  // simply mean that nothing was logged.
  EXPECT_TRUE(log.contains("Queued command #0"));
}

TEST(InterfaceCommandsIntegration, BlacksmithChecksComeBeforeTheSessionLock) {
  // Must stand before `world`, whose constructor logs in and reads local times. The golden replies
  // below hold text that should not depend on the machine's zone.
  PinnedZone zone;
  UiCommandsWorld world;
  const auto& slot = world.state.sessions->list.slots[0];
  {
    // Refused at once although the session is busy elsewhere.
    std::unique_lock busy(slot->lock);
    // The calls run on another thread because this one holds the lock. A body that waited for the
    // session would miss the five seconds below.
    auto reply = std::async(std::launch::async, [&] {
      return std::pair{world.call(commands::blacksmith::blacksmith_action, "blacksmith_action",
                                  {{"index", 9}, {"slot", "Hat"}, {"action", "SocketUpgrade"}}),
                       world.call(commands::blacksmith::blacksmith_action, "blacksmith_action",
                                  {{"index", 0}, {"slot", "hat"}, {"action", "Upgrade"}})};
    });
    ASSERT_EQ(reply.wait_for(5s), std::future_status::ready);
    const auto [action, worn] = reply.get();
    // The first call has a bad index as well as a bad action, and the action is reported: it is
    // checked before the session is looked up.
    EXPECT_EQ(action.error(), "Unknown blacksmith action: SocketUpgrade");
    // Slot names are case-sensitive: "hat" is unknown where "Hat" is accepted further down.
    EXPECT_EQ(worn.error(), "Unknown equipment slot: hat");
  }
  const auto act = [&](const char* where, const char* what) {
    return world.call(commands::blacksmith::blacksmith_action, "blacksmith_action",
                      {{"index", 0}, {"slot", where}, {"action", what}});
  };
  world.game().character.equipment = {};
  EXPECT_EQ(act("Hat", "Upgrade").error(), "No item equipped in that slot");
  const auto info = [&] {
    return world.call(commands::blacksmith::get_blacksmith_info, "get_blacksmith_info", {{"index", 0}})
        ->dump();
  };
  EXPECT_EQ(info(), R"({"metal":0,"arcane":0,"dismantle_left":0,"silver":)" +
                        std::to_string(world.game().character.silver) + R"(,"equipped":[]})");

  gs::Item hat;
  hat.typ = gs::ItemType::of(gs::ItemType::Kind::Hat);
  hat.full_model_id = 330;
  hat.price = 40;
  hat.upgrade_count = 20;
  // The sword starts as a copy of the hat, so both share model id 330 and price 40, which appear
  // again in the requests at the end.
  gs::Item sword = hat;
  sword.typ = gs::ItemType::of(gs::ItemType::Kind::Weapon);
  sword.upgrade_count = 3;
  sword.attributes = {120, 0, 0, 90, 0};
  world.game().character.equipment[0] = hat;
  world.game().character.equipment[8] = sword;
  world.game().blacksmith = gs::Blacksmith{400, 30, 1, std::nullopt};
  // `ordered_json` keeps the keys in the order of the reply, so the `dump()` comparison below also
  // checks the key order.
  const auto shown = read_reply<nlohmann::ordered_json>(info())["equipped"];
  ASSERT_EQ(shown.size(), 2u);
  // The reply has an order of its own: the weapon comes first although it sits at index 8 and the
  // hat at index 0.
  EXPECT_EQ(shown[0]["slot"], "Weapon");
  EXPECT_EQ(
      shown[1].dump(),
      R"({"slot":"Hat","upgrade_count":20,"max_upgrades":20,"metal_cost":0,"arcane_cost":0,"can_upgrade":false})");
  tovik_sf_test::expect_golden("replies/get_blacksmith_info/equipped.json", info());

  world.fakes.official().clear_requests();
  const auto done = act("Hat", "Dismantle");
  ASSERT_TRUE(done) << done.error();
  tovik_sf_test::expect_golden("replies/blacksmith_action/done.json", done->dump());
  ASSERT_TRUE(act("Weapon", "GemExtract"));
  // The second number is the equipment index plus one: the hat at index 0 is sent as 1, the weapon
  // at index 8 as 9. 330 and 40 are the item's model id and price.
  EXPECT_EQ(world.sent(), (std::vector<std::string>{"PlayerItemMove:1/1/201/-1/6/330/40/0",
                                                    "PlayerItemMove:1/9/203/-1/1/330/40/0"}));
}

TEST(InterfaceCommandsIntegration, AttributePurchaseFollowsTheBasket) {
  UiCommandsWorld world;
  using tovik_sf_core::command::AttributeType;
  const auto buy = [&] {
    return world.call(commands::skills_now::skill_optimal_now, "skill_optimal_now", {{"index", 0}});
  };
  // A basket without a pick is an error of the command itself, not a reply with `success` set to
  // false.
  tovik_sf_lib::bot::skills::set_skills_basket_for_testing(
      [](const gs::GameState&, const tovik_sf_lib::config::BotConfig&) { return std::nullopt; });
  EXPECT_EQ(buy().error(), "Could not determine optimal attribute to upgrade");

  // The fake never raises a point: one accepted purchase ends the run.
  auto& bought = world.game().character.attribute_times_bought;
  // Ordered by attribute: Strength has been bought 4 times, Dexterity 7 times. The request carries
  // the attribute's number counted from 1 and the count after the purchase, so Dexterity is sent
  // as "2/8".
  bought = {4, 7, 0, 0, 0};
  tovik_sf_lib::bot::skills::set_skills_basket_for_testing(
      [](const gs::GameState&, const tovik_sf_lib::config::BotConfig&) { return AttributeType::Dexterity; });
  EXPECT_EQ(buy()->dump(), R"({"success":true,"attribute":"Dexterity","from":7,"to":8,"error":null})");
  EXPECT_EQ(world.sent().back(), "PlayerAttributIncrease:2/8");

  // The first purchase refused: the refusal is the error, nothing bought.
  world.fakes.official().script("PlayerAttributIncrease", {"Error:need more silver"});
  EXPECT_EQ(
      buy()->dump(),
      R"({"success":false,"attribute":"Dexterity","from":7,"to":7,"error":"Server responded with error: need more silver"})");

  // A basket that switches: `from` stays the first pick's; the cap of 500 bounds the run.
  int picks = 0;
  // The first pick, Dexterity, sets `from` to its count of 7. The basket is then asked again and
  // names Strength, which is what gets bought, from 4 to 5. The reply thus mixes two attributes,
  // and `to` can be lower than `from`.
  tovik_sf_lib::bot::skills::set_skills_basket_for_testing([&](const gs::GameState&, const auto&) {
    return ++picks == 1 ? AttributeType::Dexterity : AttributeType::Strength;
  });
  world.fakes.official().clear_requests();
  const auto switched = read_reply<nlohmann::ordered_json>(buy()->dump());
  EXPECT_EQ(switched["attribute"], "Strength");
  EXPECT_EQ(switched["from"], 7);
  EXPECT_EQ(switched["to"], 5);
  EXPECT_EQ(world.sent(), (std::vector<std::string>{"PlayerAttributIncrease:1/5"}));
}

TEST(InterfaceCommandsIntegration, CityGuardByHand) {
  UiCommandsWorld world(3);
  auto& marks = tovik_sf_lib::bot::process_registries().tavern;
  const auto request = [&](std::uint64_t hours) {
    return world.call(commands::all_accounts::request_city_guard, "request_city_guard",
                      {{"index", 0}, {"hours", hours}});
  };
  using Kind = gs::CurrentAction::Kind;
  // The hours are brought into the range 1 to 10 instead of being refused: 0 is sent as 1 and 25
  // as 10.
  for (const auto& [hours, request_text] :
       {std::pair{0u, "PlayerWorkStart:1"}, std::pair{25u, "PlayerWorkStart:10"}}) {
    // Idle again before each round, since a character that is already busy would not be sent on a
    // new shift.
    world.game().tavern.current_action = {};
    world.fakes.official().clear_requests();
    EXPECT_EQ(request(hours)->dump(), "\"started\"");
    EXPECT_EQ(world.sent(), (std::vector<std::string>{request_text}));
  }
  world.fakes.official().clear_requests();
  // A quest with ten minutes left blocks the start. The wish is then stored under "server url|user
  // name", and a later wish replaces the hours of the earlier one.
  world.game().tavern.current_action = {Kind::Quest, 0, 1, world.local_now() + 600s};
  EXPECT_EQ(request(3)->dump(), "\"waiting\"");
  const auto key = world.state.sessions->list.slots[0]->session->server_url.text + "|tovik";
  EXPECT_EQ(marks.valid_shift_request(key), 3);
  EXPECT_EQ(request(5)->dump(), "\"waiting\"");
  EXPECT_EQ(marks.valid_shift_request(key), 5);
  EXPECT_TRUE(world.sent().empty());

  // A shift counts as running up to and including its last second; a minute past the end it is
  // collected.
  world.game().tavern.current_action = {Kind::CityGuard, 2, 0, world.local_now()};
  EXPECT_EQ(request(2)->dump(), "\"already\"");  // at the exact end
  world.game().tavern.current_action = {Kind::CityGuard, 2, 0, world.local_now() - 60s};
  EXPECT_EQ(request(2)->dump(), "\"collected\"");
  // Collecting ends the call: no PlayerWorkStart follows, although two hours were asked for.
  EXPECT_EQ(world.sent(), (std::vector<std::string>{"PlayerWorkFinished:"}));
  EXPECT_EQ(world
                .call(commands::all_accounts::request_city_guard, "request_city_guard",
                      {{"index", 4}, {"hours", 1}})
                .error(),
            "Invalid session index");

  // Every open session in turn; one without a game state is "not_loaded".
  world.game(1).tavern.current_action = {Kind::Quest, 0, 1, world.local_now() + 600s};
  world.state.sessions->list.slots[2]->session->game_state.reset();
  world.game().tavern.current_action = {};
  const auto rows = world.call(commands::all_accounts::city_guard_all, "city_guard_all", {})->dump();
  const auto row = [&](const char* outcome) {
    // Doubled braces are fmt's way of writing literal ones. Name and address are the same in each
    // row because all the sessions belong to one account.
    return fmt::format(R"({{"username":"tovik","server_url":"{}","outcome":"{}"}})",
                       world.state.sessions->list.slots[0]->session->server_url.text, outcome);
  };
  EXPECT_EQ(rows, "[" + row("started") + "," + row("waiting") + "," + row("not_loaded") + "]");

  // A refusal is that character's outcome, in the server's words; the next one still starts.
  world.state.sessions->list.slots.pop_back();
  world.state.sessions->list.infos.pop_back();
  world.game(0).tavern.current_action = {};
  world.game(1).tavern.current_action = {};
  // One scripted answer for two idle characters: the first start is refused, the second gets the
  // normal answer.
  world.fakes.official().script("PlayerWorkStart", {"Error:the town watch is closed today"});
  tovik_sf_test::expect_golden(
      "replies/city_guard_all/one_refused.json",
      world.call(commands::all_accounts::city_guard_all, "city_guard_all", {})->dump());
}

// Converts a clock's system time to the local time type by way of the configured zone, cut to
// whole seconds. Planned battles below are set relative to this value.
tovik_sf_core::LocalTime ui_local_of(const tovik_sf_core::clock::Clock& clock) {
  const auto wall = std::chrono::floor<std::chrono::seconds>(clock.system_now());
  return tovik_sf_core::LocalTime{tovik_sf_core::local_time_zone()->to_local(wall).time_since_epoch()};
}

TEST(InterfaceCommandsIntegration, GuildButtonsForAllCharacters) {
  UiCommandsWorld world(2);
  const auto press = [&](const char* button) {
    const auto rows =
        world.call(commands::all_accounts::guild_button_all, "guild_button_all", {{"button", button}});
    EXPECT_TRUE(rows) << rows.error();
    std::vector<std::string> outcomes;
    for (const auto& row : read_reply(rows->dump()))
      outcomes.push_back(row["outcome"].get<std::string>());
    return outcomes;
  };
  // An unknown button fails before any session is touched.
  {
    // The call below runs on this same thread, so a body that tried to lock the first session
    // would not come back with an error.
    std::unique_lock busy(world.state.sessions->list.slots[0]->lock);
    EXPECT_EQ(
        world.call(commands::all_accounts::guild_button_all, "guild_button_all", {{"button", "x"}}).error(),
        "invalid args `button` for command `guild_button_all`: unknown variant `x`, expected one of "
        "`attack`, `defense`, `hydra`, `portal`");
  }
  world.game(0).guild.reset();
  world.state.sessions->list.slots[1]->session->game_state.reset();
  EXPECT_EQ(press("portal"), (std::vector<std::string>{"no_guild", "not_loaded"}));

  auto& guild = world.game(0).guild.emplace();
  guild.name = "Owls";  // a guild without a name is dropped by the next answer
  const auto now = ui_local_of(world.clock);
  guild.attacking = gs::PlannedBattle{7, now + 600s};
  const auto attack =
      world.call(commands::all_accounts::guild_button_all, "guild_button_all", {{"button", "attack"}});
  ASSERT_TRUE(attack) << attack.error();
  tovik_sf_test::expect_golden("replies/guild_button_all/attack.json", attack->dump());
  // The first press left a mark for this battle, so the second does not join again.
  EXPECT_EQ(press("attack"), (std::vector<std::string>{"already", "not_loaded"}));
  // Remembered in guild_fights.txt: a new memory (as after a restart) still knows it.
  tovik_sf_lib::bot::guild_fights::GuildFightMemory reloaded(
      tovik_sf_lib::files::fixed_data_folder(world.data.data_dir()));
  // The key of a remembered fight holds the battle's time in system seconds. The battle was
  // planned 600 seconds ahead in local time, so its key is expected at `stamp + 600`.
  const auto stamp =
      std::chrono::floor<std::chrono::seconds>(world.clock.system_now()).time_since_epoch().count();
  EXPECT_TRUE(reloaded.guild_fight_memory(
      tovik_sf_lib::bot::guild_fights::guild_fight_key("https://s1.sfgame.net/|tovik", true, stamp + 600),
      stamp));
  // One second in the past is enough for a battle to count as not planned.
  guild.defending = gs::PlannedBattle{7, now - 1s};
  EXPECT_EQ(press("defense")[0], "nothing_planned");

  EXPECT_EQ(press("hydra")[0], "no_pet");
  guild.pet_id = 3;
  guild.hydra.remaining_fights = 2;
  guild.hydra.next_battle = now + 60s;
  EXPECT_EQ(press("hydra")[0], "cooldown");
  // `next_battle` still lies 60 seconds ahead, so both reasons apply now, and the used-up fights
  // win over the cooldown.
  guild.hydra.remaining_fights = 0;
  EXPECT_EQ(press("hydra")[0], "done_today");

  // 98 and 99 are the two sides of the level limit for the portal.
  world.game(0).character.level = 98;
  EXPECT_EQ(press("portal")[0], "level");
  world.game(0).character.level = 99;
  guild.portal.life_percentage = 40;
  world.fakes.official().clear_requests();
  EXPECT_EQ(press("portal")[0], "done");
  EXPECT_EQ(world.sent(), (std::vector<std::string>{"GroupPortalBattle:"}));
}

TEST(InterfaceCommandsIntegration, TreatPurchaseByHand) {
  UiCommandsWorld world;
  const auto buy = [&](std::uint64_t index, std::uint64_t position) {
    return world.call(commands::worldboss::buy_hellevator_treat, "buy_hellevator_treat",
                      {{"index", index}, {"position", position}});
  };
  auto& h = world.game().hellevator;
  const auto now = world.local_now();
  // The event runs from an hour ago to an hour ahead, which puts the present inside the climb.
  h.start = now - 3600s;
  h.end = now + 3600s;
  auto& active = h.active.emplace();
  active.current_floor = 4;
  active.key_cards = 9;
  active.shop_items[1] = {tovik_sf_core::command::HellevatorTreat::ChillIceCream, false, 4, 2, 2};
  // The third value is the price. Zero counts as unreadable, and so does 4'294'967'295, the
  // largest 32-bit value, which is tried below.
  active.shop_items[2] = {tovik_sf_core::command::HellevatorTreat::BeerBiscuit, false, 0, 2, 2};
  EXPECT_EQ(buy(9, 1).error(), "Invalid session index");
  EXPECT_EQ(buy(0, 3).error(), "That shop slot is not on offer right now");
  EXPECT_EQ(buy(0, 2).error(), "That slot has no readable price");
  active.shop_items[2].price = 4'294'967'295u;
  EXPECT_EQ(buy(0, 2).error(), "That slot has no readable price");
  EXPECT_TRUE(world.sent().empty());

  // The bot's memory of a refused purchase of this offer goes before the send.
  auto& cooldowns = tovik_sf_lib::bot::process_registries().cooldowns;
  // The mark names the account, the shop position, the treat and its price, so it belongs to this
  // one offer.
  const auto mark = world.state.sessions->list.slots[0]->session->server_url.text +
                    "|tovik|hellevator-buy|1|ChillIceCream|4";
  cooldowns.cooldown_mark(mark);
  world.fakes.official().script("GroupTournamentMerchantBuy", {"Error:not enough key cards"});
  EXPECT_EQ(buy(0, 1).error(), "Server responded with error: not enough key cards");
  // The purchase was refused, yet the mark is gone: it is cleared before the send, and a refusal
  // by hand does not set it again.
  EXPECT_FALSE(cooldowns.cooldown_active(mark, 3600s));
  tovik_sf_test::expect_golden("replies/buy_hellevator_treat/bought.json", buy(0, 1)->dump());
  // The refused attempt and the accepted one send the same request.
  EXPECT_EQ(world.sent(), (std::vector<std::string>{"GroupTournamentMerchantBuy:2/4/4/1",
                                                    "GroupTournamentMerchantBuy:2/4/4/1"}));

  // Outside the climb (the reward can be claimed) no slot is on offer.
  h.start = now - 7200s;
  h.end = now - 3600s;
  h.collect_time_end = now + 3600s;
  // The same position was sold a moment ago. Just the times have changed: the climb is over, while
  // the time to collect still runs.
  EXPECT_EQ(buy(0, 1).error(), "That shop slot is not on offer right now");
}

}  // namespace
