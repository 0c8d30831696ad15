// Starting, stopping and configuring bots by session index through the real engine (its modules
// replaced by idle ones, its sends by a stand-in that answers at once), and the status and game-state
// queries, over a temporary data folder.

#include "app/commands/bot.hpp"
#include "app/commands/game_commands.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <thread>

#include "app/bot/engine/engine.hpp"
#include "app/config/bot_config_json.hpp"
#include "app/config/methods.hpp"
#include "app/runtime/logging.hpp"
#include "tests/support/engine_fixture.hpp"
#include "tests/support/held_write.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/wait_for.hpp"

namespace tovik_sf_lib::commands::bot {
namespace {

namespace engine = tovik_sf_lib::bot::engine;
namespace methods = config::methods;
using tovik_sf_lib::bot::BotHandle;
using tovik_sf_lib::bot::BotStatus;
using namespace std::chrono_literals;

constexpr char kBotCmdServer[] = "https://s1.sfgame.net/";

// Stands in for each real module: run() returns a default result at once, so a started bot goes
// through the engine without playing.
std::unique_ptr<tovik_sf_lib::bot::ModuleFuture> bot_cmd_idle_module(const tovik_sf_lib::bot::RunContext&,
                                                                     const config::BotConfig&) {
  struct Idle final : tovik_sf_lib::bot::ModuleFuture {
    tovik_sf_lib::bot::ModuleResult run() override { return {}; }
  };
  return std::make_unique<Idle>();
}

tovik_sf_lib::bot::ModuleTable bot_cmd_idle_table() {
  tovik_sf_lib::bot::ModuleTable table{};
  table.constructors.fill(&bot_cmd_idle_module);
  return table;
}
// The environment carries only a pointer to this table, and bot threads may read it after env()
// has returned, so it must outlive every test.
const tovik_sf_lib::bot::ModuleTable kBotCmdIdleTable = bot_cmd_idle_table();

// Drives the commands against an AppState whose session list covers three cases at fixed indexes:
// a session with its record, an emptied slot, and a session without a record. Most tests rely on
// those positions.
class BotCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::hooks().send = [](tovik_sf_core::session::Session&, const tovik_sf_core::command::Command&,
                              std::stop_token) -> std::expected<void, tovik_sf_core::GameError> {
      return {};
    };
    // 0: Anna with her record; 1: emptied by a logout; 2: a session without a record.
    auto& list = state_.sessions->list;
    // slots and infos run in parallel and the position in them is the session index, so each push
    // to one needs a push to the other.
    list.slots.push_back(tovik_sf_test::make_slot("Anna", kBotCmdServer));
    list.infos.push_back(SessionInfo{kBotCmdServer, "Anna", ""});
    // A logout leaves an empty slot rather than closing the gap, which is why Bert keeps index 2.
    list.slots.push_back(nullptr);
    list.infos.push_back(std::nullopt);
    list.slots.push_back(tovik_sf_test::make_slot("Bert", kBotCmdServer));
    list.infos.push_back(std::nullopt);
  }
  void TearDown() override {
    engine::stop_all_bots(state_);
    engine::hooks() = {};
    // Storing a configuration can change the process-wide logging switches, so they are put back
    // for the next test.
    logging::set_logging_switches(false, false);
  }

  tovik_sf_lib::bot::EngineEnv env() const {
    tovik_sf_lib::bot::EngineEnv env;
    env.modules = &kBotCmdIdleTable;
    env.data_folder = tovik_sf_lib::files::fixed_data_folder(data_.data_dir());
    return env;
  }
  // The poll interval serves as a label: each test gives its configurations different numbers and
  // reads them back to see which one was run or saved.
  static config::BotConfig config_with_poll(std::uint32_t secs) {
    auto config = tovik_sf_test::quiet_config();
    config.poll_interval_secs = secs;
    return config;
  }
  // Returns a shared pointer taken under the lock, so a test can go on inspecting a handle after
  // the command has removed it from the map.
  std::shared_ptr<BotHandle> handle_at(std::size_t index) {
    std::shared_lock lock(state_.bots->lock);
    const auto it = state_.bots->bots.find(index);
    return it == state_.bots->bots.end() ? nullptr : it->second;
  }
  std::optional<config::BotConfig> own_file(const std::string& name) {
    return methods::load_for_character(config_storage(), kBotCmdServer, name);
  }
  // The type of the body parameter picks the command overload over the direct one of the same
  // name, such as start_bot(state, index, config, env). The name matters as well, since argument
  // errors quote it.
  CommandResult call(CommandResult (*body)(CommandContext&, const nlohmann::json&), std::string_view name,
                     const nlohmann::json& args) {
    CommandContext context{.shell = nullptr, .state = &state_, .command = name};
    return body(context, args);
  }

