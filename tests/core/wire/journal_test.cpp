/*
 * Makes journal entries and reads them back as JSON to check redaction, escaping, cutting,
 * filtering, file modes, rotation and the removal of a half-written line. The journal's
 * configuration is global: a test sets it with configure_journal_for_tests and the fixture resets
 * it afterwards. write_journal_entry hands back the finished line, so the format tests need no
 * file, while journal_answer is checked through the file it appends to. The last tests cover how
 * the program's name is found and made valid text.
 */
#include "core/wire/journal.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "core/command/command.hpp"
#include "core/json/dom.hpp"
#include "core/protocol/legacy_save.hpp"
#include "core/wire/command_keys.hpp"
#include "tests/support/temp_dir.hpp"

namespace tovik_sf_core::wire {
namespace {

std::vector<std::string> read_lines(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line))
    lines.push_back(line);
  return lines;
}

// A failed parse is reported but does not end the test, so a null value is returned instead of
// dereferencing an empty result.
nlohmann::json parsed(const std::string& line) {
  auto v = json::parse_tree(line);
  EXPECT_TRUE(v) << line;
  return v ? *v : nlohmann::json();
}

// A missing member and one that is not text both give "<missing>", which keeps an absent body
// apart from an empty one.
std::string str(const nlohmann::json& v, std::string_view key) {
  const auto* f = json::member(v, key);
  const auto* text = f ? json::text_of(*f) : nullptr;
  return text ? *text : std::string("<missing>");
}

// A member, or a discarded value (equal to none) when it is missing.
nlohmann::json at(const nlohmann::json& v, std::string_view key) {
  const auto* f = json::member(v, key);
  return f ? *f : nlohmann::json(nlohmann::json::value_t::discarded);
}

class JournalTest : public ::testing::Test {
 protected:
  // Runs before dir_ is destroyed, so the global journal no longer points into the folder when
  // that is removed.
  void TearDown() override { configure_journal_for_tests({}, std::nullopt); }
  tovik_sf_test::TempDir dir_;
};

TEST_F(JournalTest, EntriesBlankCredentialsAndKeepTheirShape) {
  // A credential key loses its value and anything after its dot, so "Bearer.x:tok" becomes
  // "Bearer:<redacted>"; "success" has no value and stays as it is.
  const auto line = write_journal_entry("hero", "in", "Update",
                                        std::string_view("sessionid:abc&level:12&Bearer.x:tok&success"));
  const auto v = parsed(line);
  EXPECT_EQ(str(v, "char"), "hero");
  EXPECT_EQ(str(v, "dir"), "in");
  EXPECT_EQ(str(v, "body"), "sessionid:<redacted>&level:12&Bearer:<redacted>&success");
  // The length is that of the raw body, 43 bytes, not of the longer redacted text.
  EXPECT_TRUE(json::same_value(at(v, "len"), std::uint64_t{43}));
  EXPECT_TRUE(json::same_value(at(v, "cut"), false));
  EXPECT_TRUE(line.starts_with("{\"at\":\""));
  // Searches the raw line because nlohmann::json sorts object members by name, which would hide a
  // changed order.
  EXPECT_NE(
      line.find("\",\"char\":\"hero\",\"dir\":\"in\",\"what\":\"Update\",\"len\":43,\"cut\":false,\"body\":"),
      std::string::npos);
  // No body leaves the member out, while an empty body writes an empty one.
  const auto out = parsed(write_journal_entry("hero", "out", "Update", std::nullopt));
  EXPECT_EQ(json::member(out, "body"), nullptr);
  const auto empty = parsed(write_journal_entry("hero", "in", "Update", std::string_view("")));
  EXPECT_EQ(str(empty, "body"), "");
}

