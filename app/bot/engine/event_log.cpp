/*
 * Compares the events running in a game state with the last set seen for the same server and
 * records the set when it differs. record_events collects the names, checks them against a
 * process-wide map and, on a change, appends a JSON line and writes a log message. The map lives
 * only in memory, so a server's first call after a program start counts as a change even when no
 * event runs.
 */
#include "app/bot/engine/event_log.hpp"

#include <array>
#include <map>
#include <mutex>
#include <shared_mutex>

#include <nlohmann/json.hpp>

#include "app/files/append_line.hpp"
#include "app/files/paths.hpp"
#include "core/gamestate/server_clock.hpp"
#include "core/log.hpp"
#include "core/rfc3339.hpp"

namespace tovik_sf_lib::bot::event_log {

namespace {

// By server; read under a shared lock first: the bots of one server check it each cycle.
struct LastSeen {
  std::shared_mutex lock;
  // The transparent comparison lets find take a string_view without building a string for each
  // check.
  std::map<std::string, EventSet, std::less<>> servers;
};

LastSeen& last_seen() {
  static LastSeen seen;
  return seen;
}

}  // namespace

EventSet event_set(const tovik_sf_core::gamestate::GameState& state) {
  EventSet set;
  for (auto event : state.specials.events.active) {
    // An event without a name is left out, so its start or end alone is no change.
    if (auto name = tovik_sf_core::gamestate::event_name(event); !name.empty()) set.emplace(name);
  }
  return set;
}

std::string event_line(std::chrono::system_clock::time_point now, const EventSet& events,
                       std::string_view server) {
  nlohmann::ordered_json line;
  line["at"] = tovik_sf_core::datetime_to_rfc3339(std::chrono::time_point_cast<std::chrono::nanoseconds>(now),
                                                  tovik_sf_core::ZeroOffset::plus_zero);
  line["events"] = nlohmann::json::array();
  for (const auto& name : events)
    line["events"].push_back(name);
  line["server"] = server;
  // The -1 keeps the JSON on one line, as a file of lines needs, and invalid UTF-8 is replaced
  // instead of throwing.
  return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void record_events(const tovik_sf_core::gamestate::GameState& state, std::string_view server,
                   std::chrono::system_clock::time_point now,
                   const std::optional<std::filesystem::path>& data_folder) {
  EventSet events = event_set(state);
  {
    auto& seen = last_seen();
    {
      std::shared_lock lock(seen.lock);
      const auto it = seen.servers.find(server);
      if (it != seen.servers.end() && it->second == events) return;
    }
    // A shared lock can't be upgraded, so it is released first. Another bot may store the same set
    // in that gap; without the second comparison both would write the line.
    std::lock_guard lock(seen.lock);
    auto it = seen.servers.find(server);
    if (it != seen.servers.end() && it->second == events) return;
    // Stored before the writing starts, so the lock is not held during file work.
    seen.servers[std::string(server)] = events;
  }
  const auto& lg = tovik_sf_core::log::get("tovik_sf_lib::bot::event_log");
  if (data_folder) {
    files::make_private_dirs(*data_folder);
    files::append_line_or_warn(*data_folder / "event-log.jsonl", event_line(now, events, server), *lg);
  }
  if (events.empty()) {
    lg->info("Events on {}: none running", server);
  } else {
    std::string names;
    for (const auto& name : events)
      names += (names.empty() ? "" : ", ") + name;
    lg->info("Events on {}: {}", server, names);
  }
}

void reset_for_testing() {
  auto& seen = last_seen();
  std::lock_guard lock(seen.lock);
  seen.servers.clear();
}

}  // namespace tovik_sf_lib::bot::event_log
