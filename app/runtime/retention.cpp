#include "app/runtime/retention.hpp"

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <date/date.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <type_traits>
#include <unordered_map>

#include "app/analytics/analytics.hpp"
#include "app/battle_history/battle_history.hpp"
#include "app/files/file_lock.hpp"
#include "app/files/file_read.hpp"
#include "app/files/paths.hpp"
#include "app/files/state_file.hpp"
#include "app/runtime/process_start.hpp"
#include "app/runtime/runtime_limits.hpp"
#include "core/clock.hpp"
#include "core/json/reader.hpp"

namespace tovik_sf_lib::retention {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

std::mutex& store_mutex() {
  static std::mutex mutex;
  return mutex;
}

HistoryStore& store() {
  static HistoryStore current;
  return current;
}

std::optional<fs::path> history_dir() {
  std::function<std::optional<fs::path>()> dir;
  {
    std::lock_guard guard(store_mutex());
    dir = store().dir;
  }
  if (dir) return dir();
  auto data = files::data_dir();
  if (!data) return std::nullopt;
  return *data / "battle_history";
}

// After a prune (`cutoff`), what is not written yet stays; after a purge nothing does.
void clear_history_cache(std::optional<Clock::time_point> cutoff) {
  std::function<void()> clear;
  {
    std::lock_guard guard(store_mutex());
    clear = store().clear_cache;
  }
  if (clear) {
    clear();
  } else if (cutoff) {
    battle_history::clear_written_cache(
        std::chrono::time_point_cast<battle_history::TimePoint::duration>(*cutoff));
  } else {
    battle_history::clear_cache();
  }
}

// The text after the last "."; a name whose only "." leads has none.
bool has_json_extension(const fs::path& path) {
  std::string name = path.filename().string();
  auto dot = name.rfind('.');
  return dot != std::string::npos && dot != 0 && name.substr(dot + 1) == "json";
}

std::vector<fs::path> list_folder(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) return out;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    out.push_back(it->path());
  }
  return out;
}

// The caller holds the file's lock. Nothing that does not read is moved: the sweep only skips it.
std::optional<std::string> read_text(const fs::path& path, std::uintmax_t max_bytes) {
  auto text = files::read_file_held(path, static_cast<std::size_t>(max_bytes), files::OnUnreadable::Leave);
  if (!text) return std::nullopt;
  return std::move(*text);
}

// One record of the list a pruner works on: its text as written back, and what the cutoff is
// checked against.
struct ListItem {
  std::string text;
  bool is_object = false;
  // The record's "timestamp" member (the last one when the key repeats): none, or no string.
  std::optional<std::string> stamp;
  bool stamp_is_text = false;
};

// Writes a JSON text back as nlohmann's ordered_json writes it after a parse (compact; members in
// the order first seen, a repeated key's value the last one, in the first one's place; numbers and
// strings as its writer gives them), so a pruned file reads as it always did. One pass: a member is
// found by its key's hash, where the ordered tree looks through every member before it (a record
// of 200,000 keys took a minute). The list the pruner works on is kept apart item by item: the top
// value (a fight history) or the top object's "snapshots" (a statistics file).
class PrunedRewrite : public nlohmann::json_sax<Json> {
 public:
  enum class List { Top, Snapshots };
  explicit PrunedRewrite(List list) : list_(list) {}

