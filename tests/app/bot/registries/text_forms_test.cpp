/*
 * Checks the texts and table rows made from game values: task labels, attribute, mount, rank and
 * battle names, and guild member rows. The name lookups take plain numbers and give an empty text
 * for one without a name, so callers need no range check for the values tried here.
 */
#include "app/bot/registries/text_forms.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using namespace tovik_sf_lib::bot::text_forms;

TEST(TextForms, TaskLabel) {
  EXPECT_EQ(task_label({{"a", "b"}, 120, 200, TaskPlanState::Working}), "Working, 120 of 200 points: a; b");
  EXPECT_EQ(task_label({{}, 0, 0, TaskPlanState::NoEvent}), "NoEvent, 0 of 0 points: ");
  EXPECT_EQ(task_plan_state_text(TaskPlanState::Unreachable), "Unreachable");
}

TEST(TextForms, AttributesAndLookups) {
  EXPECT_EQ(attribute_text(AttributeType::Constitution), "Constitution");
  EXPECT_EQ(attribute_debug(std::nullopt), "None");
  EXPECT_EQ(attribute_debug(AttributeType::Luck), "Some(Luck)");
  // The pretty form spreads over three lines and has a comma after the value; both belong to the
  // expected text.
  EXPECT_EQ(attribute_debug_pretty(AttributeType::Strength), "Some(\n    Strength,\n)");
  EXPECT_EQ(mount_text(4), "Dragon");
  EXPECT_EQ(mount_text(5), "");
  EXPECT_EQ(guild_rank_text(2), "Officer");
  EXPECT_EQ(guild_rank_text(0), "");
  EXPECT_EQ(battles_joined_text(10), "Attack");
  EXPECT_EQ(battles_joined_text(2), "");
}

// Shaped like the game state's member record: the rank and the battles as enumerations.
enum class Rank : std::uint8_t { Leader = 1, Officer, Member, Invited };
// The numbers have a gap, 1 and then 10 and 11, which is why battles_joined_text(2) above is
// empty.
enum class Joined : std::uint8_t { Defense = 1, Attack = 10, Both = 11 };
// Declared here instead of using the game's own type, so guild_member_rows must work from the
// field names alone.
struct Member {
  std::string name;
  std::optional<Joined> battles_joined;
  std::uint16_t level = 0;
  std::optional<std::chrono::local_seconds> last_online;
  std::uint16_t treasure_skill = 0;
  std::uint16_t instructor_skill = 0;
  std::uint16_t guild_pet_lvl = 0;
  Rank guild_rank = Rank::Member;
  std::optional<std::chrono::local_seconds> portal_fought;
  std::uint8_t knights = 0;
};

TEST(TextForms, GuildMemberRowsSkipNamelessMembers) {
  const std::chrono::local_seconds t(std::chrono::seconds(1700000000));
  std::vector<Member> members = {
      {"Anna", Joined::Both, 120, t, 5, 6, 7, Rank::Leader, t, 9},
      {"", Joined::Attack, 1, std::nullopt, 0, 0, 0, Rank::Member, std::nullopt, 0},
      {"Bob", std::nullopt, 80, std::nullopt, 1, 2, 3, Rank::Invited, std::nullopt, 4},
  };
  // In the rows, enumerations become texts, a missing battle stays missing, and portal_fought
  // shrinks from a time to a yes or no.
  auto rows = guild_member_rows(members);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (GuildMemberRow{"Anna", "Leader", "Both", t, 120, 5, 6, 7, true, 9}));
  EXPECT_EQ(rows[1], (GuildMemberRow{"Bob", "Invited", std::nullopt, std::nullopt, 80, 1, 2, 3, false, 4}));
}

}  // namespace
