/*
 * Compares two fighters as a set of features and keeps a bounded list of fight samples per key, in
 * memory and as JSON. record_fight_sample loads the current list, appends one sample, drops the
 * oldest beyond the limit and hands the result to save_calibration_samples, which updates the
 * cache first and the file second. The text writer and the parser spell the member names
 * separately, so both have to change together. One process-wide map holds the loaded lists, and
 * its mutex guards each access to it. feature_column serves single features by name, as doubles.
 */
#include "app/simulation/fight_calibration.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>

#include <fmt/format.h>

#include "app/files/atomic_file.hpp"
#include "app/files/file_lock.hpp"
#include "app/files/file_names.hpp"
#include "app/files/paths.hpp"
#include "app/files/strict_read.hpp"
#include "app/simulation/number_text.hpp"
#include "core/misc.hpp"

namespace tovik_sf_lib::simulation {
namespace {

namespace sim = tovik_sf_core::simulate;
using tovik_sf_core::json::Reader;

// Adds the average hit of both hands and leaves out a hand whose element is 254, the mark for no
// weapon. Weapons of 10 to 20 and 6 to 10 give 15 + 8 = 23.
double mean_damage(const sim::BattleFighter& f) {
  double sum = 0;
  for (const auto* w : {&f.main_weapon, &f.second_weapon}) {
    if (w->element != 254) sum += (w->min + w->max) / 2;
  }
  return sum;
}

// Adds up, weapon by weapon, how far x's rune value exceeds y's resistance to the same element. A
// resistance above the rune value counts as 0 and does not reduce the other weapon's share: 40
// against 25 adds 15, 10 against 25 adds nothing.
double elemental_excess(const sim::BattleFighter& x, const sim::BattleFighter& y) {
  double sum = 0;
  for (const auto* w : {&x.main_weapon, &x.second_weapon}) {
    // This check must stay ahead of the lookup below, because only elements 0 to 2 may index the
    // resistances.
    if (w->element > 2) continue;  // 255 no element, 254 no weapon
    // The subtraction runs in 64 bits, so two 32-bit values far apart cannot overflow.
    const std::int64_t d = static_cast<std::int64_t>(static_cast<std::int32_t>(w->rune_value)) -
                           static_cast<std::int32_t>(y.resistances[w->element]);
    sum += std::max(0.0, static_cast<double>(d));
  }
  return sum;
}

// Adding 1 to both sides avoids a division by zero when b is 0 and makes two zeros come out even:
// 0 against 0 gives 1, 9 against 4 gives 10 / 5 = 2.
float ratio(double a, double b) {
  return static_cast<float>((a + 1) / (b + 1));
}

// Looks at the float fields only, since the integer fields cannot hold NaN or infinity. A new
// float feature has to be added to this list as well.
bool all_finite(const Features& f) {
  for (float v :
       {f.strength_ratio, f.dexterity_ratio, f.intelligence_ratio, f.constitution_ratio, f.luck_ratio,
        f.health_ratio, f.armor_ratio, f.damage_ratio, f.crit_ratio, f.rune_edge, f.portal_diff}) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

// Floats go through f32_text so that they read back to the same single-precision value; integers
// are printed as they are. The member names must match kFeatureNames, or read_features cannot find
// them again.
std::string features_text(const Features& f) {
  return fmt::format(
      "{{\"level_diff\":{},\"strength_ratio\":{},\"dexterity_ratio\":{},\"intelligence_ratio\":{},"
      "\"constitution_ratio\":{},\"luck_ratio\":{},\"health_ratio\":{},\"armor_ratio\":{},\"damage_ratio\":{}"
      ","
      "\"our_class\":{},\"their_class\":{},\"reaction_edge\":{},\"crit_ratio\":{},\"gladiator_diff\":{},"
      "\"rune_edge\":{},\"portal_diff\":{},\"companion\":{}}}",
      f.level_diff, f32_text(f.strength_ratio), f32_text(f.dexterity_ratio), f32_text(f.intelligence_ratio),
      f32_text(f.constitution_ratio), f32_text(f.luck_ratio), f32_text(f.health_ratio),
      f32_text(f.armor_ratio), f32_text(f.damage_ratio), f.our_class, f.their_class, f.reaction_edge,
      f32_text(f.crit_ratio), f.gladiator_diff, f32_text(f.rune_edge), f32_text(f.portal_diff), f.companion);
}

// The position of a name here is the number that read_features switches on and the bit it has in
// kRequiredFeatures. Reordering the names means changing both.
constexpr std::string_view kFeatureNames[] = {
    "level_diff",  "strength_ratio", "dexterity_ratio", "intelligence_ratio", "constitution_ratio",
    "luck_ratio",  "health_ratio",   "armor_ratio",     "damage_ratio",       "our_class",
    "their_class", "reaction_edge",  "crit_ratio",      "gladiator_diff",     "rune_edge",
    "portal_diff", "companion"};
// The first 14 features are required.
constexpr std::uint64_t kRequiredFeatures = (std::uint64_t{1} << 14) - 1;

// Reads a number and narrows it to single precision. On failure the target keeps its old value.
bool read_f32(Reader& r, float& out) {
  const auto v = files::number(r);
  if (!v) return false;
  out = static_cast<float>(*v);
  return true;
}

// The limits of T are passed as the accepted range, for example 0 to 255 for a std::uint8_t, so
// the cast afterwards does not cut off digits.
template <class T>
bool read_int(Reader& r, T& out) {
  const auto v = files::integer(r, std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
  if (!v) return false;
  out = static_cast<T>(*v);
  return true;
}

// Bits 0 to 13 are required, up to gladiator_diff. rune_edge, portal_diff and companion may be
// missing and then keep their default of 0, so samples without them still load.
bool read_features(Reader& r, Features& f) {
  return files::fields(r, kFeatureNames, kRequiredFeatures, [&](std::size_t k) {
    switch (k) {
      case 0:
        return read_int(r, f.level_diff);
      case 1:
        return read_f32(r, f.strength_ratio);
      case 2:
        return read_f32(r, f.dexterity_ratio);
      case 3:
        return read_f32(r, f.intelligence_ratio);
      case 4:
        return read_f32(r, f.constitution_ratio);
      case 5:
        return read_f32(r, f.luck_ratio);
      case 6:
        return read_f32(r, f.health_ratio);
      case 7:
        return read_f32(r, f.armor_ratio);
      case 8:
        return read_f32(r, f.damage_ratio);
      case 9:
        return read_int(r, f.our_class);
      case 10:
        return read_int(r, f.their_class);
      case 11:
        return read_int(r, f.reaction_edge);
      case 12:
        return read_f32(r, f.crit_ratio);
      case 13:
        return read_int(r, f.gladiator_diff);
      case 14:
        return read_f32(r, f.rune_edge);
      case 15:
        return read_f32(r, f.portal_diff);
      // Index 16, companion, is the one name left over.
      default:
        return read_int(r, f.companion);
    }
  });
}

// Mirrors what calibration_file_text leaves out: without "features" or "at" the optionals stay
// empty, and without "sim" the value stays 0.
bool read_sample(Reader& r, Sample& s) {
  constexpr std::string_view kNames[] = {"predicted", "won", "features", "sim", "at"};
  // "predicted" and "won" are required.
  return files::fields(r, kNames, 0b00011, [&](std::size_t k) {
    switch (k) {
      case 0: {
        const auto v = files::number(r);
        if (!v) return false;
        s.predicted = *v;
        return true;
      }
      case 1: {
        const auto v = files::boolean(r);
        if (!v) return false;
        s.won = *v;
        return true;
      }
      case 2:
        // An explicit null means the same as a missing member, so the optional must not be filled
        // before this test.
        if (files::take_null(r)) return true;
        return read_features(r, s.features.emplace());
      case 3:
        return read_int(r, s.sim);
      default: {
        if (files::take_null(r)) return true;
        // Read into a local first, so that s.at is set only after the number was read.
        std::int64_t at = 0;
        if (!read_int(r, at)) return false;
        s.at = at;
        return true;
      }
    }
  });
}

// Returns none alike for a key without a path, a file that cannot be read and text that does not
// parse. Callers choose their own fallback.
std::optional<std::vector<Sample>> read_file(std::string_view key) {
  const auto path = fight_calibration_path(key);
  if (!path) return std::nullopt;
  auto text = files::read_whole_file(*path);
  if (!text) return std::nullopt;
  return parse_calibration_file(*text);
}

// The static inside the function is built on first use, which C++ makes thread-safe and
// independent of the start-up order of other globals. The mutex is not recursive, so no function
// may call another that locks it while holding it.
std::mutex& calibration_cache_mutex() {
  static std::mutex m;
  return m;
}

// Use the returned reference only while holding calibration_cache_mutex.
std::map<std::string, std::vector<Sample>, std::less<>>& calibration_cache() {
  static std::map<std::string, std::vector<Sample>, std::less<>> c;
  return c;
}

}  // namespace

// Describes a as seen against b: ratios above 1 and positive differences mean that a has the
// larger value. Swapping the arguments flips the sign of the differences.
Features fight_features(const sim::BattleFighter& a, const sim::BattleFighter& b) {
  Features f;
  f.level_diff = static_cast<std::int32_t>(a.level) - static_cast<std::int32_t>(b.level);
  f.strength_ratio = ratio(a.attributes[0], b.attributes[0]);
  f.dexterity_ratio = ratio(a.attributes[1], b.attributes[1]);
  f.intelligence_ratio = ratio(a.attributes[2], b.attributes[2]);
  f.constitution_ratio = ratio(a.attributes[3], b.attributes[3]);
  f.luck_ratio = ratio(a.attributes[4], b.attributes[4]);
  f.health_ratio = ratio(a.health, b.health);
  f.armor_ratio = ratio(a.armor, b.armor);
  f.damage_ratio = ratio(mean_damage(a), mean_damage(b));
  f.our_class = static_cast<std::uint8_t>(a.fighter_class);
  f.their_class = static_cast<std::uint8_t>(b.fighter_class);
  // Both values are promoted to int before the subtraction, so 0 against 1 gives -1 and not 255.
  f.reaction_edge = static_cast<std::int8_t>(static_cast<std::uint8_t>(a.reaction_enchantment) -
                                             static_cast<std::uint8_t>(b.reaction_enchantment));
  f.crit_ratio = ratio(a.crit_multiplier, b.crit_multiplier);
  // The largest std::int32_t. Capping both unsigned values there keeps the casts from turning
  // negative, and the difference of two such values always fits.
  constexpr std::uint32_t kMax = 2147483647;
  f.gladiator_diff = static_cast<std::int32_t>(std::min(a.gladiator, kMax)) -
                     static_cast<std::int32_t>(std::min(b.gladiator, kMax));
  // Each side's excess is worked out against the other's resistances. With 15 for a and 5 for b
  // the edge is 10.
  f.rune_edge = static_cast<float>(elemental_excess(a, b) - elemental_excess(b, a));
  f.portal_diff = static_cast<float>(a.damage_bonus - b.damage_bonus);
  f.companion = static_cast<std::int8_t>(static_cast<std::uint8_t>(a.is_companion) -
                                         static_cast<std::uint8_t>(b.is_companion));
  return f;
}

// The key passes through files::encode before it becomes a file name. Without a data directory
// there is no path, and the samples then live in the cache only.
std::optional<std::filesystem::path> fight_calibration_path(std::string_view key) {
  const auto dir = files::data_dir();
  if (!dir) return std::nullopt;
  return *dir / "fight-calibration" / (files::encode(key) + ".json");
}

std::string calibration_file_text(const std::vector<Sample>& samples) {
  std::string out = "{\"samples\":[";
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const Sample& s = samples[i];
    if (i > 0) out += ',';
    // The object stays open here, because the optional members follow; the closing brace is added
    // at the end of the loop body.
    out += fmt::format("{{\"predicted\":{},\"won\":{}", f64_text(s.predicted), s.won ? "true" : "false");
    if (s.features) out += ",\"features\":" + features_text(*s.features);
    // 0 is the default that read_sample leaves in place, so omitting it loses nothing.
    if (s.sim != 0) out += fmt::format(",\"sim\":{}", s.sim);
    if (s.at) out += fmt::format(",\"at\":{}", *s.at);
    out += '}';
  }
  out += "]}";
  return out;
}

std::optional<std::vector<Sample>> parse_calibration_file(std::string_view text) {
  Reader reader(text);
  std::vector<Sample> samples;
  constexpr std::string_view kNames[] = {"samples"};
  // The required mask is 0, so an object without "samples" gives an empty list and not a failure.
  const bool ok = files::fields(reader, kNames, 0, [&](std::size_t) {
    // Each sample is read straight into a new last element. If one fails, the list is dropped as a
    // whole and none is returned.
    return files::each_element(reader, [&](Reader& r) { return read_sample(r, samples.emplace_back()); });
  });
  if (!ok || !reader.finish()) return std::nullopt;
  return samples;
}

// Returns a copy, so callers can change it without touching the cache. The mutex is held while the
// file is read, which keeps two threads from loading the same key at once.
std::vector<Sample> calibration_samples(const std::string& key) {
  std::lock_guard hold(calibration_cache_mutex());
  auto& c = calibration_cache();
  if (const auto it = c.find(key); it != c.end()) return it->second;
  // A missing or unreadable file is cached as an empty list too, so later calls for this key do
  // not try the disk again.
  std::vector<Sample> loaded = read_file(key).value_or(std::vector<Sample>{});
  c[key] = loaded;
  return loaded;
}

void save_calibration_samples(const std::string& key, const std::vector<Sample>& samples) {
  {
    // The scope ends the lock before the disk work starts, so a slow write does not block readers
    // of the cache.
    std::lock_guard hold(calibration_cache_mutex());
    calibration_cache()[key] = samples;
  }
  const auto path = fight_calibration_path(key);
  if (!path) return;
  files::make_private_dirs(path->parent_path());
  // The text is built before the file lock is taken, which keeps the time under the lock short.
  const std::string text = calibration_file_text(samples);
  files::FileLock lock(*path);
  // A failed save keeps the old file whole (the writer logs why); the samples stay in memory.
  (void)files::replace_file(*path, text);
}

// Takes no cache mutex itself, because calibration_samples and save_calibration_samples both lock
// it.
void record_fight_sample(const std::string& key, bool won, std::optional<Features> features,
                         double predicted) {
  // The file holds finite numbers only; a sample that could not be read back would lose them all.
  if (std::isnan(predicted)) return;
  // Only the features are dropped; the prediction and the result are still worth keeping.
  if (features && !all_finite(*features)) features.reset();
  std::vector<Sample> samples;
  // The file comes before the cache, so samples another process has added to it are carried over.
  // The cache steps in when the file gives nothing.
  if (auto on_disk = read_file(key)) {
    samples = std::move(*on_disk);
  } else {
    samples = calibration_samples(key);
  }
  Sample s;
  // Keeps the stored chance strictly between 0 and 1: a prediction of 1.0 is stored as 0.999999.
  s.predicted = std::clamp(predicted, 0.000001, 0.999999);
  s.won = won;
  s.features = features;
  s.sim = kSimulatorGeneration;
  // Whole seconds since the Unix epoch.
  s.at = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
             .count();
  samples.push_back(std::move(s));
  if (samples.size() > kMaxCalibrationSamples) {
    // New samples are appended, so the oldest stand in front. With 501 samples exactly the first
    // one is removed.
    samples.erase(samples.begin(), samples.end() - static_cast<std::ptrdiff_t>(kMaxCalibrationSamples));
  }
  save_calibration_samples(key, samples);
}

void forget_calibration_cache_for_testing() {
  std::lock_guard lock(calibration_cache_mutex());
  calibration_cache().clear();
}

// The two class features are categories, not quantities, so they are asked for as "our_class=N"
// and answer 1 or 0. The other names return the stored value.
std::optional<double> feature_column(std::string_view name, const Features& f) {
  const auto class_column = [&](std::string_view prefix, std::uint8_t cls) -> std::optional<double> {
    // Cutting off the prefix is valid because both callers have checked starts_with with the same
    // prefix.
    auto digits = name.substr(prefix.size());
    if (digits.starts_with('+')) digits.remove_prefix(1);
    // At most three digits are accepted after an optional plus sign: "+7" and "007" both mean 7,
    // while "0007" gives none.
    if (digits.empty() || digits.size() > 3) return std::nullopt;
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return std::nullopt;
    const auto value = tovik_sf_core::parse_number<std::uint32_t>(digits);
    // A class is stored in 8 bits, so 256 to 999 name no class and give none, not 0.
    if (!value || *value > 255) return std::nullopt;
    return *value == cls ? 1.0 : 0.0;
  };
  if (name.starts_with("our_class=")) return class_column("our_class=", f.our_class);
  if (name.starts_with("their_class=")) return class_column("their_class=", f.their_class);
  if (name == "level_diff") return f.level_diff;
  if (name == "strength_ratio") return f.strength_ratio;
  if (name == "dexterity_ratio") return f.dexterity_ratio;
  if (name == "intelligence_ratio") return f.intelligence_ratio;
  if (name == "constitution_ratio") return f.constitution_ratio;
  if (name == "luck_ratio") return f.luck_ratio;
  if (name == "health_ratio") return f.health_ratio;
  if (name == "armor_ratio") return f.armor_ratio;
  if (name == "damage_ratio") return f.damage_ratio;
  if (name == "crit_ratio") return f.crit_ratio;
  if (name == "gladiator_diff") return f.gladiator_diff;
  if (name == "rune_edge") return f.rune_edge;
  if (name == "portal_diff") return f.portal_diff;
  if (name == "reaction_edge") return f.reaction_edge;
  if (name == "companion") return f.companion;
  return std::nullopt;
}

}  // namespace tovik_sf_lib::simulation
