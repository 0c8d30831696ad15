#pragma once
// The Blacksmith module's shared marks: its rest after "not available", the companion upgrades'
// wait and the items that can never take a socket.

#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/clock.hpp"
#include "core/error.hpp"

namespace tovik_sf_lib::bot::blacksmith {

// The module's memory per character: "not available" rests the whole module, a refused or
// ineffective companion upgrade rests step 2, and items that can never take a socket.
class SmithMarks {
 public:
  explicit SmithMarks(const tovik_sf_core::clock::Clock& clock) : clock_(clock) {}

  // Stores the mark when the error's text holds "not available" (any case).
  void note_not_unlocked(std::string_view character_key, const tovik_sf_core::GameError& error);
  bool not_unlocked(std::string_view character_key) const;
  bool companion_upgrades_waiting(std::string_view character_key) const;
  void mark_companion_wait(std::string_view character_key);
  // True (and remembered) when the error says the item "cannot get a socket".
  bool note_socket_refusal(std::string_view socket_key, const tovik_sf_core::GameError& error);
  bool socket_never_possible(std::string_view socket_key) const;

 private:
  bool resting(const std::unordered_map<std::string, std::chrono::steady_clock::time_point>& marks,
               std::string_view key) const;

  const tovik_sf_core::clock::Clock& clock_;
  mutable std::mutex not_unlocked_mutex_;
  std::unordered_map<std::string, std::chrono::steady_clock::time_point> not_unlocked_;
  mutable std::mutex companion_mutex_;
  std::unordered_map<std::string, std::chrono::steady_clock::time_point> companion_wait_;
  mutable std::mutex socket_mutex_;
  std::set<std::string, std::less<>> no_socket_;
};

}  // namespace tovik_sf_lib::bot::blacksmith
