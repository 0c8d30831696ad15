/*
 * Writes the mushroom spend and skip lines through one shared logger, and finds the cost of a
 * command by comparing the balance before and after it. The cost check goes through the caller's
 * session in a fixed order: wait test, caller's line, sample, command, sample. The stop list
 * stands apart from this and keeps its flags per character in a sharded map.
 */
#include "app/bot/shared/diag.hpp"

#include "app/bot/engine/action_watch.hpp"
#include "core/log.hpp"

namespace tovik_sf_lib::bot::diag {
namespace {

// The function-local static looks the logger up on the first call only, and its initialisation is
// thread-safe.
spdlog::logger& diag_log() {
  static auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::diag");
  return *logger;
}

}  // namespace

void diag_skip(bool enabled, std::string_view module, std::string_view reason) {
  if (enabled) diag_log().info("[SKIP   {}] reason={}", module, reason);
}

void log_spend(std::string_view module, std::uint32_t amount, std::uint32_t before, std::uint32_t after,
               std::uint32_t reserve, std::string_view reason) {
  diag_log().info("[SPEND mushrooms] module={} amount={} balance={}->{} reserve={} reason={}", module, amount,
                  before, after, reserve, reason);
}

void log_spend_intent(std::string_view module, std::uint32_t amount, std::uint32_t balance,
                      std::uint32_t reserve, std::string_view reason) {
  diag_log().info("[SPEND mushrooms] module={} amount={} balance={}->? reserve={} reason={} (intent)", module,
                  amount, balance, reserve, reason);
}

std::expected<std::optional<std::uint32_t>, tovik_sf_core::GameError> check_unexpected_charge(
    session_port::SessionPort& session, std::string_view label,
    const tovik_sf_core::command::Command& command, const std::function<void()>& line) {
  using tovik_sf_core::command::cmd::Update;
  // The wait is asked first; the line says the command happens and comes before the first sample.
  if (module_run::port_holds(session, command)) return std::unexpected(module_run::held_error());
  if (line) line();
  if (!session.send(Update{})) {
    diag_log().debug("{}: could not sample the mushroom balance beforehand. Skipping", label);
    return std::optional<std::uint32_t>();
  }
  // Without a game state this reads 0; no later balance can be below that, so the charge comes out
  // as 0.
  const std::uint32_t before = session.has_game_state() ? session.mushrooms() : 0;
  auto sent = session.send(command);
  if (!sent) return std::unexpected(sent.error());
  // The command has already gone out here, so an empty result means its cost is unknown, not that
  // it failed.
  if (!session.send(Update{})) {
    diag_log().warn("{}: could not confirm the mushroom balance afterwards", label);
    return std::optional<std::uint32_t>();
  }
  const std::uint32_t after = session.has_game_state() ? session.mushrooms() : before;
  // The values are unsigned, so the comparison prevents a wrap: 50 to 40 gives 10, while 50 to 55
  // gives 0.
  const std::uint32_t charge = after < before ? before - after : 0;
  if (charge > 0) {
    log_spend(label, charge, before, after, 0, "unexpected_charge");
  }
  return std::optional<std::uint32_t>(charge);
}

void FeatureUnlockStopList::disable_feature_unlocks(std::string_view character_key) {
  // Only the presence of the key counts, so a second call for the same character changes nothing.
  stopped_.with(character_key, [&](auto& stopped) { stopped.try_emplace(std::string(character_key), true); });
}

bool FeatureUnlockStopList::feature_unlocks_disabled(std::string_view character_key) {
  return stopped_.with(character_key, [&](const auto& stopped) { return stopped.contains(character_key); });
}

}  // namespace tovik_sf_lib::bot::diag
