/*
 * Condenses a server's cached players into per-guild sums and weighs the guilds on the attack
 * board against the own guild to name the next move. guild_adviser calls measure_guild once; that
 * walk copies what it needs under the cache's shared lock, and the rest works on the copies. Each
 * board guild then gets a strength ratio, a win chance and a score, and the sorted list decides
 * between waiting, attacking and raiding. No state is kept between calls and no command is sent
 * from here: the result is plain data, which the to_json overloads turn into JSON.
 */
#include "app/bot/guild/guild_adviser.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "app/bot/registries/scrapbook_cache.hpp"
#include "app/bot/shared/arena_odds.hpp"
#include "core/misc.hpp"

namespace tovik_sf_lib::bot::guild_adviser {

namespace {

// Running sums for one guild during the walk. The level sum is kept in 64 bits and divided only
// once the walk is over, because the member count is not known before then.
struct MeasureGroup {
  GuildMeasure measure;
  std::uint64_t level_sum = 0;
  std::uint32_t best_stats = 0;
  const std::string* strongest = nullptr;  // valid under the registry's lock only
};

struct PriorityExponents {
  double rank;
  double win;
};
// Indexed by the numeric value of AdviserPriority, so the rows must stay in the order Safety,
// Balanced, Honour.
constexpr PriorityExponents kPriorityExponents[] = {{0.5, 3.0}, {1.0, 1.5}, {2.0, 0.8}};

}  // namespace

nlohmann::ordered_json to_json(const GuildMeasure& measure) {
  nlohmann::ordered_json out;
  out["name"] = measure.name;
  out["known_members"] = measure.known_members;
  out["measured_members"] = measure.measured_members;
  out["total_stats"] = measure.total_stats;
  out["average_stats"] = measure.average_stats;
  out["average_level"] = measure.average_level;
  out["top_level"] = measure.top_level;
  // Null when no cached member had stats; the key is written either way.
  out["strongest"] = measure.strongest ? nlohmann::ordered_json(*measure.strongest) : nullptr;
  out["last_seen"] = measure.last_seen;
  return out;
}

std::vector<GuildMeasure> measure_guild(scrapbook_cache::HofCacheRegistry& caches, std::string_view key,
                                        std::uint32_t min_members) {
  // One walk under the shared lock that sums as it goes: the lock is held no longer than a copy
  // of the players would take, and only the strongest names are copied.
  auto groups = caches.with_cache(key, [](const scrapbook_cache::HofCache& cache) {
    // The index maps a guild name to a position in found, not to a pointer, because emplace_back
    // may move the groups. Its keys are views of the cache's own strings and must not outlive this
    // callback.
    std::vector<MeasureGroup> found;
    std::unordered_map<std::string_view, std::size_t> index;
    for (const auto& [name, player] : cache.players) {
      if (!player.guild || player.guild->empty()) continue;
      // found.size() is the position the new group will take, so the emplace_back below has to
      // follow whenever the name was added.
      const auto [at, added] = index.try_emplace(*player.guild, found.size());
      if (added) {
        found.emplace_back();
        found.back().measure.name = *player.guild;
        // Seeded from the first player, so the maximum below never mixes in the default 0.
        found.back().measure.last_seen = player.last_seen;
      }
      auto& group = found[at->second];
      auto& m = group.measure;
      ++m.known_members;
      group.level_sum += player.level;
      m.top_level = std::max(m.top_level, player.level);
      m.last_seen = std::max(m.last_seen, player.last_seen);
      // Stats of 0 mean not measured: such a player counts for the member number and the level
      // average but not for the stats average. Members with stats 900, 0 and 300 give 3 known, 2
      // measured, total 1200 and average 600.
      if (player.stats != 0) {
        ++m.measured_members;
        m.total_stats += player.stats;
        // With equal stats the player met later in the walk takes the place.
        if (player.stats >= group.best_stats) {
          group.best_stats = player.stats;
          group.strongest = &name;
        }
      }
    }
    // The names are copied here, before the callback returns and the pointers into the cache lose
    // the lock's protection.
    for (auto& group : found)
      if (group.strongest) group.measure.strongest = *group.strongest;
    return found;
  });
  const auto least = std::max<std::uint32_t>(min_members, 1);
  std::vector<GuildMeasure> measures;
  measures.reserve(groups.size());
  for (auto& group : groups) {
    auto& m = group.measure;
    if (m.known_members < least) continue;
    // A guild known only by levels has no measured members; its average stays 0, which
    // guild_adviser reads as unknown strength.
    m.average_stats = m.measured_members ? m.total_stats / m.measured_members : 0;
    const auto average = group.level_sum / m.known_members;
    m.average_level =
        average > std::numeric_limits<std::uint32_t>::max() ? 0 : static_cast<std::uint32_t>(average);
    measures.push_back(std::move(m));
  }
  // Stable, so guilds with equal totals keep the order in which the walk first met them.
  std::stable_sort(measures.begin(), measures.end(), [](const GuildMeasure& a, const GuildMeasure& b) {
    return a.total_stats > b.total_stats;
  });
  return measures;
}

// Case and surrounding white space are ignored. Empty or unknown text falls back to Safety, the
// priority that weighs the win chance most.
AdviserPriority parse_adviser_priority(std::string_view text) {
  const auto word = tovik_sf_core::ascii_lower(tovik_sf_core::trim_white_space(text));
  if (word == "honor" || word == "honour") return AdviserPriority::Honour;
  if (word == "balanced") return AdviserPriority::Balanced;
  return AdviserPriority::Safety;
}

// The ratio is their strength over ours, so a higher one lowers the chance. Even strength and size
// give x = 1 and 0.5; a ratio of 1.2 gives 1 / (1 + 1.728), about 0.37, and 0.8 gives about 0.66.
// The clamp keeps any fight from looking certain.
double adviser_win_chance(double ratio, double size) {
  const double x = std::max(std::max(ratio, 0.01) * size, 0.01);
  return std::clamp(1.0 / (1.0 + x * x * x), 0.02, 0.98);
}

// The rank gain is taken as a share of the best gain on the board. The added 0.1 keeps guilds
// without a gain above zero, so their win chance still orders them. Balanced, with win chance 0.5,
// gain 10 of 20 and confidence 1, gives 0.354 * 0.6 * 1, about 0.21. Zero confidence costs 40
// percent of the score, not all of it.
double adviser_score(double win_chance, std::uint32_t rank_gain, std::uint32_t best_gain, double confidence,
                     AdviserPriority priority) {
  // A priority value beyond the table uses the last row instead of reading past it.
  const auto index = std::min<std::size_t>(static_cast<std::size_t>(priority), 2);
  const auto& e = kPriorityExponents[index];
  const double base = best_gain ? static_cast<double>(rank_gain) / best_gain + 0.1 : 0.1;
  return std::pow(win_chance, e.win) * std::pow(base, e.rank) * (0.6 + 0.4 * confidence);
}

nlohmann::ordered_json to_json(const GuildAdvice& advice) {
  nlohmann::ordered_json out;
  out["ready_in_secs"] = advice.ready_in_secs;
  out["next_move"] = advice.next_move;
  out["target"] = advice.target ? nlohmann::ordered_json(*advice.target) : nullptr;
  out["reason"] = advice.reason;
  auto suggestions = nlohmann::ordered_json::array();
  for (const auto& s : advice.suggestions) {
    nlohmann::ordered_json row;
    row["name"] = s.name;
    row["win_chance"] = s.win_chance;
    row["confidence"] = s.confidence;
    row["rank_gain"] = s.rank_gain;
    row["their_rank"] = s.their_rank;
    row["their_members"] = s.their_members;
    row["their_average_level"] = s.their_average_level;
    row["measured_members"] = s.measured_members;
    row["score"] = s.score;
    row["below_minimum"] = s.below_minimum;
    row["reason"] = s.reason;
    suggestions.push_back(std::move(row));
  }
  out["suggestions"] = std::move(suggestions);
  auto reviews = nlohmann::ordered_json::array();
  for (const auto& r : advice.members_to_review) {
    nlohmann::ordered_json row;
    row["name"] = r.name;
    row["reason"] = r.reason;
    row["days_idle"] = r.days_idle;
    reviews.push_back(std::move(row));
  }
  out["members_to_review"] = std::move(reviews);
  out["needs_targets"] = advice.needs_targets;
  return out;
}

std::optional<GuildAdvice> guild_adviser(const tovik_sf_core::gamestate::GameState& state,
                                         scrapbook_cache::HofCacheRegistry& caches, std::string_view key,
                                         const AdviserSettings& settings, tovik_sf_core::LocalDateTime now) {
  if (!state.guild) return std::nullopt;
  const auto& guild = *state.guild;
  const auto measures = measure_guild(caches, key, 1);
  // Keys and pointers refer to elements of measures, which is const and declared first, so they
  // hold until the function returns.
  std::unordered_map<std::string_view, const GuildMeasure*> by_name;
  for (const auto& m : measures)
    by_name.emplace(m.name, &m);
  const auto measure_of = [&](std::string_view name) -> const GuildMeasure* {
    const auto it = by_name.find(name);
    return it == by_name.end() ? nullptr : it->second;
  };

  // Own levels come from the game's member list, while own stats come from the cache. An own guild
  // missing from the cache leaves own_stats at 0, and every board guild is then judged by level.
  const auto own_count = static_cast<std::uint32_t>(guild.members.size());
  std::uint64_t level_sum = 0;
  for (const auto& member : guild.members)
    level_sum += member.level;
  const std::uint64_t own_level = own_count ? level_sum / own_count : 0;
  const auto* own_measure = measure_of(guild.name);
  const std::uint64_t own_stats = own_measure ? own_measure->average_stats : 0;
  const std::uint32_t own_rank = guild.rank;

  GuildAdvice advice;
  // Stays 0 when no time is set or it has passed. The cast drops fractions, so less than a second
  // left also counts as ready.
  if (guild.next_attack_possible && *guild.next_attack_possible > now)
    advice.ready_in_secs =
        std::chrono::duration_cast<std::chrono::seconds>(*guild.next_attack_possible - now).count();
  const bool pending = guild.defending.has_value() || guild.attacking.has_value();

  const auto now_secs = std::chrono::floor<std::chrono::seconds>(now);
  for (const auto& member : guild.members) {
    // -1 marks an unknown last login. The reviews that do not rest on idleness raise it to 0
    // before storing it.
    std::int64_t days = -1;
    std::optional<std::int64_t> idle;
    if (member.last_online) {
      idle = (now_secs - *member.last_online).count();
      days = *idle / 86'400;
    }
    const std::uint32_t skills =
        std::min<std::uint32_t>(std::uint32_t{member.treasure_skill} + member.instructor_skill, 0xFFFF);
    // 1,209,600 seconds are 14 days. The chain gives a member at most one entry, with long absence
    // ahead of a missed ready-up and that ahead of missing skills.
    if (idle && *idle >= 1'209'600)
      advice.members_to_review.push_back(
          {member.name, fmt::format("has not logged in for {} days", days), days});
    else if (pending && !member.battles_joined)
      advice.members_to_review.push_back(
          {member.name, "has not readied up for the battle", std::max<std::int64_t>(days, 0)});
    else if (skills == 0)
      advice.members_to_review.push_back(
          {member.name, "has bought no guild skills", std::max<std::int64_t>(days, 0)});
  }
  std::stable_sort(advice.members_to_review.begin(), advice.members_to_review.end(),
                   [](const MemberReview& a, const MemberReview& b) {
                     if (a.days_idle != b.days_idle) return a.days_idle > b.days_idle;
                     return a.name < b.name;
                   });

  // A smaller rank number is better: own rank 120 against 100 gains 20. Guilds at or below our
  // rank gain 0, which also keeps the unsigned subtraction from wrapping.
  const auto gain_of = [own_rank](std::uint32_t their_rank) {
    return their_rank < own_rank ? own_rank - their_rank : 0U;
  };
  // Needs a pass of its own, since every score below is relative to the best gain of the whole
  // board.
  std::uint32_t best_gain = 0;
  for (const auto& board : guild.fightable_guilds)
    best_gain = std::max(best_gain, gain_of(board.rank));

  for (const auto& board : guild.fightable_guilds) {
    AttackSuggestion s;
    const auto* theirs = measure_of(board.name);
    const std::uint64_t their_stats = theirs ? theirs->average_stats : 0;
    const std::uint32_t measured = theirs ? theirs->measured_members : 0;
    // Stats are compared only when both sides have an average. Otherwise the levels stand in, and
    // if those are missing too the ratio stays at an even 1.0.
    const bool by_strength = own_stats != 0 && their_stats != 0;
    double ratio = 1.0;
    if (by_strength) {
      ratio = static_cast<double>(their_stats) / static_cast<double>(own_stats);
    } else if (board.members_average_level != 0 && own_level != 0) {
      // Squared, so a level lead counts for more than its plain share: level 110 against 100 gives
      // 1.21.
      const double r = static_cast<double>(board.members_average_level) / static_cast<double>(own_level);
      ratio = r * r;
    }
    // The square root softens the head count: 50 members against 25 give 1.41, not 2. An unknown
    // count on either side leaves the factor at 1.
    double size = 1.0;
    if (own_count != 0 && board.number_of_members != 0)
      size = std::clamp(std::sqrt(static_cast<double>(board.number_of_members) / own_count), 0.5, 2.0);
    // A level comparison gets a fixed low confidence. With stats it is the measured share of their
    // members, capped at 1 because the cache may know more members than the board lists.
    if (!by_strength)
      s.confidence = 0.15;
    else if (board.number_of_members == 0)
      s.confidence = 0;
    else
      s.confidence = std::min(1.0, static_cast<double>(measured) / board.number_of_members);
    s.win_chance = adviser_win_chance(ratio, size);
    s.rank_gain = gain_of(board.rank);
    const auto win_text = fmt::format("{:.0f}% for us", s.win_chance * 100);
    const auto measured_text =
        by_strength ? fmt::format("measured on {} of their {} members", measured,
                                  static_cast<unsigned>(board.number_of_members))
                    : std::string("no members of theirs measured yet, so this is level against level");
    const auto rank_text = board.rank < own_rank ? fmt::format("{} place(s) above us", s.rank_gain)
                                                 : fmt::format("rank {}, below us", board.rank);
    // Level comparisons, at 0.15, always carry this warning. With stats, 10 measured of 30 is
    // still thin and 11 of 30 is not.
    const char* thin =
        s.confidence < 0.34 ? " Thin sample: crawl more of this server before trusting it." : "";
    s.reason = fmt::format("{}, average level {}. {}, {}.{}", rank_text, board.members_average_level,
                           win_text, measured_text, thin);
    s.score = adviser_score(s.win_chance, s.rank_gain, best_gain, s.confidence, settings.priority);
    // Only marks the guild. It stays in the list, behind all that meet the minimum, so it can
    // still be shown.
    s.below_minimum = static_cast<double>(settings.min_win_pct) > s.win_chance * 100;
    s.name = board.name;
    s.their_rank = board.rank;
    s.their_members = board.number_of_members;
    s.their_average_level = board.members_average_level;
    s.measured_members = measured;
    advice.suggestions.push_back(std::move(s));
  }
  // The minimum comes before the score: a guild below it never passes one that meets it, however
  // high its score. Names settle equal scores, which keeps the order repeatable.
  std::stable_sort(advice.suggestions.begin(), advice.suggestions.end(),
                   [](const AttackSuggestion& a, const AttackSuggestion& b) {
                     if (a.below_minimum != b.below_minimum) return !a.below_minimum;
                     if (a.score > b.score) return true;
                     if (a.score < b.score) return false;
                     return a.name < b.name;
                   });
  // After that sort the first entry alone tells whether any guild meets the minimum. The pointer
  // refers into suggestions, so the list must not grow or be reordered while it is in use.
  const AttackSuggestion* best = !advice.suggestions.empty() && !advice.suggestions.front().below_minimum
                                     ? &advice.suggestions.front()
                                     : nullptr;

  // An empty board is answered first, even during a cooldown, because there is nothing to name as
  // a target.
  if (guild.fightable_guilds.empty()) {
    advice.next_move = "wait";
    advice.reason = "Nobody to weigh yet. Refresh the target list and this fills in.";
  } else if (advice.ready_in_secs > 0) {
    const auto h = advice.ready_in_secs / 3600;
    // The remainder of the hour in whole minutes: 7,500 seconds read as 2h 5m.
    const auto m = advice.ready_in_secs % 3600 / 60;
    advice.next_move = "wait";
    if (best) {
      advice.target = best->name;
      advice.reason =
          fmt::format("{} is the one to take, in {}h {}m when the battle is off cooldown.", best->name, h, m);
    } else {
      advice.reason =
          fmt::format("Nothing on the board clears your minimum. The raid is free in {}h {}m.", h, m);
    }
  } else if (best && best->win_chance * 100 >= static_cast<double>(settings.raid_below_pct)) {
    // An attack has to pass two limits, the minimum behind best and raid_below_pct. With a minimum
    // of 30 and a raid limit of 45, a 40 percent chance still ends in the raid.
    advice.next_move = "attack";
    advice.target = best->name;
    advice.reason = fmt::format("{}: {}", best->name, best->reason);
  } else {
    advice.next_move = "raid";
    advice.reason =
        "Nothing on the board is worth the honour it would cost. The raid is free and takes the same "
        "cooldown.";
  }
  // Cut only after the move is chosen, so the whole board has been weighed; the chosen target is
  // the first entry and stays.
  if (advice.suggestions.size() > 3) advice.suggestions.resize(3);
  advice.needs_targets = guild.fightable_guilds.empty();
  return advice;
}

// adviser_win_chance tops out at 98 percent, so a limit capped at 95 can still be met.
AdviserSettings adviser_settings(const config::BotConfig& config) {
  return {std::min(config.guild_adviser_min_win_pct, kAdviserPctCap),
          std::min(config.guild_adviser_raid_below_pct, kAdviserPctCap),
          parse_adviser_priority(config.guild_adviser_priority)};
}

}  // namespace tovik_sf_lib::bot::guild_adviser