  tovik_sf_test::TempDataFolder data_;
  AppState state_;
};

TEST_F(BotCommandsTest, IndexWithoutSessionGivesEachCommandsAnswer) {
  auto whole = config_with_poll(77);
  ASSERT_TRUE(methods::save_bot_config(config_storage(), whole));
  nlohmann::json config_arg = nlohmann::json::parse(config::bot_config_serialise(config_with_poll(88)));
  // Index 1 is an emptied slot and 9 lies past the end of the list; both must get the same
  // answers.
  for (const std::uint64_t index : {1u, 9u}) {
    SCOPED_TRACE(index);
    const nlohmann::json at = {{"index", index}};
    EXPECT_EQ(call(start_bot, "start_bot", {{"index", index}, {"config", config_arg}}).error(),
              "Invalid session index");
    // Only starting is an error here. Stopping and asking for a state answer null, and the status
    // is the plain "Stopped".
    EXPECT_TRUE(call(stop_bot, "stop_bot", at)->json().is_null());
    EXPECT_EQ(call(get_bot_status, "get_bot_status", at)->dump(), "\"Stopped\"");
    EXPECT_TRUE(call(get_game_state, "get_game_state", at)->json().is_null());
    const auto shown = call(get_bot_config, "get_bot_config", at);
    // With no character to look up, the reply is the whole configuration saved above, recognisable
    // by its 77.
    EXPECT_EQ(config::bot_config_from_text(shown->dump())->poll_interval_secs, 77u);
  }
  // Storing for an unknown index writes the whole-configuration file.
  EXPECT_TRUE(call(update_bot_config, "update_bot_config", {{"index", 9}, {"config", config_arg}}));
  EXPECT_EQ(methods::load_bot_config(config_storage()).poll_interval_secs, 88u);
  EXPECT_TRUE(state_.bots->bots.empty());
  EXPECT_EQ(call(get_all_bot_statuses, "get_all_bot_statuses", {})->dump(), "{}");
}

TEST_F(BotCommandsTest, StartChoosesTheOwnFileAndSavesTheLayer) {
  // No file of her own: the argument runs and becomes her layer, so a later start keeps it.
  ASSERT_TRUE(start_bot(state_, 0, config_with_poll(41), env()));
  EXPECT_EQ(handle_at(0)->config->get().poll_interval_secs, 41u);
  ASSERT_TRUE(own_file("Anna"));
  EXPECT_EQ(own_file("Anna")->poll_interval_secs, 41u);
  const auto first = handle_at(0);
  // The second start swaps the handle for a new one, but the file saved by the first start wins
  // over the argument: 41 stays and 42 is dropped.
  ASSERT_TRUE(start_bot(state_, 0, config_with_poll(42), env()));
  EXPECT_NE(handle_at(0), first);
  EXPECT_EQ(handle_at(0)->config->get().poll_interval_secs, 41u);
  EXPECT_EQ(get_bot_status(state_, 0), BotStatus::running());

  // Without a record the argument runs and nothing is saved.
  ASSERT_TRUE(start_bot(state_, 2, config_with_poll(43), env()));
  EXPECT_EQ(handle_at(2)->config->get().poll_interval_secs, 43u);
  // The slot does carry the name Bert, but without the record in infos no layer is written for
  // him.
  EXPECT_FALSE(own_file("Bert"));
  EXPECT_EQ(call(get_all_bot_statuses, "get_all_bot_statuses", {})->dump(),
            R"({"0":"Running","2":"Running"})");

  stop_bot(state_, 0);
  // A second stop finds no bot and must pass quietly.
  stop_bot(state_, 0);
  EXPECT_EQ(get_bot_status(state_, 0), BotStatus::stopped());
  EXPECT_EQ(state_.bots->bots.size(), 1u);

  // A bot left under an index that no longer names a session is stopped all the same.
  const auto stale = handle_at(2);
  {
    // Bert's bot is still running, so the slot is emptied under the exclusive lock, as any other
    // writer of the list would do it.
    std::unique_lock lock(state_.sessions->lock);
    state_.sessions->list.slots[2] = nullptr;
  }
  // The start is refused, yet it still clears away the old bot under that index; otherwise that
  // bot would run on with no session behind it.
  EXPECT_EQ(start_bot(state_, 2, config_with_poll(44), env()).error(), "Invalid session index");
  EXPECT_FALSE(handle_at(2));
  EXPECT_TRUE(stale->cancel.stop_requested());
}

