/*
 * Decides which guild actions are due and returns the answer as a flag, a text or a command for
 * the caller to send. The marks remember per character key what was done and when, with a separate
 * mutex for each kind of mark. Invitations tie several parts together: count_invite fills the
 * day's ledger and the tried names, and next_invite_candidate skips those names while walking the
 * sorted Hall-of-Fame candidates. The two skill-raising paths share spendable_silver, so the
 * configured reserve holds for both.
 */
#include "app/bot/guild/guild_rules.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "app/bot/guild/guild_fights.hpp"
#include "app/bot/registries/log_gate.hpp"
#include "app/bot/registries/mushroom_budget.hpp"
#include "app/bot/registries/scrapbook_cache.hpp"
#include "core/log.hpp"
#include "core/misc.hpp"
#include "core/wire/command_keys.hpp"

namespace tovik_sf_lib::bot::guild_rules {

namespace {

auto rules_log() {
  return tovik_sf_core::log::get("tovik_sf_lib::bot::guild");
}

}  // namespace

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes behind the inserted text, so a replacement that itself contains `from` is
  // not expanded again.
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// --- marks -----------------------------------------------------------------------------------------

bool GuildMarks::screen_refresh_due(std::string_view key) {
  // Steady time keeps the interval independent of changes to the wall clock.
  const auto now = clock_.steady_now();
  std::lock_guard lock(screen_mutex_);
  const auto it = screen_.find(key);
  // The clock is read before the lock, so another thread may have stored a slightly later time;
  // that counts as just refreshed. With the 300-second interval, 299 seconds are refused and 300
  // pass. Passing also stores the new time, so a caller that gets true has used up the turn.
  if (it != screen_.end() && (now < it->second || now - it->second < kScreenRefreshInterval)) return false;
  screen_.insert_or_assign(std::string(key), now);
  return true;
}

bool GuildMarks::once_per_interval(Gate gate, std::string_view key, std::int64_t interval) {
  const auto now = std::chrono::floor<std::chrono::seconds>(clock_.system_now()).time_since_epoch().count();
  // Test and mark happen under one lock, so two threads cannot both pass the same gate.
  std::lock_guard lock(gate_mutex_);
  // The gate is part of the map key, so one character's different gates do not block each other.
  auto entry = std::make_pair(gate, std::string(key));
  const auto it = gates_.find(entry);
  // A mark at 1000 with an interval of 240 refuses 1239 and passes 1240.
  if (it != gates_.end() && now - it->second < interval) return false;
  gates_.insert_or_assign(std::move(entry), now);
  return true;
}

void GuildMarks::release(Gate gate, std::string_view key) {
  // The gate passed, so the mark it replaced was old enough to pass as well: no mark is the same.
  std::lock_guard lock(gate_mutex_);
  gates_.erase(std::make_pair(gate, std::string(key)));
}

bool GuildMarks::catapult_full_today(std::string_view key, std::chrono::local_days today) {
  std::lock_guard lock(catapult_mutex_);
  const auto it = catapult_.find(key);
  // Marks need no clearing at midnight: yesterday's date simply no longer equals `today`.
  return it != catapult_.end() && it->second == today;
}

void GuildMarks::mark_catapult_full(std::string_view key, std::chrono::local_days today) {
  std::lock_guard lock(catapult_mutex_);
  catapult_.insert_or_assign(std::string(key), today);
}

std::uint32_t GuildMarks::invites_left_today(std::string_view key, std::uint32_t max,
                                             std::chrono::local_days today) {
  std::lock_guard lock(ledger_mutex_);
  const auto it = ledger_.find(key);
  // A ledger entry from another day counts as no invitations at all.
  if (it == ledger_.end() || it->second.date != today) return max;
  // The comparison comes first because the count may exceed a maximum that was lowered during the
  // day. With 3 sent of 5, 2 are left; with 7 sent of 5, the unsigned subtraction would wrap, so
  // the answer is 0.
  return it->second.count >= max ? 0 : max - it->second.count;
}

void GuildMarks::count_invite(std::string_view key, std::string_view name, std::chrono::local_days today) {
  {
    // This lock ends with its block before the tried names are locked, so the two mutexes are
    // never held together here.
    std::lock_guard lock(ledger_mutex_);
    const auto it = ledger_.find(key);
    if (it == ledger_.end())
      ledger_.emplace(std::string(key), InviteDay{today, 1});
    else if (it->second.date == today)
      ++it->second.count;
    else
      it->second = {today, 1};
  }
  std::lock_guard lock(tried_mutex_);
  // Tried names carry no date, so a new day does not make a name available again, and
  // uncount_invite leaves it in place as well.
  tried_.insert(fmt::format("{}|{}", key, tovik_sf_core::wire::unicode_lower(name)));
}

void GuildMarks::uncount_invite(std::string_view key) {
  std::lock_guard lock(ledger_mutex_);
  // Stops at 0, since the unsigned count would otherwise wrap to a huge number and use up the day.
  if (const auto it = ledger_.find(key); it != ledger_.end() && it->second.count > 0) --it->second.count;
}

bool GuildMarks::invite_tried(std::string_view key, std::string_view name) {
  std::lock_guard lock(tried_mutex_);
  return tried_.contains(fmt::format("{}|{}", key, tovik_sf_core::wire::unicode_lower(name)));
}

// --- names and ranks -------------------------------------------------------------------------------

std::string guild_name_from_template(const config::BotConfig& config, std::string_view name,
                                     std::string_view server_url) {
  auto pattern = tovik_sf_core::trim_white_space(config.guild_found_name);
  if (pattern.empty()) pattern = tovik_sf_core::trim_white_space(config.ss_guild_name);
  if (pattern.empty()) return std::string(name);
  auto host = server_url;
  while (host.starts_with("https://"))
    host.remove_prefix(8);
  while (host.starts_with("http://"))
    host.remove_prefix(7);
  // Without a slash or dot, find gives npos and substr keeps the whole text, so a bare host name
  // works too.
  host = host.substr(0, host.find('/'));
  const auto label = host.substr(0, host.find('.'));
  std::string world;
  for (const char c : label)
    if (c >= '0' && c <= '9') world.push_back(c);
  // A label "s12" yields the world "12"; a label without digits, such as "abc", is used whole.
  if (world.empty()) world = std::string(label);
  std::string result(pattern);
  // The world goes in before the name, so a character name that contains "{world}" is left as it
  // is.
  replace_all(result, "{world}", world);
  replace_all(result, "{name}", name);
  return std::string(tovik_sf_core::trim_white_space(result));
}

std::string_view member_rank_name(const std::vector<tovik_sf_core::gamestate::GuildMember>& members,
                                  std::string_view name) {
  using tovik_sf_core::gamestate::GuildRank;
  for (const auto& member : members) {
    if (!guild_fights::ascii_equal_folded(member.name, name)) continue;
    if (member.guild_rank == GuildRank::Leader) return "leader";
    if (member.guild_rank == GuildRank::Officer) return "officer";
    return "member";
  }
  // A name missing from the list gets the lowest rank, which may_command turns down.
  return "member";
}

bool may_command(std::string_view rank) {
  // The comparison is exact, so callers should pass the lower-case texts that member_rank_name
  // returns.
  return rank == "leader" || rank == "officer";
}

// --- hydra -----------------------------------------------------------------------------------------

bool hydra_held_for_quests(bool after_quests, std::uint32_t thirst, tovik_sf_core::LocalDateTime now) {
  constexpr auto kAfterQuestsUntil = std::chrono::hours(23) + std::chrono::minutes(50);
  // Subtracting the date's midnight leaves the time of day. At exactly 23:50:00 the hydra is still
  // held; at 23:50:01 it is released even with thirst left.
  return after_quests && thirst > 0 && now - std::chrono::floor<std::chrono::days>(now) <= kAfterQuestsUntil;
}

std::optional<std::string> hydra_block_reason(const tovik_sf_core::gamestate::Guild& guild, bool hydra_on,
                                              bool after_quests, std::uint32_t thirst,
                                              tovik_sf_core::LocalDateTime now) {
  // The first reason that applies is the one returned, so the order of the tests decides which
  // explanation is seen when several hold.
  if (!hydra_on) return "the Guild Hydra option is off";
  if (guild.hydra.remaining_fights == 0) return "no fights left today";
  if (guild.pet_id == 0)
    return "no guild pet is selected, or the guild data has not been fetched yet this session";
  // The next battle must lie strictly before `now`: one due at this very moment still blocks.
  // Without a stored time there is no cooldown.
  if (guild.hydra.next_battle && !(*guild.hydra.next_battle < now))
    return "the cooldown from the last fight has not run out";
  if (hydra_held_for_quests(after_quests, thirst, now))
    return "\"fight the hydra after questing\" is on and there is still thirst left, so it waits (and goes "
           "anyway just before midnight, because unused fights are lost at the day boundary)";
  return std::nullopt;
}

// --- skills ----------------------------------------------------------------------------------------

std::string_view guild_skill_name(GuildSkill skill) {
  switch (skill) {
    case GuildSkill::Treasure:
      return "Treasure";
    case GuildSkill::Instructor:
      return "Instructor";
    case GuildSkill::Pet:
      return "Pet";
    default:
      return "Unknown";
  }
}

std::uint64_t spendable_silver(std::uint64_t silver, const config::BotConfig& config) {
  if (!config.save_money) return silver;
  std::uint64_t reserve = 0;
  // min_gold is in gold and the balance in silver, 100 to one. A min_gold of 50 reserves 5,000, so
  // 7,300 silver leaves 2,300 to spend. If the product overflows, the reserve becomes the largest
  // value and nothing is spendable, where a wrapped product could have released the money.
  if (__builtin_mul_overflow(config.min_gold, std::uint64_t{100}, &reserve))
    reserve = std::numeric_limits<std::uint64_t>::max();
  return silver > reserve ? silver - reserve : 0;
}

std::optional<tovik_sf_core::command::cmd::GuildIncreaseSkill> guild_skill_upgrade(
    SkillRaiseContext& context, std::string_view key, const tovik_sf_core::gamestate::Guild& guild,
    GuildSkill skill, const config::BotConfig& config, const tovik_sf_core::gamestate::GameState& state,
    bool always_mushrooms) {
  std::uint64_t own = 0;
  // Stays 0 for the pet, which has no guild total here.
  std::uint64_t total = 0;
  switch (skill) {
    case GuildSkill::Treasure:
      own = guild.own_treasure_skill;
      total = guild.total_treasure_skill;
      break;
    case GuildSkill::Instructor:
      own = guild.own_instructor_skill;
      total = guild.total_instructor_skill;
      break;
    default:
      own = guild.own_pet_lvl;
      break;
  }
  // A configured maximum of 0 means no limit. With a maximum of 20, a level of 19 may still be
  // raised and 20 may not.
  if (config.guild_upgrade_max_level > 0 && own >= config.guild_upgrade_max_level) return std::nullopt;
  const auto index = static_cast<std::size_t>(skill);
  // The skill's enum value is the position in the price list, so the two orders must stay in step;
  // a value beyond the list yields no raise.
  if (index >= guild.upgrade_price.size()) return std::nullopt;
  const auto& price = guild.upgrade_price[index];
  std::uint32_t mushrooms = price.mushrooms;
  if (always_mushrooms) {
    // On such a server a listed price of 0 still counts as one mushroom, so the setting and the
    // mushroom guard below are consulted in any case.
    if (mushrooms == 0) mushrooms = 1;
  } else if (skill != GuildSkill::Pet && total >= 500) {
    if (context.log_gate.log_throttled(fmt::format("{}|guild_upgrade_full", key), 360))
      rules_log()->info(
          "Guild: the guild already counts {} member points for {}; another personal level would add "
          "nothing, "
          "so none is bought",
          500, guild_skill_name(skill));
    return std::nullopt;
  }
  if (mushrooms > 0 && !config.guild_upgrade_with_mushrooms) {
    if (context.log_gate.log_throttled(fmt::format("{}|guild_upgrade_mush", key), 60))
      rules_log()->info(
          "Guild: the next {} upgrade costs mushrooms{}. Left alone: \"Guild upgrades may cost mushrooms\" "
          "is off "
          "(Settings, Mushrooms).",
          guild_skill_name(skill), always_mushrooms ? " on this server" : "");
    return std::nullopt;
  }
  // The guard is asked only for raises that cost mushrooms, and only after the setting has allowed
  // them.
  if (mushrooms > 0 &&
      !context.guard.mushroom_guard(mushroom_budget::mushroom_state_of(state), config, key, mushrooms))
    return std::nullopt;
  if (spendable_silver(state.character.silver, config) < price.silver) return std::nullopt;
  if (state.character.mushrooms < price.mushrooms) return std::nullopt;
  // The command carries the level before the raise, in 16 bits; a larger level is capped at 65,535
  // rather than cut to its low bits.
  return tovik_sf_core::command::cmd::GuildIncreaseSkill{
      skill, static_cast<std::uint16_t>(std::min<std::uint64_t>(own, 0xFFFF))};
}

// --- invitations -----------------------------------------------------------------------------------

bool is_busy_refusal(std::string_view error_text) {
  // Looks for the phrase anywhere in the text and in any letter case, so words around it do not
  // matter.
  return tovik_sf_core::wire::unicode_lower(error_text).find("cannot do this right now") != std::string::npos;
}

std::vector<RecruitCandidate> recruit_candidates(scrapbook_cache::HofCacheRegistry& caches,
                                                 std::string_view key, std::uint16_t min_level,
                                                 std::uint16_t max_level, std::size_t limit) {
  // The callback copies what it needs into its own list, so the sorting below works without the
  // cache.
  auto list = caches.with_cache(key, [&](const scrapbook_cache::HofCache& cache) {
    std::vector<RecruitCandidate> out;
    for (const auto& [name, player] : cache.players) {
      // A guild name made only of white space counts as no guild.
      if (player.guild && !tovik_sf_core::trim_white_space(*player.guild).empty()) continue;
      if (min_level != 0 && player.level < min_level) continue;
      if (max_level != 0 && player.level > max_level) continue;
      out.push_back({name, player.last_seen, player.stats, player.level});
    }
    return out;
  });
  // Stats decide first, then level, then the most recent sighting: stats 900 at level 10 come
  // before stats 800 at level 50. Full ties keep the cache's order because the sort is stable.
  const auto better = [](const RecruitCandidate& a, const RecruitCandidate& b) {
    if (a.stats != b.stats) return a.stats > b.stats;
    if (a.level != b.level) return a.level > b.level;
    return a.last_seen > b.last_seen;
  };
  std::stable_sort(list.begin(), list.end(), better);
  // Cut only after sorting, so the best are kept; the test also prevents resize from padding a
  // short list with empty candidates.
  if (limit < list.size()) list.resize(limit);
  return list;
}

std::optional<std::string> next_invite_candidate(
    GuildMarks& marks, scrapbook_cache::HofCacheRegistry& caches, std::string_view key,
    const std::vector<tovik_sf_core::gamestate::GuildMember>& members, std::uint16_t own_level,
    std::uint16_t spread) {
  std::set<std::string, std::less<>> names;
  // Stored in lower case to match the lookup below, so a member is recognised whatever the letter
  // case.
  for (const auto& member : members)
    names.insert(tovik_sf_core::wire::unicode_lower(member.name));
  std::uint16_t min_level = 0;
  std::uint16_t max_level = 0;
  // A spread of 0 leaves both bounds at 0, which recruit_candidates reads as no bounds.
  if (spread != 0) {
    // Level 100 with a spread of 10 gives 90 to 110. Level 5 with the same spread gives 0, meaning
    // no lower bound, to 15.
    min_level = own_level < spread ? 0 : static_cast<std::uint16_t>(own_level - spread);
    // Added in 32 bits so that a sum above 65,535 is seen and capped instead of wrapping to a low
    // maximum.
    const std::uint32_t high = std::uint32_t{own_level} + spread;
    max_level = high > 0xFFFF ? 0xFFFF : static_cast<std::uint16_t>(high);
  }
  // The limit applies before the tried and member tests, so these see only the best 40.
  for (const auto& candidate : recruit_candidates(caches, key, min_level, max_level, kRecruitLimitDefault)) {
    if (marks.invite_tried(key, candidate.name)) continue;
    if (names.contains(tovik_sf_core::wire::unicode_lower(candidate.name))) continue;
    return candidate.name;
  }
  return std::nullopt;
}

}  // namespace tovik_sf_lib::bot::guild_rules

