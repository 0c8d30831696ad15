#pragma once
// Checks that catch commands which cost mushrooms without saying so: run the command between two
// samples of the balance, and a stop list of characters whose feature unlocks must not run again.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/bot/engine/session_port.hpp"
#include "core/command/command.hpp"
#include "core/error.hpp"
#include "core/keyed_shards.hpp"

namespace tovik_sf_lib::bot::diag {

// The spend line: "[SPEND mushrooms] module={} amount={} balance={}->{} reserve={} reason={}".
void log_spend(std::string_view module, std::uint32_t amount, std::uint32_t before, std::uint32_t after,
               std::uint32_t reserve, std::string_view reason);
// The same before a purchase whose cost is not measured yet: "balance={}->?" and " (intent)".
void log_spend_intent(std::string_view module, std::uint32_t amount, std::uint32_t balance,
                      std::uint32_t reserve, std::string_view reason);

// Runs `command` between two `Update`s. The charge: none when the balance could not be sampled, else
// the mushrooms the command took (0 when the balance did not fall; a fall writes the spend line).
// The command's own failure comes back unchanged. `line`, when given, is the caller's line before
// the command: written once the wait lets the command out, before the first sample (also when that
// sample fails), and never for a command the wait holds: then nothing is sent.
std::expected<std::optional<std::uint32_t>, tovik_sf_core::GameError> check_unexpected_charge(
    session_port::SessionPort& session, std::string_view label,
    const tovik_sf_core::command::Command& command, const std::function<void()>& line = {});

// "[SKIP   {module}] reason={reason}" at Info when `enabled` (the diagnostic_logging setting).
void diag_skip(bool enabled, std::string_view module, std::string_view reason);

// Characters for which no feature unlock is tried until the program restarts.
class FeatureUnlockStopList {
 public:
  void disable_feature_unlocks(std::string_view character_key);
  bool feature_unlocks_disabled(std::string_view character_key);

 private:
  // Read by every bot each cycle.
  tovik_sf_core::KeyedShards<bool> stopped_;
};

}  // namespace tovik_sf_lib::bot::diag
