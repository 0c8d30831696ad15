// Raising older configurations to the current version, with their messages.

#include <gtest/gtest.h>

#include <algorithm>

#include "app/config/log.hpp"
#include "app/config/migrations.hpp"
#include "tests/support/log_capture.hpp"

namespace tovik_sf_lib::config {
namespace {

using tovik_sf_test::LogCapture;

// These texts are compared whole in the case table, so a change to a message's wording in the
// migration must be made here too. The messages kept as constants occur in several places; the
// others stand once, inside their own case.
const char* const kV1 =
    "Config migration v1: raised the mushroom reserve from 0 to 25. Set it back in Settings if you want no "
    "reserve.";
// Expected wherever a case starts below version 4 with world_boss_auto_upgrade still on. Cases
// that set the flag to false beforehand keep this step silent, so their lists leave the text out.
const char* const kV4 =
    "Config migration v4: turned OFF World Boss catapult upgrade buying. It has charged mushrooms repeatedly "
    "and the "
    "pricing rule is not yet established. Chests, targeting and ammunition are unaffected.";
// Ends the message list of each case that starts below version 5. The v4 step leaves the flag off
// whichever way it began, so v5 finds something to turn back on each time.
const char* const kV5 =
    "Config migration v5: re-enabled World Boss catapult upgrades. v4 turned them off because they charged "
    "mushrooms; that was the buy command asking for the mushroom button, and it is fixed. Purchases are paid "
    "in "
    "resources and the balance latch still guards every one.";

// Sets nothing but the version and leaves the other fields at their defaults. Cases lean on that:
// the one with a reserve of 5 at version 0 expects the v4 message without touching
// world_boss_auto_upgrade, so a changed default would alter its list.
BotConfig at(std::uint32_t version) {
  BotConfig config;
  config.config_version = version;
  return config;
}

TEST(Migrations, CurrentOrNewerIsLeftAlone) {
  // Version 10 is the current one and 11 stands for a newer configuration. Both must return false,
  // and 11 must not be lowered to 10.
  for (const std::uint32_t version : {10u, 11u}) {
    LogCapture log(methods_logger());
    BotConfig config = at(version);
    // A reserve of 0 is what the first step raises to 25, so a step that ran by mistake would show
    // in the value as well as in the log.
    config.min_mushrooms = 0;
    EXPECT_FALSE(migrate_config(config));
    EXPECT_EQ(config.config_version, version);
    EXPECT_EQ(config.min_mushrooms, 0u);
    EXPECT_TRUE(log.lines().empty());
  }
}

// A default configuration at version 9 has nothing for the v10 step to change. The call still
// returns true, because the version number moved, and it logs one debug line.
TEST(Migrations, NothingToCorrect) {
  LogCapture log(methods_logger());
  BotConfig config = at(9);
  EXPECT_TRUE(migrate_config(config));
  EXPECT_EQ(config.config_version, 10u);
  // An assertion rather than an expectation, because the checks after it read the first record.
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.records()[0].level, spdlog::level::debug);
  EXPECT_EQ(log.records()[0].text, "Config migrated from v9 to v10");
}

// Runs each case through all the steps above its version, not just the one it is named after. A
// case starting at version 2 passes v3 to v10, so its list must hold each message on the way, in
// step order.
TEST(Migrations, Steps) {
  struct Case {
    const char* name;
    std::uint32_t version;
    // Plain function pointers: the lambdas in the table convert to them as long as they capture
    // nothing.
    void (*prepare)(BotConfig&);
    void (*check)(const BotConfig&);
    // An empty list means the steps said nothing, not that nothing changed: the expedition
    // preference is switched on without a message.
    std::vector<std::string> messages;  // without the final debug line
  };
  const Case cases[] = {
      {"reserve raised from 0 at version 0",
       0,
       [](BotConfig& c) { c.min_mushrooms = 0; },
       [](const BotConfig& c) { EXPECT_EQ(c.min_mushrooms, 25u); },
       {kV1, kV4, kV5}},
      {"reserve of 5 stays",
       0,
       [](BotConfig& c) { c.min_mushrooms = 5; },
       [](const BotConfig& c) { EXPECT_EQ(c.min_mushrooms, 5u); },
       {kV4, kV5}},
      {"reserve 0 at version 1 stays",
       1,
       [](BotConfig& c) { c.min_mushrooms = 0; },
       [](const BotConfig& c) { EXPECT_EQ(c.min_mushrooms, 0u); },
       {kV4, kV5}},
      {"active hours become a window",
       1,
       [](BotConfig& c) {
         // With upgrades already off the v4 step has nothing to report, which leaves the v2 and v5
         // messages.
         c.world_boss_auto_upgrade = false;
         c.active_hours_enabled = true;
         c.active_hours_start = 22;
         c.active_hours_end = 6;
       },
       [](const BotConfig& c) {
         // Hours become minutes of the day: 22 * 60 = 1320 and 6 * 60 = 360. A span over midnight
         // stays one window whose start is greater than its end; it is not split in two.
         EXPECT_EQ(c.active_windows, (ActiveWindowList{{1320, 360, 127}}));
       },
       {"Config migration v2: carried active hours 22:00-6:00 over to the new multi-window schedule", kV5}},
      {"active hours both past 23",
       1,
       [](BotConfig& c) {
         c.world_boss_auto_upgrade = false;
         c.active_hours_enabled = true;
         // Hours 23 and 30 yield no window, and the v2 message must be absent as well.
         c.active_hours_start = 23;
         c.active_hours_end = 30;
       },
       [](const BotConfig& c) { EXPECT_TRUE(c.active_windows.empty()); },
       {kV5}},
      {"a window already present",
       1,
       [](BotConfig& c) {
         c.world_boss_auto_upgrade = false;
         c.active_hours_enabled = true;
         c.active_hours_start = 1;
         // A window that already exists wins over the old hours: it must come through unchanged,
         // with nothing added and no v2 message.
         c.active_windows = {{5, 6, 1}};
       },
       [](const BotConfig& c) {
         EXPECT_EQ(c.active_windows, (ActiveWindowList{{5, 6, 1}}));
       },
       {kV5}},
      {"free beer detection off",
       2,
       [](BotConfig& c) {
         c.beer_auto_detect_free = true;
         // Keeps the v4 message out, so the list shows the beer step followed by v5.
         c.world_boss_auto_upgrade = false;
       },
       [](const BotConfig& c) { EXPECT_FALSE(c.beer_auto_detect_free); },
       {"Config migration v3: turned off automatic free-beer detection. It probed by spending a mushroom, "
        "which "
        "should never happen without opting in. Re-enable it in Settings if you want it.",
        kV5}},
      {"upgrades: v4 then v5",
       2,
       [](BotConfig& c) { c.world_boss_auto_upgrade = true; },
       [](const BotConfig& c) { EXPECT_TRUE(c.world_boss_auto_upgrade); },
       {kV4, kV5}},
      {"upgrades: only v5",
       4,
       [](BotConfig& c) { c.world_boss_auto_upgrade = false; },
       [](const BotConfig& c) { EXPECT_TRUE(c.world_boss_auto_upgrade); },
       {kV5}},
      {"expedition preference silently on",
       5,
       [](BotConfig& c) { c.tavern_prefer_expedition = false; },
       [](const BotConfig& c) { EXPECT_TRUE(c.tavern_prefer_expedition); },
       {}},
      {"expedition preference kept at 6",
       6,
       [](BotConfig& c) { c.tavern_prefer_expedition = false; },
       [](const BotConfig& c) { EXPECT_FALSE(c.tavern_prefer_expedition); },
       {}},
      {"gem replacement on",
       6,
       [](BotConfig& c) { c.equip_gems_replace = false; },
       [](const BotConfig& c) { EXPECT_TRUE(c.equip_gems_replace); },
       {"Config migration v7: the bot may now replace a socketed gem when a clearly better one is available. "
        "Wrong-attribute gems could never be corrected before."}},
      {"former pet order replaced",
       7,
       [](BotConfig& c) { c.pet_custom_order = former_default_pet_custom_order(); },
       [](const BotConfig& c) { EXPECT_EQ(c.pet_custom_order, default_pet_custom_order()); },
       {"Config migration v8: fixed the pet priority order. The strongest Light pet was ranked 46th, so "
        "Light pets "
        "were barely fed."}},
      {"former pet order with a swap stays",
       7,
       [](BotConfig& c) {
         c.pet_custom_order = former_default_pet_custom_order();
         // One swap makes the list differ from the former default, so it counts as the user's own
         // order and is kept. The 60 checked below was the second entry before the swap.
         std::swap(c.pet_custom_order[0], c.pet_custom_order[1]);
       },
       [](const BotConfig& c) { EXPECT_EQ(c.pet_custom_order[0], 60u); },
       {}},
      {"achievement engine off",
       8,
       [](BotConfig& c) { c.achievement_engine_enabled = true; },
       [](const BotConfig& c) { EXPECT_FALSE(c.achievement_engine_enabled); },
       {"Config migration v9: the achievement engine (beta) has been switched off. It strips gear and takes "
        "detours "
        "to chase achievements, which reads as the bot refusing to equip items. Settings > Achievements "
        "turns it "
        "back on."}},
      {"opening with mushrooms becomes capped",
       9,
       [](BotConfig& c) {
         c.ss_use_mushrooms = true;
         // With mushrooms on, Free is the speed that the v10 step turns into Capped. The next case
         // shows that Unlimited is not overwritten.
         c.ss_speed = ServerStartSpeed::Free;
       },
       [](const BotConfig& c) { EXPECT_EQ(c.ss_speed, ServerStartSpeed::Capped); },
       {"Config migration v10: the opening had mushrooms switched on, so its speed is set to capped, which "
        "is "
        "exactly what it was doing. Server Start now also offers free and unlimited."}},
      {"unlimited opening stays",
       9,
       [](BotConfig& c) {
         c.ss_use_mushrooms = true;
         c.ss_speed = ServerStartSpeed::Unlimited;
       },
       [](const BotConfig& c) { EXPECT_EQ(c.ss_speed, ServerStartSpeed::Unlimited); },
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Created anew in each pass and before the migration, so that a case sees its own lines and no
    // others.
    LogCapture log(methods_logger());
    BotConfig config = at(c.version);
    c.prepare(config);
    EXPECT_TRUE(migrate_config(config));
    EXPECT_EQ(config.config_version, 10u);
    c.check(config);
    auto texts = log.lines();
    // Guards back() and pop_back(), which are undefined on an empty vector.
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "Config migrated from v" + std::to_string(c.version) + " to v10");
    // The closing line is the same for each case apart from the start version, so it is checked
    // once and removed before the rest is compared with the table.
    texts.pop_back();
    EXPECT_EQ(texts, c.messages);
  }
}

// The table compares texts alone; this test pins the level of the v4 message, which tells the user
// that a setting was turned off.
TEST(Migrations, V4IsAWarning) {
  LogCapture log(methods_logger());
  BotConfig config = at(2);
  migrate_config(config);
  // A local copy, so that begin, end and the iterator found all belong to the same vector.
  const auto lines = log.records();
  const auto v4 = std::find_if(lines.begin(), lines.end(), [](const auto& l) { return l.text == kV4; });
  // Stops the test before the end iterator would be dereferenced.
  ASSERT_NE(v4, lines.end());
  EXPECT_EQ(v4->level, spdlog::level::warn);
}

}  // namespace
}  // namespace tovik_sf_lib::config
