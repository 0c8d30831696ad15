// The log page's commands over the real logger: the ring by sequence number, the tail of today's
// file in bytes, and the logs folder.

#include "app/commands/log_commands.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>

#include "app/files/paths.hpp"
#include "app/runtime/logging.hpp"
#include "app/runtime/runtime_limits.hpp"
#include "core/utf8.hpp"
#include "tests/support/fake_shell.hpp"
#include "tests/support/temp_dir.hpp"

namespace tovik_sf_lib::commands {
namespace {

// Calls the log page's command functions directly, over entries sent through the real logger and a
// log file the tests write themselves. Before each test the logger is installed, its file closed,
// the limits reset and the ring emptied, so entries from elsewhere do not show up in the replies.
// Ring tests compare sequence numbers relative to the first one they read. File tests work in a
// temporary data folder, and a fake shell takes the request to open the folder.
class LogCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    logging::install_logger();
    logging::close_log_file();
    // Has to come before the override below, which a later reset would replace with the default.
    runtime_limits::reset_to_defaults();
    runtime_limits::log_to_disk = false;  // the tail tests write the file themselves
    // Emptied last, so that whatever the steps above logged is gone as well.
    logging::testing::reset_ring();
  }
  void TearDown() override {
    logging::close_log_file();
    runtime_limits::reset_to_defaults();
  }

  static void log(logging::Level level, std::string_view message) {
    logging::Record record;
    record.level = level;
    record.target = "tovik_sf_lib::app";
    record.message = message;
    logging::log(record);
  }

  dispatch::CommandContext call(std::string_view name) {
    return {.shell = &shell_, .state = nullptr, .app_context = nullptr, .outbound = nullptr, .command = name};
  }

  static std::vector<std::uint64_t> seqs(const dispatch::ReplyJson& list) {
    std::vector<std::uint64_t> out;
    for (const auto& entry : list)
      out.push_back(entry["seq"]);
    return out;
  }

  void write_today(const std::string& bytes) const {
    std::filesystem::create_directories(*files::logs_dir());
    // Binary mode keeps the bytes exactly as given, since the tests count them. The temporary
    // stream closes at the end of the statement, so the file is complete before a command reads
    // it.
    std::ofstream(*files::log_file_path(), std::ios::binary) << bytes;
  }

  tovik_sf_test::TempDataFolder data_;
  tovik_sf_test::FakeShell shell_;
};

TEST_F(LogCommandsTest, RingBySequenceNumber) {
  for (int k = 0; k < 4; ++k)
    log(k == 2 ? logging::Level::Warn : logging::Level::Info, fmt::format("line {}", k));
  log(logging::Level::Debug, "never in the ring");
  auto c = call("get_logs");
  const auto all = get_logs(c, {})->json();
  ASSERT_EQ(all.size(), 4u);
  // The tests do not rely on the count starting at a fixed number, so later checks are offsets
  // from this one.
  const std::uint64_t first = all[0]["seq"];
  // Keys in the page's order.
  std::vector<std::string> keys;
  for (const auto& [key, value] : all[0].items())
    keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"seq", "timestamp", "level", "target", "message", "account"}));
  EXPECT_TRUE(all[0]["account"].is_null());

  auto since = call("get_logs_since");
  // The limit is exclusive: the four lines are first to first + 3, so asking after first + 1
  // leaves two.
  EXPECT_EQ(seqs(get_logs_since(since, {{"after", first + 1}})->json()),
            (std::vector<std::uint64_t>{first + 2, first + 3}));
  // A number ahead of the ring gives an empty list, not an error.
  EXPECT_TRUE(get_logs_since(since, {{"after", first + 100}})->json().empty());
  const auto warnings = get_error_logs(c, {})->json();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0]["level"], "WARN");

  // Clearing keeps the count going, so a page polling with its last seq misses nothing.
  EXPECT_TRUE(clear_logs(c, {})->json().is_null());
  EXPECT_TRUE(get_logs(c, {})->json().empty());
  log(logging::Level::Info, "after clearing");
  // The debug line took no number and clearing did not restart the count, so the line after first
  // + 3 is first + 4.
  EXPECT_EQ(seqs(get_logs_since(since, {{"after", first + 3}})->json()),
            (std::vector<std::uint64_t>{first + 4}));
}

TEST_F(LogCommandsTest, ReadFullLogAnswersTheEndOfTodaysFileInBytes) {
  auto c = call("read_full_log");
  EXPECT_EQ(read_full_log(c, {})->json(), "");  // no file today
  std::string file(900, 'a');
  file += std::string(100, 'z');
  write_today(file);
  EXPECT_EQ(read_full_log(c, {{"maxBytes", 100}})->json(), std::string(100, 'z'));
  // Zero is a real limit and gives no text, while null below means the default, which is large
  // enough for all 1000 bytes.
  EXPECT_EQ(read_full_log(c, {{"maxBytes", 0}})->json(), "");
  EXPECT_EQ(read_full_log(c, {{"maxBytes", nullptr}})->json().get<std::string>().size(), 1000u);
  // A character cut at the start of the window, and bytes that are no UTF-8 at all.
  write_today(
      "x\xc3\xa4"
      "b\xff"
      "c");
  // The file has six bytes and the window takes the last four: a4, b, ff and c. a4 has lost its
  // lead byte and ff is never valid, so each becomes a replacement character.
  EXPECT_EQ(read_full_log(c, {{"maxBytes", 4}})->json(),
            "\xEF\xBF\xBD"
            "b\xEF\xBF\xBD"
            "c");
}

TEST_F(LogCommandsTest, LossyTextReplacesEachBrokenSequence) {
  struct Case {
    std::string in, out;
  };
  const std::string r = "\xEF\xBF\xBD";
  // A sequence that is merely cut short, e2 82, gives one replacement. Where the second byte
  // already rules the sequence out, each byte gives its own: two for c0 af, three for the
  // surrogate ed a0 80, four for f4 90 80 80, which lies above U+10FFFF.
  for (const auto& c : {Case{"plain", "plain"}, Case{"\xe2\x82\xac", "\xe2\x82\xac"}, Case{"\xe2\x82", r},
                        Case{"\xc0\xaf", r + r}, Case{"\xed\xa0\x80", r + r + r},
                        Case{"\xf4\x90\x80\x80", r + r + r + r}, Case{"a\x80z", "a" + r + "z"}}) {
    EXPECT_EQ(tovik_sf_core::utf8::lossy_utf8(c.in), c.out);
  }
}

TEST_F(LogCommandsTest, LogDirAndOpeningIt) {
  auto c = call("get_log_dir");
  EXPECT_EQ(get_log_dir(c, {})->json(), files::logs_dir()->string());
  EXPECT_TRUE(open_logs_folder(c, {})->json().is_null());
  ASSERT_EQ(shell_.opened.size(), 1u);
  EXPECT_EQ(shell_.opened[0], *files::logs_dir());
  EXPECT_TRUE(std::filesystem::is_directory(*files::logs_dir()));
}

}  // namespace
}  // namespace tovik_sf_lib::commands
