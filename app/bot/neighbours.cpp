/*
 * Keeps three kinds of process-wide memory behind mutexes: label sets, lists of number pairs per
 * character and queued notifications. Labels stay until they are unmarked, while the two take
 * functions hand entries out once, removing them under the same lock that adding uses. The
 * remaining functions keep no state of their own and mostly turn a game state, a phase or a plan
 * into numbers and texts.
 */
#include "app/bot/neighbours.hpp"

#include <array>
#include <map>
#include <mutex>
#include <set>

#include "core/log.hpp"

namespace tovik_sf_lib::bot {

namespace {

// The transparent comparator lets a string_view be looked up without building a string first.
struct LabelSet {
  std::mutex lock;
  std::set<std::string, std::less<>> labels;
};

// The sets are built on the first call, which the language makes thread-safe. The enum value is
// the array index, so it must stay within 0 to 2; a further value needs a larger array.
LabelSet& handover_set(HandoverSet set) {
  static std::array<LabelSet, 3> sets;
  return sets[static_cast<std::size_t>(set)];
}

}  // namespace

bool handover_is_marked(HandoverSet set, std::string_view label) {
  auto& s = handover_set(set);
  std::lock_guard lock(s.lock);
  return s.labels.contains(label);
}

// Both directions can be repeated: marking a label twice keeps one entry, and unmarking an absent
// one does nothing.
void handover_mark(HandoverSet set, std::string_view label, bool marked) {
  auto& s = handover_set(set);
  std::lock_guard lock(s.lock);
  if (marked)
    s.labels.emplace(label);
  else if (auto it = s.labels.find(label); it != s.labels.end())
    s.labels.erase(it);
}

namespace session_tally {
namespace {
struct Tally {
  std::mutex lock;
  std::map<std::string, std::vector<std::pair<std::uint32_t, std::uint32_t>>, std::less<>> lists;
};
Tally& tally() {
  static Tally t;
  return t;
}
}  // namespace

void add(std::string_view character_key, std::uint32_t kind, std::uint32_t amount) {
  auto& t = tally();
  std::lock_guard lock(t.lock);
  // The first add for a key creates its list. Equal kinds are not summed: adding (1, 5) and then
  // (1, 3) leaves two pairs, in that order.
  t.lists[std::string(character_key)].emplace_back(kind, amount);
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> take(std::string_view character_key) {
  auto& t = tally();
  std::lock_guard lock(t.lock);
  auto it = t.lists.find(character_key);
  if (it == t.lists.end()) return {};
  // The list is moved out before the erase, which destroys the map's node and would take the pairs
  // with it.
  auto taken = std::move(it->second);
  t.lists.erase(it);
  return taken;
}
}  // namespace session_tally

namespace notification_queue {
namespace {
struct Queue {
  std::mutex lock;
  std::vector<QueuedNotification> entries;
};
Queue& queue() {
  static Queue q;
  return q;
}
}  // namespace

void push(QueuedNotification notification) {
  auto& q = queue();
  std::lock_guard lock(q.lock);
  q.entries.push_back(std::move(notification));
}

std::vector<QueuedNotification> take(std::string_view character_key) {
  auto& q = queue();
  std::lock_guard lock(q.lock);
  std::vector<QueuedNotification> taken, kept;
  // One pass splits the queue, and both halves keep their arrival order.
  for (auto& entry : q.entries)
    (entry.character_key == character_key ? taken : kept).push_back(std::move(entry));
  // Every entry has been moved from by now, so the queue must be replaced by the kept ones, not
  // merely trimmed.
  q.entries = std::move(kept);
  return taken;
}
}  // namespace notification_queue

// Locks are taken one after another and never nested, so no lock order arises. The reset is not
// atomic as a whole: another thread can add to one memory while the next is being cleared.
void forget_neighbour_memories_for_testing() {
  for (auto set : {HandoverSet::Requested, HandoverSet::Parked, HandoverSet::SessionReplaced}) {
    auto& s = handover_set(set);
    std::lock_guard lock(s.lock);
    s.labels.clear();
  }
  {
    auto& t = session_tally::tally();
    std::lock_guard lock(t.lock);
    t.lists.clear();
  }
  auto& q = notification_queue::queue();
  std::lock_guard lock(q.lock);
  q.entries.clear();
}

namespace settings_autopilot {
config::BotConfig run(const config::BotConfig& config, const tovik_sf_core::gamestate::GameState&,
                      std::string_view, std::string_view) {
  return config;
}
}  // namespace settings_autopilot

// Without a guild or an album the matching fields keep their defaults, so read the two flags
// before the numbers.
ServerStartProgress server_start_progress(const tovik_sf_core::gamestate::GameState& state) {
  ServerStartProgress progress;
  progress.in_guild = state.guild.has_value();
  if (state.guild) {
    progress.guild_members = state.guild->member_count;
    progress.instructor = state.guild->total_instructor_skill;
    progress.treasure = state.guild->total_treasure_skill;
  }
  if (const auto& album = state.character.scrapbook) {
    progress.album = true;
    // Items and monsters count together: 120 and 30 give 150.
    progress.album_items = static_cast<std::uint32_t>(album->items.size() + album->monster.size());
  }
  return progress;
}

std::optional<std::string> server_start_phase_status(const ServerStartProgress&, const config::BotConfig&,
                                                     std::uint8_t) {
  return std::nullopt;
}

std::string_view server_start_phase_name(std::uint8_t phase) {
  constexpr std::array<std::string_view, 5> kNames = {"Preparation", "Arena", "Scrapbook", "Dungeons",
                                                      "Expansion"};
  // Phases count from 0, so 1 is "Arena"; 5 and above give an empty name.
  return phase < kNames.size() ? kNames[phase] : "";
}

// Module "X" in phase 3 reads "X: held back until the Dungeons phase of the server start",
// followed by the status in brackets when there is one.
std::string server_start_hold_text(std::string_view module, std::uint8_t phase,
                                   const std::optional<std::string>& status) {
  std::string text = fmt::format("{}: held back until the {} phase of the server start", module,
                                 server_start_phase_name(phase));
  if (status) text += fmt::format(" ({})", *status);
  return text;
}

void log_character_status(const tovik_sf_core::gamestate::GameState&) {}

TaskPlan plan_task_points(const tovik_sf_core::gamestate::GameState&, const config::BotConfig&,
                          std::string_view) {
  return {};
}

std::string_view task_verdict_name(TaskPlan::Verdict verdict) {
  switch (verdict) {
    case TaskPlan::Verdict::Off:
      return "Off";
    case TaskPlan::Verdict::NoEvent:
      return "NoEvent";
    case TaskPlan::Verdict::Done:
      return "Done";
    case TaskPlan::Verdict::Working:
      return "Working";
    case TaskPlan::Verdict::Unreachable:
      // Leaves the switch for the final return, which also gives a value outside the enum a name.
      break;
  }
  return "Unreachable";
}

// Items "a" and "b" with 5 of 20 points while working give "Working, 5 of 20 points: a; b".
std::string task_label(const TaskPlan& plan) {
  std::string items;
  for (const auto& item : plan.items) {
    if (!items.empty()) items += "; ";
    items += item;
  }
  return fmt::format("{}, {} of {} points: {}", task_verdict_name(plan.verdict), plan.points, plan.target,
                     items);
}

}  // namespace tovik_sf_lib::bot
