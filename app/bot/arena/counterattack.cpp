/*
 * Picks the next arena opponent and explains the pick. choose_arena_target gathers recent
 * attackers, the arena's own opponents, players from the scrapbook cache and, when enabled, one
 * Hall of Fame page, then drops excluded names and merges duplicates. A cheap presort cuts the
 * list, because each survivor may cost a server lookup and a fight simulation; the weighing then
 * works out the expected honour of the rest, and the first one in order that is not rejected wins.
 * Risk tier, band width and forgiven losses live in the character's HofCache, so one call changes
 * what the next one searches. A send may replace the session state, so data is copied before it
 * and pointers are fetched again after it.
 */
#include "app/bot/arena/counterattack.hpp"

#include <date/tz.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include <fmt/format.h>
#include "app/bot/shared/arena_odds.hpp"

#include "app/simulation/album.hpp"
#include "core/command/command.hpp"
#include "core/json/writer.hpp"
#include "core/log.hpp"
#include "core/misc.hpp"
#include "core/simulate/class.hpp"

namespace tovik_sf_lib::bot::counterattack {
namespace {

namespace sc = scrapbook_cache;

constexpr std::int64_t kCounterDay = 86'400;
// The holds here are in seconds, matching the Unix times kept in the cache: half an hour for
// just-won names, six hours for a raised risk tier, ten minutes between rarity rebuilds.
constexpr std::int64_t kCounterJustWonHold = 1'800;
constexpr std::int64_t kCounterWidenHold = 21'600;
constexpr std::int64_t kCounterRarityEvery = 600;
constexpr std::uint16_t kCounterBandMost = 65535;
// Limits only the reach printed in the log; the search itself uses the uncapped span.
constexpr std::uint16_t kCounterShownLevels = 800;
// The largest 32-bit value, used as "no limit" on an opponent's attribute total.
constexpr std::uint32_t kCounterNoStatsLimit = 4'294'967'295u;

// The logger is fetched once, on first use, and handed out by reference, so callers don't copy the
// shared pointer. The same holds for the two below, whose separate names let each topic be
// filtered alone.
const std::shared_ptr<spdlog::logger>& counter_cache_log() {
  static const auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::scrapbook_cache");
  return logger;
}
const std::shared_ptr<spdlog::logger>& counter_combat_log() {
  static const auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::combat");
  return logger;
}
const std::shared_ptr<spdlog::logger>& counter_scrapbook_log() {
  static const auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::scrapbook");
  return logger;
}

// Each risk tier raises the allowed attribute total as a percentage of ours, but never below the
// configured value. With 200 configured, tiers 0 and 1 give 200, tier 2 gives 250, and any higher
// tier gives a number so large that it hardly limits at all.
std::uint32_t counter_attribute_cap(const config::BotConfig& config, std::uint8_t widen) {
  const std::uint32_t pct = config.scrapbook_max_attribute_pct;
  switch (widen) {
    case 0:
      return pct;
    case 1:
      return std::max<std::uint32_t>(160, pct);
    case 2:
      return std::max<std::uint32_t>(250, pct);
    default:
      return 1'073'741'823u;
  }
}

// Turns the percentage into an absolute total: 10,000 of our own at 160% allows 16,000. The
// product is computed as a double, so the huge cap of the top tier cannot overflow; it is clamped
// before the cast back to 32 bits.
std::uint32_t counter_stats_limit(std::uint32_t total, std::uint32_t cap_pct) {
  // An unknown own total would give a limit of 0 and shut everybody out, so it means no limit
  // instead.
  if (total == 0) return kCounterNoStatsLimit;
  const double limit = std::floor(static_cast<double>(total) * cap_pct / 100.0);
  return limit >= kCounterNoStatsLimit ? kCounterNoStatsLimit : static_cast<std::uint32_t>(limit);
}

}  // namespace

std::string_view candidate_source_text(CandidateSource source) {
  switch (source) {
    case CandidateSource::Arena:
      return "Arena";
    case CandidateSource::Pool:
      return "Pool";
    case CandidateSource::HallOfFame:
      return "Hall of Fame";
    case CandidateSource::Counterattack:
      return "counterattack";
  }
  // Reached only by a value outside the enumerators, so that the function still returns something
  // defined.
  return "Pool";
}

// Expires the time-bound parts of the cache. It must run before the pool is built, because a tier
// reset or a forgiven loss changes who qualifies. On a fresh cache the zero reset time only starts
// the 24-hour window; nothing is forgiven yet.
void album_upkeep(sc::HofCache& cache, const sc::IdentSet& album, std::uint16_t level, std::int64_t now) {
  if (cache.losses_reset_at == 0) {
    cache.losses_reset_at = now;
  } else if (now - cache.losses_reset_at >= kCounterDay) {
    const auto forgiven = cache.id_losses.size();
    cache.id_losses.clear();
    for (auto& [name, player] : cache.players) {
      player.losses = 0;
      player.beat_us_twice = false;
    }
    cache.losses_reset_at = now;
    if (forgiven > 0)
      counter_cache_log()->info("Scrapbook: {} player(s) that beat us twice are worth a try again", forgiven);
  }
  // The whole set expires together, measured from just_won_at, not name by name.
  if (!cache.just_won.empty() && now - cache.just_won_at >= kCounterJustWonHold) cache.just_won.clear();
  // A raised tier ends early once we have gained a level since it was raised, as weaker players
  // may be within reach again; otherwise it ends after its hold.
  if (cache.widen != 0 && (cache.widened_level < level || now - cache.widened_at >= kCounterWidenHold)) {
    cache.widen = 0;
    counter_combat_log()->info("Scrapbook: looking at the safe targets again first");
  }
  if (cache.rarity_built_at == 0 || now - cache.rarity_built_at >= kCounterRarityEvery)
    sc::rebuild_rarity(cache, album, now);
}

// Builds one pool for the tier and band width now in the cache, without widening anything beyond
// seeding an unset width. album_pool_candidates calls it again after each tier step, so everything
// that depends on cache.widen has to be computed in here.
PoolBuild build_pool_candidates(const config::BotConfig& config, const sc::IdentSet& album,
                                std::uint16_t level, std::uint32_t attribute_total, sc::HofCache& cache) {
  const bool scrapbook_mode = config.arena_mode == config::ArenaMode::Scrapbook;
  PoolBuild out;
  out.band_on = config.scrapbook_search_band_enabled;
  // A width of 0 means the sweep has not begun. It is seeded with at least 1, so that a configured
  // start of 0 cannot leave it looking unset for good.
  if (out.band_on && cache.band_width == 0)
    cache.band_width = std::max<std::uint16_t>(1, config.scrapbook_search_band_start);
  out.band_width = cache.band_width;
  out.widen = cache.widen;
  // The narrow band applies only at tier 0 outside Scrapbook mode. In the other cases the
  // LevelBand is passed switched off, but still with the level span of the tier.
  const bool band_applied = out.band_on && !scrapbook_mode && cache.widen == 0;
  const auto span = scrapbook::crawl_level_span(config, level, cache.widen);
  const sc::LevelBand band{static_cast<std::uint16_t>(band_applied ? 1 : 0), cache.band_width, level, span.up,
                           span.down};
  const auto limit = counter_stats_limit(attribute_total, counter_attribute_cap(config, cache.widen));
  out.pool = sc::scrapbook_candidates(cache, album, attribute_total, limit, band);
  // The order has to be set before the cut, or the cut would drop arbitrary players instead of the
  // least wanted ones.
  sc::order_candidates(out.pool, scrapbook_mode, level);
  if (out.pool.size() > kMaxPoolCandidates) out.pool.resize(kMaxPoolCandidates);
  // Rewritten on each build, so after several tier steps it tells of the last one.
  cache.no_candidates = out.pool.empty();
  return out;
}

// An empty pool is handled in two ways. Scrapbook mode raises the risk tier and searches again at
// once, within this call. Other modes with the band enabled only move the band for the next call,
// so this call still returns an empty list.
std::vector<TargetCandidate> album_pool_candidates(const config::BotConfig& config, const sc::IdentSet& album,
                                                   std::uint16_t level, std::uint32_t attribute_total,
                                                   sc::HofCache& cache, std::int64_t now) {
  album_upkeep(cache, album, level, now);
  auto built = build_pool_candidates(config, album, level, attribute_total, cache);
  if (built.pool.empty()) {
    if (config.arena_mode == config::ArenaMode::Scrapbook) {
      // Each round raises the tier by one, so the loop must end at kHighestRiskTier. The tier
      // stays in the cache and later calls start from it; the time and level stored with it are
      // what album_upkeep uses to take it back.
      while (built.pool.empty() && cache.widen < kHighestRiskTier) {
        ++cache.widen;
        cache.widened_at = now;
        cache.widened_level = level;
        const auto reach = scrapbook::crawl_level_span(config, level, cache.widen).up;
        counter_combat_log()->info(
            "Scrapbook: nobody left within reach, now also trying stronger players (tier {} of {}, up to {} "
            "levels "
            "above)",
            cache.widen, kHighestRiskTier, std::min(reach, kCounterShownLevels));
        built = build_pool_candidates(config, album, level, attribute_total, cache);
      }
      if (built.pool.empty())
        counter_combat_log()->debug("Scrapbook: nothing left even at the highest risk tier ({})",
                                    cache.widen);
    } else if (built.band_on) {
      // Start and step are at least 1 and the maximum is at least the start, so the sweep moves on
      // whatever the settings say. With start 20, step 10 and maximum 40, empty pools take the
      // width from 20 to 30 to 40; the next step, 50, is past the maximum and returns it to 20.
      const std::uint16_t start = std::max<std::uint16_t>(1, config.scrapbook_search_band_start);
      const std::uint16_t step = std::max<std::uint16_t>(1, config.scrapbook_search_band_step);
      const std::uint16_t most = std::max(config.scrapbook_search_band_max, start);
      const std::uint32_t width = cache.band_width == 0 ? start : cache.band_width;
      // The sum is made in 32 bits and clamped before it is narrowed: 65,530 + 10 becomes 65,535,
      // where 16 bits would wrap to 4.
      const auto next = static_cast<std::uint16_t>(std::min<std::uint32_t>(width + step, kCounterBandMost));
      if (next > most) {
        cache.band_width = start;
        // A full sweep without a target also drops players older than the configured age (hours
        // turned into seconds), so that they can be crawled afresh.
        const auto dropped =
            sc::prune_stale_players(cache, std::uint64_t{config.scrapbook_cache_max_age_hours} * 3600, now);
        counter_scrapbook_log()->info(
            "Scrapbook: swept out to ±{} levels with nothing left to take. back to ±{} and dropped {} stale "
            "player(s) to re-crawl",
            config.scrapbook_search_band_max, start, dropped);
      } else {
        cache.band_width = next;
        counter_scrapbook_log()->debug("Scrapbook: nothing left inside the band: widening to ±{} levels",
                                       next);
      }
    }
  }
  std::vector<TargetCandidate> out;
  out.reserve(built.pool.size());
  // The pool entries give no class and no rank gain; those fields keep their defaults until a
  // merge with another source fills them.
  for (auto& entry : built.pool) {
    TargetCandidate candidate;
    candidate.name = std::move(entry.name);
    candidate.missing = entry.missing;
    candidate.item_score = entry.weight;
    candidate.xp_score = 1.0;
    candidate.level = entry.level;
    candidate.source = CandidateSource::Pool;
    out.push_back(std::move(candidate));
  }
  return out;
}

// Ranks start at 1 and pages at 0: ranks 1 to kHofPageSize are page 0 and the next rank opens page
// 1. Rank 0 is caught first, since subtracting 1 would wrap around.
std::uint64_t rankup_page(std::uint32_t rank) {
  return rank == 0 ? 0 : (rank - 1) / scrapbook::kHofPageSize;
}

// Lists the players to climb past first, ordered by rank gap, and then, as a fallback, those
// ranked level with or below us, ordered by rank distance. Rows are handled by index, and rows[i]
// must stay parallel to players[i], because rank, level and class are read from players at the
// end.
std::vector<TargetCandidate> rankup_candidates(
    std::span<const tovik_sf_core::gamestate::HallOfFamePlayer> players, arena_odds::VanishedNames& vanished,
    std::string_view character_key, const std::set<std::string, std::less<>>& excluded,
    std::uint16_t our_level, std::uint32_t our_rank) {
  // Clamps before going signed; a value above 2,147,483,647 would otherwise turn negative and look
  // like a very good rank.
  const auto to_i32 = [](std::uint32_t v) {
    return static_cast<std::int32_t>(std::min<std::uint32_t>(v, std::numeric_limits<std::int32_t>::max()));
  };
  std::vector<scrapbook::RankupRow> rows;
  rows.reserve(players.size());
  for (const auto& p : players)
    rows.push_back(scrapbook::RankupRow{p.name, to_i32(p.rank), to_i32(p.level)});
  const std::int32_t rank = to_i32(our_rank);
  std::vector<std::size_t> above;
  // Each search resumes one past the last hit, so every row is visited at most once and the loop
  // ends with the rows.
  for (auto i = scrapbook::next_rankup_row(rows, 0, vanished, character_key, excluded, our_level, rank); i;
       i = scrapbook::next_rankup_row(rows, *i + 1, vanished, character_key, excluded, our_level, rank))
    above.push_back(*i);
  scrapbook::order_by_rank_gap(above, rows, rank);
  std::vector<std::size_t> rest;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (std::find(above.begin(), above.end(), i) != above.end()) continue;
    if (scrapbook::name_excluded(vanished, character_key, excluded, rows[i].name)) continue;
    if (std::int64_t{rows[i].level} > std::int64_t{our_level} + scrapbook::kRankupLevelsAbove) continue;
    // A smaller number is a better rank. Better-ranked rows that next_rankup_row passed over must
    // not come back through the fallback list.
    if (rows[i].rank < rank) continue;
    rest.push_back(i);
  }
  scrapbook::order_by_rank_distance(rest, rows, rank);
  above.insert(above.end(), rest.begin(), rest.end());
  if (above.empty())
    counter_scrapbook_log()->debug("Scrapbook: nobody within {} places above rank {} to climb past",
                                   scrapbook::kRankupPlacesAbove, our_rank);
  else
    counter_scrapbook_log()->debug("Scrapbook: {} rank-up candidate(s) above rank {}", above.size(),
                                   our_rank);
  std::vector<TargetCandidate> out;
  out.reserve(above.size());
  for (const auto i : above) {
    TargetCandidate candidate;
    candidate.name = rows[i].name;
    candidate.xp_score = 1.0;
    candidate.source = CandidateSource::HallOfFame;
    const auto& p = players[i];
    // The check keeps the unsigned subtraction from wrapping: from rank 500, a player at 480 gains
    // 20 and one at 520 gains 0.
    candidate.rank_gain = our_rank > p.rank ? our_rank - p.rank : 0;
    candidate.level = static_cast<std::uint16_t>(std::min<std::uint32_t>(p.level, 65535));
    candidate.class_ = static_cast<std::uint8_t>(p.class_);
    candidate.class_known = true;
    out.push_back(std::move(candidate));
  }
  return out;
}

