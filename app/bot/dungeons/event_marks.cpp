/*
 * Keeps what the event modules remember per character key, and answers from the game state whether
 * an event is on. The upgrade latch exists twice: a set that answers queries, and the file's
 * lines, from which each rewrite is built. A latch change reads the file, if its lines are not
 * known yet, before taking the set's lock; it then alters both copies under that lock and hands
 * the new text to the writer after releasing it. Loading takes the loader's lock first and the
 * set's lock inside it, so that order must hold in new code too.
 */
#include "app/bot/dungeons/event_marks.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

#include "core/log.hpp"
#include "core/misc.hpp"
#include "core/utf8.hpp"

namespace tovik_sf_lib::bot::event_marks {

namespace {

namespace gs = tovik_sf_core::gamestate;

const std::shared_ptr<spdlog::logger>& event_marks_log() {
  static const auto made = tovik_sf_core::log::get("tovik_sf_lib::bot::world_boss");
  return made;
}

// An empty line counts as blank too. The unsigned char parameter matters, since std::isspace is
// undefined for negative values such as the bytes of non-ASCII names.
bool event_marks_blank(std::string_view line) {
  return std::all_of(line.begin(), line.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

// Start unset or not after now, end unset or after now.
bool event_window_covers(const std::optional<tovik_sf_core::LocalTime>& start,
                         const std::optional<tovik_sf_core::LocalTime>& end,
                         tovik_sf_core::LocalDateTime now) {
  // Both tests are set against the exact moment: an event starting now is covered, one ending now
  // is over.
  if (start && *start > now) return false;
  return !end || *end > now;
}

// The last line gets its newline too, so reading the text back with latch_file_lines gives the
// same lines.
std::string latch_file_text(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) {
    text += line;
    text += '\n';
  }
  return text;
}

// The file's text, or none when it is missing, unreadable or past the budget.
std::optional<std::string> latch_file_read(const std::filesystem::path& path) {
  auto text = files::read(path);
  if (text && text->size() > kMaxLatchFileBytes) {
    // Kept aside as .bad, so no rewrite replaces it with less.
    event_marks_log()->warn("World Boss: {} is larger than {} bytes: kept aside unread", kLatchFileName,
                            kMaxLatchFileBytes);
    files::keep_aside(path);
    return std::nullopt;
  }
  return text;
}

}  // namespace

// "a\r\n\nb" gives "a" and "b": the piece between the two newlines is empty and dropped. Spaces
// around a key are kept, so a line matches only the exact key.
std::vector<std::string> latch_file_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from <= text.size()) {
    auto to = text.find('\n', from);
    if (to == std::string_view::npos) to = text.size();
    auto line = text.substr(from, to - from);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!event_marks_blank(line)) lines.emplace_back(line);
    from = to + 1;
  }
  return lines;
}

// A second mark replaces the first and so restarts the window.
void EventMarks::mark_world_boss_not_running(std::string_view key) {
  const auto now = clock_.steady_now();
  not_running_.with(key, [&](auto& marks) { marks[std::string(key)] = now; });
}

bool EventMarks::world_boss_not_running_recently(std::string_view key) {
  const auto marked = not_running_.find(key);
  if (!marked) return false;
  // The steady clock keeps the window's length independent of changes to the system time. An age
  // of 3,599.9 seconds floors to 3,599 and still counts as recent.
  const auto age = std::chrono::floor<std::chrono::seconds>(clock_.steady_now() - *marked);
  return age < kWorldBossNotRunningWindow;
}

// Without a folder there is no path, and the latch then lives in memory only.
std::optional<std::filesystem::path> EventMarks::wb_upgrade_blocked_path() const {
  const auto folder = data_folder_ ? data_folder_() : std::nullopt;
  if (!folder) return std::nullopt;
  return *folder / kLatchFileName;
}

void EventMarks::load_wb_upgrade_latch() {
  // Held through the whole load, so a second caller waits for the filled set instead of seeing the
  // flag set and the set still empty.
  std::lock_guard loader(latch_loader_mutex_);
  if (latch_loaded_) return;
  // Set before the path and file are looked at, so a load that finds neither is not repeated.
  latch_loaded_ = true;
  const auto path = wb_upgrade_blocked_path();
  if (!path) return;
  const auto text = latch_file_read(*path);
  if (!text) return;
  // A safety latch: a file that is no UTF-8 is told, yet its lines still hold (and the file stays,
  // so a rewrite keeps them), rather than counting as empty and letting purchases through.
  if (!tovik_sf_core::utf8::is_valid(*text))
    event_marks_log()->warn("World Boss: {} is no UTF-8 text: its latches are kept in force", kLatchFileName);
  // Taken only after the disk read. The lines are added to the set, so keys latched before the
  // load stay.
  std::lock_guard lock(latch_mutex_);
  for (auto& line : latch_file_lines(*text))
    latch_.insert(std::move(line));
}

bool EventMarks::wb_upgrades_latched(std::string_view key) {
  load_wb_upgrade_latch();
  std::lock_guard lock(latch_mutex_);
  return latch_.contains(key);
}

// A line break would split the key into two lines, and a blank key would be dropped on the next
// read. The caller holds the latch set's lock, which also guards the warn-once flag.
bool EventMarks::latch_key_fits_file(std::string_view key) {
  if (key.find_first_of("\r\n\t") == std::string_view::npos && !event_marks_blank(key)) return true;
  if (!latch_key_warned_) {
    latch_key_warned_ = true;
    event_marks_log()->warn(
        "World Boss: a character key that is no single line is latched for this run only");
  }
  return false;
}

