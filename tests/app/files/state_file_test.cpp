// The one file writer every other writer ends on: whole or nothing, owner-only, no temporary file
// left on failure, and what a killed save leaves is recognised and removed at the next start.

#include "app/files/state_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/files/atomic_file.hpp"
#include "app/files/file_lock.hpp"
#include "app/files/latest_write.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_dir.hpp"

namespace tovik_sf_lib::files {
namespace {

namespace fs = std::filesystem;

unsigned state_file_mode(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 0777) : 0;
}

std::vector<std::string> state_file_names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    names.push_back(fs::relative(entry.path(), folder).string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(StateFileWriter, EveryWriterMakesOwnerOnlyFilesInOwnerOnlyFolders) {
  const tovik_sf_test::TempDir dir;
  const ::mode_t old_mask = ::umask(0022);
  const fs::path a = dir / "a" / "x.json";
  const fs::path b = dir / "b" / "y.json";
  const fs::path c = dir / "c" / "z.json";
  ASSERT_TRUE(replace(a, "1"));
  ASSERT_TRUE(files::write_file_atomic(b, "2"));
  {
    files::FileLock lock(c);
    ASSERT_TRUE(files::replace_file(c, "3"));
  }
  ::umask(old_mask);
  for (const auto& path : {a, b, c}) {
    EXPECT_EQ(state_file_mode(path), 0600u) << path;
    EXPECT_EQ(state_file_mode(path.parent_path()), 0700u) << path;
  }
  EXPECT_EQ(dir.read("c/z.json"), "3");
  // No temporary file is left beside any of them.
  EXPECT_EQ(state_file_names(dir.path()),
            (std::vector<std::string>{"a", "a/x.json", "b", "b/y.json", "c", "c/z.json"}));
}

TEST(StateFileReader, AFileOverItsBudgetIsKeptAsideUnread) {
  const tovik_sf_test::TempDir dir;
  struct Case {
    std::size_t size;
    std::size_t max_bytes;
    bool read;
  };
  for (const Case& c : {Case{0, 0, true}, Case{10, 10, true}, Case{11, 10, false}, Case{5000, 4999, false},
                        Case{5000, kNoReadLimit, true}}) {
    SCOPED_TRACE(::testing::Message() << c.size << " bytes, budget " << c.max_bytes);
    const std::string text(c.size, 'x');
    const fs::path path = dir.write("f.txt", text);
    fs::remove(dir / "f.txt.bad");
    const auto got = read(path, c.max_bytes);
    EXPECT_EQ(got.has_value(), c.read);
    if (c.read) {
      EXPECT_EQ(*got, text);
      EXPECT_TRUE(fs::exists(path));
    } else {
      // The next write cannot destroy what it held.
      EXPECT_FALSE(fs::exists(path));
      EXPECT_EQ(dir.read("f.txt.bad"), text);
    }
  }
  EXPECT_FALSE(read(dir / "missing.txt", 10));
  EXPECT_FALSE(read(dir.path(), kNoReadLimit));

  // A sparse file of 64 GiB is refused at once, from its size alone.
  const fs::path huge = dir / "huge.txt";
  { std::ofstream(huge) << "x"; }
  fs::resize_file(huge, std::uintmax_t{64} << 30);
  EXPECT_FALSE(read(huge, std::size_t{1} << 20));
  EXPECT_TRUE(fs::exists(dir / "huge.txt.bad"));
}

TEST(StateFileLatestWrite, ATextOlderThanOneTakenIsDropped) {
  tovik_sf_test::TempDir dir;
  LatestWrite writes;
  auto older = writes.due(dir / "marks.json", "old");
  auto newer = writes.due(dir / "marks.json", "new");
  // The newer text got out of its registry's lock first.
  writes.write(std::move(newer));
  writes.write(std::move(older));
  EXPECT_EQ(dir.read("marks.json"), "new");
  writes.write(writes.due(dir / "marks.json", "newest"));
  EXPECT_EQ(dir.read("marks.json"), "newest");
  // One who waits for an older text is answered by the newer one's write.
  auto passed = writes.due(dir / "marks.json", "passed");
  writes.write(writes.due(dir / "marks.json", "last"));
  EXPECT_TRUE(writes.write_and_wait(std::move(passed)));
  EXPECT_EQ(dir.read("marks.json"), "last");
  fs::create_directories(dir / "folder.json");  // a folder cannot be renamed over
  EXPECT_FALSE(writes.write_and_wait(writes.due(dir / "folder.json", "x")));
}

// Each write waits before its rename until the test lets that many go on, and notes its thread.
struct GatedWrites {
  static inline std::atomic<int> arrived{0};
  static inline std::atomic<int> allowed{0};
  static inline std::mutex mutex;
  static inline std::vector<std::thread::id> writers;
  GatedWrites() {
    arrived = 0;
    allowed = 0;
    writers.clear();
    atomic_file_hooks::before_rename = [] {
      {
        std::lock_guard lock(mutex);
        writers.push_back(std::this_thread::get_id());
      }
      const int mine = ++arrived;
      arrived.notify_all();
      for (int now = allowed.load(); now < mine; now = allowed.load())
        allowed.wait(now);
    };
  }
  ~GatedWrites() {
    allow(1 << 20);
    atomic_file_hooks::before_rename = nullptr;
  }
  void wait_arrived(int count) {
    for (int now = arrived.load(); now < count; now = arrived.load())
      arrived.wait(now);
  }
  void allow(int count) {
    allowed = count;
    allowed.notify_all();
  }
};

// Returns once the thread sleeps (waits on a lock or a condition) or has ended.
void wait_until_asleep_or_gone(pid_t task) {
  const auto stat = fs::path("/proc/self/task") / std::to_string(task) / "stat";
  while (true) {
    // Plain reads: an ended thread's file fails to read, which a stream would throw for.
    const int fd = ::open(stat.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    char buffer[512];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (got <= 0) return;
    const std::string_view text(buffer, static_cast<std::size_t>(got));
    const auto close = text.rfind(')');
    if (close == std::string_view::npos || close + 2 >= text.size() || text[close + 2] == 'S') return;
    std::this_thread::yield();
  }
}

TEST(StateFileLatestWrite, TheThreadAtWorkWritesOneMoreTextAndANewerOneIsWrittenByItsOwnThread) {
  tovik_sf_test::TempDir dir;
  LatestWrite writes;
  GatedWrites gate;
  auto a_text = writes.due(dir / "marks.json", "a");
  auto b_text = writes.due(dir / "marks.json", "b");
  auto c_text = writes.due(dir / "marks.json", "c");
  std::thread a([&] { writes.write(std::move(a_text)); });
  gate.wait_arrived(1);
  // Handed to the thread at work, which writes it next.
  std::thread b([&] { writes.write(std::move(b_text)); });
  b.join();
  gate.allow(1);
  gate.wait_arrived(2);
  // The thread at work writes its last text: this one waits for it and is written by its own thread.
  std::atomic<pid_t> c_task{0};
  std::thread c([&] {
    c_task = static_cast<pid_t>(::gettid());
    c_task.notify_all();
    writes.write(std::move(c_text));
  });
  c_task.wait(0);
  wait_until_asleep_or_gone(c_task);
  const auto a_id = a.get_id();
  const auto c_id = c.get_id();
  gate.allow(3);
  c.join();
  a.join();
  EXPECT_EQ(GatedWrites::writers, (std::vector<std::thread::id>{a_id, a_id, c_id}));
  EXPECT_EQ(dir.read("marks.json"), "c");
}

TEST(StateFileWriter, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
  const tovik_sf_test::TempDir dir;
  dir.write("blocked", "a file where a folder belongs");
  const auto no_folder = replace(dir / "blocked" / "x.json", "new");
  ASSERT_FALSE(no_folder);
  EXPECT_EQ(no_folder.error().step, WriteFailure::Step::Folder);

  fs::create_directories(dir / "target.json");  // a folder cannot be renamed over
  const auto no_rename = replace(dir / "target.json", "new");
  ASSERT_FALSE(no_rename);
  EXPECT_EQ(no_rename.error().step, WriteFailure::Step::Replace);
  EXPECT_EQ(state_file_names(dir.path()), (std::vector<std::string>{"blocked", "target.json"}));

  ASSERT_TRUE(create_new(dir / "salt", "first"));
  const auto again = create_new(dir / "salt", "second");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().error, EEXIST);
  EXPECT_EQ(dir.read("salt"), "first");
}

TEST(StateFileWriter, ATextInPiecesArrivesWhole) {
  // Pieces of odd sizes, past several of the steps at which the disk is asked to start.
  const tovik_sf_test::TempDir dir;
  std::string whole;
  ASSERT_TRUE(write_then_lock_rename(dir / "big.json", [&](const Put& put) {
    for (int k = 0; k < 7; ++k) {
      const std::string piece((1u << 20) + 7 * k, static_cast<char>('a' + k));
      whole += piece;
      put(piece);
    }
    put("");
  }));
  EXPECT_EQ(dir.read("big.json"), whole);
  EXPECT_EQ(state_file_names(dir.path()), (std::vector<std::string>{"big.json"}));
}

TEST(StateFileWriter, WhatAKilledSaveLeavesIsRemovedAtTheNextStart) {
  const tovik_sf_test::TempDir dir;
  const fs::path path = dir / "battle_history" / "k.json";
  ASSERT_TRUE(replace(path, "old"));
  const auto child = tovik_sf_test::run_in_child([&] {
    files::atomic_file_hooks::before_rename = [] { ::raise(SIGKILL); };
    (void)replace(path, "token=secret");
  });
  ASSERT_TRUE(child.killed_by(SIGKILL));
  EXPECT_EQ(dir.read("battle_history/k.json"), "old");
  ASSERT_EQ(state_file_names(dir.path()).size(), 3u);  // the folder, the file and the leftover

  dir.write("stufen/global.json.tmp", "older fixed name");
  dir.write("credentials.json.tmp.Ab12Cd", "older unique name");
  dir.write(".global.json.Xy9Z01", "older hidden name");
  dir.write("notes.txt", "kept");
  dir.write("stufen/server/a.json", "kept");
  EXPECT_EQ(remove_stale_temporaries(dir.path()), 4u);
  EXPECT_EQ(state_file_names(dir.path()),
            (std::vector<std::string>{"battle_history", "battle_history/k.json", "notes.txt", "stufen",
                                      "stufen/server", "stufen/server/a.json"}));

  for (const char* name : {".a.json.tmp-abc123", "a.tmp", "a.json.tmp.ABCDEF", ".a.json.q1w2e3"})
    EXPECT_TRUE(is_temporary_name(name)) << name;
  for (const char* name : {"a.json", ".tmp", ".a.json.tmp-ab", "tmp", "a.json.bak", ".hidden"})
    EXPECT_FALSE(is_temporary_name(name)) << name;
}

TEST(StateFileWriter, AFailedSaveIsLoggedWithTheFileAndTheReason) {
  const tovik_sf_test::TempDir dir;
  fs::create_directories(dir / "taken.json" / "inside");  // a folder cannot be renamed over
  tovik_sf_test::LogCapture log({"tovik_sf_lib::bot::state_file"});
  EXPECT_FALSE(write(dir / "taken.json", "new"));
  {
    files::FileLock lock(dir / "taken.json");
    EXPECT_FALSE(files::replace_file(dir / "taken.json", "new"));
  }
  EXPECT_EQ(log.count("taken.json was not saved: could not replace " + (dir / "taken.json").string() +
                      ": Is a directory"),
            2u);
}

}  // namespace
}  // namespace tovik_sf_lib::files