// Turns percent settings into fractions and clamps them, so the scoring code can use them
// unchecked. paid_minimum is taken as a fraction already and is what decides; min_fight_win_chance
// is only quoted in messages.
ChoiceSettings ChoiceSettings::from(const config::BotConfig& config, double weight_item, double weight_xp,
                                    double weight_rank, double paid_minimum, std::uint16_t our_level,
                                    bool xp_fights_left) {
  ChoiceSettings s;
  s.weight_item = weight_item;
  s.weight_xp = weight_xp;
  s.weight_rank = weight_rank;
  s.paid_minimum = paid_minimum;
  s.min_fight_win_chance = config.min_fight_win_chance;
  s.free_floor = std::min<std::uint32_t>(config.arena_min_win_free_pct, 100) / 100.0;
  // Between 1.0 and 3.0: a possible honour loss counts at least in full and at most threefold.
  s.loss_weight = std::clamp<std::uint32_t>(config.arena_loss_weight_pct, 100, 300) / 100.0;
  s.our_level = our_level;
  s.scrapbook_mode = config.arena_mode == config::ArenaMode::Scrapbook;
  s.xp_fights_left = xp_fights_left;
  // xp_fights_left alone gives the XP bonus in the value; xp_active, which also needs the XP-first
  // setting, decides whether the XP band exists.
  s.xp_active = xp_fights_left && config.auto_arena_xp_first;
  s.after_xp_wins = config.scrapbook_after_xp_wins;
  s.highest_rank_target = config.arena_target == config::ArenaTarget::HighestRank;
  return s;
}

