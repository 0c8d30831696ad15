/*
 * Answers the commands that read or clear one character's fight history, running statistics,
 * prediction samples, Hall-of-Fame cache and guild measures, and one that asks a web service how
 * large the shared index is. Each command first turns its session index into a StatsCharacter
 * through identity_lookup or session_lookup, and ends with the lookup's error text if that fails.
 * The key of that character then picks the files, registry entries or cache to work on.
 * session_lookup gives up the slot's lock before it returns, so the file, cache and web work that
 * follows does not hold it. Readers mostly build their JSON text by hand and send it as a
 * prewritten reply; clearing commands answer null.
 */
#include "app/commands/analytics.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <queue>
#include <shared_mutex>

#include "app/analytics/analytics.hpp"
#include "app/analytics/reset_marks.hpp"
#include "app/battle_history/battle_history.hpp"
#include "app/bot/arena/combat.hpp"
#include "app/bot/arena/scrapbook.hpp"
#include "app/bot/guild/guild_adviser.hpp"
#include "app/bot/registries/registries.hpp"
#include "app/bot/registries/scrapbook_cache.hpp"
#include "app/commands/character.hpp"
#include "app/config/methods.hpp"
#include "app/dispatch/args.hpp"
#include "app/files/file_lock.hpp"
#include "app/files/file_read.hpp"
#include "app/files/paths.hpp"
#include "app/files/state_file.hpp"
#include "app/runtime/runtime_limits.hpp"
#include "app/simulation/fight_calibration.hpp"
#include "app/simulation/number_text.hpp"
#include "app/state.hpp"
#include "app/web_service/web_client.hpp"
#include "core/json/append_string.hpp"
#include "core/json/fields.hpp"
#include "core/log.hpp"
#include "core/session.hpp"

