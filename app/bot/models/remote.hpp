#pragma once
// The decision-model bundle the maker's web service shares: its reading (strict: a key given twice
// or a missing required key makes the document unreadable), the checks this build applies before
// using it, its one-line summary, and the one process-wide slot every bot reads it from.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/http/http_client.hpp"

namespace tovik_sf_lib::bot::models::remote {

inline constexpr std::uint32_t kBundleShape = 1;
inline constexpr std::chrono::seconds kInstalledFor{21'600};
inline constexpr std::chrono::seconds kUnavailableFor{900};
inline constexpr std::chrono::milliseconds kFetchTimeout = std::chrono::seconds(20);
// Far beyond any real bundle; a longer answer is refused while it arrives.
inline constexpr std::size_t kMaxBundleBytes = std::size_t{8} << 20;
inline constexpr std::uint32_t kBundleDepthBudget = 64;

struct Fit {
  double a = 0;
  double b = 0;
  std::uint64_t samples = 0;
  double brier_before = 0;
  double brier_after = 0;
  double bias = 0;
};

struct WideModel {
  double on_simulator = 0;
  std::vector<std::string> columns;
  std::vector<double> weights;
  std::vector<double> mean;
  std::vector<double> sd;
  std::uint64_t samples = 0;
  double cv_brier_narrow = 0;
  double cv_brier_wide = 0;
};

struct Weights {
  double main = 0;
  double constitution = 0;
  double luck = 0;
  double other = 0;
};

struct SettingFinding {
  std::string setting;
  std::string from;
  std::string to;
  double effect_pct = 0;
  double stderr_pct = 0;
  double t = 0;
  std::uint32_t periods = 0;
};

struct Bundle {
  std::uint32_t shape = 0;
  std::uint64_t version = 0;
  std::optional<Fit> arena;
  std::optional<Fit> dungeon;
  std::optional<WideModel> wide;
  std::optional<WideModel> arena_wide;
  std::optional<Weights> item;
  std::map<std::string, Weights> item_by_class;  // class number in decimal; a repeated key keeps the last
  std::vector<SettingFinding> settings;
};

// The document, or why it cannot be read.
std::expected<Bundle, std::string> parse_model_bundle(std::string_view body);
// None when acceptable, else the first failing check's text.
std::optional<std::string> check_model_bundle(const Bundle& bundle);
bool validate_win_model(const WideModel& model);
std::string model_bundle_summary(const Bundle& bundle);
// Why a fetch the service answered with a status outside 2xx failed: "<status> <reason>: <its error>".
std::string refused_fetch_text(int status, std::string_view body);
// Whether the fight-feature lookup knows a column name ("level_diff", "our_class=3", ...).
bool is_known_feature_column(std::string_view name);

// The process-wide slot: empty, unavailable since T or installed since T (monotonic clock).
class ModelStore {
 public:
  enum class State : std::uint8_t { Empty, Unavailable, Installed };
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // Whether a fetch is due now: one lock, one clock reading, no allocation.
  bool fetch_due() const;
  void install(Bundle bundle, const std::string& summary);
  void forget();

  // The one read API: `read` runs under the lock with the installed bundle, or with null when none
  // is installed. Readers copy or evaluate what they need and never keep the pointer.
  void read(const std::function<void(const Bundle*)>& read) const;
  State state() const;
  // A class's item weights, else the general ones, else none (the caller's built-in weights).
  std::optional<Weights> item_weights(std::uint8_t class_number) const;

  // Tests: the monotonic clock, and back to the empty state.
  void set_clock(Clock clock);
  void reset();

 private:
  std::chrono::steady_clock::time_point now() const;

  mutable std::mutex mutex_;
  State state_ = State::Empty;
  std::chrono::steady_clock::time_point since_{};
  std::optional<Bundle> bundle_;
  Clock clock_;
};

extern ModelStore REMOTE_MODELS;

// Refreshes the slot when a fetch is due: POST /api/models, read, check, install or forget. Gives
// nothing back; a fetch stopped midway changes nothing.
void fetch_model_bundle(std::stop_token stop = {});

namespace testing {
// Applied to the fetch's client options (host mapping and test CA in tests).
void set_fetch_adjustment(std::function<void(tovik_sf_core::http::HttpClientOptions&)> adjust);
}  // namespace testing

}  // namespace tovik_sf_lib::bot::models::remote
