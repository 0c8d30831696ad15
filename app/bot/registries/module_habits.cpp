#include "app/bot/registries/module_habits.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <functional>
#include <limits>

#include "app/files/json_write.hpp"
#include "app/files/strict_read.hpp"
#include "core/json/append_string.hpp"
#include "core/json/strict.hpp"

namespace tovik_sf_lib::bot::module_habits {
namespace json = tovik_sf_core::json;

namespace {

constexpr std::array<std::string_view, 5> kFieldNames = {"busy_after", "idle_after", "streak", "skipped",
                                                         "requests"};

// One field by its position; false when the value does not fit.
bool read_field(json::Reader& reader, std::size_t index, Habit& habit) {
  switch (index) {
    case 0:
    case 1: {
      auto list = files::u32_array(reader);
      if (!list) return false;
      (index == 0 ? habit.busy_after : habit.idle_after) = std::move(*list);
      return true;
    }
    case 2:
    case 3: {
      auto value = files::unsigned_at_most(reader, std::numeric_limits<std::uint16_t>::max());
      if (!value) return false;
      (index == 2 ? habit.streak : habit.skipped) = static_cast<std::uint16_t>(*value);
      return true;
    }
    default: {
      auto value = files::unsigned_at_most(reader, std::numeric_limits<std::uint64_t>::max());
      if (!value) return false;
      habit.requests = *value;
      return true;
    }
  }
}

std::optional<Habit> read_habit(json::Reader& reader) {
  Habit habit;
  habit.busy_after.clear();
  habit.idle_after.clear();
  auto next = reader.peek_ws();
  if (!next) return std::nullopt;
  if (!reader.enter()) return std::nullopt;
  if (*next == '[') {
    reader.bump();
    bool first = true;
    std::size_t count = 0;
    while (true) {
      auto more = reader.seq_has_next(first);
      if (!more) return std::nullopt;
      if (!*more) break;
      if (count == kFieldNames.size() || !read_field(reader, count, habit)) return std::nullopt;
      ++count;
    }
    // "requests" came later than the other four and may be missing.
    if (count < 4) return std::nullopt;
  } else if (*next == '{') {
    reader.bump();
    // The first four are required; "requests" came later.
    const bool read = files::object_fields(
        reader, kFieldNames, 0b01111, [&](std::size_t index) { return read_field(reader, index, habit); });
    if (!read) return std::nullopt;
  } else {
    return std::nullopt;
  }
  reader.leave();
  return habit;
}

template <typename T>
void add_capped(T& counter, std::uint64_t amount) {
  constexpr auto max = std::numeric_limits<T>::max();
  counter = counter > max - amount ? max : static_cast<T>(counter + amount);
}

void write_habit(std::string& text, const Habit& habit) {
  text += "{\"busy_after\":";
  files::number_list(text, habit.busy_after);
  text += ",\"idle_after\":";
  files::number_list(text, habit.idle_after);
  fmt::format_to(std::back_inserter(text), ",\"streak\":{},\"skipped\":{},\"requests\":{}}}", habit.streak,
                 habit.skipped, habit.requests);
}

// The file's member of one habit: its key and its object.
void member_text(std::string& text, std::string_view key, const Habit& habit) {
  text.clear();
  json::append_string(text, key);
  text += ':';
  write_habit(text, habit);
}

}  // namespace

std::string serialise(const Habits& habits) {
  std::string out;
  files::write_string_map(out, habits, write_habit);
  return out;
}

std::optional<Habits> parse(std::string_view text) {
  json::Reader reader(text);
  auto habits = files::string_map(reader, read_habit);
  if (!habits || !reader.finish()) return std::nullopt;
  return habits;
}

ModuleHabits::Shard& ModuleHabits::shard_for(std::string_view key) {
  // The shard's name: the key up to its second '|'.
  std::string_view name = key;
  if (const auto first = key.find('|'); first != std::string_view::npos)
    if (const auto second = key.find('|', first + 1); second != std::string_view::npos)
      name = key.substr(0, second);
  auto& bucket = buckets_[std::hash<std::string_view>{}(name) % kBuckets];
  std::lock_guard lock(bucket.mutex);
  auto it = bucket.shards.find(name);
  if (it == bucket.shards.end())
    it = bucket.shards.emplace(std::string(name), std::make_unique<Shard>()).first;
  return *it->second;
}

void ModuleHabits::load() {
  auto parsed = files::load(module_habits_path(), parse);
  if (!parsed) return;
  for (auto& [key, habit] : *parsed) {
    auto& shard = shard_for(key);
    std::lock_guard lock(shard.mutex);
    shard.habits.insert_or_assign(key, Kept{std::move(habit), {}});
  }
}

void ModuleHabits::record_module_habit(std::string_view key, std::uint32_t requests) {
  std::call_once(loaded_, [this] { load(); });
  auto& shard = shard_for(key);
  {
    std::lock_guard lock(shard.mutex);
    auto& kept = shard.habits[std::string(key)];
    auto& habit = kept.habit;
    if (habit.busy_after.size() < kSlots) habit.busy_after.resize(kSlots, 0);
    if (habit.idle_after.size() < kSlots) habit.idle_after.resize(kSlots, 0);
    const std::size_t slot = std::min<std::size_t>(habit.streak, kSlots - 1);
    habit.skipped = 0;
    add_capped(habit.requests, requests);
    if (requests > 0) {
      add_capped(habit.busy_after[slot], 1);
      habit.streak = 0;
    } else {
      add_capped(habit.idle_after[slot], 1);
      add_capped(habit.streak, 1);
    }
    // Made here, by the bot whose habit it is, so the save only joins the texts.
    member_text(kept.text, key, habit);
  }
  // Counted after the change, so the save this makes due finds it and every record counted before.
  if (++records_ % kRecordsPerSave != 0) return;
  {
    std::lock_guard lock(save_mutex_);
    // Another bot is writing: this save is folded into the next one, which reads every habit anew.
    // No bot writes more than its own save, so none stalls on the others'.
    if (writing_) return;
    writing_ = true;
  }
  write_save();
}

std::vector<const ModuleHabits::Shard*> ModuleHabits::shards_in_key_order() const {
  std::vector<std::pair<std::string, const Shard*>> named;
  for (const auto& bucket : buckets_) {
    std::lock_guard lock(bucket.mutex);
    for (const auto& [name, shard] : bucket.shards)
      named.emplace_back(name + '|', shard.get());
  }
  // Every key of a shard starts with its name and a '|': shards in this order give the keys in theirs.
  std::sort(named.begin(), named.end());
  std::vector<const Shard*> shards;
  shards.reserve(named.size());
  for (const auto& [name, shard] : named)
    shards.push_back(shard);
  return shards;
}

Habits ModuleHabits::gather() const {
  Habits all;
  for (const Shard* shard : shards_in_key_order()) {
    Habits part;
    {
      std::lock_guard lock(shard->mutex);
      for (const auto& [key, kept] : shard->habits)
        part.emplace(key, kept.habit);
    }
    all.merge(part);
  }
  return all;
}

std::string ModuleHabits::serialise_shards() const {
  // Joined from each shard's member texts under its lock: no habit is copied or written anew.
  std::string out;
  out.reserve(last_text_size_.load(std::memory_order_relaxed) + 4096);
  out += '{';
  bool first = true;
  for (const Shard* shard : shards_in_key_order()) {
    std::lock_guard lock(shard->mutex);
    for (const auto& [key, kept] : shard->habits) {
      if (kept.text.empty()) member_text(kept.text, key, kept.habit);
      if (!first) out += ',';
      first = false;
      out += kept.text;
    }
  }
  out += '}';
  last_text_size_.store(out.size(), std::memory_order_relaxed);
  return out;
}

void ModuleHabits::write_save() {
  // However the write ends (a failed allocation included), the next due save finds no writer.
  struct Release {
    ModuleHabits& habits;
    ~Release() {
      std::lock_guard lock(habits.save_mutex_);
      habits.writing_ = false;
    }
  } release{*this};
  // Read after the save fell due, so the text is at least as new as the one before.
  if (auto path = module_habits_path()) files::write(*path, serialise_shards());
}

std::optional<std::filesystem::path> ModuleHabits::module_habits_path() const {
  auto folder = data_folder_();
  if (!folder) return std::nullopt;
  return *folder / "module-habits.json";
}

Habits ModuleHabits::snapshot() const {
  return gather();
}

}  // namespace tovik_sf_lib::bot::module_habits
