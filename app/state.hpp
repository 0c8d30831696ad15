#pragma once
// The one application-wide state: made once at start-up, handed to the shell and reached by every
// command and the set-up hook. Each cell is shared on its own, so a task that needs one cell for
// longer than a command clones that cell's handle, not the record.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <stop_token>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/notifications/delivery.hpp"
#include "core/command/command.hpp"
#include "core/keyed_shards.hpp"

namespace tovik_sf_core::session {
struct Session;
}

namespace tovik_sf_lib::bot {
struct BotHandle;
}

namespace tovik_sf_lib {

// One live game session behind its own read-write lock; the game client's Session is made by the
// login commands, which see its full type.
struct SessionSlot {
  std::shared_mutex lock;
  std::shared_ptr<tovik_sf_core::session::Session> session;
};

// What is kept beside each session slot.
struct SessionInfo {
  std::string server;        // the server text the login used
  std::string login_name;    // the character's login name
  std::string account_user;  // the user name of the account that logged it in
};

// The session list: two lists of equal length under one lock. Sessions are only appended and a
// logout empties a slot in place, so an index never moves and is never reused.
struct SessionList {
  std::vector<std::shared_ptr<SessionSlot>> slots;
  std::vector<std::optional<SessionInfo>> infos;
};

struct SharedSessions {
  std::shared_mutex lock;
  SessionList list;
};

// The running bots by session index.
struct SharedBots {
  std::shared_mutex lock;
  std::map<std::size_t, std::shared_ptr<bot::BotHandle>> bots;
  // One lock per index that a whole start or stop of that index holds (the map lock is never held
  // across one), so two starts of one index cannot leave a bot nothing can stop.
  std::mutex control_lock;
  std::map<std::size_t, std::shared_ptr<std::mutex>> index_locks;
};

// A game command queued by the page, read from its JSON form when it was queued.
struct QueuedCommand {
  std::uint64_t id = 0;
  std::size_t index = 0;
  tovik_sf_core::command::Command command;
};

struct SharedQueue {
  std::mutex lock;
  std::deque<QueuedCommand> commands;  // oldest first
};

// The queue processor's wake-up signal: notify() may come before the processor waits.
class WakeSignal {
 public:
  void notify();
  // Waits until notified (and consumes the notification) or until `stop` is requested.
  // False when stopped.
  bool wait(std::stop_token stop);

 private:
  std::mutex mutex_;
  std::condition_variable_any cv_;
  bool signalled_ = false;
};

// Filled once, read without a lock afterwards.
template <typename T>
class SetOnce {
 public:
  // False (and `value` dropped) when the cell is filled already.
  bool set(T value) {
    bool stored = false;
    std::call_once(once_, [&] {
      value_ = std::move(value);
      filled_.store(true, std::memory_order_release);
      stored = true;
    });
    return stored;
  }
  const T* get() const { return filled_.load(std::memory_order_acquire) ? &*value_ : nullptr; }

 private:
  std::once_flag once_;
  std::atomic<bool> filled_ = false;
  std::optional<T> value_;
};

class Shell;

struct SharedChannelTexts {
  std::shared_mutex lock;
  notifications::ChannelTexts texts;
};

// The notification hub: the shell handle and the memories every bot shares for the life of the
// process (nothing of it is stored). Every bot reaches them each cycle, so the memories are kept in
// shards by their keys, each behind its own lock.
using LevelsSeen = tovik_sf_core::KeyedShards<std::uint16_t>;  // character key -> level
using ErrorsSent = tovik_sf_core::KeyedShards<std::chrono::steady_clock::time_point>;  // by name
using EventsAnnounced = tovik_sf_core::KeyedShards<bool>;                              // event keys
struct Notifier {
  std::shared_ptr<SetOnce<Shell*>> app;
  std::shared_ptr<LevelsSeen> levels_seen;
  std::shared_ptr<ErrorsSent> errors_sent;
  std::shared_ptr<EventsAnnounced> events_announced;
  std::shared_ptr<SharedChannelTexts> channel_texts;
};

struct AppState {
  std::shared_ptr<SharedSessions> sessions = std::make_shared<SharedSessions>();
  std::shared_ptr<SharedBots> bots = std::make_shared<SharedBots>();
  std::shared_ptr<SharedQueue> queue = std::make_shared<SharedQueue>();
  std::shared_ptr<WakeSignal> queue_wake = std::make_shared<WakeSignal>();
  std::shared_ptr<std::atomic<std::uint64_t>> queue_next_id = std::make_shared<std::atomic<std::uint64_t>>(0);
  std::shared_ptr<SetOnce<Shell*>> app = std::make_shared<SetOnce<Shell*>>();
  std::shared_ptr<LevelsSeen> levels_seen = std::make_shared<LevelsSeen>();
  std::shared_ptr<ErrorsSent> errors_sent = std::make_shared<ErrorsSent>();
  std::shared_ptr<EventsAnnounced> events_announced = std::make_shared<EventsAnnounced>();
  std::shared_ptr<SharedChannelTexts> channel_texts = std::make_shared<SharedChannelTexts>();

  Notifier notifier() const { return {app, levels_seen, errors_sent, events_announced, channel_texts}; }
};

// The session of an index under the list's read lock: a new reference, the list lock released
// again. Nothing for an index past the end or an emptied slot ("Invalid session index").
std::shared_ptr<SessionSlot> session_at(SharedSessions& sessions, std::size_t index);

// The occupied slots of a list the caller holds read-locked, in index order.
std::vector<std::shared_ptr<SessionSlot>> live_sessions(const SessionList& list);

inline constexpr char kInvalidSessionIndex[] = "Invalid session index";

}  // namespace tovik_sf_lib
