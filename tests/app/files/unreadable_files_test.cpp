// Files that exist but do not read: a file the process may not open, a FIFO, a link to an endless
// device. The one reader never blocks on them, reads nothing past its budget, and the next save of
// each file kind keeps what was there instead of writing over it.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <future>
#include <string>

#include <gtest/gtest.h>

#include "app/accounts/app_settings.hpp"
#include "app/accounts/backup.hpp"
#include "app/config/methods.hpp"
#include "app/files/file_read.hpp"
#include "app/files/state_file.hpp"
#include "core/wire/command_keys.hpp"
#include "tests/support/temp_dir.hpp"

namespace tovik_sf_lib::files {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The tests run as root in CI, where mode 0000 does not stop a read: the reader's hook makes the
// open of this path fail as it would for a normal user while a file of mode 0000 is there.
std::string& unreadable_path() {
  static std::string path;
  return path;
}

int unreadable_open_error(const char* path) {
  struct stat info {};
  if (unreadable_path() != path || ::stat(path, &info) != 0) return 0;
  return (info.st_mode & 0777) == 0 ? EACCES : 0;
}

enum class Plant { NoPermission, Fifo, EndlessDevice };

const char* plant_name(Plant plant) {
  switch (plant) {
    case Plant::NoPermission:
      return "mode 0000";
    case Plant::Fifo:
      return "FIFO";
    case Plant::EndlessDevice:
      return "link to /dev/zero";
  }
  return "";
}

class UnreadableFiles : public ::testing::TestWithParam<Plant> {
 protected:
  void TearDown() override {
    files::atomic_file_hooks::open_error = nullptr;
    unreadable_path().clear();
  }

  // Puts the file to be met at `path`; a file of mode 0000 holds `original`.
  void plant(const fs::path& path, const std::string& original) {
    fs::create_directories(path.parent_path());
    switch (GetParam()) {
      case Plant::NoPermission: {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, original.data(), original.size()), static_cast<ssize_t>(original.size()));
        ::fchmod(fd, 0);
        ::close(fd);
        unreadable_path() = path.string();
        files::atomic_file_hooks::open_error = &unreadable_open_error;
        break;
      }
      case Plant::Fifo:
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        break;
      case Plant::EndlessDevice:
        fs::create_symlink("/dev/zero", path);
        break;
    }
  }

  // What was planted is still there, under `where`: the same bytes, the FIFO or the link.
  void expect_kept(const fs::path& where, const std::string& original) {
    struct stat info {};
    ASSERT_EQ(::lstat(where.c_str(), &info), 0) << where << " was lost";
    switch (GetParam()) {
      case Plant::NoPermission: {
        files::atomic_file_hooks::open_error = nullptr;
        auto text = read_file(where, kNoReadLimit, OnUnreadable::Leave);
        ASSERT_TRUE(text) << text.error().text;
        EXPECT_EQ(*text, original);
        break;
      }
      case Plant::Fifo:
        EXPECT_TRUE(S_ISFIFO(info.st_mode));
        break;
      case Plant::EndlessDevice:
        EXPECT_TRUE(S_ISLNK(info.st_mode));
        break;
    }
  }

  // Runs `body` on a thread of its own, so a reader that blocks fails the test instead of hanging it.
  static void within_a_minute(const std::function<void()>& body) {
    auto done = std::async(std::launch::async, body);
    ASSERT_EQ(done.wait_for(60s), std::future_status::ready) << "a reader blocked";
    done.get();
  }

  tovik_sf_test::TempDataFolder data_;
};

TEST_P(UnreadableFiles, TheOneReaderRefusesAtOnceAndKeepsTheFileAside) {
  const fs::path file = data_.data_dir() / "some.json";
  plant(file, "{\"kept\": true}");
  within_a_minute([&] {
    const auto left = read_file(file, 1 << 20, OnUnreadable::Leave);
    ASSERT_FALSE(left);
    EXPECT_EQ(left.error().kind, GetParam() == Plant::NoPermission ? ReadFailure::Kind::Unreadable
                                                                   : ReadFailure::Kind::NotRegular);
    EXPECT_NE(left.error().text.find("some.json"), std::string::npos) << left.error().text;
    expect_kept(file, "{\"kept\": true}");
    if (GetParam() == Plant::NoPermission) files::atomic_file_hooks::open_error = &unreadable_open_error;

    EXPECT_FALSE(read_tail(file, 100));
    EXPECT_FALSE(read(file));
    EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
    expect_kept(fs::path(file.string() + ".bad"), "{\"kept\": true}");
  });
}