std::string_view target_band_text(TargetBand band) {
  switch (band) {
    case TargetBand::Xp:
      return "xp";
    case TargetBand::Scrapbook:
      return "scrapbook";
    case TargetBand::Hof:
      return "hof";
  }
  return "hof";
}

// Only arena opponents can be in the XP band, and only while XP fights come first. One of them
// with missing items moves to the scrapbook band unless XP wins have to come before the album.
// Everyone else is sorted by whether they carry something missing.
TargetBand target_band(const TargetCandidate& c, const ChoiceSettings& s) {
  if (c.source == CandidateSource::Arena && s.xp_active)
    return c.missing > 0 && !s.after_xp_wins ? TargetBand::Scrapbook : TargetBand::Xp;
  return c.missing > 0 ? TargetBand::Scrapbook : TargetBand::Hof;
}

// Lower comes first. Without after_xp_wins the order is scrapbook, xp, hof. With it, xp leads,
// followed by scrapbook then hof, or by hof then scrapbook when the highest rank is the goal.
std::uint8_t band_rank(TargetBand band, const ChoiceSettings& s) {
  switch (band) {
    case TargetBand::Xp:
      return s.after_xp_wins ? 0 : 1;
    case TargetBand::Scrapbook:
      return !s.after_xp_wins ? 0 : (s.highest_rank_target ? 2 : 1);
    case TargetBand::Hof:
      return s.highest_rank_target && s.after_xp_wins ? 1 : 2;
  }
  return 2;
}

// How many levels a scrapbook-band target stands above us, and 0 for every other band. At our
// level 200, a level 210 target gives 10 and a level 190 target gives 0, so weaker players are not
// told apart here.
std::uint16_t scrapbook_level_gap(const TargetCandidate& c, const ChoiceSettings& s) {
  bool counts = c.missing > 0;
  if (c.source == CandidateSource::Arena && s.xp_active) counts = counts && !s.after_xp_wins;
  if (!counts || c.level <= s.our_level) return 0;
  return static_cast<std::uint16_t>(c.level - s.our_level);
}

