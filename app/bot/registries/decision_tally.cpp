/*
 * Counts how often each "module.outcome" pair occurs and saves the table once per 500 tallies. A
 * known key is raised by an atomic add under the shared lock; a new key takes the lock alone, and
 * the very first one also brings in the counts from the file. The thread that claims a batch of
 * 500 copies the counters, takes a write ticket under the save mutex, and writes after releasing
 * it.
 */
#include "app/bot/registries/decision_tally.hpp"

#include <fmt/format.h>

#include <limits>

#include "app/files/strict_read.hpp"
#include "core/json/append_string.hpp"
#include "core/json/reader.hpp"

namespace tovik_sf_lib::bot::decision_tally {
namespace json = tovik_sf_core::json;

std::string serialise(const Counters& counters) {
  std::string out = "{";
  bool first = true;
  for (const auto& [key, count] : counters) {
    out += first ? "\n  " : ",\n  ";
    first = false;
    json::append_string(out, key);
    fmt::format_to(std::back_inserter(out), ": {}", count);
  }
  // An empty map gives "{}" on one line; otherwise the closing brace gets its own line.
  out += first ? "}" : "\n}";
  return out;
}

std::optional<Counters> parse(std::string_view text) {
  json::Reader reader(text);
  auto counters = files::string_map(reader, [](json::Reader& value) {
    return files::unsigned_at_most(value, std::numeric_limits<std::uint64_t>::max());
  });
  if (!counters || !reader.finish()) return std::nullopt;
  return counters;
}

void DecisionTally::load_locked() {
  auto parsed = files::load(decision_tally_path(), parse);
  if (!parsed) return;
  // Stored, not added, so this must run while the table is still empty, before the first tally is
  // counted.
  for (const auto& [key, count] : *parsed)
    table_[key].store(count, std::memory_order_relaxed);
}

Counters DecisionTally::counters_locked() const {
  Counters counters;
  // Both maps sort their keys alike, so each one belongs at the end and the hint spares a search.
  for (const auto& [key, count] : table_)
    counters.emplace_hint(counters.end(), key, count.load(std::memory_order_relaxed));
  return counters;
}

void DecisionTally::decision_tally(std::string_view module, std::string_view outcome) {
  const auto key = fmt::format("{}.{}", module, outcome);
  bool counted = false;
  {
    std::shared_lock shared(table_mutex_);
    if (auto it = table_.find(key); it != table_.end()) {
      it->second.fetch_add(1, std::memory_order_relaxed);
      counted = true;
    }
  }
  if (!counted) {
    std::lock_guard table_lock(table_mutex_);
    // Another thread may have added the key between the two locks; the table is then not empty and
    // the add below raises the existing count. If the load fails, that add still fills the table,
    // so the file is not tried again.
    if (table_.empty()) load_locked();
    table_[key].fetch_add(1, std::memory_order_relaxed);
  }
  if (since_save_.fetch_add(1, std::memory_order_acq_rel) + 1 < kTalliesPerSave) return;
  // The tally that takes the 500 off the count makes the save; the others that found it due go on
  // without waiting for it.
  auto since = since_save_.load(std::memory_order_acquire);
  do {
    // A failed exchange puts the current value into `since`, so this check runs on fresh numbers.
    // At 503 one thread leaves 3, and a rival that then sees 3 returns.
    if (since < kTalliesPerSave) return;
  } while (!since_save_.compare_exchange_weak(since, since - kTalliesPerSave, std::memory_order_acq_rel));
  std::optional<files::LatestWrite::Due> due;
  {
    // One save at a time, so the tickets follow the texts' order; the counts are read under the
    // shared lock, and each text holds every tally counted before it.
    std::lock_guard save(save_mutex_);
    // Copied so that the slower serialising runs without the table lock and new keys need not wait
    // for it.
    Counters counters;
    {
      std::shared_lock shared(table_mutex_);
      counters = counters_locked();
    }
    if (auto path = decision_tally_path()) due = writes_.due(std::move(*path), serialise(counters));
  }
  if (due) writes_.write(std::move(*due));
}

std::optional<std::filesystem::path> DecisionTally::decision_tally_path() const {
  auto folder = data_folder_();
  if (!folder) return std::nullopt;
  return *folder / "decision-tally.json";
}

Counters DecisionTally::decision_tally_snapshot() const {
  std::shared_lock lock(table_mutex_);
  return counters_locked();
}

}  // namespace tovik_sf_lib::bot::decision_tally
