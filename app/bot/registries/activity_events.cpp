/*
 * Collects events per account under one mutex and turns them into a single JSON array on request.
 * A push stamps its event, appends it and trims that account's list. A drain swaps the whole map
 * out under the lock and does the splitting, sorting and writing afterwards, so pushes need not
 * wait for it.
 */
#include "app/bot/registries/activity_events.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <exception>

namespace tovik_sf_lib::bot::activity_events {

void ActivityEvents::push_activity_event(std::string_view account_key, std::string_view key,
                                         std::string_view kind, Params params) noexcept {
  try {
    ActivityEvent event{std::string(key), std::string(kind), std::move(params), 0};
    // The stamp is taken before the lock, so two threads can store their events in the opposite
    // order of their times.
    event.ts =
        std::chrono::duration_cast<std::chrono::milliseconds>(clock_.system_now().time_since_epoch()).count();
    std::lock_guard lock(mutex_);
    if (probe_ != nullptr) probe_();
    auto& list = waiting_[std::string(account_key)];
    list.push_back(std::move(event));
    // The oldest go first: a list of 101 loses its front entry.
    if (list.size() > kMaxPerAccount) list.erase(list.begin(), list.end() - kMaxPerAccount);
  } catch (const std::exception&) {
    // The lock is released by the unwinding and the map is as it was: later pushes and drains work.
  }
}

std::string ActivityEvents::drain_activity_events() {
  std::unordered_map<std::string, std::vector<ActivityEvent>> taken;
  {
    std::lock_guard lock(mutex_);
    taken.swap(waiting_);
  }
  // The views and the pointer refer into `taken`, which must stay unchanged in structure while
  // these are in use.
  struct Split {
    std::string_view server_url;
    std::string_view username;
    ActivityEvent* event;
  };
  std::vector<Split> all;
  for (auto& [account, events] : taken) {
    std::string_view whole(account);
    // Only the first bar splits: "host|bob" gives server "host" and user "bob". A key without a
    // bar is all username, with an empty server.
    auto bar = whole.find('|');
    std::string_view server = bar == std::string_view::npos ? std::string_view() : whole.substr(0, bar);
    std::string_view user = bar == std::string_view::npos ? whole : whole.substr(bar + 1);
    for (auto& event : events)
      all.push_back({server, user, &event});
  }
  // The map yields accounts in no set order; within one account, events of the same millisecond
  // keep their push order.
  std::stable_sort(all.begin(), all.end(),
                   [](const Split& a, const Split& b) { return a.event->ts < b.event->ts; });
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const auto& item : all) {
    nlohmann::ordered_json params = nlohmann::ordered_json::array();
    // Each parameter becomes a two-element array, so order and repeated names survive, unlike in a
    // JSON object.
    for (auto& [name, value] : item.event->params)
      params.push_back({std::move(name), std::move(value)});
    out.push_back(nlohmann::ordered_json{{"server_url", item.server_url},
                                         {"username", item.username},
                                         {"key", std::move(item.event->key)},
                                         {"kind", std::move(item.event->kind)},
                                         {"params", std::move(params)},
                                         {"ts", item.event->ts}});
  }
  // Texts come from game answers and may hold broken UTF-8: replaced, not thrown on.
  return out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace tovik_sf_lib::bot::activity_events
