/*
 * Covers the numbers taken from a pair of fighters and the two kinds of JSON file kept per
 * account: samples for calibrating fight predictions, and a book of results against opponents. For
 * both files the tests pin the exact text, what the reader accepts, the size limits and how the
 * cache and the disk relate. The last test makes a save fail in a child process and checks that
 * the old file survives. Tests that touch the disk first create a temporary data folder.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include <fstream>

#include "app/files/atomic_file.hpp"
#include "app/simulation/fight_calibration.hpp"
#include "app/simulation/honour_book.hpp"
#include "core/simulate/fighter.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/temp_dir.hpp"

namespace tovik_sf_lib::simulation {
namespace {

namespace sim = tovik_sf_core::simulate;

std::string read_text(const std::filesystem::path& p) {
  // The marker keeps a file that can't be read apart from one that is empty.
  return files::read_whole_file(p).value_or("<none>");
}

void write_text(const std::filesystem::path& p, std::string_view text) {
  std::filesystem::create_directories(p.parent_path());
  // The stream is a temporary, so it is flushed and closed at the end of this statement and the
  // text is on disk when the function returns. The write goes past the caches, which the tests
  // below rely on.
  std::ofstream(p, std::ios::binary) << text;
}

TEST(FightFeaturesTest, RatiosDifferencesAndElements) {
  sim::BattleFighter a;
  a.level = 100;
  a.attributes = {99, 0, 0, 0, 0};
  a.health = 5;
  a.main_weapon = {10, 20, 50, 0};  // fire rune 50
  a.second_weapon = {0, 0, 0, 254};
  a.gladiator = 4'000'000'000u;
  a.reaction_enchantment = false;
  sim::BattleFighter b = a;
  // Two equal fighters must cancel out: differences are 0 and ratios 1.
  EXPECT_EQ(fight_features(a, b).rune_edge, 0.0f);
  EXPECT_EQ(fight_features(a, b).strength_ratio, 1.0f);
  b.level = 110;
  b.attributes = {4, 0, 0, 0, 0};
  b.resistances = {70, 0, 0};
  b.main_weapon = {1, 1, 30, 1};  // cold 30 against no resistance
  b.second_weapon = {5, 5, 99, 255};
  b.gladiator = 3;
  b.reaction_enchantment = true;
  b.is_companion = true;
  b.damage_bonus = 5;
  const Features f = fight_features(a, b);
  EXPECT_EQ(f.level_diff, -10);
  // One is added to both sides so that a zero never divides: (99 + 1) / (4 + 1) = 20.
  EXPECT_EQ(f.strength_ratio, 20.0f);
  // Mean damage of both weapons, plus one: ours is 15 + 0 + 1 = 16, theirs 1 + 5 + 1 = 7.
  EXPECT_EQ(f.damage_ratio, static_cast<float>(16.0 / 7.0));
  // Their cold 30 counts in full and is subtracted from our 0. The 99 on their second weapon adds
  // nothing, because 255 is no element.
  EXPECT_EQ(f.rune_edge, -30.0f);  // our 50 fire meets 70 resistance: nothing, never negative
  // Our 4,000,000,000 does not fit a signed 32-bit number and is capped at 2147483647 before their
  // 3 is subtracted.
  EXPECT_EQ(f.gladiator_diff, 2147483644);
  EXPECT_EQ(f.reaction_edge, -1);
  EXPECT_EQ(f.companion, -1);
  EXPECT_EQ(f.portal_diff, -5.0f);
  sim::BattleFighter unarmed;
  unarmed.main_weapon.element = 254;
  // An unarmed fighter gives (0 + 1) / (15 + 1), small but not zero.
  EXPECT_EQ(fight_features(unarmed, a).damage_ratio, static_cast<float>(1.0 / 16.0));
}

TEST(CalibrationFileTest, ExactFormAndReading) {
  Features f;
  f.level_diff = -3;
  f.strength_ratio = static_cast<float>(5.0 / 6.0);
  f.dexterity_ratio = 1;
  f.our_class = 12;
  f.reaction_edge = -1;
  f.rune_edge = 2.5f;
  const std::vector<Sample> samples = {{0.5, true, f, 2, 1700000000},
                                       {1e-6, false, std::nullopt, 0, std::nullopt}};
  const std::string text = calibration_file_text(samples);
  EXPECT_EQ(
      text,
      "{\"samples\":[{\"predicted\":0.5,\"won\":true,\"features\":{\"level_diff\":-3,\"strength_ratio\":0."
      "8333333,\"dexterity_ratio\":1.0,\"intelligence_ratio\":0.0,\"constitution_ratio\":0.0,\"luck_ratio\":"
      "0.0,"
      "\"health_ratio\":0.0,\"armor_ratio\":0.0,\"damage_ratio\":0.0,\"our_class\":12,\"their_class\":0,"
      "\"reaction_edge\":-1,\"crit_ratio\":0.0,\"gladiator_diff\":0,\"rune_edge\":2.5,\"portal_diff\":0.0,"
      "\"companion\":0},\"sim\":2,\"at\":1700000000},{\"predicted\":1e-6,\"won\":false}]}");
  EXPECT_EQ(parse_calibration_file(text), samples);
  EXPECT_EQ(calibration_file_text({}), "{\"samples\":[]}");

  // The later fields rune_edge, portal_diff and companion are absent here. The reader must fill
  // them with 0, while a features object that lacks the other fields is refused.
  const std::string old_features =
      R"({"level_diff":1,"strength_ratio":1,"dexterity_ratio":1,"intelligence_ratio":1,"constitution_ratio":1,)"
      R"("luck_ratio":1,"health_ratio":1,"armor_ratio":1,"damage_ratio":1,"our_class":0,"their_class":0,)"
      R"("reaction_edge":0,"crit_ratio":1,"gladiator_diff":0})";
  struct Case {
    std::string text;
    bool readable;
  };
  // Unknown keys are skipped, but a repeated known key, a missing predicted or won, a number given
  // as a string, or text after the closing brace makes the whole file unreadable.
  const Case cases[] = {
      {"{}", true},
      {R"({"samples":[],"other":[1,{"x":2}]})", true},
      {R"({"samples":[{"predicted":0.3,"won":false,"features":null}]})", true},
      {R"({"samples":[{"predicted":0.3,"won":false,"features":)" + old_features + "}]}", true},
      {R"({"samples":[{"won":false}]})", false},
      {R"({"samples":[{"predicted":0.3}]})", false},
      {R"({"samples":[{"predicted":0.3,"won":false,"won":true}]})", false},
      {R"({"samples":[],"samples":[]})", false},
      {R"({"samples":[]} x)", false},
      {R"({"samples":[{"predicted":"0.3","won":false}]})", false},
      {R"({"samples":[{"predicted":0.3,"won":false,"features":{"level_diff":1}}]})", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(parse_calibration_file(c.text).has_value(), c.readable) << c.text;
  const auto old =
      parse_calibration_file(R"({"samples":[{"predicted":0.3,"won":true,"features":)" + old_features + "}]}");
  ASSERT_TRUE(old && (*old)[0].features);
  EXPECT_EQ((*old)[0].sim, 0);
  EXPECT_FALSE((*old)[0].at.has_value());
  EXPECT_EQ((*old)[0].features->portal_diff, 0.0f);
}

TEST(CalibrationFileTest, RecordingKeepsTheNewest500) {
  tovik_sf_test::TempDataFolder data;
  const std::string key = "s1.example|Calib";
  EXPECT_TRUE(calibration_samples(key).empty());
  record_fight_sample(key, true, std::nullopt, 1.7);
  const auto path = fight_calibration_path(key);
  ASSERT_TRUE(path.has_value());
  // Characters unsuited to a file name become an underscore and their hex code: the dot is _2E and
  // the bar _7C. This keeps different keys in different files.
  EXPECT_EQ(path->filename(), "s1_2Eexample_7CCalib.json");
  auto one = parse_calibration_file(read_text(*path));
  ASSERT_TRUE(one && one->size() == 1);
  // Predictions are held between 0.000001 and 0.999999, so 1.7 is cut to the upper end and the 0.0
  // recorded further down is raised to the lower one.
  EXPECT_EQ((*one)[0].predicted, 0.999999);
  EXPECT_EQ((*one)[0].sim, 2);
  EXPECT_TRUE((*one)[0].at.has_value());

  std::vector<Sample> many(500);
  // The values rise from 0.001 to 0.5, so each sample's age can be told from its number. After one
  // more recording the oldest is gone and 0.002 stands in front.
  for (std::size_t i = 0; i < many.size(); ++i)
    many[i].predicted = 0.001 * static_cast<double>(i + 1);
  save_calibration_samples(key, many);
  record_fight_sample(key, false, std::nullopt, 0.0);
  auto kept = calibration_samples(key);
  ASSERT_EQ(kept.size(), 500u);
  EXPECT_EQ(kept.front().predicted, 0.002);
  EXPECT_EQ(kept.back().predicted, 0.000001);
  EXPECT_EQ(parse_calibration_file(read_text(*path)), kept);

  // A file changed behind the cache is read by the next recording.
  write_text(*path, R"({"samples":[{"predicted":0.25,"won":true}]})");
  // Plain reading is still answered from the cache with 500 samples. Recording starts from the
  // file instead: its one sample plus the new one makes 2.
  EXPECT_EQ(calibration_samples(key).size(), 500u);
  record_fight_sample(key, true, std::nullopt, 0.5);
  EXPECT_EQ(calibration_samples(key).size(), 2u);

  // Keys that met in one file under the old naming now have a file each.
  EXPECT_NE(fight_calibration_path("x|y"), fight_calibration_path("x y"));
}

TEST(HonourBookTest, FileFormAndReading) {
  Buch book;
  // Two wins of 10 and one loss of -4, which must end up as separate sums of 20 and -4.
  for (int i = 0; i < 3; ++i)
    apply_fight(book, "Rival \"Ä\"", false, i < 2, i < 2 ? 10 : -4);
  // The third argument picks the entry in ehre: true goes to the first, false to the second. The
  // opponent counters take both.
  apply_fight(book, "rival", true, true, 7);
  EXPECT_EQ(
      honour_book_text(book),
      "{\"gegner\":{\"rival\":{\"siege\":1,\"kaempfe\":1},\"rival \\\"ä\\\"\":{\"siege\":2,\"kaempfe\":3}},"
      "\"ehre\":[{\"siege\":1,\"ehre_siege\":7,\"niederlagen\":0,\"ehre_niederlagen\":0},"
      "{\"siege\":2,\"ehre_siege\":20,\"niederlagen\":1,\"ehre_niederlagen\":-4}]}");
  EXPECT_EQ(parse_honour_book(honour_book_text(book)), book);
  EXPECT_EQ(parse_honour_book("{}"), Buch{});
  EXPECT_EQ(parse_honour_book(R"({"gegner":{}})"), Buch{});
}

TEST(HonourBookTest, OneOpponentUnderEveryCapitalisation) {
  // The server spells a name as it likes; the counter-attack looks it up as the bot saw it.
  Buch book;
  apply_fight(book, "ÄRGER", false, true, 5);
  apply_fight(book, "Ärger", false, false, -3);
  EXPECT_EQ(book.gegner.size(), 1u);
  // One win in two fights; the second number counts all fights, not losses.
  EXPECT_EQ(honour_record(book, "äRGER"), (Bilanz{1, 2}));
  EXPECT_EQ(honour_record(book, "Someone"), Bilanz{});

  // A book written with other spellings is merged on read, sums added (and capped).
  const auto merged = parse_honour_book(
      R"({"gegner":{"Ärger":{"siege":1,"kaempfe":2},"ärger":{"siege":3,"kaempfe":4},"ÄRGER":{"siege":0,"kaempfe":4294967295},"b":{"siege":1,"kaempfe":1}}})");
  ASSERT_TRUE(merged.has_value());
  ASSERT_EQ(merged->gegner.size(), 2u);
  // Wins are 1 + 3 + 0 = 4. The fights 2 + 4 + 4294967295 would overflow 32 bits and stop at the
  // largest value instead of wrapping round.
  EXPECT_EQ(merged->gegner.at("ärger"), (Bilanz{4, 4294967295u}));
  EXPECT_EQ(merged->gegner.at("b"), (Bilanz{1, 1}));

  // One name written twice keeps its later record; another spelling of it is still added.
  const auto twice = parse_honour_book(
      R"({"gegner":{"Rex":{"siege":5,"kaempfe":9},"b":{"siege":1,"kaempfe":1},"Rex":{"siege":1,"kaempfe":2},"REX":{"siege":1,"kaempfe":1},"b":{"siege":0,"kaempfe":3}}})");
  ASSERT_TRUE(twice.has_value());
  ASSERT_EQ(twice->gegner.size(), 2u);
  // The later "Rex" (1 of 2) replaces the earlier 5 of 9, and then "REX" adds 1 of 1. Repeats must
  // therefore be settled by exact spelling before the names are folded together.
  EXPECT_EQ(twice->gegner.at("rex"), (Bilanz{2, 3}));
  EXPECT_EQ(twice->gegner.at("b"), (Bilanz{0, 3}));
}

TEST(HonourBookTest, UnreadableBooks) {
  // The ehre list must have exactly two entries, so one and three are both refused. Counts must be
  // whole and not negative, and the top level must be an object.
  const char* unreadable[] = {
      R"({"ehre":[{"siege":0,"ehre_siege":0,"niederlagen":0,"ehre_niederlagen":0}]})",
      R"({"ehre":[{"siege":0,"ehre_siege":0,"niederlagen":0,"ehre_niederlagen":0},{"siege":0,"ehre_siege":0,"niederlagen":0,"ehre_niederlagen":0},{"siege":0,"ehre_siege":0,"niederlagen":0,"ehre_niederlagen":0}]})",
      R"({"gegner":{"a":{"siege":1}}})",
      R"({"gegner":{"a":{"siege":-1,"kaempfe":1}}})",
      R"({"gegner":{"a":{"siege":1.5,"kaempfe":2}}})",
      R"({"gegner":{},"gegner":{}})",
      R"({"gegner":{}} {})",
      R"([])",
  };
  for (const char* t : unreadable)
    EXPECT_FALSE(parse_honour_book(t).has_value()) << t;
}

TEST(HonourBookTest, PruningPast5000Opponents) {
  Buch book;
  for (int i = 0; i < 10; ++i) {
    // Two fights each put these ten above the single-fight opponents that pruning removes.
    apply_fight(book, fmt::format("kept{}", i), false, true, 1);
    apply_fight(book, fmt::format("kept{}", i), false, true, 1);
  }
  // Filling exactly to the limit must not prune yet; only the next new opponent goes past it.
  for (std::size_t i = book.gegner.size(); i < kMaxBookOpponents; ++i) {
    apply_fight(book, fmt::format("once{}", i), false, false, 0);
  }
  ASSERT_EQ(book.gegner.size(), kMaxBookOpponents);
  apply_fight(book, "newcomer", true, true, 3);
  EXPECT_EQ(book.gegner.size(), 10u);  // every single-fight opponent went, the new one included
  EXPECT_FALSE(book.gegner.contains("newcomer"));
  // The honour sums are kept apart from the opponents, so the newcomer's win still counts although
  // its entry was dropped.
  EXPECT_EQ(book.ehre[0].siege, 1u);
  EXPECT_EQ(book.ehre[0].ehre_siege, 3);
}

TEST(HonourBookTest, SavesThroughTheCache) {
  tovik_sf_test::TempDataFolder data;
  const std::string key = "s1.example|Book";
  EXPECT_EQ(honour_book(key), Buch{});
  // The byte FF is not valid UTF-8 and could not stand in a JSON file, so it is replaced by
  // U+FFFD, the bytes EF BF BD seen below.
  save_honour_book(key, std::string_view("Bad\xff", 4), false, true, 12);
  const auto path = arena_odds_path(key);
  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(path->parent_path().filename(), "arena-odds");
  const auto on_disk = parse_honour_book(read_text(*path));
  ASSERT_TRUE(on_disk.has_value());
  EXPECT_EQ(on_disk->gegner.at("bad\xEF\xBF\xBD").siege, 1u);
  EXPECT_EQ(honour_book(key), *on_disk);
  // The cache is not reloaded from disk.
  write_text(*path, "{}");
  EXPECT_EQ(honour_book(key), *on_disk);
}

// A full disk, as a file-size limit in a child: the save fails, and the file keeps every sample.
TEST(CalibrationFileTest, AFailedSaveKeepsTheOldFileWhole) {
  tovik_sf_test::TempDataFolder data;
  const std::string key = "s1.example|Full";
  std::vector<Sample> old_samples(50);
  for (std::size_t i = 0; i < old_samples.size(); ++i)
    old_samples[i].predicted = 0.01 * static_cast<double>(i + 1);
  save_calibration_samples(key, old_samples);
  const auto path = fight_calibration_path(key);
  ASSERT_TRUE(path);
  const std::string before = read_text(*path);
  ASSERT_FALSE(before.empty());

  const auto child = tovik_sf_test::run_in_child([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    // The child is needed because the limit holds for a whole process, and a lowered hard limit
    // can't be raised again without privileges. 500 samples take far more than 64 bytes, so the
    // save can't fit.
    const rlimit small{64, 64};
    ::setrlimit(RLIMIT_FSIZE, &small);
    save_calibration_samples(key, std::vector<Sample>(500));
  });
  ASSERT_TRUE(child.exited_with(0));
  EXPECT_EQ(read_text(*path), before);
  // No half-written temporary file may remain beside the real one.
  for (const auto& entry : std::filesystem::directory_iterator(path->parent_path()))
    EXPECT_EQ(entry.path(), *path) << "left behind: " << entry.path();
  struct stat info {};
  ASSERT_EQ(::stat(path->c_str(), &info), 0);
  // Only the owner may read or write the file.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace tovik_sf_lib::simulation
