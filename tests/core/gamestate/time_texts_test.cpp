// Times in the game state's log and error texts are written as local dates and times with the
// zone's offset, never as a count of seconds; and the numbers that name nothing known are noted.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>

#include "core/gamestate/mod.hpp"
#include "core/response.hpp"
#include "tests/support/log_capture.hpp"

namespace tovik_sf_core::gamestate {
namespace {

using namespace std::chrono_literals;
using tovik_sf_test::LogCapture;

const LocalDateTime kReceived = std::chrono::local_days{std::chrono::year{2024} / 5 / 1} + 12h;
// Counts seconds on the local clock, with no zone taken off. Put into an answer, it must therefore
// print as 12:00 again, with the zone's offset added only as text.
const std::int64_t kStamp = std::chrono::floor<std::chrono::seconds>(kReceived).time_since_epoch().count();

// Parses with a fixed time of receipt, so nothing read from the answer depends on when the test
// runs.
Response answer_at(std::string text) {
  auto r = Response::parse(std::move(text), kReceived);
  EXPECT_TRUE(r) << (r ? "" : r.error().to_string());
  return std::move(*r);
}

class TimeTexts : public ::testing::Test {
 protected:
  // Berlin has a different offset in winter and summer, so the expected texts can show +01:00 for
  // January 1970 and +02:00 for May 2024.
  void SetUp() override { set_local_time_zone_for_testing(date::locate_zone("Europe/Berlin")); }
  // The null pointer takes the override away again, so Berlin does not carry over into later
  // tests.
  void TearDown() override { set_local_time_zone_for_testing(nullptr); }
};

// What a reader logged, one line after another.
std::string logged(const std::function<void()>& read) {
  // The capture has to exist before read runs, or the lines written by it would be missed.
  LogCapture logs;
  read();
  return fmt::format("{}", fmt::join(logs.lines(), "\n"));
}

TEST_F(TimeTexts, LogAndErrorLinesShowLocalDateTimes) {
  struct Case {
    const char* name;
    std::function<std::string()> text;
    std::string expected;
  };
  // The texts are held as functions and run in the loop below, one after another, so each gets a
  // capture of its own and one case's lines cannot satisfy another.
  const std::vector<Case> cases = {
      {"unknown action without a time",
       [] { return logged([] { CurrentAction::parse(3, 0, std::nullopt); }); },
       "Unknown action id combination: 3, 1970-01-01T00:00:00+01:00"},
      {"unknown action with a time",
       [] {
         return logged([] {
           CurrentAction::parse(-7, 0, LocalTime{std::chrono::floor<std::chrono::seconds>(kReceived)});
         });
       },
       "Unknown action id combination: -7, 2024-05-01T12:00:00+02:00"},
      {"combat log entry of an unknown kind",
       [] {
         return logged([] {
           GameState s;
           // ASSERT_TRUE returns from the enclosing function, which must return void. Here that is
           // the inner lambda, so a failure ends only the reading and the text comparison still
           // runs.
           ASSERT_TRUE(s.apply_response(answer_at(fmt::format("combatloglist:2,Eve,0,11,{}", kStamp))));
         });
       },
       "combat mt had an unexpected value of: 11 @ 2024-05-01T12:00:00+02:00"},
      {"event status",
       [] {
         return logged([] {
           GameState s;
           // The trailing 0 means no extra time and prints as None, while the two stamps print as
           // Some with a date.
           ASSERT_TRUE(s.apply_response(answer_at(fmt::format("eventstatus:3/1/{}/{}/0", kStamp, kStamp))));
         });
       },
       "Event status: type 3/1 running Some(2024-05-01T12:00:00+02:00) -> Some(2024-05-01T12:00:00+02:00) "
       "(extra None)"},
      {"healing legendary dungeon",
       [] {
         LegendaryDungeonStatus status;
         status.kind = LegendaryDungeonStatus::Kind::Healing;
         status.healing_start = kReceived;
         return debug_text(status);
       },
       "started: 2024-05-01T12:00:00+02:00, current_health_percent: None"},
  };
  for (const auto& c : cases) {
    const auto text = c.text();
    // Searching for the expected part, not comparing the whole text, leaves room for other output
    // around it.
    EXPECT_NE(text.find(c.expected), std::string::npos) << c.name << ":\n" << text;
  }
}

TEST(CurrentActionParse, AnUnknownActionCarriesItsTimeOrTheStartOf1970) {
  // A missing time falls back to the zero of the local clock, which is LocalTime's default value.
  EXPECT_EQ(CurrentAction::parse(3, 0, std::nullopt).busy_until, LocalTime{});
  const LocalTime at{std::chrono::seconds(1'700'000'000)};
  const auto known = CurrentAction::parse(99, 5, at);
  EXPECT_EQ(known.kind, CurrentAction::Kind::Unknown);
  // The time given is carried through unchanged even though the action is unknown.
  EXPECT_EQ(known.busy_until, at);
  EXPECT_EQ(CurrentAction::parse(2, 1, std::nullopt).busy_until, LocalTime{});
}

TEST(UnderworldUpgradeBuilding, EveryNumberButZeroThatNamesNoBuildingIsNoted) {
  struct Case {
    std::int64_t number;
    std::optional<command::UnderworldBuildingType> building;
    const char* note;  // nullptr: no line
  };
  // The number is lowered by one before it is looked up, and the note shows the lowered value: 12
  // gives 11 and -40 gives -41. Zero means no upgrade and stays silent. INT64_MIN cannot be
  // lowered without overflow, so it must come through with no building and no note.
  const std::vector<Case> cases = {
      {0, std::nullopt, nullptr},
      {1, command::UnderworldBuildingType::HeartOfDarkness, nullptr},
      {3, command::UnderworldBuildingType::GoldPit, nullptr},
      {12, std::nullopt, "There might be a new u building upgrade -> 11"},
      {-1, std::nullopt, "There might be a new u building upgrade -> -2"},
      {-40, std::nullopt, "There might be a new u building upgrade -> -41"},
      {INT64_MIN, std::nullopt, nullptr},
  };
  for (const auto& c : cases) {
    LogCapture logs;
    std::vector<std::int64_t> numbers(476, 0);
    // The reader takes its number from position 468; the other positions stay zero, so any note
    // comes from this one.
    numbers[468] = c.number;
    const auto read = read_upgrade_building(numbers);
    ASSERT_TRUE(read) << c.number;
    EXPECT_EQ(*read, c.building) << c.number;
    const auto records = logs.records();
    if (c.note == nullptr) {
      EXPECT_EQ(logs.count("There might be a new"), 0u) << c.number;
    } else {
      // Exactly one record also rules out extra lines; its level and target are part of what is
      // checked.
      ASSERT_EQ(records.size(), 1u) << c.number;
      EXPECT_EQ(records[0].text, c.note);
      EXPECT_EQ(records[0].level, spdlog::level::debug);
      EXPECT_EQ(records[0].target, "tovik_sf_core::misc");
    }
  }
}

}  // namespace
}  // namespace tovik_sf_core::gamestate
