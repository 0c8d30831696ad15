/*
 * Keeps three separate records, each behind its own mutex: the day a character's duels ended, the
 * maxed pets and the feeding holds per habitat. The first two are read from their JSON files on
 * first use, and a new mark is serialised under the lock but written after it is released. Holds
 * live in memory only and start afresh when the local day changes.
 */
#include "app/bot/fortress_pets/pet_marks.hpp"

#include <date/date.h>
#include <fmt/format.h>

#include <limits>

#include "app/bot/registries/local_day.hpp"
#include "app/files/json_write.hpp"
#include "app/files/strict_read.hpp"
#include "core/json/append_string.hpp"
#include "core/json/reader.hpp"

namespace tovik_sf_lib::bot::pet_marks {

namespace json = tovik_sf_core::json;

std::string serialise_duels_over(const DuelsOver& marks) {
  std::string out;
  files::write_string_map(out, marks,
                          [](std::string& text, const std::string& day) { json::append_string(text, day); });
  return out;
}

// The size is checked before any parsing, and finish() turns down text left over after the map.
std::optional<DuelsOver> parse_duels_over(std::string_view text) {
  if (text.size() > kPetFileMaxBytes) return std::nullopt;
  json::Reader reader(text);
  auto marks = files::string_map(reader, files::string);
  if (!marks || !reader.finish()) return std::nullopt;
  return marks;
}

std::string serialise_merker(const Merker& merker) {
  std::string out = "{\"tag\":";
  json::append_string(out, merker.tag);
  out += ",\"satt\":";
  files::write_string_map(out, merker.satt, files::number_list<std::set<std::uint32_t>>);
  out += '}';
  return out;
}

// Accepts the two keys in either order and skips unknown ones. A repeated "tag" or "satt", a
// missing one or a malformed value refuses the whole text, so a caller never gets a half-filled
// record.
std::optional<Merker> parse_merker(std::string_view text) {
  if (text.size() > kPetFileMaxBytes) return std::nullopt;
  json::Reader reader(text);
  auto open = reader.peek_ws();
  if (!open || *open != '{') return std::nullopt;
  reader.bump();
  Merker merker;
  bool has_tag = false, has_satt = false, first = true;
  while (true) {
    auto key = reader.map_next_key(first);
    if (!key) return std::nullopt;
    // A successful read that holds no key marks the end of the object, unlike the failed read
    // above.
    if (!*key) break;
    if (**key == "tag") {
      if (has_tag) return std::nullopt;
      has_tag = true;
      auto tag = files::string(reader);
      if (!tag) return std::nullopt;
      merker.tag = std::move(*tag);
    } else if (**key == "satt") {
      if (has_satt) return std::nullopt;
      has_satt = true;
      auto satt =
          files::string_map(reader, [](json::Reader& inner) -> std::optional<std::set<std::uint32_t>> {
            auto ids = files::u32_array(inner);
            if (!ids) return std::nullopt;
            // Ids repeated in the array collapse into one entry of the set.
            return std::set<std::uint32_t>(ids->begin(), ids->end());
          });
      if (!satt) return std::nullopt;
      merker.satt = std::move(*satt);
    } else if (!reader.skip_value(8)) {
      return std::nullopt;
    }
  }
  if (!has_tag || !has_satt || !reader.finish()) return std::nullopt;
  return merker;
}

std::string local_day_text(LocalDateTime when) {
  return date::format("%Y-%m-%d",
                      date::local_days{std::chrono::floor<std::chrono::days>(when).time_since_epoch()});
}

std::optional<std::filesystem::path> PetMarks::pets_maxed_path() const {
  auto folder = data_folder_();
  if (!folder) return std::nullopt;
  return *folder / "pets_maxed.json";
}

std::optional<std::filesystem::path> PetMarks::pet_duels_over_path() const {
  auto folder = data_folder_();
  if (!folder) return std::nullopt;
  return *folder / "pet_duels_over.json";
}

std::string PetMarks::today() const {
  return local_day::date_text(local_day::local_date(clock_.system_now(), zone_));
}

// Call with duels_mutex_ held. The flag is set before reading, so a missing or unreadable file is
// not tried again. Entries of other days are dropped here and therefore vanish from the file at
// the next save.
void PetMarks::load_duels_locked() {
  if (duels_loaded_) return;
  duels_loaded_ = true;
  auto parsed = files::load(pet_duels_over_path(), parse_duels_over);
  if (!parsed) return;
  const auto now = today();
  for (auto& [key, day] : *parsed)
    if (day == now) duels_.emplace(key, day);
}

bool PetMarks::pet_duels_over_today(std::string_view character_key) {
  std::optional<std::string> day;
  {
    std::lock_guard lock(duels_mutex_);
    load_duels_locked();
    if (auto it = duels_.find(std::string(character_key)); it != duels_.end()) day = it->second;
  }
  // The day is compared on each call, so a mark stops counting at local midnight without being
  // removed.
  return day && *day == today();
}

void PetMarks::mark_pet_duels_over(std::string_view character_key) {
  std::optional<files::LatestWrite::Due> due;
  {
    std::lock_guard lock(duels_mutex_);
    // Loading has to come before the change: the save below writes the whole map and would
    // otherwise lose the marks of other characters still in the file.
    load_duels_locked();
    duels_[std::string(character_key)] = today();
    // Without a data folder there is no path, and the mark stays in memory only.
    if (auto path = pet_duels_over_path())
      due = duels_writes_.due(std::move(*path), serialise_duels_over(duels_));
  }
  if (due) duels_writes_.write(std::move(*due));
}

// Call with maxed_mutex_ held; like the duels, the file gets a single attempt.
void PetMarks::load_maxed_locked() {
  if (maxed_loaded_) return;
  maxed_loaded_ = true;
  // Only a file of today counts at start-up; once loaded, the marks stay for the process's life.
  if (auto parsed = files::load(pets_maxed_path(), parse_merker); parsed && parsed->tag == today())
    maxed_ = std::move(*parsed);
}

bool PetMarks::pet_is_maxed(std::string_view character_key, std::uint32_t pet_id) {
  std::lock_guard lock(maxed_mutex_);
  load_maxed_locked();
  // find() rather than [] keeps a mere question from adding an empty set that the next save would
  // write out.
  auto it = maxed_.satt.find(std::string(character_key));
  return it != maxed_.satt.end() && it->second.contains(pet_id);
}

void PetMarks::mark_pet_maxed(std::string_view character_key, std::uint32_t pet_id) {
  std::optional<files::LatestWrite::Due> due;
  {
    std::lock_guard lock(maxed_mutex_);
    load_maxed_locked();
    // A pet already marked ends the call here, leaving the tag and the file untouched.
    if (!maxed_.satt[std::string(character_key)].insert(pet_id).second) return;
    // Every mark in memory is carried forward under the day of this save.
    maxed_.tag = today();
    if (auto path = pets_maxed_path()) due = maxed_writes_.due(std::move(*path), serialise_merker(maxed_));
  }
  if (due) maxed_writes_.write(std::move(*due));
}

// Takes the time from the caller instead of the registry's clock. A hold until 14:00 is true at
// 13:59 and false at 14:00 exactly.
bool PetMarks::habitat_on_hold(std::string_view character_key, std::uint8_t habitat, LocalDateTime now) {
  const auto day = local_day_text(now);
  std::lock_guard lock(holds_mutex_);
  auto& hold = holds_[{std::string(character_key), habitat}];
  // A record just created by [] has an empty day and so takes this path too. The reset clears
  // until, count and noted together, so a hold never outlasts its day even if until lies beyond
  // midnight.
  if (hold.day != day) {
    hold = HabitatHold{day, std::nullopt, 0, 0};
    return false;
  }
  return hold.until && now < *hold.until;
}

// Creates the record if needed but does not check its day. Unless habitat_on_hold ran first or the
// change sets day, the next habitat_on_hold wipes what was stored. The change runs with
// holds_mutex_ held, which is not recursive, so it must not call either hold method.
void PetMarks::update_hold(std::string_view character_key, std::uint8_t habitat,
                           const std::function<void(HabitatHold&)>& change) {
  std::lock_guard lock(holds_mutex_);
  change(holds_[{std::string(character_key), habitat}]);
}

}  // namespace tovik_sf_lib::bot::pet_marks
