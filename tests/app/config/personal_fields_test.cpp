// The personal settings: every listed name is a setting, and copying them leaves the rest alone.

#include "app/config/personal_fields.hpp"

#include <gtest/gtest.h>

namespace tovik_sf_lib::config {
namespace {

TEST(PersonalFields, NamesAreSettingsAndOnlyTheyAreCopied) {
  // Catches a listed name that no longer matches a setting, for instance after a field was
  // renamed.
  for (const auto name : kPersonalFields)
    EXPECT_NE(bot_config_field_index(name), kNoField) << name;
  EXPECT_TRUE(is_personal_field("notify_level_up")) << "every notify_ setting, listed or not";
  EXPECT_FALSE(is_personal_field("auto_quest"));
  // The prefix has to stand at the start; "notify_" in the middle of a name does not count.
  EXPECT_FALSE(is_personal_field("scrapbook_notify_at"));

  BotConfig own;
  own.notify_level_up = false;
  own.guild_found_name = "Mine";
  own.config_version = 3;
  own.auto_quest = false;
  BotConfig incoming;
  incoming.notify_ntfy_server = "https://ntfy.example";
  // Copies from own into incoming. A personal field left at its default in own still replaces the
  // incoming value, while auto_quest keeps the incoming one.
  keep_personal_fields(incoming, own);
  EXPECT_FALSE(incoming.notify_level_up);
  EXPECT_EQ(incoming.notify_ntfy_server, "");
  EXPECT_EQ(incoming.guild_found_name, "Mine");
  EXPECT_EQ(incoming.config_version, 3u);
  EXPECT_TRUE(incoming.auto_quest);
}

}  // namespace
}  // namespace tovik_sf_lib::config