  bool null() override { return put("null", Kind::Other); }
  bool boolean(bool value) override { return put(value ? "true" : "false", Kind::Other); }
  bool number_integer(number_integer_t value) override { return put(Json(value).dump(), Kind::Other); }
  bool number_unsigned(number_unsigned_t value) override { return put(Json(value).dump(), Kind::Other); }
  bool number_float(number_float_t value, const string_t&) override {
    return put(Json(value).dump(), Kind::Other);
  }
  bool string(string_t& value) override { return put(Json(value).dump(), Kind::Text, &value); }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override {
    frames_.emplace_back();
    frames_.back().is_object = true;
    return true;
  }
  bool key(string_t& value) override {
    frames_.back().key = value;
    return true;
  }
  bool end_object() override {
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    if (frames_.empty()) {
      top_ = std::move(frame);
      return true;
    }
    std::string text = "{";
    for (std::size_t i = 0; i < frame.members.size(); ++i) {
      if (i > 0) text += ',';
      text += Json(*frame.members[i].first).dump();
      text += ':';
      text += frame.members[i].second;
    }
    text += '}';
    return put(std::move(text), Kind::Object, nullptr, &frame);
  }
  bool start_array(std::size_t) override {
    const bool kept = list_ == List::Top ? frames_.empty()
                                         : frames_.size() == 1 && frames_.back().is_object &&
                                               frames_.back().key == "snapshots";
    frames_.emplace_back();
    frames_.back().kept = kept;
    // A fresh frame's text is empty; a character appended keeps GCC 12 from a false -Wrestrict.
    frames_.back().text.push_back('[');
    return true;
  }
  bool end_array() override {
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    if (frame.kept) {
      items_ = std::move(frame.items);
      if (frames_.empty()) {
        top_ = Frame{};
        top_->kept = true;
        has_list_ = true;
        return true;
      }
      return put(std::string(), Kind::List);
    }
    frame.text += ']';
    return put(std::move(frame.text), Kind::Other);
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

  // The text with the records before the cutoff left out; none when the list is missing, a record
  // is no object or has no readable time stamp, or nothing is left out.
  std::optional<std::string> pruned(Clock::time_point cutoff) const {
    if (!top_ || !has_list_) return std::nullopt;
    std::string list = "[";
    std::size_t kept = 0;
    for (const auto& item : items_) {
      if (!item.is_object || !item.stamp || !item.stamp_is_text) return std::nullopt;
      const auto when = parse_timestamp(*item.stamp);
      if (!when) return std::nullopt;
      if (*when < cutoff) continue;
      if (kept++ > 0) list += ',';
      list += item.text;
    }
    list += ']';
    if (kept == items_.size()) return std::nullopt;
    if (list_ == List::Top) return list;
    std::string text = "{";
    for (std::size_t i = 0; i < top_->members.size(); ++i) {
      if (i > 0) text += ',';
      text += Json(*top_->members[i].first).dump();
      text += ':';
      text += i == snapshots_member_ ? list : top_->members[i].second;
    }
    text += '}';
    return text;
  }

 private:
  enum class Kind { Text, Object, List, Other };
  struct Frame {
    bool is_object = false;
    // An object's members: the key (held by `index`, whose nodes stay put) and the value's text.
    std::vector<std::pair<const std::string*, std::string>> members;
    std::unordered_map<std::string, std::size_t> index;
    std::string key;
    std::optional<std::string> stamp;
    bool stamp_is_text = false;
    // An array's text so far, or, for the list, its items apart.
    bool kept = false;
    std::string text;
    std::vector<ListItem> items;
  };

  // Hands a finished value to the object or array it is in.
  bool put(std::string text, Kind kind, const std::string* raw = nullptr, const Frame* object = nullptr) {
    if (frames_.empty()) {
      // A top value that is no object or list: nothing to prune.
      top_ = Frame{};
      return true;
    }
    Frame& parent = frames_.back();
    if (parent.is_object) {
      if (parent.key == "timestamp") {
        parent.stamp_is_text = kind == Kind::Text;
        parent.stamp = raw != nullptr ? std::optional<std::string>(*raw) : std::string();
      }
      std::size_t at = parent.members.size();
      const auto [slot, fresh] = parent.index.try_emplace(parent.key, at);
      if (fresh) {
        parent.members.emplace_back(&slot->first, std::move(text));
      } else {
        at = slot->second;
        parent.members[at].second = std::move(text);
      }
      if (frames_.size() == 1 && list_ == List::Snapshots && parent.key == "snapshots") {
        // The last "snapshots" is the one that counts.
        has_list_ = kind == Kind::List;
        snapshots_member_ = at;
      }
      return true;
    }
    if (parent.kept) {
      ListItem item;
      item.text = std::move(text);
      item.is_object = kind == Kind::Object;
      if (object != nullptr) {
        item.stamp = object->stamp;
        item.stamp_is_text = object->stamp_is_text;
      }
      parent.items.push_back(std::move(item));
      return true;
    }
    if (parent.text.size() > 1) parent.text += ',';
    parent.text += text;
    return true;
  }

  List list_;
  std::vector<Frame> frames_;
  // The top value once it ends: an object's members, or the list itself.
  std::optional<Frame> top_;
  std::vector<ListItem> items_;
  bool has_list_ = false;
  std::size_t snapshots_member_ = 0;
};
// Frames move when the stack grows; the members' keys point into their index, which a move keeps.
static_assert(std::is_nothrow_move_constructible_v<std::unordered_map<std::string, std::size_t>>);

std::optional<std::string> prune_text(std::string_view text, Clock::time_point cutoff,
                                      PrunedRewrite::List list) {
  // Nesting is bounded before anything is built.
  if (!tovik_sf_core::json::validate(text)) return std::nullopt;
  PrunedRewrite rewrite(list);
  if (!Json::sax_parse(text, &rewrite)) return std::nullopt;
  return rewrite.pruned(cutoff);
}

using Pruner = std::optional<std::string> (*)(std::string_view, Clock::time_point);

// A file beyond its store's cap is not read here either: the store keeps it aside unread.
void prune_folder(const std::optional<fs::path>& folder, Clock::time_point cutoff, Pruner pruner,
                  std::uintmax_t max_bytes) {
  if (!folder) return;
  for (const auto& path : list_folder(*folder)) {
    if (!has_json_extension(path)) continue;
    std::error_code error;
    const auto size = fs::file_size(path, error);
    if (error || size > max_bytes) continue;
    files::FileLock lock(path);
    auto text = read_text(path, max_bytes);
    if (!text) continue;
    auto pruned = pruner(*text, cutoff);
    if (!pruned) continue;
    files::replace_file(path, *pruned);
  }
}

void purge_folder(const std::optional<fs::path>& folder) {
  if (!folder) return;
  for (const auto& path : list_folder(*folder)) {
    if (!has_json_extension(path)) continue;
    files::FileLock lock(path);
    // unlink, not remove: a folder of such a name stays.
    ::unlink(path.c_str());
  }
}

std::mutex& sweep_mutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

void set_history_store(HistoryStore replacement) {
  std::lock_guard guard(store_mutex());
  store() = std::move(replacement);
}

std::optional<Clock::time_point> parse_timestamp(std::string_view text) {
  // YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM); RFC 3339 also allows "t", "z" and a blank.
  std::size_t pos = 0;
  auto number = [&](std::size_t digits) -> std::optional<int> {
    if (pos + digits > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
      char c = text[pos + i];
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
    }
    pos += digits;
    return value;
  };
  auto expect = [&](std::string_view allowed) {
    if (pos >= text.size() || allowed.find(text[pos]) == std::string_view::npos) return false;
    ++pos;
    return true;
  };
  auto year = number(4);
  if (!year || !expect("-")) return std::nullopt;
  auto month = number(2);
  if (!month || !expect("-")) return std::nullopt;
  auto day = number(2);
  if (!day || !expect("Tt ")) return std::nullopt;
  auto hour = number(2);
  if (!hour || !expect(":")) return std::nullopt;
  auto minute = number(2);
  if (!minute || !expect(":")) return std::nullopt;
  auto second = number(2);
  if (!second) return std::nullopt;
  std::chrono::nanoseconds fraction{0};
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    std::int64_t scale = 100'000'000;
    std::size_t first = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      fraction += std::chrono::nanoseconds((text[pos] - '0') * scale);
      scale /= 10;
      ++pos;
    }
    if (pos == first) return std::nullopt;
  }
  std::chrono::minutes offset{0};
  if (expect("Zz")) {
  } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    int sign = text[pos] == '-' ? -1 : 1;
    ++pos;
    auto oh = number(2);
    if (!oh || !expect(":")) return std::nullopt;
    auto om = number(2);
    if (!om) return std::nullopt;
    offset = std::chrono::minutes(sign * (*oh * 60 + *om));
  } else {
    return std::nullopt;
  }
  if (pos != text.size()) return std::nullopt;
  date::year_month_day ymd{date::year(*year), date::month(static_cast<unsigned>(*month)),
                           date::day(static_cast<unsigned>(*day))};
  if (!ymd.ok() || *hour > 23 || *minute > 59 || *second > 60) return std::nullopt;
  const date::sys_seconds whole = date::sys_days(ymd) + std::chrono::hours(*hour) +
                                  std::chrono::minutes(*minute) + std::chrono::seconds(*second) - offset;
  // Checked before the fraction brings it to nanoseconds, where a far year would overflow.
  const auto when = tovik_sf_core::clock::checked_system_time(whole);
  if (!when) return std::nullopt;
  return tovik_sf_core::clock::checked_system_time(*when + fraction);
}