namespace tovik_sf_lib::bot {

std::optional<tovik_sf_core::command::Command> server_start_guild_step(
    NoGuildTimer& timer, std::chrono::steady_clock::time_point now,
    const tovik_sf_core::gamestate::GameState& state, const config::BotConfig& config, std::string_view key,
    std::string_view name, std::string_view server_url) {
  namespace cmd = tovik_sf_core::command::cmd;
  using tovik_sf_core::command::GuildSkill;
  if (!config.server_start_enabled) return std::nullopt;
  const auto progress = server_start_progress(state);
  if (!server_start_guild_short(progress, config) && progress.instructor >= config.ss_instructor_target &&
      progress.treasure >= config.ss_treasure_target)
    return std::nullopt;
  if (state.guild) {
    // Being in a guild drops the stored wait, so a character that later loses its guild starts
    // waiting afresh.
    timer.forget(key);
    GuildSkill skill{};
    // The Treasure gets its turn only once the Instructor has reached its target. With both
    // reached there is nothing to raise, even if server_start_guild_short let the run come this
    // far.
    if (progress.instructor < config.ss_instructor_target)
      skill = GuildSkill::Instructor;
    else if (progress.treasure < config.ss_treasure_target)
      skill = GuildSkill::Treasure;
    else
      return std::nullopt;
    const auto& price = state.guild->upgrade_price[static_cast<std::size_t>(skill)];
    // The opening never pays these upgrades with mushrooms.
    if (price.mushrooms > 0) return std::nullopt;
    if (guild_rules::spendable_silver(state.character.silver, config) < price.silver) return std::nullopt;
    const auto current = skill == GuildSkill::Instructor ? progress.instructor : progress.treasure;
    return cmd::GuildIncreaseSkill{skill, current};
  }
  const auto waited = timer.waited_secs(key, now);
  using Mode = config::ServerStartGuildMode;
  bool found = false;
  switch (config.ss_guild_mode) {
    case Mode::WaitThenFound:
      // The wait is configured in minutes and measured in seconds: 30 minutes need 1,800. The cast
      // widens the value before the multiplication.
      found = config.ss_guild_found_if_none &&
              waited >= static_cast<std::int64_t>(config.ss_guild_wait_minutes) * 60;
      break;
    case Mode::FoundNow:
      // This mode looks neither at the wait nor at ss_guild_found_if_none.
      found = true;
      break;
    default:
      break;
  }
  if (!found) return std::nullopt;
  // The caller says it founds once the command went out.
  return cmd::GuildFound{guild_rules::guild_name_from_template(config, name, server_url)};
}

}  // namespace tovik_sf_lib::bot
