#pragma once
// The guild measurement (every guild of the Hall-of-Fame cache by its members' stats and levels)
// and the guild adviser that weighs the attack board with it and names the next guild move.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/config/bot_config.hpp"
#include "core/gamestate/mod.hpp"
#include "core/misc.hpp"

namespace tovik_sf_lib::bot::scrapbook_cache {
class HofCacheRegistry;
}

namespace tovik_sf_lib::bot::guild_adviser {

struct GuildMeasure {
  std::string name;
  std::uint32_t known_members = 0;
  std::uint32_t measured_members = 0;
  std::uint64_t total_stats = 0;
  std::uint64_t average_stats = 0;
  std::uint32_t average_level = 0;
  std::uint16_t top_level = 0;
  std::optional<std::string> strongest;
  std::int64_t last_seen = 0;
  bool operator==(const GuildMeasure&) const = default;
};
// The form the statistics commands write, keys in field order.
nlohmann::ordered_json to_json(const GuildMeasure& measure);

// Every guild of the key's cache with at least `min_members` cached players (0 counts as 1),
// highest total stats first.
std::vector<GuildMeasure> measure_guild(scrapbook_cache::HofCacheRegistry& caches, std::string_view key,
                                        std::uint32_t min_members);

enum class AdviserPriority : std::uint8_t { Safety = 0, Balanced = 1, Honour = 2 };
AdviserPriority parse_adviser_priority(std::string_view text);

struct AdviserSettings {
  std::uint32_t min_win_pct = 55;
  std::uint32_t raid_below_pct = 45;
  AdviserPriority priority = AdviserPriority::Safety;
};
inline constexpr std::uint32_t kAdviserPctCap = 95;
// The adviser's settings as the configuration gives them, the percentages capped.
AdviserSettings adviser_settings(const config::BotConfig& config);

struct AttackSuggestion {
  std::string name;
  double win_chance = 0;
  double confidence = 0;
  std::uint32_t rank_gain = 0;
  std::uint32_t their_rank = 0;
  std::uint32_t their_members = 0;
  std::uint32_t their_average_level = 0;
  std::uint32_t measured_members = 0;
  double score = 0;
  bool below_minimum = false;
  std::string reason;
};

struct MemberReview {
  std::string name;
  std::string reason;
  std::int64_t days_idle = 0;
};

struct GuildAdvice {
  std::int64_t ready_in_secs = 0;
  std::string next_move;  // "wait", "attack" or "raid"
  std::optional<std::string> target;
  std::string reason;
  std::vector<AttackSuggestion> suggestions;
  std::vector<MemberReview> members_to_review;
  bool needs_targets = false;
};
nlohmann::ordered_json to_json(const GuildAdvice& advice);

// Win chance 0.02 to 0.98 from the strength ratio and the size factor.
double adviser_win_chance(double ratio, double size);
// The ranking score of one suggestion under a priority.
double adviser_score(double win_chance, std::uint32_t rank_gain, std::uint32_t best_gain, double confidence,
                     AdviserPriority priority);

// None without a guild. `now` is the local wall-clock time.
std::optional<GuildAdvice> guild_adviser(const tovik_sf_core::gamestate::GameState& state,
                                         scrapbook_cache::HofCacheRegistry& caches, std::string_view key,
                                         const AdviserSettings& settings, tovik_sf_core::LocalDateTime now);

}  // namespace tovik_sf_lib::bot::guild_adviser
