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
  if (auto parsed = files::load(decision_tally_path(), parse)) table_ = std::move(*parsed);
}

void DecisionTally::decision_tally(std::string_view module, std::string_view outcome) {
  std::optional<files::LatestWrite::Due> due;
  {
    std::lock_guard table_lock(table_mutex_);
    if (table_.empty()) load_locked();
    ++table_[fmt::format("{}.{}", module, outcome)];
    if (++since_save_ < kTalliesPerSave) return;
    since_save_ = 0;
    if (auto path = decision_tally_path()) due = writes_.due(std::move(*path), serialise(table_));
  }
  if (due) writes_.write(std::move(*due));
}

std::optional<std::filesystem::path> DecisionTally::decision_tally_path() const {
  auto folder = data_folder_();
  if (!folder) return std::nullopt;
  return *folder / "decision-tally.json";
}

Counters DecisionTally::decision_tally_snapshot() const {
  std::lock_guard lock(table_mutex_);
  return table_;
}

}  // namespace tovik_sf_lib::bot::decision_tally