// The outer none means the lines for this path are already held; an inner none means the read gave
// no text.
std::optional<std::optional<std::string>> EventMarks::latch_file_unless_known(
    const std::filesystem::path& path) {
  {
    std::lock_guard lock(latch_mutex_);
    if (latch_file_path_ == path) return std::nullopt;
  }
  return latch_file_read(path);
}

std::optional<std::vector<std::string>>& EventMarks::latch_file_locked(
    const std::filesystem::path& path, std::optional<std::optional<std::string>> text) {
  // When the path is already known, the passed text is ignored. Two callers may both have read the
  // file before locking; taking the second one's older text would undo the first one's change.
  if (latch_file_path_ != path) {
    // The data folder moved since the text was read: read it here, once.
    if (!text) text = latch_file_read(path);
    // Remembered even when the read gave nothing, so later changes do not read the file again.
    latch_file_path_ = path;
    latch_file_lines_.reset();
    if (*text) latch_file_lines_ = latch_file_lines(**text);
  }
  return latch_file_lines_;
}

void EventMarks::wb_latch_set(std::string_view key) {
  const auto path = wb_upgrade_blocked_path();
  auto text = path ? latch_file_unless_known(*path) : std::nullopt;
  std::optional<files::LatestWrite::Due> due;
  {
    std::lock_guard lock(latch_mutex_);
    // The set comes first, so the latch holds in memory whatever happens to the file.
    latch_.insert(std::string(key));
    if (!path || !latch_key_fits_file(key)) return;
    auto& lines = latch_file_locked(*path, std::move(text));
    // A file that could not be read counts as empty.
    if (!lines) lines.emplace();
    if (std::find(lines->begin(), lines->end(), key) != lines->end()) return;
    lines->emplace_back(key);
    // Made under the lock, so the order of the texts follows the order of the changes.
    due = latch_writes_.due(*path, latch_file_text(*lines));
  }
  latch_writes_.write(std::move(*due));
}

std::expected<void, std::string> EventMarks::wb_latch_clear(std::string_view key) {
  // Loading must come before the erase: a first load afterwards could read the old file and put
  // the key back.
  load_wb_upgrade_latch();
  const auto path = wb_upgrade_blocked_path();
  auto text = path ? latch_file_unless_known(*path) : std::nullopt;
  std::optional<files::LatestWrite::Due> due;
  {
    std::lock_guard lock(latch_mutex_);
    if (const auto it = latch_.find(key); it != latch_.end()) latch_.erase(it);
    if (!path) return {};
    auto& lines = latch_file_locked(*path, std::move(text));
    if (!lines) return {};  // nothing to rewrite: a missing or unreadable file is left alone
    // Removes every copy of the line, in case the file held the key more than once.
    std::erase(*lines, key);
    due = latch_writes_.due(*path, latch_file_text(*lines));
  }
  // Unlike wb_latch_set, this waits for the write, because the caller is told how it ended.
  return latch_writes_.write_and_wait(std::move(*due));
}

std::optional<TreatSavingMark> EventMarks::saving_mark(std::string_view key) {
  std::lock_guard lock(saving_mutex_);
  const auto it = saving_.find(std::string(key));
  if (it == saving_.end()) return std::nullopt;
  return it->second;
}

void EventMarks::set_saving_mark(std::string_view key, TreatSavingMark mark) {
  std::lock_guard lock(saving_mutex_);
  // Updating a key already present never empties the map. With 4,999 keys a new one is still
  // added; at 5,000 the next new key clears the rest.
  if (saving_.size() > kMaxSavingMarks && !saving_.contains(std::string(key))) saving_.clear();
  saving_[std::string(key)] = mark;
}

void EventMarks::remove_saving_mark(std::string_view key) {
  std::lock_guard lock(saving_mutex_);
  saving_.erase(std::string(key));
}

bool EventMarks::saving_check(std::string_view key, std::int32_t floor) {
  std::lock_guard lock(saving_mutex_);
  const auto it = saving_.find(std::string(key));
  if (it == saving_.end()) return false;
  // A mark set with count 0 holds back 20 calls. The 21st finds the count at 20, drops the mark
  // and lets the fight go ahead.
  if (it->second.floor == floor && it->second.count < kTreatSavingLimit) {
    ++it->second.count;
    return true;
  }
  saving_.erase(it);
  return false;
}

bool world_boss_event_live(const gs::GameState& state, tovik_sf_core::LocalDateTime now) {
  // The part alone is enough here; no time window is checked for it.
  if (state.world_boss) return true;
  const auto& status = state.event_status;
  return status && status->typ.kind == gs::EventKind::Kind::WorldBoss &&
         event_window_covers(status->start, status->end, now);
}

bool hellevator_event_live(const gs::GameState& state, tovik_sf_core::LocalDateTime now) {
  const auto& h = state.hellevator;
  // Here an unset end does not count as running, while the event status below accepts one.
  if (h.end && *h.end > now && (!h.start || *h.start <= now)) return true;
  const auto& status = state.event_status;
  return status && status->typ.kind == gs::EventKind::Kind::Hellevator &&
         event_window_covers(status->start, status->end, now);
}

std::optional<std::uint8_t> catapult_upgrade_level(const gs::WorldBoss& boss, gs::UpgradeType typ,
                                                   std::optional<gs::WorldBossSegment> restriction) {
  if (!boss.catapult) return std::nullopt;
  // Empty slots are skipped. A matching slot with amount 0 returns 0, which differs from none.
  for (const auto& slot : boss.catapult->upgrades)
    if (slot && slot->typ == typ && slot->restriction == restriction) return slot->amount;
  return std::nullopt;
}

}  // namespace tovik_sf_lib::bot::event_marks
