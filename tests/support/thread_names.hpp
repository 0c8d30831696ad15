#pragma once
// Whether a thread of this process carries a name, as the kernel keeps it (what log lines and a
// crash report show).

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace tovik_sf_test {

inline bool thread_named(std::string_view wanted) {
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name == wanted) return true;
  }
  return false;
}

}  // namespace tovik_sf_test