namespace tovik_sf_lib::commands::analytics {
namespace {

namespace sc = bot::scrapbook_cache;
using bot::models::remote::Fit;
using dispatch::ReplyValue;

auto stats_log() {
  return tovik_sf_core::log::get("tovik_sf_lib::commands::analytics");
}

constexpr char kNoAlbumText[] =
    "Scrapbook not loaded for this character yet. Start the bot (or open the character once) so the "
    "scrapbook is fetched, then try again.";

// Every statistics command starts the same way: its "index" column, then one of the two lookups.
std::expected<StatsCharacter, std::string> by_identity(const CommandContext& call, std::uint64_t index) {
  // Goes through session_character, while by_session below reads the live session under its slot's
  // lock and refuses a slot that holds none.
  return identity_lookup(*call.state, index);
}

std::expected<StatsCharacter, std::string> by_session(const CommandContext& call, std::uint64_t index) {
  return session_lookup(*call.state, index);
}

// The fight histories' folder, as the bot's flush and the retention sweep name it.
std::optional<std::filesystem::path> history_dir() {
  // Without a data folder there is no history folder either; callers treat that as an empty
  // history and not as an error.
  auto data = files::data_dir();
  if (!data) return std::nullopt;
  return *data / "battle_history";
}

double logistic(double x) {
  return 1.0 / (1.0 + std::exp(-x));
}

double log_odds(double p) {
  // The clamp keeps the logarithm finite: a prediction of exactly 0 becomes about -13.8 and one of
  // exactly 1 about +13.8, where the bare formula would give infinities that spoil every sum in
  // the fit.
  const double q = std::clamp(p, 0.000001, 0.999999);
  return std::log(q / (1.0 - q));
}

// Counts runs of arena wins from oldest to newest. The list is taken by value because it is
// filtered and sorted here. Win, win, loss, win gives best 2 and current 1; no arena records give
// 0 and 0.
WinStreak arena_win_streak(std::vector<battle_history::BattleRecord> records) {
  std::erase_if(records, [](const auto& r) { return r.kind != battle_history::BattleKind::Arena; });
  // The streak depends on time order, so the records are sorted whatever order they arrive in. The
  // stable sort leaves fights with equal timestamps in the order they were stored.
  std::stable_sort(records.begin(), records.end(),
                   [](const auto& a, const auto& b) { return a.timestamp < b.timestamp; });
  WinStreak streak;
  for (const auto& record : records) {
    if (record.won) {
      ++streak.current;
      streak.best = std::max(streak.best, streak.current);
    } else {
      streak.current = 0;
    }
  }
  return streak;
}

// One player worth showing. total_items counts the items that can be in the album and missing
// those of them not owned yet, so missing is at most total_items.
struct TargetRow {
  std::string name;
  std::uint64_t missing = 0;
  std::uint64_t total_items = 0;
  std::uint16_t level = 0;
  bool failed = false;
};

// More missing items first, then the name in byte order.
bool ranks_before(const TargetRow& a, const TargetRow& b) {
  // Serves as the heap's ordering as well, so it has to stay a strict ordering: two equal rows
  // must not rank before each other.
  if (a.missing != b.missing) return a.missing > b.missing;
  return a.name < b.name;
}

// The counters narrow step by step: total is the whole cache, in_range those inside the level
// band, with_items those among them with at least one missing item. targets holds at most
// kMaxShownTargets of the last group, so with_items can be larger than the list.
struct TargetScan {
  std::vector<TargetRow> targets;
  std::uint64_t total = 0;
  std::uint64_t with_items = 0;
  std::uint64_t in_range = 0;
};

// One walk over the cache keeping the best 250 in a bounded heap whose top is the worst kept.
TargetScan scan_targets(const sc::HofCache& cache, const sc::IdentSet& album, const TargetBand& band) {
  TargetScan scan;
  scan.total = cache.players.size();
  // A priority_queue puts the element its comparison orders last on top. With ranks_before as the
  // comparison that is the worst row kept, which is the one to drop when a better row turns up.
  std::priority_queue<TargetRow, std::vector<TargetRow>, decltype(&ranks_before)> kept(&ranks_before);
  for (const auto& [name, player] : cache.players) {
    if (!band.contains(player.level)) continue;
    // Counted before the item checks, so players in the band with no known items, or with nothing
    // missing, still show up in in_range.
    ++scan.in_range;
    if (player.idents.empty()) continue;
    TargetRow row;
    for (const auto& ident : player.idents) {
      // Models from this bound on count neither as items nor as missing, so a player who has only
      // such items drops out at the check for zero missing.
      if (ident.model_id >= sc::kFirstUncountedModel) continue;
      ++row.total_items;
      if (!sc::ident_owned(album, cache, ident)) ++row.missing;
    }
    if (row.missing == 0) continue;
    // Counted before the size limit is applied, so it also includes rows that the full heap turns
    // away.
    ++scan.with_items;
    // The name must be set before the comparison below, because it decides between rows with equal
    // missing counts.
    row.name = name;
    // Once 250 are kept, only a strictly better one replaces the worst of them.
    if (kept.size() == kMaxShownTargets) {
      if (!ranks_before(row, kept.top())) continue;
      kept.pop();
    }
    // Ranking needs neither of these two fields, so they are filled in only for rows that are
    // kept, which spares the loss lookup for the rejected ones.
    row.level = player.level;
    // A single loss does not mark the target yet; the flag is set from the second one on.
    row.failed = sc::worst_losses(cache, player) > 1;
    kept.push(std::move(row));
  }
  scan.targets.reserve(kept.size());
  while (!kept.empty()) {
    scan.targets.push_back(kept.top());
    kept.pop();
  }
  // The heap hands out its worst row first, so the list is turned round to start with the best
  // target.
  std::reverse(scan.targets.begin(), scan.targets.end());
  return scan;
}

// Names go through the JSON escaper since they are free text; the numbers and flags can be
// formatted directly. In the format strings a doubled brace stands for one literal brace, so new
// fields must keep that doubling.
std::string targets_json(const TargetScan& scan) {
  std::string out = R"({"targets":[)";
  for (std::size_t i = 0; i < scan.targets.size(); ++i) {
    const auto& t = scan.targets[i];
    if (i > 0) out += ',';
    out += R"({"name":)";
    tovik_sf_core::json::append_string(out, t.name);
    out += fmt::format(R"(,"level":{},"missing":{},"total_items":{},"failed":{}}})", t.level, t.missing,
                       t.total_items, t.failed);
  }
  out += fmt::format(R"(],"total":{},"with_items":{},"shown":{},"in_range":{}}})", scan.total,
                     scan.with_items, scan.targets.size(), scan.in_range);
  return out;
}

// Puts the crawl back to its starting point inside the existing cache object. The players, the
// page list and the cursor have to go together, or the next crawl would go on from a position that
// no longer fits the emptied cache. last_saved takes the given time, while the other times return
// to zero.
void reset_for_rescan(sc::HofCache& cache, std::int64_t now) {
  // The loss table by player id stays: it is what the pool file carries besides the players.
  cache.players.clear();
  cache.just_won.clear();
  cache.rarity.clear();
  cache.pages.clear();
  cache.cursor = 0;
  cache.cursor_seeded = false;
  cache.just_won_at = 0;
  cache.rarity_built_at = 0;
  cache.last_crawl = 0;
  cache.last_saved = now;
}

// Writes compact JSON. The replace handler swaps invalid UTF-8 for the replacement character; the
// library's default handler would throw on such a name.
std::string measure_text(const bot::guild_adviser::GuildMeasure& measure) {
  return bot::guild_adviser::to_json(measure).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Measures with a minimum of 1, where guild_overview defaults to 3, so a guild too small for the
// default list can still be found here. The name must match exactly. Every guild in the cache is
// considered on each call, and only the wanted one is moved out.
std::optional<bot::guild_adviser::GuildMeasure> measure_of(std::string_view key, std::string_view guild) {
  auto measures = bot::guild_adviser::measure_guild(bot::process_registries().hof_caches, key, 1);
  for (auto& measure : measures)
    if (measure.name == guild) return std::move(measure);
  return std::nullopt;
}

// The single place that fixes the reply's shape, so the answer with figures and the all-zero
// fallback have the same fields.
std::string shared_index_reply(std::uint64_t this_server, std::uint64_t everywhere, std::uint64_t servers) {
  return fmt::format(R"({{"this_server":{},"everywhere":{},"servers":{}}})", this_server, everywhere,
                     servers);
}

}  // namespace

// Passes on session_character's own error text; on success the server address and user name are
// moved into the result.
std::expected<StatsCharacter, std::string> identity_lookup(AppState& state, std::uint64_t index) {
  auto character = session_character(state, index);
  if (!character) return std::unexpected(character.error());
  return StatsCharacter{std::move(character->server_url), std::move(character->username)};
}

// Copies the server and label out of a live session. The optional read callback runs while the
// slot's lock is held, so it should be short, must not take that lock again and must copy what it
// needs: the session reference is not protected after the return.
std::expected<StatsCharacter, std::string> session_lookup(
    AppState& state, std::uint64_t index,
    const std::function<void(const tovik_sf_core::session::Session&)>& read) {
  const auto slot = session_at(*state.sessions, index);
  if (!slot) return std::unexpected(std::string(kInvalidSessionIndex));
  std::shared_lock lock(slot->lock);
  // A slot can exist without a session. The caller gets the same error as for an index that
  // matches no slot.
  if (!slot->session) return std::unexpected(std::string(kInvalidSessionIndex));
  const auto& session = *slot->session;
  if (read) read(session);
  return StatsCharacter{session.server_url.text, session.label()};
}

// Fits a correction of the form logistic(a * log_odds(p) + b) to pairs of predicted chance and
// actual result. The Brier score is the mean squared error, and bias is the mean prediction minus
// the win rate. A win predicted at 0.8 and a loss predicted at 0.6 give a Brier score of (0.04 +
// 0.36) / 2 = 0.2 and a bias of 0.7 - 0.5 = 0.2, so a positive bias means the predictions were too
// hopeful.
Fit fit_calibration(const std::vector<std::pair<double, bool>>& samples) {
  Fit fit;
  // Slope 1 with no offset leaves a prediction as it is, because logistic undoes log_odds.
  // Returning early on an empty list also avoids dividing by zero below.
  fit.a = 1;
  if (samples.empty()) return fit;
  const auto n = static_cast<double>(samples.size());
  double brier = 0, predicted = 0, won = 0;
  for (const auto& [p, y] : samples) {
    const double outcome = y ? 1.0 : 0.0;
    brier += (p - outcome) * (p - outcome);
    predicted += p;
    won += outcome;
  }
  fit.samples = samples.size();
  fit.brier_before = brier / n;
  fit.bias = predicted / n - won / n;
  // Stands until a fit has really run, so with too few samples the reply shows equal scores before
  // and after.
  fit.brier_after = fit.brier_before;
  if (samples.size() < kMinFitSamples) return fit;
  std::vector<double> x;
  x.reserve(samples.size());
  for (const auto& sample : samples)
    x.push_back(log_odds(sample.first));
  // Starts from the correction that changes nothing and improves it by plain gradient descent over
  // all samples in every pass.
  double a = 1, b = 0;
  for (int pass = 0; pass < kFitPasses; ++pass) {
    double g_a = 0, g_b = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
      // The error of the current correction on this sample. Its plain sum is the slope of the log
      // loss for b, and its sum weighted by x the slope for a.
      const double d = logistic(b + a * x[i]) - (samples[i].second ? 1.0 : 0.0);
      g_b += d;
      g_a += x[i] * d;
    }
    // Both gradients are complete before either value moves, so the order of these two updates
    // does not matter. Dividing by n keeps the step size independent of the number of samples.
    b -= kFitRate * g_b / n;
    a -= kFitRate * g_a / n;
  }
  // The limits stop a lopsided history from producing an extreme correction. A slope of at least
  // 0.25 stays positive, so a higher prediction also stays higher after correction.
  fit.a = std::clamp(a, 0.25, 4.0);
  fit.b = std::clamp(b, -3.0, 3.0);
  double after = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    // Scored with the clamped values, so brier_after describes the pair that is returned and not
    // the raw result of the descent.
    const double e = logistic(fit.a * x[i] + fit.b) - (samples[i].second ? 1.0 : 0.0);
    after += e * e;
  }
  fit.brier_after = after / n;
  return fit;
}