std::optional<std::string> pruned_history_text(std::string_view text, Clock::time_point cutoff) {
  return prune_text(text, cutoff, PrunedRewrite::List::Top);
}

std::optional<std::string> pruned_analytics_text(std::string_view text, Clock::time_point cutoff) {
  // A record the store reads is written back as the store writes it.
  if (auto data = analytics::AnalyticsData::read(text)) {
    const auto before = data->snapshots.size();
    data->prune_before(std::chrono::time_point_cast<analytics::TimePoint::duration>(cutoff));
    if (data->snapshots.size() == before) return std::nullopt;
    return data->serialize();
  }
  // Compact, as the store writes: a statistics file is read at every start.
  return prune_text(text, cutoff, PrunedRewrite::List::Snapshots);
}

std::vector<LogFileEntry> scan_log_dir(const fs::path& folder) {
  std::vector<LogFileEntry> out;
  for (const auto& path : list_folder(folder)) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    LogFileEntry entry;
    entry.mtime_seconds = std::chrono::seconds(info.st_mtim.tv_sec);
    entry.mtime_nanos = info.st_mtim.tv_nsec;
    entry.size = static_cast<std::uint64_t>(info.st_size);
    entry.path = path;
    out.push_back(std::move(entry));
  }
  return out;
}

void prune_old_logs(std::uint32_t days) {
  auto logs = files::logs_dir();
  if (!logs) return;
  auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch());
  auto cutoff = now - std::chrono::seconds(std::int64_t{days} * 86'400);
  if (cutoff.count() < 0) return;
  for (const auto& entry : scan_log_dir(*logs)) {
    auto modified =
        std::chrono::nanoseconds(entry.mtime_seconds) + std::chrono::nanoseconds(entry.mtime_nanos);
    if (modified < cutoff) {
      std::error_code ignored;
      fs::remove(entry.path, ignored);
    }
  }
}

