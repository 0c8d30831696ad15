#pragma once
// What the Pets module remembers between runs: the day the server allowed no more pet duels
// (pet_duels_over.json), the pets it no longer feeds (pets_maxed.json), and per habitat
// the feeds that did not take and the pause they caused (memory only).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "app/files/latest_write.hpp"
#include "app/files/state_file.hpp"
#include "core/clock.hpp"

namespace date {
class time_zone;
}

namespace tovik_sf_lib::bot::pet_marks {

using LocalDateTime = std::chrono::local_time<std::chrono::nanoseconds>;

struct HabitatHold {
  std::string day;  // "%Y-%m-%d"; empty in a new record
  std::optional<LocalDateTime> until;
  std::int32_t count = 0;  // feeds that did not take on `day` since the last one that did
  std::uint8_t noted = 0;  // the day's first notice was given
};

// Character key -> day text.
using DuelsOver = std::map<std::string, std::string>;
// The maxed pets' file: the day it holds and, per character key, the pet ids.
struct Merker {
  std::string tag;
  std::map<std::string, std::set<std::uint32_t>> satt;
  bool operator==(const Merker&) const = default;
};

inline constexpr std::size_t kPetFileMaxBytes = 1 << 20;

// Compact JSON; the readers take only what the formats allow (no other trailing text, ids as
// unsigned 32-bit integers, "tag" and "satt" once each) and anything longer than 1 MiB is refused.
std::string serialise_duels_over(const DuelsOver& marks);
std::optional<DuelsOver> parse_duels_over(std::string_view text);
std::string serialise_merker(const Merker& merker);
std::optional<Merker> parse_merker(std::string_view text);

// "%Y-%m-%d" of a local time.
std::string local_day_text(LocalDateTime when);

class PetMarks {
 public:
  PetMarks(const tovik_sf_core::clock::Clock& clock, files::DataFolder data_folder,
           const date::time_zone* zone = nullptr)
      : clock_(clock), data_folder_(std::move(data_folder)), zone_(zone) {}

  bool pet_duels_over_today(std::string_view character_key);
  void mark_pet_duels_over(std::string_view character_key);

  // A maxed mark holds for the life of the process; the file counts at start-up only when it was
  // written today, and each save carries every mark forward under today's day.
  bool pet_is_maxed(std::string_view character_key, std::uint32_t pet_id);
  void mark_pet_maxed(std::string_view character_key, std::uint32_t pet_id);

  // True while the habitat's feeding is paused; a record of another day starts afresh.
  bool habitat_on_hold(std::string_view character_key, std::uint8_t habitat, LocalDateTime now);
  // Runs `change` on the record of (character key, habitat) under the registry's lock.
  void update_hold(std::string_view character_key, std::uint8_t habitat,
                   const std::function<void(HabitatHold&)>& change);

  std::optional<std::filesystem::path> pets_maxed_path() const;
  std::optional<std::filesystem::path> pet_duels_over_path() const;

 private:
  std::string today() const;
  void load_duels_locked();
  void load_maxed_locked();

  const tovik_sf_core::clock::Clock& clock_;
  files::DataFolder data_folder_;
  const date::time_zone* zone_;

  std::mutex duels_mutex_;
  bool duels_loaded_ = false;
  DuelsOver duels_;
  files::LatestWrite duels_writes_;  // written after the lock (every bot marks here)

  std::mutex maxed_mutex_;
  bool maxed_loaded_ = false;
  Merker maxed_;
  files::LatestWrite maxed_writes_;

  std::mutex holds_mutex_;
  std::map<std::pair<std::string, std::uint8_t>, HabitatHold> holds_;
};

}  // namespace tovik_sf_lib::bot::pet_marks