std::string fit_json(const Fit& fit) {
  using simulation::f64_text;
  return fmt::format(R"({{"a":{},"b":{},"samples":{},"brier_before":{},"brier_after":{},"bias":{}}})",
                     f64_text(fit.a), f64_text(fit.b), fit.samples, f64_text(fit.brier_before),
                     f64_text(fit.brier_after), f64_text(fit.bias));
}

// Works out the levels worth showing. At level 100 with both settings at 0 the band is 50 to 120,
// since up is 100 / 5 = 20 and down is 100 / 2 = 50; in scrapbook mode it is 0 to 120. At level 10
// both steps come out as 5, giving 5 to 15.
TargetBand target_band(std::uint16_t level, std::uint16_t max_level_diff, std::uint16_t min_level_diff,
                       bool scrapbook_mode) {
  const std::uint32_t l = level;
  std::uint32_t up = std::max<std::uint32_t>(l / 5, 5);
  // The setting can only narrow the upward reach, and not below 5: at level 100 a setting of 10
  // gives 10, 30 stays at 20 and 2 becomes 5.
  if (max_level_diff != 0) up = std::min(std::max<std::uint32_t>(max_level_diff, 5), up);
  std::uint32_t down = std::max<std::uint32_t>(l / 2, 5);
  // Only an unset lower limit opens the band all the way down in scrapbook mode; a limit set by
  // the user wins through the next line, capped at half the level or 5.
  if (min_level_diff == 0 && scrapbook_mode) down = l;
  if (min_level_diff != 0) down = std::min<std::uint32_t>(min_level_diff, std::max<std::uint32_t>(l / 2, 5));
  TargetBand band;
  // Stays within what a 16-bit level can hold. The lower end is tested before subtracting because
  // the unsigned difference would wrap round: level 3 with a step of 5 gives 0.
  band.upper = std::min<std::uint32_t>(l + up, 65535);
  band.lower = l > down ? l - down : 0;
  // False only when down is 0, which takes level 0 in scrapbook mode with no lower limit set; the
  // other paths leave at least 1.
  band.has_lower = down != 0;
  return band;
}

