#pragma once
// The guild module's smaller rules and their process-wide marks: the screen, founding and
// description gates, founding names, command rights, why the hydra waits, the catapult's full mark,
// guild-skill raises, and the invitation ledger with the recruit candidates from the Hall-of-Fame
// cache. None of them sends a command; the caller sends what they decide.

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/bot/engine/server_start.hpp"
#include "app/bot/guild/guild_rules_marks.hpp"
#include "app/config/bot_config.hpp"
#include "core/clock.hpp"
#include "core/command/command.hpp"
#include "core/gamestate/mod.hpp"

namespace tovik_sf_lib::bot::log_gate {
class ThrottledLogGate;
}
namespace tovik_sf_lib::bot::mushroom_budget {
class MushroomGuard;
}
namespace tovik_sf_lib::bot::scrapbook_cache {
class HofCacheRegistry;
}

namespace tovik_sf_lib::bot::guild_rules {

using tovik_sf_core::command::GuildSkill;

inline constexpr std::int64_t kFoundingIntervalSecs = 240;
inline constexpr std::int64_t kDescriptionIntervalSecs = 86'400;
inline constexpr std::chrono::seconds kScreenRefreshInterval{300};
inline constexpr std::uint32_t kRecruitLimitDefault = 40;

// Every `from` in `text` replaced by `to`, left to right.
void replace_all(std::string& text, std::string_view from, std::string_view to);

// guild_found_name, else ss_guild_name, else the name itself, with {world} (the digits of the host's
// first label, else the label) and {name} filled in.
std::string guild_name_from_template(const config::BotConfig& config, std::string_view name,
                                     std::string_view server_url);
// "leader", "officer" or "member" by the first member whose name matches ignoring ASCII case.
std::string_view member_rank_name(const std::vector<tovik_sf_core::gamestate::GuildMember>& members,
                                  std::string_view name);
bool may_command(std::string_view rank);
// "After quests" holds the hydra while thirst is left, up to 23:50, so the day's fights are not lost.
bool hydra_held_for_quests(bool after_quests, std::uint32_t thirst, tovik_sf_core::LocalDateTime now);
// Why the hydra is not fought now; none when it may be.
std::optional<std::string> hydra_block_reason(const tovik_sf_core::gamestate::Guild& guild, bool hydra_on,
                                              bool after_quests, std::uint32_t thirst,
                                              tovik_sf_core::LocalDateTime now);
std::string_view guild_skill_name(GuildSkill skill);

// What a skill raise may use: the log gate for its two explanations and the mushroom guard.
struct SkillRaiseContext {
  log_gate::ThrottledLogGate& log_gate;
  mushroom_budget::MushroomGuard& guard;
};
std::optional<tovik_sf_core::command::cmd::GuildIncreaseSkill> guild_skill_upgrade(
    SkillRaiseContext& context, std::string_view key, const tovik_sf_core::gamestate::Guild& guild,
    GuildSkill skill, const config::BotConfig& config, const tovik_sf_core::gamestate::GameState& state,
    bool always_mushrooms);
// Silver less the reserve of save_money and min_gold, never below 0.
std::uint64_t spendable_silver(std::uint64_t silver, const config::BotConfig& config);

// The game refused because the character "cannot do this right now".
bool is_busy_refusal(std::string_view error_text);

struct RecruitCandidate {
  std::string name;
  std::int64_t last_seen = 0;
  std::uint32_t stats = 0;
  std::uint16_t level = 0;
  bool operator==(const RecruitCandidate&) const = default;
};
// Guildless cached players within the level bounds (0: no bound), best stats first.
std::vector<RecruitCandidate> recruit_candidates(scrapbook_cache::HofCacheRegistry& caches,
                                                 std::string_view key, std::uint16_t min_level,
                                                 std::uint16_t max_level, std::size_t limit);
// The first candidate near the own level that is neither tried nor a member.
std::optional<std::string> next_invite_candidate(
    GuildMarks& marks, scrapbook_cache::HofCacheRegistry& caches, std::string_view key,
    const std::vector<tovik_sf_core::gamestate::GuildMember>& members, std::uint16_t own_level,
    std::uint16_t spread);

}  // namespace tovik_sf_lib::bot::guild_rules

namespace tovik_sf_lib::bot {

// The opening's guild command at the start of a guild run: raise the Instructor, then the Treasure,
// for silver only; found a guild by ss_guild_mode while the character has none.
std::optional<tovik_sf_core::command::Command> server_start_guild_step(
    NoGuildTimer& timer, std::chrono::steady_clock::time_point now,
    const tovik_sf_core::gamestate::GameState& state, const config::BotConfig& config, std::string_view key,
    std::string_view name, std::string_view server_url);

}  // namespace tovik_sf_lib::bot
