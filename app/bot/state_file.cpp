/*
 * Reads, replaces and renames files while holding a file lock on the path concerned. Failures come
 * back as an empty optional or false; setting a file aside reports nothing.
 */
#include "app/bot/state_file.hpp"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

#include "app/file_lock.hpp"
#include "app/paths.hpp"

namespace tovik_sf_lib::bot::state_file {

DataFolder default_data_folder() {
  return [] { return paths::data_dir(); };
}

DataFolder fixed_data_folder(std::filesystem::path folder) {
  return [folder = std::move(folder)]() -> std::optional<std::filesystem::path> { return folder; };
}

std::optional<std::string> read(const std::filesystem::path& path) {
  file_lock::FileLock lock(path);
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  // An empty file sets the fail state on the text stream, not on this one, so it reads as an empty
  // string and stays distinct from a failed read.
  if (in.bad()) return std::nullopt;
  return std::move(text).str();
}

bool write(const std::filesystem::path& path, std::string_view contents) {
  if (path.has_parent_path()) paths::make_private_dirs(path.parent_path());
  file_lock::FileLock lock(path);
  // Mode 0600 lets only the file's owner read and write it.
  return file_lock::replace_file(path, contents, 0600);
}

bool move(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (to.has_parent_path()) paths::make_private_dirs(to.parent_path());
  file_lock::FileLock lock(from);
  std::error_code error;
  std::filesystem::rename(from, to, error);
  return !error;
}

// For example, a.json becomes a.json.bad, replacing an earlier file of that name. If the rename
// fails, the file stays where it was.
void keep_aside(const std::filesystem::path& path) {
  file_lock::FileLock lock(path);
  std::filesystem::path bad = path;
  bad += ".bad";
  std::error_code error;
  std::filesystem::rename(path, bad, error);
}

}  // namespace tovik_sf_lib::bot::state_file