// Reads the web service's answer as all or nothing. An error in a nested value is passed outwards
// through each callback, and it, or a failing finish() at the end, turns the whole result into
// nullopt, so no half-filled statistics come back.
std::optional<SharedIndexStats> parse_shared_index_stats(std::string_view body) {
  namespace json = tovik_sf_core::json;
  json::Reader in(body, kSharedStatsDepthBudget);
  SharedIndexStats stats;
  auto read =
      json::read_fields(in, "the index statistics", {"servers", "players"}, 0, [&](std::size_t field) {
        // The callback gets the field's position in the name list above, so 0 is "servers" and 1
        // is "players". Reordering the names means changing these tests too.
        if (field == 1) {
          auto players = json::read_unsigned(in, UINT64_MAX);
          if (!players) return json::Result<void>(std::unexpected(players.error()));
          stats.players = *players;
          return json::Result<void>();
        }
        auto rows =
            json::read_list<SharedIndexRow>(in, [](json::Reader& row_in) -> json::Result<SharedIndexRow> {
              SharedIndexRow row;
              auto fields =
                  json::read_fields(row_in, "a server row", {"server", "players"}, 0b11, [&](std::size_t k) {
                    if (k == 0) {
                      auto server = json::read_text(row_in);
                      if (!server) return json::Result<void>(std::unexpected(server.error()));
                      row.server = std::move(*server);
                      return json::Result<void>();
                    }
                    auto players = json::read_unsigned(row_in, UINT64_MAX);
                    if (!players) return json::Result<void>(std::unexpected(players.error()));
                    row.players = *players;
                    return json::Result<void>();
                  });
              if (!fields) return std::unexpected(fields.error());
              return row;
            });
        if (!rows) return json::Result<void>(std::unexpected(rows.error()));
        stats.servers = std::move(*rows);
        return json::Result<void>();
      });
  if (!read || !in.finish()) return std::nullopt;
  return stats;
}