void trim_logs_to_budget() {
  if (!runtime_limits::log_to_disk.load()) return;
  auto logs = files::logs_dir();
  if (!logs) return;
  auto entries = scan_log_dir(*logs);
  std::uint64_t total = 0;
  for (const auto& entry : entries)
    total += entry.size;
  std::uint64_t budget = std::uint64_t{runtime_limits::log_max_disk_mb.load()} * 1'048'576;
  if (total <= budget) return;
  std::stable_sort(entries.begin(), entries.end(), [](const LogFileEntry& a, const LogFileEntry& b) {
    return std::tie(a.mtime_seconds, a.mtime_nanos) < std::tie(b.mtime_seconds, b.mtime_nanos);
  });
  auto today = files::log_file_path();
  std::vector<fs::path> doomed;
  for (const auto& entry : entries) {
    if (total <= budget) break;
    if (today && entry.path == *today) continue;
    doomed.push_back(entry.path);
    total -= std::min(total, entry.size);
  }
  for (const auto& path : doomed) {
    std::error_code ignored;
    fs::remove(path, ignored);
  }
}

void prune_battle_history(Clock::time_point cutoff) {
  prune_folder(history_dir(), cutoff, &pruned_history_text, battle_history::kMaxFileBytes);
  clear_history_cache(cutoff);
}

void prune_analytics(Clock::time_point cutoff) {
  // Running bots save their records whole: they drop the same snapshots before their next save.
  analytics::post_prune(cutoff);
  prune_folder(files::analytics_dir(), cutoff, &pruned_analytics_text, analytics::kMaxFileBytes);
}

void purge_battle_history() {
  purge_folder(history_dir());
  clear_history_cache(std::nullopt);
}

void purge_analytics() {
  purge_folder(files::analytics_dir());
}

void retention_sweep_now() {
  std::lock_guard guard(sweep_mutex());
  std::uint32_t days = runtime_limits::retention_days.load();
  prune_old_logs(days);
  trim_logs_to_budget();
  if (runtime_limits::keep_history.load()) {
    auto cutoff = Clock::now() - std::chrono::seconds(std::int64_t{days} * 86'400);
    prune_battle_history(cutoff);
    prune_analytics(cutoff);
  } else {
    purge_battle_history();
    purge_analytics();
  }
  // A pass over a large history frees tens of MiB the allocator would keep for the idle program.
#ifdef __GLIBC__
  ::malloc_trim(0);
#endif
}

RetentionThread::RetentionThread(std::chrono::milliseconds interval, std::function<void()> pass,
                                 FirstPass first)
    : interval_(interval),
      pass_(std::move(pass)),
      first_(first),
      thread_([this](std::stop_token stop) { run(stop); }) {}

RetentionThread::~RetentionThread() {
  thread_.request_stop();
  // jthread's destructor joins.
}

void RetentionThread::run(std::stop_token stop) {
  process_start::prepare_thread("retention");
  if (first_ == FirstPass::AtOnce && !stop.stop_requested()) pass_();
  while (!stop.stop_requested()) {
    {
      std::unique_lock lock(mutex_);
      auto deadline = std::chrono::steady_clock::now() + interval_;
      // A spurious wake-up goes back to sleep for the time that is left.
      if (wake_.wait_until(lock, stop, deadline, [] { return false; })) return;
      if (stop.stop_requested()) return;
    }
    pass_();
  }
}

namespace {

struct ProcessThread {
  std::mutex mutex;
  std::unique_ptr<RetentionThread> thread;
};

ProcessThread& process_thread() {
  static ProcessThread slot;
  return slot;
}

}  // namespace

void start_retention_thread() {
  auto& slot = process_thread();
  std::lock_guard lock(slot.mutex);
  if (!slot.thread)
    slot.thread = std::make_unique<RetentionThread>(kSweepInterval, retention_sweep_now,
                                                    RetentionThread::FirstPass::AtOnce);
}

void stop_retention_thread() {
  std::unique_ptr<RetentionThread> stopped;
  {
    auto& slot = process_thread();
    std::lock_guard lock(slot.mutex);
    stopped = std::move(slot.thread);
  }
  // Joined outside the lock: a pass that runs ends first.
  stopped.reset();
}

}  // namespace tovik_sf_lib::retention