TEST_F(BotCommandsTest, TheLayerIsSavedBeforeTheHandleIsListed) {
  // The bot writes nothing of its own and waits in its first update, so the one held write is the layer.
  engine::hooks().send = [](tovik_sf_core::session::Session&, const tovik_sf_core::command::Command&,
                            std::stop_token stop) -> std::expected<void, tovik_sf_core::GameError> {
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    // The predicate is never true, so the wait ends only when a stop is requested. That keeps the
    // bot inside its first send until TearDown stops it.
    cv.wait(lock, stop, [] { return false; });
    return std::unexpected(tovik_sf_core::GameError::cancelled());
  };
  auto quiet = env();
  // Without a data folder the bot itself has nowhere to write, so it cannot be the one caught by
  // the held write.
  quiet.data_folder = [] { return std::optional<std::filesystem::path>(); };
  // start_bot has to run on another thread from here on, because it blocks inside the held save
  // while this thread looks at the map.
  tovik_sf_test::HeldWrite held;
  auto started =
      std::async(std::launch::async, [&] { return start_bot(state_, 0, config_with_poll(41), quiet); });
  held.wait_until_held();
  EXPECT_FALSE(handle_at(0)) << "the handle was listed before the layer was saved";
  // The write must be let go before started.get(), which would otherwise wait for a start that
  // cannot finish.
  held.release();
  ASSERT_TRUE(started.get());
  EXPECT_TRUE(handle_at(0));
  ASSERT_TRUE(own_file("Anna"));
  EXPECT_EQ(own_file("Anna")->poll_interval_secs, 41u);
}

TEST_F(BotCommandsTest, OverlappingStartsLeaveOneStoppableBot) {
  {
    // The jthreads join at the end of this block, so the checks below see the map after all four
    // starts have returned. Which of the four bots survives is left open.
    std::vector<std::jthread> starts;
    for (int i = 0; i < 4; ++i)
      starts.emplace_back([&, i] { EXPECT_TRUE(start_bot(state_, 2, config_with_poll(50 + i), env())); });
  }
  ASSERT_EQ(state_.bots->bots.size(), 1u);
  const auto survivor = handle_at(2);
  stop_bot(state_, 2);
  EXPECT_TRUE(state_.bots->bots.empty());
  EXPECT_TRUE(survivor->cancel.stop_requested());
  // task is read under its own lock. Once stop_bot has returned, the handle must hold no task any
  // more.
  std::lock_guard lock(survivor->task_lock);
  EXPECT_FALSE(survivor->task);
}

TEST_F(BotCommandsTest, StatusesWriteErrorsAsObjects) {
  // This handle has a status cell and no thread, enough for the status queries. The quote and the
  // line break in its message check that the reply escapes them.
  auto failed = std::make_shared<BotHandle>();
  failed->status_cell =
      std::make_shared<tovik_sf_lib::bot::Cell<BotStatus>>(BotStatus::failed("bad \"x\"\n"));
  state_.bots->bots[2] = failed;
  EXPECT_EQ(call(get_bot_status, "get_bot_status", {{"index", 2}})->dump(), R"({"Error":"bad \"x\"\n"})");
  EXPECT_EQ(call(get_all_bot_statuses, "get_all_bot_statuses", {})->dump(),
            R"({"2":{"Error":"bad \"x\"\n"}})");
  // Taken out by hand, so that stop_all_bots in TearDown does not meet this partly filled handle.
  state_.bots->bots.clear();
}