// --- fights and running statistics ----------------------------------------------------------------

CommandResult get_battle_history(CommandContext& call, const dispatch::args::get_battle_history& args) {
  const auto who = by_identity(call, args.index);
  if (!who) return std::unexpected(who.error());
  const auto folder = history_dir();
  if (!folder) return ReplyValue::prewritten("[]");
  auto records = battle_history::records_for(*folder, who->key());
  // Sent in the reverse of the order records_for returns them.
  std::reverse(records.begin(), records.end());
  return ReplyValue::prewritten(battle_history::BattleRecord::serialize(records));
}

CommandResult clear_battle_history(CommandContext& call, const dispatch::args::clear_battle_history& args) {
  const auto who = by_identity(call, args.index);
  if (!who) return std::unexpected(who.error());
  if (const auto folder = history_dir()) {
    // Under the file's lock, which a flush holds from its read to its cache update, so neither
    // brings the records back. An empty list rather than no file: an older version's file would be
    // read in place of a missing one. Waiting records reach the file at the next flush.
    const auto file = battle_history::path(*folder, who->key());
    files::FileLock lock(file);
    // A character without any history gets no new file; the list is written only where a file
    // exists or read_file still finds records.
    if (std::filesystem::exists(file) || !battle_history::read_file(*folder, who->key()).empty())
      (void)files::replace_file(file, "[]");
    // Still inside the lock's scope, so a flush waiting for the file finds both the file and the
    // cache dealt with.
    battle_history::cache_put(who->key(), {});
  }
  return nullptr;
}