// Averages the honour won and lost so far, blended with five imagined fights so that a short
// history does not swing the result. With no history a target above us is worth 835 / 5 = 167 on a
// win and costs 175 / 5 = 35 on a loss; the others give 104 and 81.
HonourExpectation honour_expectation(const simulation::Buch& book, bool rank_gain) {
  const auto& lage = book.ehre[rank_gain ? 0 : 1];
  const double prior_gain = rank_gain ? 835.0 : 520.0;
  const double prior_loss = rank_gain ? 175.0 : 405.0;
  // The loss total is kept as a negative sum, so subtracting it yields a positive cost: five
  // losses totalling -325 against higher-ranked players give (175 + 325) / 10 = 50. The floor at 0
  // keeps either side from changing sign.
  return {
      std::max(0.0, (static_cast<double>(lage.ehre_siege) + prior_gain) / (lage.siege + 5.0)),
      std::max(0.0, (prior_loss - static_cast<double>(lage.ehre_niederlagen)) / (lage.niederlagen + 5.0))};
}

// Joins entries whose names differ only in case, keeping the first one's place and spelling. The
// map stores indexes, not pointers, because the kept list may reallocate as it grows.
void merge_duplicates(std::vector<TargetCandidate>& candidates) {
  std::vector<TargetCandidate> kept;
  std::map<std::string, std::size_t, std::less<>> seen;
  for (auto& c : candidates) {
    auto lower = tovik_sf_core::ascii_lower(c.name);
    auto it = seen.find(lower);
    if (it == seen.end()) {
      seen.emplace(std::move(lower), kept.size());
      kept.push_back(std::move(c));
      continue;
    }
    auto& k = kept[it->second];
    // Count and score are replaced together, so the score always belongs to the count shown.
    if (c.missing > k.missing) {
      k.missing = c.missing;
      k.item_score = c.item_score;
    }
    k.rank_gain = std::max(k.rank_gain, c.rank_gain);
    k.favourite = k.favourite || c.favourite;
    if (k.level == 0) k.level = c.level;
    if (!k.class_known) {
      k.class_known = c.class_known;
      k.class_ = c.class_;
    }
    // The arena source wins whichever entry came first, since the XP band and XP bonus depend on
    // it. An attacker who also stands in the arena thus keeps the favourite flag and still counts
    // for XP.
    if (c.source == CandidateSource::Arena) k.source = CandidateSource::Arena;
  }
  candidates = std::move(kept);
}

// Bounds the costly part of a choice: 0 stands for the default of 8, 5 stays 5, and 40 becomes 32.
std::size_t compare_target_count(std::uint32_t setting) {
  if (setting == 0) return 8;
  return std::min<std::uint32_t>(setting, 32);
}

namespace {

// What a win is worth, in honour points. Two missing items with a score of 1.5, an arena opponent
// while XP fights remain and an expected gain of 104 make 600 + 1.5 + 100 + 104 = 805.5, so a
// single missing item outweighs the XP bonus.
double counter_value(const TargetCandidate& c, const ChoiceSettings& s, double gain) {
  const double xp_bonus = s.xp_fights_left && c.source == CandidateSource::Arena ? 100.0 : 0.0;
  return static_cast<double>(c.missing) * 300.0 + c.item_score + xp_bonus + gain;
}

// A NaN sorts after every number; two NaNs are equal.
int counter_compare_desc(double a, double b) {
  // Plain comparisons with NaN are all false, which would make it equal to every number and break
  // the consistent ordering that the sort requires.
  const bool nan_a = std::isnan(a), nan_b = std::isnan(b);
  if (nan_a || nan_b) return nan_a == nan_b ? 0 : (nan_a ? 1 : -1);
  return a > b ? -1 : (a < b ? 1 : 0);
}

std::string counter_suffix(double p, double sim, const simulation::Bilanz& record) {
  // Up to half a percentage point of difference is not worth explaining. Otherwise the text begins
  // with a colon, ready to be appended to a finished sentence.
  if (std::abs(p - sim) <= 0.005) return {};
  return fmt::format(
      ": the simulator said {:.0f}%, and {} fight(s) against them ({} won) plus the learned correction made "
      "it {:.0f}%",
      sim * 100, record.kaempfe, record.siege, p * 100);
}

}  // namespace

// Ranks everyone without touching the server, using a rough chance made from levels and the fight
// record, and keeps the first `keep`. It needs merged input: duplicates would take up places, and
// the source must be final before the XP score is set.
void presort_candidates(std::vector<TargetCandidate>& candidates, const ChoiceSettings& s,
                        const simulation::Buch& book, const arena_odds::FightCalibration& calibration,
                        std::size_t keep) {
  for (auto& c : candidates) {
    // Replaces the 1.0 that the candidate builders set, so that only arena opponents keep an XP
    // score.
    c.xp_score = c.source == CandidateSource::Arena ? 1.0 : 0.0;
    const auto record = simulation::honour_record(book, c.name);
    // A logistic curve over the level difference: equal levels give 0.5, and an opponent 40 levels
    // above gives 1 / (1 + e) or about 0.27. An unknown level on either side counts as even.
    const double p0 = c.level == 0 || s.our_level == 0
                          ? 0.5
                          : 1.0 / (1.0 + std::exp(0.025 * (static_cast<double>(c.level) - s.our_level)));
    const double estimate = arena_odds::calibrated_win_chance(calibration, record.siege, record.kaempfe,
                                                              c.class_known, c.class_, p0);
    const auto honour = honour_expectation(book, c.rank_gain > 0);
    const double value = counter_value(c, s, honour.gain);
    // Expected win minus weighted expected loss. With chance 0.6, value 104, loss 81 and weight
    // 1.0 it is 62.4 - 32.4 = 30; at weight 3.0 the same target falls to -34.8.
    c.pre_score = estimate * value - s.loss_weight * honour.loss * (1.0 - estimate);
  }
  std::stable_sort(
      candidates.begin(), candidates.end(), [&](const TargetCandidate& a, const TargetCandidate& b) {
        // Favourites lead whatever their band or score, so the cut reaches them last. The name as
        // final key makes the order independent of how the candidates were gathered.
        if (a.favourite != b.favourite) return a.favourite;
        const auto rank_a = band_rank(target_band(a, s), s), rank_b = band_rank(target_band(b, s), s);
        if (rank_a != rank_b) return rank_a < rank_b;
        if (s.scrapbook_mode) {
          const auto gap_a = scrapbook_level_gap(a, s), gap_b = scrapbook_level_gap(b, s);
          if (gap_a != gap_b) return gap_a < gap_b;
        }
        if (const int c = counter_compare_desc(a.pre_score.value_or(0), b.pre_score.value_or(0)); c != 0)
          return c < 0;
        return a.name < b.name;
      });
  if (candidates.size() > keep) candidates.resize(keep);
}

