#include "app/runtime/retention.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <date/date.h>
#include <nlohmann/json.hpp>

#include <algorithm>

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
  auto data = paths::data_dir();
  if (!data) return std::nullopt;
  return *data / "battle_history";
}

void clear_history_cache() {
  std::function<void()> clear;
  {
    std::lock_guard guard(store_mutex());
    clear = store().clear_cache;
  }
  if (clear) {
    clear();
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
  auto text = bot::state_file::read_file_held(path, static_cast<std::size_t>(max_bytes),
                                              bot::state_file::OnUnreadable::Leave);
  if (!text) return std::nullopt;
  return std::move(*text);
}

// Drops the items of `list` older than the cutoff; nothing when an item has no readable time stamp
// (the file is then left alone) or nothing was dropped.
std::optional<Json> prune_list(const Json& list, Clock::time_point cutoff) {
  if (!list.is_array()) return std::nullopt;
  Json kept = Json::array();
  for (const auto& item : list) {
    if (!item.is_object()) return std::nullopt;
    auto stamp = item.find("timestamp");
    if (stamp == item.end() || !stamp->is_string()) return std::nullopt;
    auto when = parse_timestamp(stamp->get_ref<const std::string&>());
    if (!when) return std::nullopt;
    if (*when >= cutoff) kept.push_back(item);
  }
  if (kept.size() == list.size()) return std::nullopt;
  return kept;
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
    file_lock::FileLock lock(path);
    auto text = read_text(path, max_bytes);
    if (!text) continue;
    auto pruned = pruner(*text, cutoff);
    if (!pruned) continue;
    file_lock::replace_file(path, *pruned);
  }
}

void purge_folder(const std::optional<fs::path>& folder) {
  if (!folder) return;
  for (const auto& path : list_folder(*folder)) {
    if (!has_json_extension(path)) continue;
    file_lock::FileLock lock(path);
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
  // The tree's copies and dumps recurse: nesting is bounded before it is built.
  if (!tovik_sf_core::json::validate(text)) return std::nullopt;
  Json list = Json::parse(text, nullptr, false);
  if (list.is_discarded()) return std::nullopt;
  auto kept = prune_list(list, cutoff);
  if (!kept) return std::nullopt;
  return kept->dump();
}

std::optional<std::string> pruned_analytics_text(std::string_view text, Clock::time_point cutoff) {
  // A record the store reads is written back as the store writes it.
  if (auto data = analytics::AnalyticsData::read(text)) {
    const auto before = data->snapshots.size();
    data->prune_before(std::chrono::time_point_cast<analytics::TimePoint::duration>(cutoff));
    if (data->snapshots.size() == before) return std::nullopt;
    return data->serialize();
  }
  if (!tovik_sf_core::json::validate(text)) return std::nullopt;
  Json record = Json::parse(text, nullptr, false);
  if (record.is_discarded() || !record.is_object()) return std::nullopt;
  auto snapshots = record.find("snapshots");
  if (snapshots == record.end()) return std::nullopt;
  auto kept = prune_list(*snapshots, cutoff);
  if (!kept) return std::nullopt;
  *snapshots = std::move(*kept);
  // Compact, as the store writes: a statistics file is read at every start.
  return record.dump();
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
  auto logs = paths::logs_dir();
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
  auto logs = paths::logs_dir();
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
  auto today = paths::log_file_path();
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
  clear_history_cache();
}

void prune_analytics(Clock::time_point cutoff) {
  // Running bots save their records whole: they drop the same snapshots before their next save.
  analytics::post_prune(cutoff);
  prune_folder(paths::analytics_dir(), cutoff, &pruned_analytics_text, analytics::kMaxFileBytes);
}

void purge_battle_history() {
  purge_folder(history_dir());
  clear_history_cache();
}

void purge_analytics() {
  purge_folder(paths::analytics_dir());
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
}

RetentionThread::RetentionThread(std::chrono::milliseconds interval, std::function<void()> pass)
    : interval_(interval), pass_(std::move(pass)), thread_([this](std::stop_token stop) { run(stop); }) {}

RetentionThread::~RetentionThread() {
  thread_.request_stop();
  // jthread's destructor joins.
}

void RetentionThread::run(std::stop_token stop) {
  process_start::prepare_thread("retention");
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

void start_retention_thread() {
  static std::once_flag once;
  static std::unique_ptr<RetentionThread> thread;
  std::call_once(once, [] { thread = std::make_unique<RetentionThread>(); });
}

}  // namespace tovik_sf_lib::retention