CommandResult get_arena_win_streak(CommandContext& call, const dispatch::args::get_arena_win_streak& args) {
  const auto who = by_session(call, args.index);
  if (!who) return std::unexpected(who.error());
  const auto folder = history_dir();
  const auto streak =
      folder ? arena_win_streak(battle_history::records_for(*folder, who->key())) : WinStreak{};
  // The reply is a bare pair, current streak first and best second; without a data folder it is
  // built from a default WinStreak.
  return ReplyValue::prewritten(fmt::format("[{},{}]", streak.current, streak.best));
}

CommandResult get_analytics(CommandContext& call, const dispatch::args::get_analytics& args) {
  const auto who = by_identity(call, args.index);
  if (!who) return std::unexpected(who.error());
  const auto folder = files::analytics_dir();
  const auto data = folder ? tovik_sf_lib::analytics::load(*folder, who->server, who->name)
                           : tovik_sf_lib::analytics::AnalyticsData{};
  return ReplyValue::prewritten(data.serialize());
}

CommandResult clear_analytics(CommandContext& call, const dispatch::args::clear_analytics& args) {
  const auto who = by_identity(call, args.index);
  if (!who) return std::unexpected(who.error());
  // With history off nothing is stored, so there is nothing to clear either.
  if (!runtime_limits::keep_history.load()) return nullptr;
  // A running bot holds the record in memory: it takes this mark before its next save.
  tovik_sf_lib::analytics::post_reset(who->key());
  if (const auto folder = files::analytics_dir())
    tovik_sf_lib::analytics::save(*folder, tovik_sf_lib::analytics::AnalyticsData{}, who->server, who->name);
  return nullptr;
}

// --- predictions and the last arena choice ----------------------------------------------------------

CommandResult get_fight_calibration(CommandContext& call, const dispatch::args::get_fight_calibration& args) {
  const auto who = by_session(call, args.index);
  if (!who) return std::unexpected(who.error());
  // The fit is worked out afresh from the stored samples on each call and is not saved here.
  const auto samples = simulation::calibration_samples(who->key());
  std::vector<std::pair<double, bool>> pairs;
  pairs.reserve(samples.size());
  for (const auto& sample : samples)
    pairs.emplace_back(sample.predicted, sample.won);
  return ReplyValue::prewritten(fit_json(fit_calibration(pairs)));
}

CommandResult reset_fight_calibration(CommandContext& call,
                                      const dispatch::args::reset_fight_calibration& args) {
  const auto who = by_session(call, args.index);
  if (!who) return std::unexpected(who.error());
  // Storing an empty list is the reset: with no samples the fit goes back to the correction that
  // changes nothing.
  simulation::save_calibration_samples(who->key(), {});
  return nullptr;
}

CommandResult get_combat_decision(CommandContext& call, const dispatch::args::get_combat_decision& args) {
  const auto who = by_session(call, args.index);
  if (!who) return std::unexpected(who.error());
  auto& decisions = bot::process_registries().combat_decisions;
  // Noted before the lookup, so a view counts even when there is no decision yet and the reply is
  // null.
  decisions.note_viewed(who->key());
  const auto decision = decisions.combat_decision(who->key());
  if (!decision) return nullptr;
  return ReplyValue::prewritten(bot::combat::combat_decision_json(*decision));
}

// --- the Hall-of-Fame cache and the scrapbook -------------------------------------------------------

CommandResult get_scrapbook_targets(CommandContext& call, const dispatch::args::get_scrapbook_targets& args) {
  // Being optional keeps an album that was not loaded, which ends in the error text, apart from a
  // loaded but empty one, for which every counted item is missing. The items are copied since the
  // callback's session may change once the lock is gone.
  std::optional<sc::IdentSet> album;
  std::uint16_t level = 0;
  const auto who =
      session_lookup(*call.state, args.index, [&](const tovik_sf_core::session::Session& session) {
        if (!session.game_state) return;
        level = session.game_state->character.level;
        if (session.game_state->character.scrapbook) album = session.game_state->character.scrapbook->items;
      });
  if (!who) return std::unexpected(who.error());
  if (!album) return std::unexpected(std::string(kNoAlbumText));
  // Read after both session locks are gone: the files are no business of the session's.
  const auto config = config_for_character(who->server, who->name);
  const auto band = target_band(level, config.scrapbook_max_level_diff, config.scrapbook_min_level_diff,
                                config.arena_mode == config::ArenaMode::Scrapbook);
  // The scan runs while with_cache provides the cache. Its result owns its strings, so the JSON
  // can be written afterwards.
  const auto scan = bot::process_registries().hof_caches.with_cache(
      who->key(), [&](const sc::HofCache& cache) { return scan_targets(cache, *album, band); });
  return ReplyValue::prewritten(targets_json(scan));
}

