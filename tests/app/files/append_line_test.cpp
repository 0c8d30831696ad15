// The append-only line files after a kill cut a line: every kind's own writer puts its next line on
// a line of its own and its reader gives the whole lines only; a forked appender killed at random
// leaves a file that the next append makes whole again.

#include "app/files/append_line.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "app/bot/arena/scrapbook.hpp"
#include "app/bot/daily/coupon.hpp"
#include "app/bot/dungeons/legendary_dungeon/bookkeeping.hpp"
#include "app/bot/engine/event_log.hpp"
#include "app/bot/registries/log_gate.hpp"
#include "app/config/bot_config.hpp"
#include "app/files/paths.hpp"
#include "app/notifications/delivery.hpp"
#include "app/runtime/logging.hpp"
#include "core/gamestate/mod.hpp"
#include "core/wire/journal.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/wait_for.hpp"

namespace tovik_sf_lib::files {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as empty text, so a missing file and an empty one look the
// same to the checks.
std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void put(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  // The temporary stream is closed at the end of this statement, so the text is in the file before
  // the caller goes on.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A last piece without a line feed counts as a line too: "a\nb" and "a\nb\n" both give {"a", "b"}.
// Whoever cares about the final line feed has to check the text itself. Empty text gives no lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// Each JSON line of the file, or a failure naming the first that does not parse.
::testing::AssertionResult every_line_parses(const std::string& text, std::size_t lines) {
  const auto all = lines_of(text);
  for (const auto& line : all) {
    // With exceptions switched off, parse() returns a discarded value for bad input, which lets
    // the failure name the line.
    if (nlohmann::json::parse(line, nullptr, false).is_discarded())
      return ::testing::AssertionFailure() << "a line does not parse: " << line;
  }
  if (all.size() != lines) return ::testing::AssertionFailure() << all.size() << " lines in " << text;
  if (!text.ends_with('\n')) return ::testing::AssertionFailure() << "the last line has no line feed";
  return ::testing::AssertionSuccess();
}

// A kind of line file: where it lives in the data folder, a whole line of it, and a check that the
// kind's own writer and reader, after a kill cut the line after that one, give the whole lines.
struct Kind {
  const char* name;
  std::function<fs::path(const fs::path& data)> file;
  std::string whole_line;
  std::function<void(const fs::path& data, const fs::path& file)> append_and_check;
};

TEST(LineFiles, ACutLineIsGoneOnceTheNextLineIsWritten) {
  // Ends inside a string, so it does not parse alone, nor would it if the next record were joined
  // to it.
  const std::string cut = R"({"at":"2024-01-0)";
  const Kind kinds[] = {
      {"event log", [](const fs::path& data) { return data / "event-log.jsonl"; },
       R"({"at":"2024-01-01T00:00:00+00:00","events":[],"server":"s0"})",
       [](const fs::path& data, const fs::path& file) {
         bot::event_log::reset_for_testing();
         bot::event_log::record_events(tovik_sf_core::gamestate::GameState{}, "s1.test",
                                       std::chrono::system_clock::now(), data);
         EXPECT_TRUE(every_line_parses(read_all(file), 2));
       }},
      {"legendary-dungeon traces",
       [](const fs::path& data) {
         // The trace file's name depends on the salt, so a probe object gets the salt first. It
         // uses the same folder and the same fixed byte source as the writer below, so that both
         // arrive at the same file.
         bot::legendary_dungeon::LdTraces probe(files::fixed_data_folder(data),
                                                [](std::size_t n) { return std::string(n, '\x01'); });
         const auto id = bot::legendary_dungeon::ld_character_id(probe.ld_trace_salt().value(), "a|One");
         return data / "ld-traces" / (id + ".ndjson");
       },
       R"({"v":1})",
       [](const fs::path& data, const fs::path& file) {
         bot::legendary_dungeon::LdTraces traces(files::fixed_data_folder(data),
                                                 [](std::size_t n) { return std::string(n, '\x01'); });
         bot::legendary_dungeon::LdTraceRecord record;
         record.cmd = bot::legendary_dungeon::kLdNoCommand;
         traces.ld_trace_write("a|One", record);
         EXPECT_TRUE(every_line_parses(read_all(file), 2));
       }},
      {"Hall-of-Fame names",
       [](const fs::path& data) {
         return bot::scrapbook::hof_names_path("s1|Anna", files::fixed_data_folder(data)).value();
       },
       "Bert",
       [](const fs::path& data, const fs::path& file) {
         // Until the next batch, the reader leaves the cut name out; after it, the writer has.
         EXPECT_EQ(bot::scrapbook::read_hof_names_tail(file, 1 << 20), "Bert\n");
         tovik_sf_test::FakeClock clock;
         bot::log_gate::ThrottledLogGate gate(clock);
         bot::scrapbook::HofNameSweep sweep(clock, files::fixed_data_folder(data), gate);
         // The storage is set to File so that the sweep writes its names to the file under test.
         config::BotConfig config;
         config.hof_names_storage = config::HofNamesStorage::File;
         const std::vector<std::string> names{"Carla", "Dirk"};
         sweep.sweep_hof_names("s1|Anna", config, names);
         EXPECT_EQ(bot::scrapbook::read_hof_names_tail(file, 1 << 20), "Bert\nCarla\nDirk\n");
       }},
      {"redeemed coupons",
       [](const fs::path& data) {
         return bot::coupon::CouponRecords(files::fixed_data_folder(data))
             .coupon_record_path("s1|Anna")
             .value();
       },
       "SPRING2024",
       [](const fs::path& data, const fs::path&) {
         bot::coupon::CouponRecords records(files::fixed_data_folder(data));
         // A cut code is no redeemed one.
         EXPECT_EQ(records.load_redeemed_coupons("s1|Anna"),
                   (std::set<std::string, std::less<>>{"SPRING2024"}));
         // The new code must follow the whole one as a code of its own. Had it been joined to the
         // cut piece, the set below would lack "SUMMER2024".
         records.record_redeemed_coupon("s1|Anna", "SUMMER2024");
         EXPECT_EQ(records.load_redeemed_coupons("s1|Anna"),
                   (std::set<std::string, std::less<>>{"SPRING2024", "SUMMER2024"}));
       }},
      {"notices", [](const fs::path& data) { return data / "notifications.log"; },
       "2024-01-01 00:00:00  Level Up!  Anna reached level 12",
       [](const fs::path&, const fs::path& file) {
         notifications::append_notice_line(file, "2024-01-01 00:01:00  Arena  won");
         EXPECT_EQ(lines_of(read_all(file)),
                   (std::vector<std::string>{"2024-01-01 00:00:00  Level Up!  Anna reached level 12",
                                             "2024-01-01 00:01:00  Arena  won"}));
       }},
      {"wire journal", [](const fs::path& data) { return data / "wire.jsonl"; },
       R"({"at":"2024-01-01T00:00:00+00:00","char":"a","dir":"in","what":"Update"})",
       [](const fs::path&, const fs::path& file) {
         tovik_sf_core::wire::configure_journal_for_tests(file, std::nullopt);
         tovik_sf_core::wire::journal_answer("hero", "Update", "k:1");
         // Takes the journal off this file again, so that later tests in the same process do not
         // write to a temporary folder that is gone.
         tovik_sf_core::wire::configure_journal_for_tests({}, std::nullopt);
         // Three lines, not two: the whole line that was there and two that the journal adds in
         // this short use.
         EXPECT_TRUE(every_line_parses(read_all(file), 3));
       }},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const tovik_sf_test::TempDir dir;
    const auto data = dir.path() / "tovik-sf";
    // The path is worked out before the file is put there, since some kinds have to ask their own
    // code for the name.
    const auto file = kind.file(data);
    // The state a kill leaves behind: one ended line, then a piece without a line feed.
    put(file, kind.whole_line + "\n" + cut);
    kind.append_and_check(data, file);
  }
}

// A line that is no UTF-8 (a cut inside a character) costs that line alone.
TEST(LineFiles, ARecordLineThatIsNoUtf8IsSkippedAlone) {
  // The byte C3 opens a two-byte UTF-8 character, but a line feed follows it, so the middle line
  // is invalid while its neighbours are whole.
  EXPECT_EQ(bot::coupon::parse_coupon_record("ABC123\nX\xC3\nXYZ789\n"),
            (std::set<std::string, std::less<>>{"ABC123", "XYZ789"}));
}

// A file that takes no line (a full disk) is told once, under the writer's own target, until a
// line reaches it again.
TEST(LineFiles, AFailedAppendIsToldOncePerFileUntilOneWorks) {
  // The number passed to write goes into the server, name, code or text where the kind has one, so
  // that a repeated write is not the same record again.
  struct Writer {
    const char* name;
    const char* target;
    std::function<fs::path(const fs::path& data)> file;
    std::function<void(const fs::path& data, int n)> write;
  };
  // Makes a new object at each call. The traces, names and coupon writers are all built anew for
  // every write, so a single warning after two failures means that the memory of the first failure
  // outlives the writer.
  const auto traces_of = [](const fs::path& data) {
    return bot::legendary_dungeon::LdTraces(files::fixed_data_folder(data),
                                            [](std::size_t n) { return std::string(n, '\x01'); });
  };
  const Writer writers[] = {
      {"event log", "tovik_sf_lib::bot::event_log",
       [](const fs::path& data) { return data / "event-log.jsonl"; },
       [](const fs::path& data, int n) {
         bot::event_log::reset_for_testing();
         bot::event_log::record_events(tovik_sf_core::gamestate::GameState{}, "s" + std::to_string(n),
                                       std::chrono::system_clock::now(), data);
       }},
      {"legendary-dungeon traces", "tovik_sf_lib::bot::legendary_dungeon::bookkeeping",
       [&](const fs::path& data) {
         auto probe = traces_of(data);
         const auto id = bot::legendary_dungeon::ld_character_id(probe.ld_trace_salt().value(), "a|One");
         return data / "ld-traces" / (id + ".ndjson");
       },
       [&](const fs::path& data, int) {
         auto traces = traces_of(data);
         bot::legendary_dungeon::LdTraceRecord record;
         record.cmd = bot::legendary_dungeon::kLdNoCommand;
         traces.ld_trace_write("a|One", record);
       }},
      {"Hall-of-Fame names", "tovik_sf_lib::bot::scrapbook",
       [](const fs::path& data) {
         return bot::scrapbook::hof_names_path("s1|Anna", files::fixed_data_folder(data)).value();
       },
       [](const fs::path& data, int n) {
         tovik_sf_test::FakeClock clock;
         bot::log_gate::ThrottledLogGate gate(clock);
         bot::scrapbook::HofNameSweep sweep(clock, files::fixed_data_folder(data), gate);
         config::BotConfig config;
         config.hof_names_storage = config::HofNamesStorage::File;
         config.hof_names_keep_days = 0;
         const std::vector<std::string> names{"Name" + std::to_string(n)};
         sweep.sweep_hof_names("s1|Anna", config, names);
       }},
      {"redeemed coupons", "tovik_sf_lib::bot::coupon",
       [](const fs::path& data) {
         return bot::coupon::CouponRecords(files::fixed_data_folder(data))
             .coupon_record_path("s1|Anna")
             .value();
       },
       [](const fs::path& data, int n) {
         bot::coupon::CouponRecords(files::fixed_data_folder(data))
             .record_redeemed_coupon("s1|Anna", "CODE" + std::to_string(n));
       }},
      {"notices", "tovik_sf_lib::notifications",
       [](const fs::path& data) { return data / "notifications.log"; },
       [](const fs::path& data, int n) {
         notifications::append_notice_line(data / "notifications.log", "notice " + std::to_string(n));
       }},
  };
  for (const auto& writer : writers) {
    SCOPED_TRACE(writer.name);
    const tovik_sf_test::TempDir dir;
    const auto data = dir.path() / "tovik-sf";
    fs::create_directories(data);
    const auto file = writer.file(data);
    // A folder in the file's place takes no line.
    fs::create_directories(file / "in-the-way");
    // Listens to the writer's own target only, so a warning logged under another target would not
    // be counted.
    tovik_sf_test::LogCapture log({writer.target});
    const auto told = [&] { return log.count("Could not append a line to "); };
    writer.write(data, 1);
    writer.write(data, 2);
    // Writes 1 and 2 both fail on the folder, but only the first is told.
    EXPECT_EQ(told(), 1u);
    EXPECT_TRUE(log.contains("Could not append a line to " + file.string() + ": " +
                             std::generic_category().message(EISDIR)));
    // With the folder gone, write 3 creates a regular file and so ends the run of failures. The
    // folder then comes back, write 4 fails, and the count goes from 1 to 2.
    fs::remove_all(file);
    writer.write(data, 3);
    EXPECT_TRUE(fs::is_regular_file(file));
    fs::remove(file);
    fs::create_directories(file / "in-the-way");
    writer.write(data, 4);
    EXPECT_EQ(told(), 2u);
    for (const auto& record : log.records()) {
      if (record.text.starts_with("Could not append")) {
        EXPECT_EQ(record.level, spdlog::level::warn);
      }
    }
  }
}

// A write the disk cuts short fails, with the reason, and the next append cuts the piece away.
TEST(LineFiles, AShortWriteFailsAsANoSpaceFailure) {
  const tovik_sf_test::TempDir dir;
  const auto file = dir / "short.txt";
  put(file, "first\n");
  // The ignored signal and the size limit hold for a whole process, so they are set in a child and
  // the test's own process keeps its settings. Ignoring SIGXFSZ matters because its default action
  // would kill the child at the limit instead of letting the write fail.
  const auto child = tovik_sf_test::run_in_child([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    // The file already holds 6 bytes, "first" and its line feed, so 10 of the 30 bytes of the new
    // line fit before the limit of 16 stops the write.
    const rlimit limit{16, 16};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const bool appended = append_line(file, "a line too long for the limit");
    // _exit ends the child without running the exit handlers it inherited from the test program.
    // The code is 0 only if the append failed and errno gives the reason.
    _exit(!appended && errno == ENOSPC ? 0 : 1);
  });
  EXPECT_TRUE(child.exited_with(0));
  // The 10 bytes that fitted, "a line too", are still in the file. The append below, made without
  // the limit, removes them before it writes.
  EXPECT_EQ(read_all(file).size(), 16u);
  ASSERT_TRUE(append_line(file, "next"));
  EXPECT_EQ(read_all(file), "first\nnext\n");
}

// The day's log is text for a person: the cut line stays, ended, and this run's first line follows
// on a line of its own.
TEST(LineFiles, TheDaysLogStartsThisRunOnAFreshLine) {
  const tovik_sf_test::TempDataFolder data;
  logging::install_logger();
  // Closed before the file is replaced, so the next record has to open the prepared file and meet
  // its cut line.
  logging::close_log_file();
  const auto today = *files::log_file_path();
  put(today, "2024-01-01 00:00:00 INFO whole\n2024-01-01 00:00:01 INFO cu");
  logging::Record record;
  record.level = logging::Level::Info;
  record.target = "tovik_sf_lib::app";
  record.message = "after the kill";
  logging::log(record);
  const auto text = read_all(today);
  logging::close_log_file();
  const auto lines = lines_of(text);
  // At least three, as the logger may put lines of its own between the cut line and the record.
  // The record is therefore looked for in the last line.
  ASSERT_GE(lines.size(), 3u) << text;
  EXPECT_EQ(lines[1], "2024-01-01 00:00:01 INFO cu");
  EXPECT_NE(lines.back().find("after the kill"), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with('\n'));
}

TEST(LineFiles, ACutLongerThanAppendsLookBackIsEndedInstead) {
  const tovik_sf_test::TempDir dir;
  const auto file = dir / "long.txt";
  // 3 MiB without a line feed, 3145728 characters. The append does not search back far enough to
  // find where this piece starts, so it keeps the piece and ends it with a line feed.
  const std::string long_piece(std::size_t{3} << 20, 'x');
  put(file, "first\n" + long_piece);
  ASSERT_TRUE(append_line(file, "next"));
  EXPECT_EQ(read_all(file), "first\n" + long_piece + "\nnext\n");
  // A file that is one cut line, and an empty one.
  put(file, "cut");
  // No line feed exists before the cut, so the whole content is the cut piece and the file starts
  // again from nothing.
  ASSERT_TRUE(append_line(file, "only"));
  EXPECT_EQ(read_all(file), "only\n");
  fs::remove(file);
  ASSERT_TRUE(append_line(file, "new"));
  EXPECT_EQ(read_all(file), "new\n");
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  // A file the append creates is readable and writable by its owner alone. The mask leaves out the
  // file type bits that st_mode also holds.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// A child appends lines of several pages each until it is killed; however the kill cut the last
// write, one more append leaves only whole lines.
TEST(LineFiles, AnAppenderKilledMidLineLeavesOnlyWholeLinesAfterTheNextAppend) {
  const tovik_sf_test::TempDir dir;
  const auto file = dir / "trace.ndjson";
  // 12411 characters, just over three blocks of 4096, so that a kill has a chance to land inside a
  // line.
  const auto line_of = [](char fill) { return std::string(3 * 4096 + 123, fill); };
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    // Each round starts without a file, because the size measured below must come from this
    // round's child alone.
    fs::remove(file);
    const pid_t pid = ::fork();
    // The child never leaves this loop, so it cannot return into the test framework. Its lines go
    // through the letters a to z and then start again, so neighbouring lines differ.
    if (pid == 0) {
      for (int k = 0;; ++k)
        append_line(file, line_of(static_cast<char>('a' + k % 26)));
    }
    ASSERT_GT(pid, 0);
    // Killed once it has written a few lines, at whatever point of a line it is then.
    std::error_code error;
    // Round 2, for example, waits for 3 lines of 12412 bytes with their line feeds, 37236 bytes in
    // all, before the kill.
    const auto whole_lines = static_cast<std::uintmax_t>(round + 1);
    const bool wrote = tovik_sf_test::wait_for([&] {
      const auto size = fs::file_size(file, error);
      // Until the child has created the file, file_size reports an error through the error code
      // instead of throwing, and the wait goes on.
      return !error && size >= whole_lines * (line_of('a').size() + 1);
    });
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    // Checked only after the child was killed and waited for, so a failure here leaves no child
    // appending in the background.
    ASSERT_TRUE(wrote);
    // The child never uses '#', so the last line can be told apart as the one this process wrote.
    ASSERT_TRUE(append_line(file, line_of('#')));
    const auto lines = lines_of(read_all(file));
    ASSERT_GE(lines.size(), whole_lines + 1);
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
      // The length is checked first, which also makes sure the line has a first character. The
      // line is then compared with one filled with that character, so two pieces of different
      // lines joined to the right length would still fail.
      ASSERT_EQ(lines[i].size(), line_of('a').size()) << "line " << i;
      ASSERT_EQ(lines[i], line_of(lines[i][0])) << "line " << i;
    }
    EXPECT_EQ(lines.back(), line_of('#'));
    EXPECT_TRUE(read_all(file).ends_with('\n'));
  }
}

}  // namespace
}  // namespace tovik_sf_lib::files
