#include "app/twitch/account_handover.hpp"

#include <array>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>

#include "app/bot/engine/engine.hpp"
#include "app/commands/character.hpp"
#include "app/config/methods.hpp"
#include "core/log.hpp"
#include "core/session.hpp"

namespace tovik_sf_lib::account_handover {

namespace {

const std::shared_ptr<spdlog::logger>& logger() {
  static const auto made = tovik_sf_core::log::get("tovik_sf_lib::account_handover");
  return made;
}

bool has_bot(AppState& state, std::size_t index) {
  std::shared_lock lock(state.bots->lock);
  const auto it = state.bots->bots.find(index);
  return it != state.bots->bots.end() && it->second != nullptr;
}

std::shared_ptr<bot::BotHandle> take_bot(AppState& state, std::size_t index) {
  std::unique_lock lock(state.bots->lock);
  const auto it = state.bots->bots.find(index);
  if (it == state.bots->bots.end()) return nullptr;
  auto handle = std::move(it->second);
  state.bots->bots.erase(it);
  return handle;
}

struct SessionTexts {
  std::string server;
  std::string user;
  std::string key;
};

std::optional<SessionTexts> session_texts(AppState& state, std::size_t index) {
  auto slot = session_at(*state.sessions, index);
  if (!slot) return std::nullopt;
  std::shared_lock lock(slot->lock);
  if (!slot->session) return std::nullopt;
  const auto& session = *slot->session;
  return SessionTexts{session.server_url.text, session.label(),
                      handover_key(session.label(), session.server_url)};
}

}  // namespace

void handover_park(AppState& state, std::size_t index, const std::string& key, const HandoverEnv& env) {
  if (!has_bot(state, index)) {
    handover_outcome(index, HandoverOutcome::LeftAlone);
    return;
  }
  auto& clock = *env.clock;
  handover_mark(HandoverSet::Requested, key, true);
  const auto deadline = clock.steady_now() + kParkDeadline;
  while (true) {
    // The deadline comes first: a bot that parks in the last poll interval is stopped all the same.
    if (clock.steady_now() >= deadline) {
      handover_mark(HandoverSet::Requested, key, false);
      if (auto handle = take_bot(state, index)) {
        bot::engine::stop(*handle);
        handover_outcome(index, HandoverOutcome::Stopped);
        logger()->info("Handover: {} did not reach its idle within {}s; stopped instead", key,
                       kParkDeadline.count());
      } else {
        handover_outcome(index, HandoverOutcome::LeftAlone);
      }
      return;
    }
    if (handover_is_marked(HandoverSet::Parked, key)) {
      handover_outcome(index, HandoverOutcome::Parked);
      logger()->info("Handover: {} parked itself; nothing was interrupted", key);
      return;
    }
    clock.sleep_for(kParkPoll, {});
  }
}

void handover_restart(AppState& state, const std::string& key, std::size_t index, std::string_view reason,
                      const HandoverEnv& env) {
  handover_mark(HandoverSet::Requested, key, false);
  switch (take_outcome(index)) {
    case HandoverOutcome::LeftAlone:
      logger()->info("Handover: {}; the bot was not running, leaving it alone", reason);
      return;
    case HandoverOutcome::Parked:
      handover_mark(HandoverSet::SessionReplaced, key, true);
      logger()->info(
          "Handover: {}; {} released. Its session was replaced by the client's login, so the next request "
          "will log in again.",
          reason, key);
      return;
    case HandoverOutcome::Stopped:
      break;
  }
  if (has_bot(state, index)) return;
  // Another account may have taken the index while the window was open: that one is not ours to start.
  const auto texts = session_texts(state, index);
  if (!texts || texts->key != key) {
    logger()->warn("Handover: {} but the account is gone; not restarting", reason);
    return;
  }
  auto config = config::methods::load_for_character(commands::config_storage(), texts->server, texts->user)
                    .value_or(config::BotConfig{});
  const auto started = env.start_bot ? env.start_bot(state, index, std::move(config))
                                     : bot::engine::start_bot(state, index, std::move(config));
  if (!started) {
    logger()->warn("Handover: {} but the account is gone; not restarting", reason);
    return;
  }
  logger()->info("Handover: {}; bot restarted for {}|{}", reason, texts->server, texts->user);
}

}  // namespace tovik_sf_lib::account_handover