CommandResult get_scrapbook_cache_count(CommandContext& call,
                                        const dispatch::args::get_scrapbook_cache_count& args) {
  const auto who = by_session(call, args.index);
  if (!who) return std::unexpected(who.error());
  return bot::process_registries().hof_caches.hof_cache_len(who->key());
}

CommandResult reset_scrapbook_cache(CommandContext& call, const dispatch::args::reset_scrapbook_cache& args) {
  const auto who = by_session(call, args.index);
  if (!who) return std::unexpected(who.error());
  auto& caches = bot::process_registries().hof_caches;
  const auto now = caches.now_seconds();
  caches.with_cache(who->key(), [&](sc::HofCache& cache) { reset_for_rescan(cache, now); });
  if (const auto pool = caches.scrapbook_pool_path(who->key())) {
    // With an error_code the removal reports failure without throwing, and a file that does not
    // exist is no failure at all.
    std::error_code ignored;
    std::filesystem::remove(*pool, ignored);
  }
  stats_log()->info("Scrapbook: cache reset: rescanning the Hall of Fame from page 0");
  return nullptr;
}

CommandResult get_hof_names(CommandContext& call, const dispatch::args::get_hof_names& args) {
  const auto who = by_session(call, args.index);
  if (!who) return std::unexpected(who.error());
  std::string text;
  if (const auto file = bot::scrapbook::hof_names_path(who->key())) {
    std::error_code error;
    // The older file is read only when the current one does not exist; a current file that is
    // merely empty still wins. If neither can be read, the reply is an empty JSON string.
    if (std::filesystem::exists(*file, error)) {
      text = bot::scrapbook::read_hof_names_tail(*file, kMaxHofNamesBytes);
    } else if (const auto legacy = bot::scrapbook::legacy_hof_names_path(who->key())) {
      text = bot::scrapbook::read_hof_names_tail(*legacy, kMaxHofNamesBytes);
    }
  }
  // The escaper writes invalid UTF-8 as U+FFFD, as the reply wants.
  std::string reply;
  // Two extra bytes for the surrounding quotes; escaped characters can still make the string grow.
  reply.reserve(text.size() + 2);
  tovik_sf_core::json::append_string(reply, text);
  return ReplyValue::prewritten(std::move(reply));
}

CommandResult clear_hof_names(CommandContext& call, const dispatch::args::clear_hof_names& args) {
  const auto who = by_session(call, args.index);
  if (!who) return std::unexpected(who.error());
  // Both files have to go: with only the current one deleted, get_hof_names would fall back to the
  // older one and show its names again.
  for (const auto& file :
       {bot::scrapbook::hof_names_path(who->key()), bot::scrapbook::legacy_hof_names_path(who->key())}) {
    std::error_code ignored;
    if (file) std::filesystem::remove(*file, ignored);
  }
  return nullptr;
}

// --- guild measures -----------------------------------------------------------------------------------

CommandResult guild_overview(CommandContext& call, const dispatch::args::guild_overview& args) {
  const auto who = session_lookup(*call.state, args.index);
  if (!who) return std::unexpected(who.error());
  const auto measures = bot::guild_adviser::measure_guild(bot::process_registries().hof_caches, who->key(),
                                                          args.minimum.value_or(3));
  std::string out = "[";
  for (std::size_t i = 0; i < measures.size(); ++i) {
    if (i > 0) out += ',';
    out += measure_text(measures[i]);
  }
  out += ']';
  return ReplyValue::prewritten(std::move(out));
}