TEST_F(BotCommandsTest, ConfigurationOwnFileBeatsWholeFileAndUpdateStoresTheLayer) {
  ASSERT_TRUE(methods::save_bot_config(config_storage(), config_with_poll(60)));
  // Anna has no file yet, so she gets the whole configuration with 60; as soon as her own file
  // exists, its 61 wins.
  EXPECT_EQ(get_bot_config(state_, 0).poll_interval_secs, 60u);
  ASSERT_TRUE(methods::save_for_character(config_storage(), config_with_poll(61), kBotCmdServer, "Anna"));
  EXPECT_EQ(get_bot_config(state_, 0).poll_interval_secs, 61u);

  // A running bot takes the new configuration; the layer is stored, bot_config.json left alone.
  ASSERT_TRUE(start_bot(state_, 0, config_with_poll(62), env()));
  ASSERT_TRUE(update_bot_config(state_, 0, config_with_poll(63)));
  // The start above ran with 61 from her file, not with its argument 62; the update then puts 63
  // into both the running bot and the file.
  EXPECT_EQ(handle_at(0)->config->get().poll_interval_secs, 63u);
  EXPECT_EQ(own_file("Anna")->poll_interval_secs, 63u);
  EXPECT_EQ(methods::load_bot_config(config_storage()).poll_interval_secs, 60u);

  // Applying to all replaces running configurations and writes only the whole file.
  const auto all = nlohmann::json::parse(config::bot_config_serialise(config_with_poll(64)));
  EXPECT_TRUE(
      call(apply_config_to_all_bots, "apply_config_to_all_bots", {{"config", all}})->json().is_null());
  EXPECT_EQ(handle_at(0)->config->get().poll_interval_secs, 64u);
  EXPECT_EQ(methods::load_bot_config(config_storage()).poll_interval_secs, 64u);
  // Her own file keeps 63 while her bot runs with 64. As a start prefers the own file, her next
  // start would go back to 63.
  EXPECT_EQ(own_file("Anna")->poll_interval_secs, 63u);
  EXPECT_TRUE(call(apply_config_to_all_bots, "apply_config_to_all_bots", {{"config", 5}})
                  .error()
                  .starts_with("invalid args `config` for command `apply_config_to_all_bots`: "));
}

TEST_F(BotCommandsTest, SaveFailureIsTheReplyWithItsReasonOnce) {
  // A folder where the file should be makes the save fail: the whole file, then Anna's own layer.
  std::filesystem::create_directories(data_.data_dir() / "bot_config.json" / "x");
  // Index 9 has no session, so this save goes to bot_config.json, where the folder stands in the
  // way. The folder inside it keeps it from being empty, so it cannot simply be replaced.
  const auto failed = update_bot_config(state_, 9, config_with_poll(70));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Settings could not be saved: Is a directory");

  std::filesystem::create_directories(
      *methods::character_stufe_path(config_storage(), kBotCmdServer, "Anna") / "x");
  const auto own = update_bot_config(state_, 0, config_with_poll(71));
  ASSERT_FALSE(own);
  // For a character's own layer the message names the character, with the system's reason given
  // once in brackets.
  EXPECT_EQ(own.error(), "Settings for Anna: could not be saved (Is a directory)");
}

TEST_F(BotCommandsTest, LoggingSwitchLines) {
  logging::install_logger();
  const auto lines_of = [&](bool diagnostic, bool quiet) {
    // Remembers the number of the newest record, or 0 for an empty ring, so that only lines
    // written by this one update are collected.
    const auto after = logging::ring_entries().empty() ? 0 : logging::ring_entries().back().seq;
    auto config = config_with_poll(5);
    config.diagnostic_logging = diagnostic;
    config.quiet_logging = quiet;
    EXPECT_TRUE(update_bot_config(state_, 9, config));
    std::vector<std::string> lines;
    // Other parts of the program may log during the update as well; the target keeps just the
    // lines about the switches.
    for (const auto& entry : logging::ring_entries_after(after))
      if (entry.target == "tovik_sf_lib::logging") lines.push_back(entry.message);
    return lines;
  };
  logging::set_logging_switches(false, false);
  EXPECT_TRUE(lines_of(false, false).empty());
  // The quiet line is an info record that quiet logging already holds back.
  EXPECT_TRUE(lines_of(false, true).empty());
  // Turns both switches off again, since quiet logging is still on from the call before and the
  // next check needs both to change.
  lines_of(false, false);
  // With diagnostic logging switched on in the same update, the quiet line does get through, after
  // the verbose one.
  EXPECT_EQ(lines_of(true, true),
            (std::vector<std::string>{"Verbose (TRACE/DEBUG) logging ENABLED",
                                      "Quiet logging ENABLED: warnings and errors only"}));
}

