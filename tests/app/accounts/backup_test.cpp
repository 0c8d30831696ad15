/*
 * Checks that a backup is written and read back unchanged, that failures carry a readable reason,
 * and that an export leaves no temporary copies behind. Each test works in its own temporary
 * folder and looks at the files themselves as well as at what write_backup and read_backup return.
 */
#include "app/accounts/backup.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.hpp"

namespace tovik_sf_lib::backup {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(BackupFile, WritesTheTextByteForByte) {
  tovik_sf_test::TempDir dir;
  const auto file = dir / "tovik-sf-backup.json";
  const std::string page_text =
      R"({"type":"tovik-sf-backup","version":1,"exportedAt":"2026-12-16T17:00:00Z","config":{},"appSettings":{},"profiles":[]})";
  // The text is never parsed, so broken JSON, an empty text and a leading byte order mark must all
  // come back as they were. Each round also replaces the file of the round before.
  for (const std::string& text :
       {page_text, std::string("not json {"), std::string(), std::string("\xEF\xBB\xBFx\n")}) {
    ASSERT_TRUE(write_backup(file, text));
    EXPECT_EQ(slurp(file), text);
    EXPECT_EQ(read_backup(file), text);
  }
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(BackupFile, FailuresCarryTheirReason) {
  tovik_sf_test::TempDir dir;
  const auto written = write_backup(dir.path(), "x");
  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error().starts_with("Failed to write backup: ")) << written.error();

  const auto missing = read_backup(dir / "missing.json");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Failed to read backup: No such file or directory");
  EXPECT_TRUE(read_backup(dir.path()).error().starts_with("Failed to read backup: "));

  // 0xC3 opens a two-byte sequence, but 0x28 is not a continuation byte, so the text is not UTF-8.
  const auto binary = dir.write("binary.json", "{\"a\": \"\xC3\x28\"}");
  EXPECT_EQ(read_backup(binary).error(), "Failed to read backup: stream did not contain valid UTF-8");

  // At the page's limit the text still comes back; one byte past it is refused unread.
  const auto at_limit = dir.write("at_limit.json", "");
  // resize_file fills the file with zero bytes, which are valid UTF-8, so size alone decides the
  // outcome.
  fs::resize_file(at_limit, kMaxBackupBytes);
  EXPECT_EQ(read_backup(at_limit).value_or("").size(), kMaxBackupBytes);
  fs::resize_file(at_limit, kMaxBackupBytes + 1);
  EXPECT_EQ(read_backup(at_limit).error(), "Failed to read backup: larger than 32 MiB");
}

// A kill during an export left a full copy, tokens included, under the writer's temporary name.
TEST(BackupFile, AnExportRemovesItsOwnStaleTemporaryAndAFailedOneLeavesNone) {
  tovik_sf_test::TempDir dir;
  const auto file = dir / "tovik-sf-backup.json";
  // Of these three names the first alone belongs to this export: the second is for another target,
  // and the third ends in seven characters where AbC123 has six.
  dir.write(".tovik-sf-backup.json.tmp-AbC123", "{\"token\": \"left by a killed export\"}");
  dir.write(".other.json.tmp-AbC123", "another file's");
  dir.write(".tovik-sf-backup.json.tmp-notours", "not the writer's name");
  ASSERT_TRUE(write_backup(file, "{}"));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path()))
    names.push_back(entry.path().filename().string());
  // Directory order is unspecified, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".other.json.tmp-AbC123", ".tovik-sf-backup.json.tmp-notours",
                                             "tovik-sf-backup.json"}));

  fs::create_directories(dir / "taken.json" / "inside");  // the rename fails
  ASSERT_FALSE(write_backup(dir / "taken.json", "{\"token\": \"x\"}"));
  for (const auto& entry : fs::directory_iterator(dir.path()))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".taken.json")) << entry.path();
}

}  // namespace
}  // namespace tovik_sf_lib::backup
