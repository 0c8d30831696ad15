#pragma once
// A private temporary folder per test, removed with everything in it when the test ends.

#include <filesystem>
#include <string>

namespace tovik_sf_test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  // Writes a file below the folder, making its parent folders.
  std::filesystem::path write(const std::string& relative, const std::string& contents) const;
  // Reads a file below the folder; empty when it does not exist.
  std::string read(const std::string& relative) const;

 private:
  std::filesystem::path path_;
};

// A temporary data folder: XDG_CONFIG_HOME points into it for the fixture's lifetime, so code that
// resolves the real data folder lands in `data_dir()`; XDG_CACHE_HOME points to `cache_home()`,
// so no cache lands in the user's own.
class TempDataFolder {
 public:
  TempDataFolder();
  ~TempDataFolder();

  const std::filesystem::path& config_home() const { return dir_.path(); }
  std::filesystem::path data_dir() const { return dir_.path() / "tovik-sf"; }
  std::filesystem::path cache_home() const { return dir_.path() / "cache-home"; }

 private:
  TempDir dir_;
  std::string saved_;
  bool had_saved_ = false;
  std::string saved_cache_;
  bool had_saved_cache_ = false;
};

}  // namespace tovik_sf_test