TEST_F(JournalTest, WhatCarriesTheDebugTextEscapedOnce) {
  const command::Command fight = command::cmd::Fight{"a\"b\\c\nd\x01\xc3\xa9", true};
  const auto what = command_log_text(fight);
  const auto line = write_journal_entry("hero", "out", what, std::nullopt);
  // Two layers of escaping meet here: the debug text turns one backslash of the name into two, and
  // the JSON string turns those into four. Parsing undoes only the JSON layer, which is why the
  // next check gets the debug text back.
  EXPECT_NE(line.find(R"(Fight { name: \"a\\\"b\\\\c\\nd\\u{1}é\", use_mushroom: true })"), std::string::npos)
      << line;
  EXPECT_EQ(str(parsed(line), "what"), what);
  // Control bytes below 0x20 must be escaped in JSON, but 0x7f may stand as it is.
  EXPECT_EQ(journal_escape("\x7f\x1f\t"), "\x7f\\u001f\\t");
  EXPECT_EQ(journal_escape("a\xff"), "a\xEF\xBF\xBD");
}

TEST_F(JournalTest, BodiesAreCutOnCharacterBoundaries) {
  // With 16384 bytes allowed the cut would split the first two-byte é, so the body ends one byte
  // earlier, at 16383.
  std::string body(16383, 'a');
  body += "\xc3\xa9\xc3\xa9";
  const auto v = parsed(write_journal_entry("hero", "in", "Update", std::string_view(body)));
  EXPECT_TRUE(json::same_value(at(v, "cut"), true));
  EXPECT_EQ(str(v, "body").size(), 16383u);
  // A Login answer has a far higher limit than an Update: 262144 of its 300000 bytes remain.
  const std::string login(300000, 'x');
  const auto l = parsed(write_journal_entry("hero", "in", "Login", std::string_view(login)));
  EXPECT_EQ(str(l, "body").size(), 262144u);
}

TEST_F(JournalTest, FilterPiecesLoseEveryKindOfWhiteSpace) {
  // Pieces match as substrings without regard to case. The last piece is only white space and must
  // be dropped, since an empty piece would match every command, Update included.
  configure_journal_for_tests(dir_.path() / "journal.jsonl", "\n beer\r\n,\u3000fight\u00a0,\v");
  EXPECT_TRUE(journal_wants("BuyBeer"));
  EXPECT_TRUE(journal_wants("Fight { name: \"x\" }"));
  EXPECT_FALSE(journal_wants("Update"));
}

