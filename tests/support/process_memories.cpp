/*
 * Puts the process-wide state of many modules back to a known start, so that what one test
 * learned, cached or switched on does not reach the next. One function calls the reset each module
 * offers, sets three global flags to false and installs the offline outside addresses. A
 * GoogleTest listener runs that function at the start of each test, and a registration function
 * hooks the listener into the test program. State added to a module stays behind between tests
 * until its reset is called here too.
 */
#include "tests/support/process_memories.hpp"

#include <gtest/gtest.h>

#include "app/accounts/login/auto_login.hpp"
#include "app/analytics/analytics.hpp"
#include "app/battle_history/battle_history.hpp"
#include "app/bot/daily/idle_game.hpp"
#include "app/bot/dungeons/legendary_dungeon/bookkeeping.hpp"
#include "app/bot/engine/event_log.hpp"
#include "app/bot/engine/notification_queue.hpp"
#include "app/bot/engine/session_tally.hpp"
#include "app/bot/engine/zustand_dump.hpp"
#include "app/bot/items/item/locks.hpp"
#include "app/bot/registries/registries_testing.hpp"
#include "app/bot/settings_autopilot/mod.hpp"
#include "app/context/outside_addresses.hpp"
#include "app/files/paths.hpp"
#include "app/files/state_file.hpp"
#include "app/runtime/retention.hpp"
#include "app/runtime/runtime_limits.hpp"
#include "app/simulation/fight_calibration.hpp"
#include "app/simulation/honour_book.hpp"
#include "app/tray.hpp"
#include "app/twitch/account_handover.hpp"
#include "app/twitch/twitch.hpp"
#include "app/twitch/twitch_embed.hpp"
#include "app/twitch/twitch_multi.hpp"
#include "app/twitch/webview_embed.hpp"
#include "core/gamestate/mod.hpp"
#include "core/gamestate/tavern.hpp"
#include "core/protocol/flavour.hpp"
#include "core/protocol/legacy_save.hpp"
#include "core/redact.hpp"
#include "core/wire/command_keys.hpp"
#include "tests/support/offline_services.hpp"

namespace tovik_sf_test {

// Most steps empty something, but the last one installs a value, so the state afterwards is the
// tests' baseline and not that of a freshly started program.
void forget_process_memories() {
  tovik_sf_core::redact::forget_secrets_for_testing();
  tovik_sf_core::protocol::forget_learned_endpoints_for_testing();
  tovik_sf_core::protocol::forget_legacy_summaries_for_testing();
  tovik_sf_core::gamestate::forget_reported_legendaries_for_testing();
  tovik_sf_core::gamestate::forget_reported_expedition_targets_for_testing();
  tovik_sf_core::wire::forget_hold_backs_and_sends_for_testing();
  tovik_sf_lib::files::forget_config_fallback_for_testing();
  tovik_sf_lib::simulation::forget_calibration_cache_for_testing();
  tovik_sf_lib::simulation::forget_honour_books_for_testing();
  tovik_sf_lib::account_handover::forget_for_testing();
  tovik_sf_lib::bot::session_tally::forget_for_testing();
  tovik_sf_lib::bot::notification_queue::forget_for_testing();
  tovik_sf_lib::bot::renew_process_registries_for_testing();
  tovik_sf_lib::bot::settings_autopilot::forget_states_for_testing();
  // The data folder is looked up anew for each of these resets, so they get the folder that is
  // current when the test starts.
  tovik_sf_lib::bot::item::reset_item_locks_for_testing(tovik_sf_lib::files::default_data_folder());
  tovik_sf_lib::bot::legendary_dungeon::reset_gelernt_for_testing(tovik_sf_lib::files::default_data_folder());
  tovik_sf_lib::bot::legendary_dungeon::reset_ld_runs_for_testing(tovik_sf_lib::files::default_data_folder());
  tovik_sf_lib::bot::legendary_dungeon::reset_ld_traces_for_testing(
      tovik_sf_lib::files::default_data_folder());
  // Keeping only the names of an empty list empties the still-out set.
  (void)tovik_sf_lib::login::still_out::matching({});
  tovik_sf_lib::bot::event_log::reset_for_testing();
  tovik_sf_lib::bot::idle_game::reset_idle_marks_for_testing();
  tovik_sf_lib::bot::zustand_dump::reset_for_testing();
  tovik_sf_lib::battle_history::reset_for_testing();
  tovik_sf_lib::analytics::forget_posted_prune_for_testing();
  tovik_sf_lib::runtime_limits::reset_to_defaults();
  tovik_sf_lib::retention::set_history_store({});
  tovik_sf_lib::webview_embed::forget_for_testing();
  tovik_sf_lib::twitch::forget_status_for_testing();
  tovik_sf_lib::twitch_embed::forget_probe();
  // The flag is a plain global with no reset function, so a test that left it true is undone by
  // assignment.
  tovik_sf_lib::twitch_embed::CORNER_VIEW = false;
  tovik_sf_lib::twitch_multi::forget_for_testing();
  tovik_sf_lib::tray::APP_EXITING = false;
  tovik_sf_lib::tray::EMBEDS_PAUSED = false;
  tovik_sf_lib::context::override_outside_addresses(offline_outside_addresses());
}

namespace {

// The base class handles the other events by doing nothing, so just the start of a test needs an
// override.
class ProcessMemoriesForgetter final : public ::testing::EmptyTestEventListener {
  // GoogleTest reports the start before it constructs the fixture, so whatever a fixture's
  // constructor or SetUp sets survives, while state left by SetUpTestSuite is wiped.
  void OnTestStart(const ::testing::TestInfo&) override { forget_process_memories(); }
};

}  // namespace

// GoogleTest takes ownership of the listener and deletes it. Call this once before RUN_ALL_TESTS;
// a second call would add a second listener and run the resets twice per test.
void forget_process_memories_before_each_test() {
  ::testing::UnitTest::GetInstance()->listeners().Append(new ProcessMemoriesForgetter);
}

}  // namespace tovik_sf_test
