/*
 * Tests a counter of decisions by module and outcome that is kept in memory and saved to
 * decision-tally.json at every 500th tally. The first tally loads the file, so counts go on across
 * restarts; taking a snapshot does not load it. A file that cannot be read is set aside as .bad,
 * and without a data folder the counts stay in memory. Many threads may tally on one instance, and
 * no count may be lost.
 */
#include "app/bot/registries/decision_tally.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.hpp"

namespace {

using namespace tovik_sf_lib::bot;
namespace files = tovik_sf_lib::files;
using decision_tally::DecisionTally;

TEST(DecisionTally, WritesEveryFiveHundredthTallyInTheGoldenForm) {
  tovik_sf_test::TempDir dir;
  const auto folder = dir.path() / "tovik-sf";  // made by the first save
  DecisionTally tally(files::fixed_data_folder(folder));
  // 250, 200 and 49 make 499 tallies, one short of a save, so the file must not exist yet. The
  // limit counts all keys together.
  for (int i = 0; i < 250; ++i)
    tally.decision_tally("engine", "cycle_update");
  for (int i = 0; i < 200; ++i)
    tally.decision_tally("dungeon", "held_back");
  for (int i = 0; i < 49; ++i)
    tally.decision_tally("combat", "no_target_source");
  EXPECT_FALSE(std::filesystem::exists(folder / "decision-tally.json"));
  tally.decision_tally("combat", "found_nobody_at_all");
  ASSERT_EQ(tally.decision_tally_path(), folder / "decision-tally.json");
  // Keys are sorted, indented by two spaces, and no newline follows the closing brace.
  EXPECT_EQ(dir.read("tovik-sf/decision-tally.json"),
            "{\n"
            "  \"combat.found_nobody_at_all\": 1,\n"
            "  \"combat.no_target_source\": 49,\n"
            "  \"dungeon.held_back\": 200,\n"
            "  \"engine.cycle_update\": 250\n"
            "}");
  struct stat info {};
  ASSERT_EQ(::stat((folder / "decision-tally.json").c_str(), &info), 0);
  // The mask removes the file type bits; what is left lets only the owner read and write.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // These bring the total to 999. The next tally is the 1,000th and saves again, with 500 under
  // this key.
  for (int i = 0; i < 499; ++i)
    tally.decision_tally("engine", "state_reacquired");
  EXPECT_EQ(dir.read("tovik-sf/decision-tally.json").find("state_reacquired"), std::string::npos);
  tally.decision_tally("engine", "state_reacquired");
  EXPECT_NE(dir.read("tovik-sf/decision-tally.json").find("\"engine.state_reacquired\": 500"),
            std::string::npos);
}

TEST(DecisionTally, TalliesOfManyBotsAtOnceAreAllCountedAndTheLastSaveHoldsThemAll) {
  tovik_sf_test::TempDir dir;
  DecisionTally tally(files::fixed_data_folder(dir.path()));
  constexpr int kBots = 8;
  constexpr int kEach = 1000;  // 8,000 in all: the last tally makes the 16th save due
  {
    // The threads join when this block ends, so every tally is finished before the counts are
    // read.
    std::vector<std::jthread> bots;
    for (int bot = 0; bot < kBots; ++bot)
      bots.emplace_back([&, bot] {
        // Half of all tallies hit the one key "combat.fight", 4,000 in total, and the rest spread
        // over seven keys shared by the threads, so lost updates would show.
        for (int i = 0; i < kEach; ++i)
          tally.decision_tally("combat", i % 2 == 0 ? "fight" : fmt::format("outcome_{}", (bot + i) % 7));
      });
  }
  const auto total = [](const decision_tally::Counters& counters) {
    std::uint64_t sum = 0;
    for (const auto& [key, count] : counters)
      sum += count;
    return sum;
  };
  const auto counted = tally.decision_tally_snapshot();
  EXPECT_EQ(total(counted), static_cast<std::uint64_t>(kBots * kEach));
  EXPECT_EQ(counted.at("combat.fight"), static_cast<std::uint64_t>(kBots * kEach / 2));
  // 8,000 is a multiple of 500, so the last save must hold everything. A save that wrote an older
  // copy over a newer one would differ from the snapshot here.
  const auto saved = decision_tally::parse(dir.read("decision-tally.json"));
  ASSERT_TRUE(saved);
  EXPECT_EQ(*saved, counted);
}

TEST(DecisionTally, TheFirstTallyContinuesFromTheFile) {
  tovik_sf_test::TempDir dir;
  dir.write("decision-tally.json", "{ \"dungeon.held_back\" : 7 ,\n\"a.b\":0}");
  DecisionTally tally(files::fixed_data_folder(dir.path()));
  EXPECT_TRUE(tally.decision_tally_snapshot().empty());  // the file is not read by a reader
  // Loads the file first and then adds one to its 7. The zero stored under "a.b" is kept as an
  // entry.
  tally.decision_tally("dungeon", "held_back");
  auto counts = tally.decision_tally_snapshot();
  EXPECT_EQ(counts["dungeon.held_back"], 8u);
  EXPECT_EQ(counts["a.b"], 0u);
  // Keys are not escaped: a dotted module word shares a count.
  tally.decision_tally("a", "b");
  // The key is module, dot and outcome, so an empty outcome leaves a trailing dot: "a.b." is
  // counted apart from "a.b".
  tally.decision_tally("a.b", "");
  EXPECT_EQ(tally.decision_tally_snapshot()["a.b"], 1u);
  EXPECT_EQ(tally.decision_tally_snapshot()["a.b."], 1u);
}

TEST(DecisionTally, AnUnreadableFileIsKeptAsideAndCountingStartsAtZero) {
  // A negative number, a string, a fraction, an array, text after the object and a file that is
  // cut off; none may be read in part.
  const char* bad_files[] = {"{\"x.y\": -1}", "{\"x.y\": \"3\"}", "{\"x.y\": 1.5}",
                             "[1]",           "{\"x.y\": 1} x",   "{\"x.y\": 1"};
  for (const char* text : bad_files) {
    tovik_sf_test::TempDir dir;
    dir.write("decision-tally.json", text);
    DecisionTally tally(files::fixed_data_folder(dir.path()));
    // The tally that finds the bad file is itself counted, giving 1, and the old text moves to the
    // .bad file unchanged.
    tally.decision_tally("x", "y");
    EXPECT_EQ(tally.decision_tally_snapshot()["x.y"], 1u) << text;
    EXPECT_EQ(dir.read("decision-tally.json.bad"), text);
  }
}

TEST(DecisionTally, NoDataFolderCountsInMemoryOnly) {
  // The folder function returns no path, and 500 tallies reach the point where a save is due, so
  // this also shows that the save is passed over without losing counts.
  DecisionTally tally([] { return std::optional<std::filesystem::path>(); });
  for (int i = 0; i < 500; ++i)
    tally.decision_tally("engine", "cycle_update");
  EXPECT_FALSE(tally.decision_tally_path());
  EXPECT_EQ(tally.decision_tally_snapshot()["engine.cycle_update"], 500u);
}

}  // namespace