TEST_P(UnreadableFiles, EverySettingsFileKeepsWhatCouldNotBeReadWhenItIsSaved) {
  const fs::path data = data_.data_dir();
  const config::methods::Storage storage{
      data, [](std::string_view server) { return tovik_sf_core::wire::server_key(server); }};
  const fs::path global = config::methods::global_stufe_path(data);
  const fs::path server = config::methods::server_stufe_path(storage, data, "https://s1.example.net/");
  const fs::path character =
      *config::methods::character_stufe_path(storage, "https://s1.example.net/", "Hero");
  struct Kind {
    const char* name;
    fs::path file;
    std::function<void()> load_and_save;
  };
  const Kind kinds[] = {
      {"app_settings.json", data / "app_settings.json",
       [] {
         auto settings = app_settings::AppSettings::load();
         EXPECT_EQ(settings, app_settings::AppSettings::defaults());
         settings.start_minimized = !settings.start_minimized;
         EXPECT_TRUE(app_settings::AppSettings::save(settings));
       }},
      {"bot_config.json", data / "bot_config.json",
       [&] {
         EXPECT_EQ(config::methods::load_bot_config(storage), config::BotConfig::defaults());
         EXPECT_TRUE(config::methods::save_bot_config(storage, config::BotConfig::defaults()));
       }},
      {"the global layer", global, [&] { EXPECT_TRUE(config::methods::save_stufe(global, {})); }},
      {"a server layer", server,
       [&] {
         (void)config::methods::load_stufen_and_merge(storage, data, "https://s1.example.net/", {});
         EXPECT_TRUE(config::methods::save_stufe(server, {}));
       }},
      {"a character layer", character,
       [&] {
         EXPECT_FALSE(config::methods::load_for_character(storage, "https://s1.example.net/", "Hero"));
         EXPECT_TRUE(config::methods::save_for_character(storage, config::BotConfig::defaults(),
                                                         "https://s1.example.net/", "Hero"));
       }},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(std::string(kind.name) + " as " + plant_name(GetParam()));
    const std::string original = R"({"stufen_format": 1, "start_minimized": true})";
    plant(kind.file, original);
    within_a_minute(kind.load_and_save);
    files::atomic_file_hooks::open_error = nullptr;
    // The save made a new regular file and the planted one is kept beside it.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(kind.file)));
    expect_kept(fs::path(kind.file.string() + ".bad"), original);
    fs::remove(kind.file);
    fs::remove(kind.file.string() + ".bad");
    unreadable_path().clear();
  }
}

TEST_P(UnreadableFiles, ABackupImportRefusesItWithAClearError) {
  const fs::path file = data_.data_dir() / "picked" / "backup.json";
  plant(file, "{}");
  within_a_minute([&] {
    const auto read = backup::read_backup(file);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), GetParam() == Plant::NoPermission ? "Failed to read backup: Permission denied"
                                                              : "Failed to read backup: not a regular file");
  });
  // The user's own file is never moved.
  expect_kept(file, "{}");
}

INSTANTIATE_TEST_SUITE_P(Plants, UnreadableFiles,
                         ::testing::Values(Plant::NoPermission, Plant::Fifo, Plant::EndlessDevice),
                         [](const auto& plant_info) {
                           switch (plant_info.param) {
                             case Plant::NoPermission:
                               return std::string("NoPermission");
                             case Plant::Fifo:
                               return std::string("Fifo");
                             case Plant::EndlessDevice:
                               return std::string("EndlessDevice");
                           }
                           return std::string();
                         });

TEST(StateFileReader, ReadsWithoutANamedBudgetStopAtTheDefault) {
  const tovik_sf_test::TempDir dir;
  const fs::path huge = dir.write("huge.json", "x");
  fs::resize_file(huge, std::uintmax_t{kDefaultReadBudget} + 1);
  EXPECT_FALSE(read(huge));
  EXPECT_FALSE(load(std::optional<fs::path>(dir / "huge.json.bad"),
                    [](const std::string& text) { return std::optional<std::size_t>(text.size()); }));
  const fs::path small = dir.write("small.json", "12345");
  EXPECT_EQ(read_tail(small, 3), "345");
  EXPECT_EQ(read_tail(small, 30), "12345");
}

}  // namespace
}  // namespace tovik_sf_lib::files
