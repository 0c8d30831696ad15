#include "app/files/paths.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "tests/support/temp_dir.hpp"

namespace tovik_sf_lib::files {
namespace {

// Sets or unsets environment variables for one test and restores them afterwards.
class EnvGuard {
 public:
  void set(const char* name, const char* value) {
    remember(name);
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~EnvGuard() {
    for (auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

 private:
  void remember(const char* name) {
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(PathsTest, ConfigBaseFollowsXdgAndHome) {
  struct Case {
    const char* xdg;
    const char* home;
    std::string expected;
  };
  const Case cases[] = {
      {"/tmp/xdg", "/home/u", "/tmp/xdg"},
      {"cfg", "/home/u", "/home/u/.config"},  // relative XDG_CONFIG_HOME is ignored
      {"", "/home/u", "/home/u/.config"},     // empty too
      {nullptr, "/home/v", "/home/v/.config"},
  };
  for (const auto& c : cases) {
    EnvGuard env;
    env.set("XDG_CONFIG_HOME", c.xdg);
    env.set("HOME", c.home);
    auto base = config_base_dir();
    ASSERT_TRUE(base.has_value());
    EXPECT_EQ(base->string(), c.expected) << (c.xdg ? c.xdg : "(unset)");
  }
}

// The cache is the desktop's, away from the settings: an absolute XDG_CACHE_HOME, else ~/.cache.
TEST(PathsTest, TheCacheFollowsXdgAndHomeApartFromTheData) {
  struct Case {
    const char* xdg;
    const char* home;
    std::string expected;
  };
  const Case cases[] = {
      {"/tmp/cache", "/home/u", "/tmp/cache/tovik-sf"},
      {"cache", "/home/u", "/home/u/.cache/tovik-sf"},
      {"", "/home/u", "/home/u/.cache/tovik-sf"},
      {nullptr, "/home/v", "/home/v/.cache/tovik-sf"},
  };
  for (const auto& c : cases) {
    EnvGuard env;
    env.set("XDG_CACHE_HOME", c.xdg);
    env.set("XDG_CONFIG_HOME", "/tmp/xdg");
    env.set("HOME", c.home);
    const auto cache = cache_dir();
    ASSERT_TRUE(cache.has_value());
    EXPECT_EQ(cache->string(), c.expected) << (c.xdg ? c.xdg : "(unset)");
    EXPECT_EQ(data_dir()->string(), "/tmp/xdg/tovik-sf");
  }
}

TEST(PathsTest, WithoutHomeThePasswordDatabaseIsUsed) {
  EnvGuard env;
  env.set("XDG_CONFIG_HOME", nullptr);
  env.set("HOME", nullptr);
  auto base = config_base_dir();
  ASSERT_TRUE(base.has_value());
  EXPECT_TRUE(base->is_absolute());
  EXPECT_EQ(base->filename(), ".config");
}

TEST(PathsTest, FoldersAndTodaysLogFile) {
  tovik_sf_test::TempDataFolder data;
  EXPECT_EQ(*data_dir(), data.config_home() / "tovik-sf");
  EXPECT_EQ(*logs_dir(), data.config_home() / "tovik-sf" / "logs");
  EXPECT_EQ(*analytics_dir(), data.config_home() / "tovik-sf" / "analytics");

  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char expected[16];
  std::strftime(expected, sizeof expected, "%Y-%m-%d", &local);
  EXPECT_EQ(today_text(), expected);
  EXPECT_EQ(log_file_path()->filename().string(), std::string("tovik-sf_") + expected + ".log");
  EXPECT_EQ(log_file_path()->parent_path(), *logs_dir());
  EXPECT_FALSE(std::filesystem::exists(*logs_dir())) << "path functions never create folders";
}

TEST(PathsTest, PrivateFoldersAreOwnerOnly) {
  tovik_sf_test::TempDir dir;
  auto target = dir.path() / "a" / "b" / "c";
  ASSERT_TRUE(make_private_dirs(target));
  for (auto folder : {dir.path() / "a", dir.path() / "a" / "b", target}) {
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
  }
  EXPECT_TRUE(make_private_dirs(target)) << "an existing folder is fine";
  dir.write("file", "x");
  EXPECT_FALSE(make_private_dirs(dir.path() / "file" / "sub"));
}

// The fallback is filled once: a later registration changes nothing.
TEST(PathsTest, TheConfigFallbackKeepsItsFirstFolder) {
  EXPECT_EQ(config_fallback(), std::nullopt);
  register_config_fallback("/first/com.tovik.sf");
  register_config_fallback("/second/com.tovik.sf");
  EXPECT_EQ(config_fallback(), std::filesystem::path("/first/com.tovik.sf"));
}

}  // namespace
}  // namespace tovik_sf_lib::files
