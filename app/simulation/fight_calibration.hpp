#pragma once
// Calibration samples: how well the simulator's predicted win chances matched the fights the game
// then decided. At most 500 per account key, in fight-calibration/<key>.json and a process-wide
// cache.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/simulate/fighter.hpp"

namespace tovik_sf_lib::simulation {

struct Features {
  std::int32_t level_diff = 0;
  float strength_ratio = 0;
  float dexterity_ratio = 0;
  float intelligence_ratio = 0;
  float constitution_ratio = 0;
  float luck_ratio = 0;
  float health_ratio = 0;
  float armor_ratio = 0;
  float damage_ratio = 0;
  std::uint8_t our_class = 0;
  std::uint8_t their_class = 0;
  std::int8_t reaction_edge = 0;
  float crit_ratio = 0;
  std::int32_t gladiator_diff = 0;
  float rune_edge = 0;
  float portal_diff = 0;
  std::int8_t companion = 0;

  friend bool operator==(const Features&, const Features&) = default;
};

// A named column of the fight's features; none for a name the table does not know.
std::optional<double> feature_column(std::string_view name, const Features& features);

struct Sample {
  double predicted = 0;
  bool won = false;
  std::optional<Features> features;
  std::uint8_t sim = 0;
  std::optional<std::int64_t> at;

  friend bool operator==(const Sample&, const Sample&) = default;
};

inline constexpr std::size_t kMaxCalibrationSamples = 500;
inline constexpr std::uint8_t kSimulatorGeneration = 2;

Features fight_features(const tovik_sf_core::simulate::BattleFighter& ours,
                        const tovik_sf_core::simulate::BattleFighter& theirs);

std::optional<std::filesystem::path> fight_calibration_path(std::string_view key);

// The compact file text, and its reader (none when the text does not read as a whole).
std::string calibration_file_text(const std::vector<Sample>& samples);
std::optional<std::vector<Sample>> parse_calibration_file(std::string_view text);

std::vector<Sample> calibration_samples(const std::string& key);
void save_calibration_samples(const std::string& key, const std::vector<Sample>& samples);
// The samples read once per character are kept for the process.
void forget_calibration_cache_for_testing();
void record_fight_sample(const std::string& key, bool won, std::optional<Features> features,
                         double predicted);

}  // namespace tovik_sf_lib::simulation
