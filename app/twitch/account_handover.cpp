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

struct KeySet {
  std::mutex lock;
  std::set<std::string, std::less<>> keys;
};

KeySet& key_set(HandoverSet set) {
  static std::array<KeySet, 3> sets;
  return sets[static_cast<std::size_t>(set)];
}

struct Outcomes {
  std::mutex lock;
  std::map<std::size_t, HandoverOutcome> map;
};

Outcomes& outcomes() {
  static Outcomes made;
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

std::string handover_key(std::string_view user_name, const tovik_sf_core::Url& server_url) {
  return std::string(user_name) + "@" + server_url.host.value_or("unknown");
}

std::string handover_key(std::string_view user_name, std::string_view server_url_text) {
  const auto url = tovik_sf_core::Url::parse(server_url_text);
  return url ? handover_key(user_name, *url) : std::string(user_name) + "@unknown";
}

bool handover_is_marked(HandoverSet set, std::string_view key) {
  auto& s = key_set(set);
  std::lock_guard lock(s.lock);
  return s.keys.contains(key);
}

void handover_mark(HandoverSet set, std::string_view key, bool on) {
  auto& s = key_set(set);
  std::lock_guard lock(s.lock);
  if (on) {
    s.keys.emplace(key);
  } else if (const auto it = s.keys.find(key); it != s.keys.end()) {
    s.keys.erase(it);
  }
}

void handover_outcome(std::size_t index, HandoverOutcome outcome) {
  auto& o = outcomes();
  std::lock_guard lock(o.lock);
  o.map[index] = outcome;
}

HandoverOutcome take_outcome(std::size_t index) {
  auto& o = outcomes();
  std::lock_guard lock(o.lock);
  const auto it = o.map.find(index);
  if (it == o.map.end()) return HandoverOutcome::LeftAlone;
  const HandoverOutcome outcome = it->second;
  o.map.erase(it);
  return outcome;
}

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

void forget_for_testing() {
  for (auto set : {HandoverSet::Requested, HandoverSet::Parked, HandoverSet::SessionReplaced}) {
    auto& s = key_set(set);
    std::lock_guard lock(s.lock);
    s.keys.clear();
  }
  auto& o = outcomes();
  std::lock_guard lock(o.lock);
  o.map.clear();
}

}  // namespace tovik_sf_lib::account_handover
