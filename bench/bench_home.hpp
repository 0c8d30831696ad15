#pragma once
// A data folder of the benchmark program's own, set as the configuration home so nothing lands in
// the user's, and removed at exit (the path is never destroyed, so the exit handler may still read
// it).

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace tsf_bench {

inline const std::filesystem::path& data_home() {
  static const std::filesystem::path* home = [] {
    auto* dir = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                          ("tsf-bench-home-" + std::to_string(::getpid())));
    std::filesystem::create_directories(*dir);
    ::setenv("XDG_CONFIG_HOME", dir->c_str(), 1);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(data_home(), ignored);
    });
    return dir;
  }();
  return *home;
}

}  // namespace tsf_bench
