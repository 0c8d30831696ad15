#include "app/twitch/handover_marks.hpp"

#include <array>
#include <map>
#include <mutex>
#include <set>
#include <shared_mutex>

namespace tovik_sf_lib::account_handover {

namespace {

// Every bot asks each cycle; a mark changes only when the user hands a character over.
struct KeySet {
  std::shared_mutex lock;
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
  std::shared_lock lock(s.lock);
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
