/*
 * Gives a test a folder of its own and, on top of it, a data folder that the XDG variables point
 * to. The environment belongs to the whole process, so two data folders must be destroyed in the
 * reverse order of their creation.
 */
#include "tests/support/temp_dir.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tovik_sf_test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tsf-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so the string must be writable.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // With an error code the removal reports failure without throwing from the destructor.
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::write(const std::string& relative, const std::string& contents) const {
  auto file = path_ / relative;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << contents;
  return file;
}

std::string TempDir::read(const std::string& relative) const {
  std::ifstream in(path_ / relative, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TempDataFolder::TempDataFolder() {
  if (const char* old = std::getenv("XDG_CONFIG_HOME")) {
    saved_ = old;
    // Tells a variable that was set but empty from one that was not set.
    had_saved_ = true;
  }
  setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
  if (const char* old = std::getenv("XDG_CACHE_HOME")) {
    saved_cache_ = old;
    had_saved_cache_ = true;
  }
  setenv("XDG_CACHE_HOME", cache_home().c_str(), 1);
}

TempDataFolder::~TempDataFolder() {
  if (had_saved_) {
    setenv("XDG_CONFIG_HOME", saved_.c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
  if (had_saved_cache_) {
    setenv("XDG_CACHE_HOME", saved_cache_.c_str(), 1);
  } else {
    unsetenv("XDG_CACHE_HOME");
  }
}

}  // namespace tovik_sf_test