// Does the exact pass for one candidate: the calibrated chance, the expected honour, the texts for
// the interface, a possible rejection and the sort keys that finish_choice compares. Rejected
// candidates are returned too, with their reason, so that the interface can list them.
WeighedCandidate weigh_candidate(const TargetCandidate& c, const ChoiceSettings& s,
                                 const simulation::Buch& book,
                                 const arena_odds::FightCalibration& calibration,
                                 const std::optional<arena_odds::FightOdds>& odds,
                                 std::vector<sc::AlbumIdent> missing_items,
                                 std::optional<double> input_chance) {
  WeighedCandidate out;
  out.target = c;
  // Without odds, for instance when the player could not be looked up, the fight counts as even
  // instead of the candidate being dropped.
  const double sim = odds ? odds->win_ratio : 0.5;
  const std::uint8_t cls = odds ? odds->features.their_class : c.class_;
  const bool class_known = odds.has_value() || c.class_known;
  const auto record = simulation::honour_record(book, c.name);
  // input_chance, when given, replaces the simulated ratio as the starting point of the
  // calibration; the interface still shows the simulator's own figure as sim_chance.
  const double p = arena_odds::calibrated_win_chance(calibration, record.siege, record.kaempfe, class_known,
                                                     cls, input_chance.value_or(sim));
  const auto honour = honour_expectation(book, c.rank_gain > 0);
  const double value = counter_value(c, s, honour.gain);
  const double ev = p * value - s.loss_weight * honour.loss * (1.0 - p);
  const auto band = target_band(c, s);
  const auto rank = band_rank(band, s);
  const auto suffix = counter_suffix(p, sim, record);

  auto& shown = out.shown;
  shown.name = c.name;
  shown.level = c.level;
  shown.source = std::string(candidate_source_text(c.source));
  shown.band = std::string(target_band_text(band));
  shown.missing = c.missing;
  shown.rank_gain = c.rank_gain;
  shown.favourite = c.favourite;
  shown.win_chance = p;
  shown.sim_chance = sim;
  shown.expected_honour = ev;
  // The bound check comes before the cast, so a class number outside the known range leaves the
  // name empty.
  if (class_known && cls < tovik_sf_core::simulate::kClassCount)
    shown.class_name =
        std::string(tovik_sf_core::simulate::class_name(static_cast<tovik_sf_core::simulate::Class>(cls)));
  shown.record_fights = record.kaempfe;
  shown.record_wins = record.siege;
  // These weighted scores and their sum are shown to the user only. Neither the order nor a
  // rejection reads them; both rest on the expected honour and the sort keys.
  shown.item_score = c.item_score * s.weight_item;
  shown.xp_score = s.xp_fights_left ? s.weight_xp * c.xp_score : 0.0;
  // Grows up to 30 ranks and then stays flat: with a weight of 25, a gain of 15 scores 12.5 and a
  // gain of 30 or more scores 25.
  shown.rank_score = std::min<std::uint32_t>(c.rank_gain, 30) / 30.0 * s.weight_rank;
  shown.base = shown.item_score + shown.xp_score + shown.rank_score;
  shown.value = ev;
  if (c.missing > 0) {
    if (missing_items.size() > 5) missing_items.resize(5);
    shown.missing_items = std::move(missing_items);
  }

  // The paid minimum is tested first and spares nobody, not even favourites. A negative
  // expectation rejects only outside the XP band and only non-favourites; in Scrapbook mode it
  // rejects only when a paid minimum is set, so there a free fight may cost honour.
  if (p < s.paid_minimum) {
    counter_combat_log()->debug("Combat: not paying a mushroom for {}: {:.0f}% is under the {}% minimum{}",
                                c.name, p * 100, s.min_fight_win_chance, suffix);
    shown.rejected = fmt::format("under the {}% minimum for a paid fight{}", s.min_fight_win_chance, suffix);
  } else if (ev < 0 && band != TargetBand::Xp && !c.favourite && (!s.scrapbook_mode || s.paid_minimum > 0)) {
    shown.rejected =
        fmt::format("expected to cost honour: {:.0f}% to win {:.0f} against {:.0f}% to lose {:.0f}{}",
                    p * 100, value, (1 - p) * 100, honour.loss, suffix);
  }

  out.win_chance = p;
  // Not a rejection: such a target sorts behind all those above the floor, but can still be chosen
  // when nobody else is left.
  out.below_floor = p < s.free_floor ? 1 : 0;
  const std::uint8_t evneg = ev < 0 && !c.favourite ? 1 : 0;
  // Scrapbook mode puts band and level gap ahead of the honour sign, so a same-level album target
  // at -5 beats one 10 levels up at +500. The other modes put the sign first, so a hof target at
  // +20 beats an XP opponent at -5.
  if (s.scrapbook_mode) {
    out.first = rank;
    out.key = scrapbook_level_gap(c, s);
    out.second = evneg;
  } else {
    out.first = evneg;
    out.key = rank;
    out.second = 0;
  }
  if (!shown.rejected)
    counter_combat_log()->debug(
        "Combat: {} ({}, {}, lvl {}, {} item(s), +{} ranks): {:.0f}% win (simulated {:.0f}%), {:+.0f} honour "
        "expected",
        c.name, shown.source, shown.band, c.level, c.missing, c.rank_gain, p * 100, sim * 100, ev);
  return out;
}

