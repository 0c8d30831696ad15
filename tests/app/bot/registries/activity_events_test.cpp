/*
 * Pins down how account events are queued and handed over as JSON text. A push stamps the event
 * with the clock's time and files it under its account; a drain merges all accounts, oldest first,
 * and empties the registry. Each account keeps its 100 newest events. The page's command returns
 * the same text from the process-wide registry, while the other tests use their own instance on a
 * fake clock. An exception inside a push costs that event only.
 */
#include "app/bot/registries/activity_events.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <new>

#include "app/bot/registries/registries.hpp"
#include "app/commands/activity_events.hpp"
#include "tests/support/fake_clock.hpp"

namespace {

using namespace std::chrono_literals;
using tovik_sf_lib::bot::activity_events::ActivityEvents;

TEST(ActivityEvents, DrainHandsOutEverythingOnceOldestFirst) {
  tovik_sf_test::FakeClock clock;
  ActivityEvents events(clock);
  EXPECT_EQ(events.drain_activity_events(), "[]");
  // The account key is split at its first bar into server_url and username.
  events.push_activity_event("https://s1.x/|Anna", "Won {amount} {reward} at the Dice Game", "success",
                             {{"amount", "5"}, {"reward", "Silver"}});
  clock.advance(1ms);
  events.push_activity_event("noserver", "Cleared {count} inbox messages", "info", {{"count", "3"}});
  // Same time, same account: push order.
  events.push_activity_event("noserver", "Cleared {count} inbox messages", "info", {{"count", "4"}});
  clock.advance(1ms);
  events.push_activity_event("https://s1.x/|Anna", "Fought the daily Demon Portal", "success", {});
  clock.advance(1ms);
  // Only the first bar separates, so the username is "Bob|Jr". A key without any bar, such as
  // "noserver", becomes the username with an empty server_url. Bars in parameter values mean
  // nothing.
  events.push_activity_event("srv|Bob|Jr", "Founded the guild {guild}", "success", {{"guild", "A|B"}});
  // The fake clock's default start, 2024-01-01 00:00 UTC, in milliseconds. The three advances of 1
  // ms give the later events t0 + 1 to t0 + 3.
  const std::int64_t t0 = 1704067200000;
  // Parsing and dumping strips the layout of the literal but keeps the member order, so the
  // comparison is on exact bytes. An ordinary nlohmann::json would sort the keys and never match.
  EXPECT_EQ(events.drain_activity_events(), nlohmann::ordered_json::parse(R"([
    {"server_url":"https://s1.x/","username":"Anna","key":"Won {amount} {reward} at the Dice Game",
     "kind":"success","params":[["amount","5"],["reward","Silver"]],"ts":)" +
                                                                          std::to_string(t0) + R"(},
    {"server_url":"","username":"noserver","key":"Cleared {count} inbox messages","kind":"info",
     "params":[["count","3"]],"ts":)" + std::to_string(t0 + 1) + R"(},
    {"server_url":"","username":"noserver","key":"Cleared {count} inbox messages","kind":"info",
     "params":[["count","4"]],"ts":)" + std::to_string(t0 + 1) + R"(},
    {"server_url":"https://s1.x/","username":"Anna","key":"Fought the daily Demon Portal","kind":"success",
     "params":[],"ts":)" + std::to_string(t0 + 2) + R"(},
    {"server_url":"srv","username":"Bob|Jr","key":"Founded the guild {guild}","kind":"success",
     "params":[["guild","A|B"]],"ts":)" + std::to_string(t0 + 3) + R"(}])")
                                                .dump());
  EXPECT_EQ(events.drain_activity_events(), "[]");
}

// The page's drain passes the registry's text on as it stands: the bytes it gave read back.
TEST(ActivityEvents, ThePagesDrainIsTheRegistrysText) {
  // Other tests in the process may have pushed here, so the registry is drained once before
  // anything is expected of it.
  auto& registry = tovik_sf_lib::bot::process_registries().activity_events;
  (void)registry.drain_activity_events();
  tovik_sf_lib::dispatch::CommandContext call;
  const auto empty = tovik_sf_lib::commands::drain_activity_events(call, nlohmann::json::object());
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_EQ(empty->dump(), "[]");
  // Covers what escaping can get wrong: letters outside ASCII, quotes, a backslash, a control
  // character and bytes that are not UTF-8.
  registry.push_activity_event("https://s1.x/|J\u00fcrgen", "Won {amount} \u2713", "success",
                               {{"amount", "5 \"q\" \\ \b"}, {"broken", "\xff\xfe"}});
  registry.push_activity_event("https://s1.x/|J\u00fcrgen", "Nothing", "info", {});
  const auto drained = tovik_sf_lib::commands::drain_activity_events(call, nlohmann::json::object());
  ASSERT_TRUE(drained) << drained.error();
  ASSERT_TRUE(drained->is_text());
  const auto read = nlohmann::ordered_json::parse(drained->text());
  // The text must already have the form the JSON library would write, with the same escapes,
  // spacing and member order.
  EXPECT_EQ(drained->dump(), read.dump());
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0]["username"], "J\u00fcrgen");
  // Each of the two invalid bytes is replaced by its own U+FFFD, so the event survives and the
  // text stays valid.
  EXPECT_EQ(read[0]["params"][1][1], "\uFFFD\uFFFD");
}

TEST(ActivityEvents, KeepsTheHundredNewestPerAccount) {
  tovik_sf_test::FakeClock clock;
  ActivityEvents events(clock);
  // 101 pushes per account are one too many, so i = 0 is dropped from each and 1 to 100 remain,
  // 200 events in all. The limit counts per account: a shared one would leave fewer.
  for (int i = 0; i < 101; ++i) {
    events.push_activity_event("srv|a", "n", "info", {{"i", std::to_string(i)}});
    events.push_activity_event("srv|b", "n", "info", {{"i", std::to_string(i)}});
    clock.advance(1ms);
  }
  auto drained = nlohmann::json::parse(events.drain_activity_events());
  ASSERT_EQ(drained.size(), 200u);
  // The first push of each account is gone; the two accounts interleave by time.
  for (std::size_t k = 0; k < drained.size(); ++k) {
    // Two events share each millisecond, hence k / 2: positions 0 and 1 hold "1", positions 198
    // and 199 hold "100".
    EXPECT_EQ(drained[k]["params"][0][1], std::to_string(1 + k / 2)) << k;
  }
  EXPECT_NE(drained[0]["username"], drained[1]["username"]);
}

// Arms a single throw. The probe clears it before throwing, so the next push runs normally.
bool g_throw_next = false;
void throwing_probe() {
  if (g_throw_next) {
    g_throw_next = false;
    throw std::bad_alloc();
  }
}

// The probe runs inside a push. The failed event is lost without an exception reaching the caller,
// and the push after it must neither block nor fail.
TEST(ActivityEvents, AHolderThatThrewLeavesTheRegistryWorking) {
  tovik_sf_test::FakeClock clock;
  ActivityEvents events(clock);
  events.set_probe_for_testing(throwing_probe);
  events.push_activity_event("srv|a", "first", "info", {});
  g_throw_next = true;
  events.push_activity_event("srv|a", "dropped", "info", {});  // does not throw out of the push
  events.push_activity_event("srv|a", "after", "info", {});
  auto drained = nlohmann::json::parse(events.drain_activity_events());
  ASSERT_EQ(drained.size(), 2u);
  EXPECT_EQ(drained[0]["key"], "first");
  EXPECT_EQ(drained[1]["key"], "after");
}

}  // namespace
