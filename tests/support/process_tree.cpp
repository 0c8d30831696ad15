/*
 * Answers questions about running processes by reading the text files under /proc afresh on each
 * call. The walk over descendants builds on the lookup of a single number, and a process that
 * vanishes meanwhile simply counts as not there.
 */
#include "tests/support/process_tree.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace tovik_sf_test {
namespace {

std::ifstream proc_file(pid_t pid, std::string_view file) {
  return std::ifstream(std::filesystem::path("/proc") / std::to_string(pid) / file);
}

}  // namespace

// strtol skips the blanks after the name and stops at the first non-digit, so "PPid:\t42" gives
// 42.
std::optional<long> proc_number(pid_t pid, std::string_view file, std::string_view name) {
  auto in = proc_file(pid, file);
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with(name)) return std::strtol(line.c_str() + name.size(), nullptr, 10);
  return std::nullopt;
}

std::set<pid_t> processes_below(pid_t root) {
  std::set<pid_t> members{root};
  // /proc need not list parents before children. If 50 is a child of 900 and 900 of the root, the
  // first pass may meet 50 too early, so passes repeat until one adds nothing.
  for (bool grew = true; grew;) {
    grew = false;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
      const std::string name = entry.path().filename().string();
      if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
      const auto pid = static_cast<pid_t>(std::stol(name));
      if (members.contains(pid)) continue;
      const auto parent = proc_number(pid, "status", "PPid:");
      if (parent && members.contains(static_cast<pid_t>(*parent))) {
        members.insert(pid);
        grew = true;
      }
    }
  }
  members.erase(root);
  return members;
}

bool process_ended(pid_t pid) {
  auto in = proc_file(pid, "status");
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with("State:")) {
      // "State:\tZ (zombie)": the letter is the first thing after the tab.
      const auto letter = line.find_first_not_of(" \t", 6);
      return letter == std::string::npos || line[letter] == 'Z' || line[letter] == 'X';
    }
  // No readable status file, or one without a state line, counts as ended.
  return true;
}

}  // namespace tovik_sf_test
