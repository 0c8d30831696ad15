#pragma once
// The Blacksmith module's shared marks: its rest after "not available", the companion upgrades'
// wait and the items that can never take a socket.

#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "core/clock.hpp"
#include "core/error.hpp"
#include "core/keyed_shards.hpp"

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
  // By character in shards: every bot asks each cycle.
  using Marks = tovik_sf_core::KeyedShards<std::chrono::steady_clock::time_point>;
  bool resting(Marks& marks, std::string_view key) const;

  const tovik_sf_core::clock::Clock& clock_;
  mutable Marks not_unlocked_;
  mutable Marks companion_wait_;
  mutable std::mutex socket_mutex_;
  std::set<std::string, std::less<>> no_socket_;
};

}  // namespace tovik_sf_lib::bot::blacksmith