// Orders the weighed candidates, takes the first without a rejection and returns the whole list
// for display. If all are rejected or the list is empty, chosen stays empty while the candidates
// and counts are still filled in.
TargetChoice finish_choice(std::vector<WeighedCandidate> weighed, std::uint64_t considered,
                           std::uint64_t pool_size) {
  // The expected honour is compared only when every earlier key ties. Being a favourite acts here
  // solely through the negative-expectation flag, which is never set for them.
  std::stable_sort(weighed.begin(), weighed.end(), [](const WeighedCandidate& a, const WeighedCandidate& b) {
    if (a.below_floor != b.below_floor) return a.below_floor < b.below_floor;
    if (a.first != b.first) return a.first < b.first;
    if (a.key != b.key) return a.key < b.key;
    if (a.second != b.second) return a.second < b.second;
    return counter_compare_desc(a.shown.value, b.shown.value) < 0;
  });
  TargetChoice choice;
  choice.considered = considered;
  choice.pool_size = pool_size;
  // The winner is copied, because the next loop moves the shown parts out of the list.
  for (const auto& w : weighed)
    if (!w.shown.rejected) {
      choice.chosen = w;
      break;
    }
  for (auto& w : weighed) {
    if (choice.chosen && w.shown.name == choice.chosen->shown.name) w.shown.chosen = true;
    choice.candidates.push_back(std::move(w.shown));
  }
  // The copy was taken before the flag was set in the list, so it needs its own.
  if (choice.chosen) choice.chosen->shown.chosen = true;
  return choice;
}

namespace {

namespace choice_gs = tovik_sf_core::gamestate;
namespace choice_cmd = tovik_sf_core::command::cmd;

struct ChoiceAlbumValue {
  std::uint64_t missing = 0;
  double item_score = 0;
};

// Missing idents count once each, weighed by how few cached players carry them.
ChoiceAlbumValue choice_album_value(const sc::HofCache& cache, const sc::IdentSet& album,
                                    const std::vector<sc::AlbumIdent>& idents) {
  ChoiceAlbumValue value;
  for (const auto& ident : idents) {
    if (sc::ident_owned(album, cache, ident)) continue;
    ++value.missing;
    const auto it = cache.rarity.find(ident);
    // An item nobody in the cache is known to carry counts as having one holder, which also avoids
    // dividing by zero. One holder scores 1.0 and four holders score 0.5, so rare items weigh
    // more.
    const double holders = it == cache.rarity.end() || it->second == 0 ? 1.0 : it->second;
    value.item_score += 1.0 / std::sqrt(holders);
  }
  return value;
}

// Adds base and bonus attributes in 64 bits and saturates at the 32-bit maximum instead of
// wrapping, so a huge total cannot pass for a weak player.
std::uint32_t choice_stats(const choice_gs::OtherPlayer& player) {
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < player.attribute_basis.size(); ++i)
    total += std::uint64_t{player.attribute_basis[i]} + player.attribute_additions[i];
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(total, std::numeric_limits<std::uint32_t>::max()));
}

bool choice_favourite_mode(const config::BotConfig& config) {
  return config.arena_mode == config::ArenaMode::Favorized ||
         config.arena_mode == config::ArenaMode::FavorizedRows;
}

// The favourites list counts only in the two favourite modes; in the others it is ignored even
// when filled.
bool choice_is_favourite(const config::BotConfig& config, const std::string& name) {
  if (!choice_favourite_mode(config)) return false;
  const auto lower = tovik_sf_core::ascii_lower(name);
  return std::any_of(config.arena_favorite_chars.begin(), config.arena_favorite_chars.end(),
                     [&](const std::string& entry) { return tovik_sf_core::ascii_lower(entry) == lower; });
}

// What the choice keeps of a looked-up player across later sends (the state may be replaced).
struct ChoiceSeen {
  std::string name;
  std::vector<sc::AlbumIdent> idents;
  std::optional<std::string> guild;
  std::uint32_t player_id = 0;
  std::uint32_t stats = 0;
  std::uint32_t rank = 0;
  std::uint16_t level = 0;
  std::uint8_t class_ = 0;
};

// Copies everything needed out of the state. The values are matched to the fields by position, so
// the order here must follow ChoiceSeen: swapping stats and rank, both 32-bit, would still
// compile.
ChoiceSeen choice_seen(const choice_gs::OtherPlayer& player) {
  return {player.name,          simulation::player_album_idents(player.equipment),
          player.guild,         player.player_id,
          choice_stats(player), player.rank,
          player.level,         static_cast<std::uint8_t>(player.class_)};
}

// Stores one fresh lookup in the character's cache. Arena opponents don't come through here; they
// are written in one batch.
void choice_record(const ChoiceServices& services, std::string_view key, const ChoiceSeen& seen) {
  const auto now = services.caches.now_seconds();
  services.caches.with_cache(key, [&](sc::HofCache& cache) {
    sc::record_lookup(cache, seen.name, seen.level, seen.idents, seen.player_id, seen.stats, seen.guild, now);
  });
}

// Without a known album nothing counts as missing: an empty set would make every fight an album fight.
TargetCandidate choice_candidate(const ChoiceServices& services, std::string_view key,
                                 const sc::IdentSet* album, const ChoiceSeen& seen, std::uint32_t our_rank,
                                 bool favourite, CandidateSource source) {
  const auto value =
      album == nullptr ? ChoiceAlbumValue{} : services.caches.with_cache(key, [&](const sc::HofCache& cache) {
        return choice_album_value(cache, *album, seen.idents);
      });
  TargetCandidate c;
  c.name = seen.name;
  c.missing = value.missing;
  c.item_score = value.item_score;
  c.xp_score = 1.0;
  c.rank_gain = our_rank > seen.rank ? our_rank - seen.rank : 0;
  c.class_known = true;
  c.class_ = seen.class_;
  c.level = seen.level;
  c.favourite = favourite;
  c.source = source;
  return c;
}

// The player under `name`, looked up on the server when the state does not know it yet.
std::optional<ChoiceSeen> choice_find_by_name(scrapbook::CrawlSession& session, const std::string& name,
                                              bool& looked_up) {
  // Set only once a request goes out, even if that request then fails. The caller uses it to
  // record fresh answers and not players the state already held.
  looked_up = false;
  const auto* state = session.state();
  if (state == nullptr) return std::nullopt;
  if (const auto* known = state->lookup.player_by_name(name)) return choice_seen(*known);
  looked_up = true;
  if (!session.send(choice_cmd::ViewPlayer{name})) return std::nullopt;
  // The pointer from before the send may no longer be valid, so the state is fetched again before
  // the lookup is repeated.
  state = session.state();
  const auto* player = state ? state->lookup.player_by_name(name) : nullptr;
  if (player == nullptr) return std::nullopt;
  return choice_seen(*player);
}