TEST_F(JournalTest, FilterFolderModeRotationAndNotes) {
  const auto path = dir_.path() / "new" / "deeper" / "journal.jsonl";
  // Neither folder exists yet, and the 2000-byte limit is small enough for the entries below to
  // force a rotation.
  configure_journal_for_tests(path, " fight, ,UPDATE", 2000);
  ASSERT_TRUE(journal_enabled());
  EXPECT_TRUE(journal_wants("Fight { name: \"x\" }"));
  EXPECT_TRUE(journal_wants("Update"));
  EXPECT_FALSE(journal_wants("BuyBeer"));

  struct stat st {};
  // The file is there before any entry was sent, because configuring already writes the header
  // line.
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((dir_.path() / "new").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(dir_.path().c_str(), &st), 0);
  // Only folders the journal creates become 0700; the mode of one that was already there is kept
  // and compared again after the rotation.
  const auto existing_mode = st.st_mode & 0777;

  const auto header = parsed(read_lines(path).front());
  EXPECT_EQ(str(header, "dir"), "kopf");
  EXPECT_EQ(str(header, "only"), " fight, ,update");
  EXPECT_EQ(str(header, "program"), "tovik_sf_tests");

  for (int k = 0; k < 30; ++k)
    journal_answer("hero", "Update", "sessionid:SECRET&k:" + std::to_string(k));
  journal_answer("hero", "BuyBeer", "k:skipped");
  // The rotated name replaces the extension, so journal.jsonl becomes journal.1.
  const auto rotated = dir_.path() / "new" / "deeper" / "journal.1";
  ASSERT_TRUE(std::filesystem::exists(rotated));
  const auto lines = read_lines(path);
  ASSERT_FALSE(lines.empty());
  // A fresh file after a rotation starts with its own header, so each file can be read alone.
  EXPECT_EQ(str(parsed(lines.front()), "dir"), "kopf");
  for (const auto& file : {path, rotated}) {
    for (const auto& line : read_lines(file)) {
      EXPECT_EQ(line.find("SECRET"), std::string::npos);
      EXPECT_EQ(line.find("skipped"), std::string::npos);
      // The result is not needed: parsed itself reports a line that is not valid JSON.
      parsed(line);
    }
  }
  ASSERT_EQ(::stat(dir_.path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, existing_mode);

  // Notes of the answer conversion are journal lines like every other.
  protocol::OldSaveMemory memory;
  protocol::convert_legacy_save("a:1&bb:22", memory);
  const auto last = parsed(read_lines(path).back());
  EXPECT_EQ(str(last, "dir"), "note");
  // The note holds each key with the length of its value, not the value: "22" shows up as bb(2).
  EXPECT_EQ(str(last, "body"), "keys: a(1) bb(2)");
}

TEST_F(JournalTest, SecondRotationReplacesTheFirst) {
  const auto path = dir_.path() / "j.log";
  configure_journal_for_tests(path, std::nullopt, 300);
  for (int k = 0; k < 20; ++k)
    journal_answer("hero", "Update", std::string(100, 'a' + (k % 26)));
  const auto rotated = dir_.path() / "j.1";
  ASSERT_TRUE(std::filesystem::exists(rotated));
  // Twenty bodies of 100 bytes make over 2000 bytes, so a rotated file below 1000 shows that it
  // was replaced and not appended to.
  EXPECT_LT(std::filesystem::file_size(rotated), 1000u);
  EXPECT_EQ(str(parsed(read_lines(rotated).front()), "dir"), "kopf");
}

// A line a kill cut is no entry: the next append cuts it away, so every line parses.
TEST_F(JournalTest, ALineCutByAKillIsCutAwayBeforeTheNext) {
  const auto path = dir_.path() / "j.jsonl";
  configure_journal_for_tests(path, std::nullopt);
  { std::ofstream(path, std::ios::app) << R"({"at":"2026-01-01T00:00:00+00:00","char":"he)"; }
  // The stream above closed with its block, so the torn text is on disk, without a line end, when
  // this entry is appended.
  journal_answer("hero", "Update", "k:1");
  const auto lines = read_lines(path);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(str(parsed(lines[0]), "dir"), "kopf");
  EXPECT_EQ(str(parsed(lines[1]), "body"), "k:1");
}

TEST(JournalProgram, AReplacedRunningFileIsStillNamedByTheLink) {
  tovik_sf_test::TempDir dir;
  const auto real = dir.write("tovik-sf", "");
  std::filesystem::create_symlink(real, dir / "resolved");
  EXPECT_EQ(journal_program_of(dir / "resolved"), "tovik-sf");
  // What the kernel's link of a running file says once an update replaced the file.
  std::filesystem::create_symlink(dir / "tovik-sf-old (deleted)", dir / "replaced");
  // The link's target does not exist, so the name has to come from the link's own text, with the
  // kernel's " (deleted)" ending removed.
  EXPECT_EQ(journal_program_of(dir / "replaced"), "tovik-sf-old");
  EXPECT_EQ(journal_program_of(dir / "nothing"), "");
}

TEST(JournalProgram, InvalidBytesBecomeOneReplacementEach) {
  // The valid two-byte é is kept; only the stray 0xFF turns into U+FFFD.
  EXPECT_EQ(journal_program_text("p\xC3\xA9\xFFx"), "p\xC3\xA9\xEF\xBF\xBDx");
  EXPECT_EQ(journal_program_text("tovik-sf"), "tovik-sf");
}

}  // namespace
}  // namespace tovik_sf_core::wire