TEST_F(BotCommandsTest, GameStateWaitsForTheSessionWithoutHoldingTheList) {
  const auto slot = state_.sessions->list.slots[0];
  // Declared outside the block on purpose: a future from std::async waits in its destructor, and
  // doing so with the slot still locked would hang if a check left the block early.
  std::future<CommandResult> reply;
  {
    std::unique_lock held(slot->lock);
    reply = std::async(std::launch::async, [&] {
      return call(get_game_state, "get_game_state", {{"index", 0}});
    });
    // The query cannot finish while this thread holds the slot's lock, so a timeout is the
    // expected result.
    EXPECT_EQ(reply.wait_for(50ms), std::future_status::timeout);
    // A login appending a session gets the list while the query waits.
    auto writer = std::async(std::launch::async, [&] {
      std::unique_lock lock(state_.sessions->lock);
      state_.sessions->list.slots.push_back(nullptr);
      state_.sessions->list.infos.push_back(std::nullopt);
    });
    // The writer needs the list's lock exclusively. Were the query to keep that lock while waiting
    // for the slot, the writer would be stuck too and this would time out.
    EXPECT_EQ(writer.wait_for(5s), std::future_status::ready);
  }
  const auto view = nlohmann::json::parse(reply.get()->dump());
  EXPECT_TRUE(view["lookup"].is_object());
  EXPECT_EQ(view["character"]["level"], 10);

  // Logged in without a game state yet: null.
  {
    std::unique_lock lock(slot->lock);
    slot->session->game_state.reset();
  }
  EXPECT_TRUE(call(get_game_state, "get_game_state", {{"index", 0}})->json().is_null());
}

// A handle with cells only (no thread), as a bot shows itself to readers of the bot map.
std::shared_ptr<BotHandle> bot_cmd_shown_bot(BotStatus status, std::string task, std::uint8_t module) {
  auto handle = std::make_shared<BotHandle>();
  handle->status_cell = std::make_shared<tovik_sf_lib::bot::Cell<BotStatus>>(std::move(status));
  handle->current_task_cell = std::make_shared<tovik_sf_lib::bot::Cell<std::string>>(std::move(task));
  handle->current_module = std::make_shared<tovik_sf_lib::bot::Cell<std::uint8_t>>(module);
  return handle;
}

TEST_F(BotCommandsTest, PollShowsEachRunningBotAndTheAskedCharacter) {
  const auto poll_at = [&](std::uint64_t index) {
    // Parsed as ordered JSON, so the dumps compared below keep the order in which the reply was
    // written.
    return nlohmann::ordered_json::parse(call(commands::poll, "poll", {{"index", index}})->dump());
  };
  const auto text = call(commands::poll, "poll", {{"index", 0}})->dump();
  EXPECT_TRUE(text.starts_with(R"({"statuses":{},"tasks":{},"modules":{},"game_state":{)")) << text;
  EXPECT_TRUE(text.ends_with(R"(},"queue_len":0})")) << text;
  auto quiet = poll_at(0);
  // The poll leaves lookup null, whereas get_game_state returns it as an object in the test above.
  EXPECT_TRUE(quiet["game_state"]["lookup"].is_null());
  EXPECT_EQ(quiet["queue_len"], 0);

  // Cara gets index 3 and level 31, so her state can be told apart from the level 10 of the other
  // sessions.
  state_.sessions->list.slots.push_back(tovik_sf_test::make_slot("Cara", kBotCmdServer, 31));
  state_.sessions->list.infos.push_back(std::nullopt);
  state_.bots->bots[0] = bot_cmd_shown_bot(BotStatus::running(), "Fighting", 14);
  state_.bots->bots[3] =
      bot_cmd_shown_bot(BotStatus::failed("boom"), "Waiting", tovik_sf_lib::bot::kNoModule);
  for (int k = 0; k < 3; ++k)
    state_.queue->commands.push_back({static_cast<std::uint64_t>(k), 0, {}});
  // Bert (2) runs no bot: only the two bots have entries, his state is the one shown.
  const auto shown = poll_at(2);
  EXPECT_EQ(shown["statuses"].dump(), R"({"0":"Running","3":{"Error":"boom"}})");
  EXPECT_EQ(shown["tasks"].dump(), R"({"0":"Fighting","3":"Waiting"})");
  // The module number is shown as a name, here 14 as "Arena", and kNoModule becomes null; the
  // entry itself stays.
  EXPECT_EQ(shown["modules"].dump(), R"({"0":"Arena","3":null})");
  EXPECT_EQ(shown["game_state"]["character"]["level"], 10);
  EXPECT_EQ(shown["queue_len"], 3);
  EXPECT_EQ(poll_at(3)["game_state"]["character"]["level"], 31);

  // Past the list, an emptied slot and a state not there yet: null, never a failure.
  state_.sessions->list.slots[3]->session->game_state.reset();
  // In turn: an emptied slot, Cara without a state, and an index past the list. The entries for
  // the two bots do not depend on the index asked for.
  for (const std::uint64_t index : {1u, 3u, 9u}) {
    const auto reply = poll_at(index);
    EXPECT_TRUE(reply["game_state"].is_null()) << index;
    EXPECT_EQ(reply["statuses"].size(), 2u);
  }
}