// Local wall-clock time in whole seconds, in the same LocalTime type as the combat log entries it
// is compared with.
tovik_sf_core::LocalTime choice_local_now(const tovik_sf_core::clock::Clock& clock) {
  const auto wall = std::chrono::time_point_cast<std::chrono::seconds>(clock.system_now());
  return tovik_sf_core::LocalTime{tovik_sf_core::local_time_zone()->to_local(wall).time_since_epoch()};
}

// Collects attackers first and then the arena's opponents. A failed lookup only skips that one
// player, so the result may be short or empty but is never an error.
std::vector<TargetCandidate> choice_arena_candidates(const ChoiceServices& services, std::string_view key,
                                                     scrapbook::CrawlSession& session,
                                                     const config::BotConfig& config,
                                                     const sc::IdentSet* album, std::uint32_t our_rank) {
  std::vector<TargetCandidate> out;
  if (config.arena_mode == config::ArenaMode::None || session.state() == nullptr) return out;
  // Returns before the counterattack step too, so with an empty favourites list attackers are not
  // gathered either.
  if (choice_favourite_mode(config) && config.arena_disable_when_favorites_empty &&
      config.arena_favorite_chars.empty())
    return out;

  if (config.arena_counterattack && config.arena_counterattack_hours != 0) {
    const auto cutoff = choice_local_now(services.clock) -
                        std::chrono::seconds(std::int64_t{config.arena_counterattack_hours} * 3600);
    // The result holds its own copies of the names, so the lookups in the loop may replace the
    // state without harming it.
    const auto attackers =
        recent_attackers(session.state()->mail.combat_log, cutoff, config.arena_counterattack_losses_only);
    for (const auto& attacker : attackers) {
      bool looked_up = false;
      const auto seen = choice_find_by_name(session, attacker.name, looked_up);
      if (!seen) continue;
      counter_combat_log()->info("Arena: {} attacked us and {}. Putting them up as a target.", attacker.name,
                                 attacker.attacker_won ? "won" : "lost");
      // Attackers are passed as favourites: they survive the presort cut ahead of the others and
      // are not rejected for a negative honour expectation.
      auto c = choice_candidate(services, key, album, *seen, our_rank, true, CandidateSource::Counterattack);
      c.name = attacker.name;
      out.push_back(std::move(c));
    }
  }

  std::vector<ChoiceSeen> remembered;
  // The ids are copied, because the sends inside the loop may replace the state that holds them.
  const auto enemy_ids =
      session.state() ? session.state()->arena.enemy_ids : decltype(choice_gs::Arena::enemy_ids){};
  for (const auto id : enemy_ids) {
    if (id == 0) continue;
    const auto* state = session.state();
    if (state == nullptr) break;
    if (state->lookup.player_by_id(id) == nullptr) {
      // ViewPlayer takes the id as text here. The answer lands in the state, so the player is then
      // looked up by id again.
      if (!session.send(choice_cmd::ViewPlayer{std::to_string(id)})) continue;
      state = session.state();
    }
    const auto* player = state ? state->lookup.player_by_id(id) : nullptr;
    if (player == nullptr) continue;
    auto seen = choice_seen(*player);
    out.push_back(choice_candidate(services, key, album, seen, our_rank,
                                   choice_is_favourite(config, seen.name), CandidateSource::Arena));
    remembered.push_back(std::move(seen));
  }
  // All opponents are written in one visit to the cache with a single timestamp. Their album value
  // was worked out before this, against the cache as it stood.
  if (!remembered.empty()) {
    const auto now = services.caches.now_seconds();
    services.caches.with_cache(key, [&](sc::HofCache& cache) {
      for (const auto& seen : remembered)
        sc::record_lookup(cache, seen.name, seen.level, seen.idents, seen.player_id, seen.stats, seen.guild,
                          now);
    });
  }
  return out;
}

// Fetches the single Hall of Fame page that holds our own rank. A failed send is returned as an
// error, while a page without players gives an empty list.
std::expected<std::vector<TargetCandidate>, tovik_sf_core::GameError> choice_rankup_scan(
    const ChoiceServices& services, std::string_view key, scrapbook::CrawlSession& session,
    const config::BotConfig& config, const std::set<std::string, std::less<>>& excluded,
    const ChoiceRequest& request) {
  std::uint16_t level = request.level;
  std::uint32_t rank = request.rank;
  // The live state is preferred over the request, whose rank may be older and point to the wrong
  // page.
  if (const auto* state = session.state()) {
    level = state->character.level;
    rank = state->character.rank;
  }
  const auto page = rankup_page(rank);
  counter_scrapbook_log()->debug("Scrapbook: scanning HoF page {} for rank-up targets (rank {}, level {})",
                                 page, rank, level);
  if (auto sent = session.send(choice_cmd::HallOfFamePage{page}); !sent) return std::unexpected(sent.error());
  const auto* state = session.state();
  std::vector<choice_gs::HallOfFamePlayer> players;
  if (state != nullptr) players = state->hall_of_fames.players;
  if (services.log_gate.log_throttled(std::string(key) + "|hof_rankup_scan", 15))
    counter_scrapbook_log()->info(
        "Scrapbook: Hall of Fame page {} scanned for rank-up (our rank {}, level {}): {} players returned",
        page, rank, level, players.size());
  if (players.empty()) {
    counter_scrapbook_log()->debug("Scrapbook: no Hall of Fame players returned for rank-up");
    return std::vector<TargetCandidate>{};
  }
  std::vector<std::string> names;
  names.reserve(players.size());
  for (const auto& p : players)
    names.push_back(p.name);
  services.names.sweep_hof_names(key, config, names);
  return rankup_candidates(players, services.vanished, key, excluded, level, rank);
}

}  // namespace