// Lists the cached players of one guild as [name, level, stats] rows, highest stats first and then
// highest level, so 500 stats at level 90 come before 500 at level 80. Players without a guild do
// not match, and an unknown guild gives an empty list.
CommandResult guild_members(CommandContext& call, const dispatch::args::guild_members& args) {
  const auto who = session_lookup(*call.state, args.index);
  if (!who) return std::unexpected(who.error());
  struct Row {
    std::string_view name;
    std::uint16_t level;
    std::uint32_t stats;
  };
  std::string out = "[";
  bot::process_registries().hof_caches.with_cache(who->key(), [&](const sc::HofCache& cache) {
    std::vector<Row> rows;
    for (const auto& [name, player] : cache.players)
      if (player.guild && *player.guild == args.guild) rows.push_back({name, player.level, player.stats});
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
      return a.stats != b.stats ? a.stats > b.stats : a.level > b.level;
    });
    // Written while the names still point into the cache.
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (i > 0) out += ',';
      out += '[';
      tovik_sf_core::json::append_string(out, rows[i].name);
      out += fmt::format(",{},{}]", rows[i].level, rows[i].stats);
    }
  });
  out += ']';
  return ReplyValue::prewritten(std::move(out));
}

// Compares two guilds measured from the same character's cache, and answers null if either has no
// measure. The ratio is theirs over ours: averages of 1200 against 1000 give 1.2, so above 1 they
// are stronger.
CommandResult guild_matchup(CommandContext& call, const dispatch::args::guild_matchup& args) {
  const auto who = session_lookup(*call.state, args.index);
  if (!who) return std::unexpected(who.error());
  const auto ours = measure_of(who->key(), args.ours_name);
  if (!ours) return nullptr;
  const auto theirs = measure_of(who->key(), args.theirs_name);
  if (!theirs) return nullptr;
  // An average of 0 on our side gives 0 here, which avoids a division that would put an infinity
  // or NaN in the reply.
  const double ratio = ours->average_stats == 0 ? 0.0
                                                : static_cast<double>(theirs->average_stats) /
                                                      static_cast<double>(ours->average_stats);
  // sample is the smaller of the two member counts, as the comparison rests on the thinner side:
  // 12 measured against 5 gives 5.
  return ReplyValue::prewritten(fmt::format(R"({{"ours":{},"theirs":{},"strength_ratio":{},"sample":{}}})",
                                            measure_text(*ours), measure_text(*theirs),
                                            simulation::f64_text(ratio),
                                            std::min(ours->measured_members, theirs->measured_members)));
}

// --- the shared index ---------------------------------------------------------------------------------

CommandResult shared_index_size(CommandContext& call, const dispatch::args::shared_index_size& args) {
  // Only a failed lookup is an error here. A client that cannot be made, a failed request and an
  // unreadable answer all give the zero reply, so the caller cannot tell them from an empty index.
  const auto who = by_session(call, args.index);
  if (!who) return std::unexpected(who.error());
  const auto none = ReplyValue::prewritten(shared_index_reply(0, 0, 0));
  auto client = account::web_http_client(account::WebCaller::Account, call.outbound, kMaxSharedStatsBytes);
  if (!client) return none;
  // The status is not looked at: an error page simply does not read as the statistics.
  const auto answer =
      client->send(account::web_request(tovik_sf_core::http::Method::Get, "/api/scrapbook/stats"));
  if (!answer) return none;
  const auto stats = parse_shared_index_stats(answer->body);
  if (!stats) return none;
  std::uint64_t this_server = 0;
  for (const auto& row : stats->servers) {
    // The server text must match exactly and the first match counts. A server missing from the
    // list keeps 0 while the other two figures are still filled in.
    if (row.server == who->server) {
      this_server = row.players;
      break;
    }
  }
  return ReplyValue::prewritten(shared_index_reply(this_server, stats->players, stats->servers.size()));
}

}  // namespace tovik_sf_lib::commands::analytics