TEST_F(BotCommandsTest, StartAllRestartsEverySessionAndStopsBotsOfEmptiedSlots) {
  // Three occupied slots (0, 2, 3) and two empty ones (1, 4); a bot is left under the emptied 1.
  state_.sessions->list.slots.push_back(tovik_sf_test::make_slot("Cara", kBotCmdServer));
  state_.sessions->list.infos.push_back(std::nullopt);
  state_.sessions->list.slots.push_back(nullptr);
  state_.sessions->list.infos.push_back(std::nullopt);
  const auto stale = bot_cmd_shown_bot(BotStatus::running(), "", tovik_sf_lib::bot::kNoModule);
  state_.bots->bots[1] = stale;
  ASSERT_TRUE(methods::save_for_character(config_storage(), config_with_poll(41), kBotCmdServer, "Anna"));

  const auto started = start_all_bots(state_, config_with_poll(61), env());
  ASSERT_TRUE(started);
  // The count covers the occupied slots 0, 2 and 3 only; the stale bot under 1 is stopped but adds
  // nothing.
  EXPECT_EQ(*started, 3u);
  EXPECT_TRUE(stale->cancel.stop_requested());
  EXPECT_FALSE(handle_at(1));
  EXPECT_EQ(handle_at(0)->config->get().poll_interval_secs, 41u);  // her own file wins
  EXPECT_EQ(handle_at(2)->config->get().poll_interval_secs, 61u);
  EXPECT_EQ(handle_at(3)->config->get().poll_interval_secs, 61u);
  // The argument becomes bot_config.json although Anna has her own file.
  EXPECT_EQ(methods::load_bot_config(config_storage()).poll_interval_secs, 61u);

  const auto first = handle_at(2);
  ASSERT_TRUE(start_all_bots(state_, config_with_poll(62), env()));
  // Starting all again does not keep running bots: each gets a new handle and the old one is told
  // to stop.
  EXPECT_NE(handle_at(2), first);
  EXPECT_TRUE(first->cancel.stop_requested());
  EXPECT_TRUE(call(stop_all_bots, "stop_all_bots", {})->json().is_null());
  EXPECT_TRUE(state_.bots->bots.empty());
}

TEST_F(BotCommandsTest, StartAllWithoutSessionsLeavesRunningBotsAlone) {
  // A state of its own, because the fixture's list already has sessions to start.
  AppState empty;
  const auto running = bot_cmd_shown_bot(BotStatus::running(), "", tovik_sf_lib::bot::kNoModule);
  empty.bots->bots[0] = running;
  // The list is not empty but holds only an emptied slot, which must count as no session at all.
  empty.sessions->list.slots.push_back(nullptr);
  empty.sessions->list.infos.push_back(std::nullopt);
  EXPECT_EQ(start_all_bots(empty, config_with_poll(61), env()).error(), "No sessions available");
  // The refusal has to come before any bot is stopped, so a failed start of all bots leaves the
  // running one untouched.
  EXPECT_FALSE(running->cancel.stop_requested());
  EXPECT_EQ(empty.bots->bots.size(), 1u);
  empty.bots->bots.clear();
}

}  // namespace
}  // namespace tovik_sf_lib::commands::bot