// Reduces the log to at most three attackers, newest first. A player seen several times becomes
// one entry with the latest time, marked as having won if any counted fight was won: a win over us
// at 09:00 and a loss at 10:00 give 10:00 and true.
std::vector<Attacker> recent_attackers(std::span<const tovik_sf_core::gamestate::CombatLogEntry> log,
                                       tovik_sf_core::LocalTime cutoff, bool losses_only) {
  std::vector<Attacker> out;
  std::map<std::string, std::size_t, std::less<>> seen;
  for (const auto& entry : log) {
    if (entry.battle_type != choice_gs::CombatLogType::LostFight &&
        entry.battle_type != choice_gs::CombatLogType::WonFight)
      continue;
    if (entry.time < cutoff) continue;
    // entry.won tells whether we won, hence the negation wherever attacker_won is set.
    if (losses_only && entry.won) continue;
    const auto name = tovik_sf_core::trim_white_space(entry.player_name);
    if (name.empty()) continue;
    auto lower = tovik_sf_core::ascii_lower(name);
    if (auto it = seen.find(lower); it != seen.end()) {
      auto& kept = out[it->second];
      kept.time = std::max(kept.time, entry.time);
      kept.attacker_won = kept.attacker_won || !entry.won;
      continue;
    }
    seen.emplace(std::move(lower), out.size());
    out.push_back({std::string(name), entry.time, !entry.won});
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const Attacker& a, const Attacker& b) { return a.time > b.time; });
  if (out.size() > 3) out.resize(3);
  return out;
}

// Runs the whole choice in a fixed order: gather, exclude, merge, presort, look up, weigh, decide.
// The only error it passes on comes from the Hall of Fame request; other failed lookups just leave
// a candidate out or weighed as an even fight.
std::expected<TargetChoice, tovik_sf_core::GameError> choose_arena_target(const ChoiceServices& services,
                                                                          std::string_view key,
                                                                          scrapbook::CrawlSession& session,
                                                                          const config::BotConfig& config,
                                                                          const ChoiceRequest& request) {
  // Static, so the reference below stays valid when the request brings no album.
  static const sc::IdentSet kNoAlbum;
  const sc::IdentSet& album = request.album ? *request.album : kNoAlbum;
  const auto settings =
      ChoiceSettings::from(config, request.weight_item, request.weight_xp, request.weight_rank,
                           request.paid_minimum, request.level, request.xp_fights_left);

  std::set<std::string, std::less<>> excluded;
  {
    // Our own name must be barred, as the Hall of Fame page around our rank can contain us. It is
    // taken from the key, after the first bar, unless the state knows the character's name.
    const auto bar = key.find('|');
    std::string own(bar == std::string_view::npos ? std::string_view{} : key.substr(bar + 1));
    if (const auto* state = session.state(); state != nullptr && !state->character.name.empty())
      own = state->character.name;
    excluded.insert(tovik_sf_core::ascii_lower(own));
  }

  auto all = choice_arena_candidates(services, key, session, config, request.album_known ? &album : nullptr,
                                     request.rank);
  // Without a known album there is no telling what is missing, so the cached pool is left out
  // entirely. Otherwise the call works on the cache in place, upkeep and widening included.
  if (request.album_known) {
    const auto now = services.caches.now_seconds();
    auto pool = services.caches.with_cache(key, [&](sc::HofCache& cache) {
      return album_pool_candidates(config, album, request.level, request.attribute_total, cache, now);
    });
    std::move(pool.begin(), pool.end(), std::back_inserter(all));
  }
  if (request.auto_arena && config.scrapbook_hof_rankup) {
    auto rankup = choice_rankup_scan(services, key, session, config, excluded, request);
    if (!rankup) return std::unexpected(rankup.error());
    std::move(rankup->begin(), rankup->end(), std::back_inserter(all));
  }

  // Exclusions run over the joined list, so they hold for every source, attackers and favourites
  // included.
  std::erase_if(all, [&](const TargetCandidate& c) {
    return scrapbook::name_excluded(services.vanished, key, excluded, c.name);
  });
  const auto never = std::erase_if(all, [&](const TargetCandidate& c) {
    return scrapbook::name_in_list(config.arena_never_attack, c.name);
  });
  if (never > 0) counter_combat_log()->debug("Combat: {} target(s) skipped: on the never-attack list", never);
  // Counted after the exclusions but before the merge, so a player found through two sources
  // counts twice. The pool size is that of the whole cache, not of the candidates.
  const std::uint64_t considered = all.size();
  const std::uint64_t pool_size = services.caches.hof_cache_len(key);

  merge_duplicates(all);
  const std::string key_text(key);
  // With calibration disabled a default-constructed one is passed on, so presort and weighing need
  // no special case.
  const auto calibration =
      config.combat_calibration_enabled
          ? services.calibrations.fit_fight_calibration(key_text, simulation::calibration_samples(key_text))
          : arena_odds::FightCalibration{};
  const auto book = simulation::honour_book(key_text);
  presort_candidates(all, settings, book, calibration, compare_target_count(config.arena_compare_targets));

  std::vector<WeighedCandidate> weighed;
  weighed.reserve(all.size());
  for (const auto& c : all) {
    // Makes sure the state knows the player before the odds are computed from it. This can cost
    // one request per candidate, which is why the list was cut first.
    bool looked_up = false;
    if (const auto seen = choice_find_by_name(session, c.name, looked_up); seen && looked_up)
      choice_record(services, key, *seen);
    const auto odds = arena_odds::arena_fight_odds(session.state(), c.name);
    // The remote model steps in only while the character's own calibration is not yet in force and
    // odds exist; otherwise input stays empty and the simulated ratio is used.
    std::optional<double> input;
    if (config.combat_calibration_enabled && !calibration.in_force() && odds)
      models::remote::REMOTE_MODELS.read([&](const models::remote::Bundle* bundle) {
        if (bundle != nullptr && bundle->arena_wide)
          input = arena_odds::wide_model_chance(*bundle->arena_wide, odds->win_ratio, odds->features);
      });
    // Examples for the interface, at most five, read from the cache after the lookup above was
    // recorded. A player missing from the cache simply shows none, and the count in c.missing is
    // unaffected.
    std::vector<sc::AlbumIdent> missing_items;
    if (c.missing > 0)
      services.caches.with_cache(key, [&](const sc::HofCache& cache) {
        const auto it = cache.players.find(c.name);
        if (it == cache.players.end()) return;
        for (const auto& ident : it->second.idents) {
          if (missing_items.size() == 5) break;
          if (!sc::ident_owned(album, cache, ident)) missing_items.push_back(ident);
        }
      });
    weighed.push_back(weigh_candidate(c, settings, book, calibration, odds, std::move(missing_items), input));
  }
  return finish_choice(std::move(weighed), considered, pool_size);
}

}  // namespace tovik_sf_lib::bot::counterattack
