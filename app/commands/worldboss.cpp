/*
 * Builds the page's views of the live events, the Hellevator and the World Boss shop, and carries
 * out two manual actions: buying a treat and clearing the upgrade latch. The views only read: they
 * combine a session's game state, the character's configuration and the bot's process-wide
 * registries into JSON, and work out from these what the bot would do next. Read commands go
 * through view_of_session, while the two actions lock the character through wb_lock_character. The
 * character key from session_key ties registry marks, cooldowns and battle records to the same
 * character throughout.
 */
#include "app/commands/worldboss.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <mutex>
#include <shared_mutex>

#include <date/tz.h>

#include "app/battle_history/battle_history.hpp"
#include "app/bot/dungeons/event_marks.hpp"
#include "app/bot/dungeons/hellevator.hpp"
#include "app/bot/engine/mod.hpp"
#include "app/bot/guild/guild_fights.hpp"
#include "app/bot/registries/cooldowns.hpp"
#include "app/bot/registries/registries.hpp"
#include "app/commands/character.hpp"
#include "app/commands/command_clock.hpp"
#include "app/commands/session_view.hpp"
#include "app/dispatch/args.hpp"
#include "app/files/paths.hpp"
#include "app/state.hpp"
#include "app/views/legendary_dungeon.hpp"
#include "core/log.hpp"
#include "core/rfc3339.hpp"
#include "core/session.hpp"

namespace tovik_sf_lib::commands::worldboss {

namespace {

namespace gs = tovik_sf_core::gamestate;
namespace marks = tovik_sf_lib::bot::event_marks;
using dispatch::CommandResult;
using dispatch::ReplyJson;
using tovik_sf_core::LocalDateTime;
using tovik_sf_core::LocalTime;
// A 128-bit integer is a compiler extension; the __extension__ prefix keeps pedantic builds from
// warning about it.
__extension__ typedef unsigned __int128 TreatWide;

// How long a refused raid sign-up is held against a floor: 21,600 seconds, which is six hours.
constexpr std::chrono::seconds kRaidRefusalWindow{21'600};
constexpr std::size_t kRecentHellevatorFights = 12;
constexpr std::uint32_t kHellevatorLevel = 10;
// A price of this value counts as unreadable, and buy_hellevator_treat refuses it just like a
// price of zero.
constexpr std::uint32_t kUnreadablePrice = std::numeric_limits<std::uint32_t>::max();

// The logger is fetched on the first call and kept; initialisation of a function-level static is
// thread-safe, so commands may call this concurrently.
const std::shared_ptr<spdlog::logger>& worldboss_log() {
  static const auto made = tovik_sf_core::log::get("tovik_sf_lib::commands::worldboss");
  return made;
}

// An unknown time becomes null rather than an empty text, so the page can tell it apart from a
// real time.
ReplyJson wb_event_time(const std::optional<LocalTime>& when, const date::time_zone* zone) {
  if (!when) return nullptr;
  return tovik_sf_core::datetime_to_rfc3339(LocalDateTime{*when}, zone);
}

// The order of the members matters. They are destroyed in reverse, so the lock is released before
// the slot pointer lets go of the object that holds the mutex. Swapping the two could unlock a
// mutex that no longer exists.
struct WbLockedCharacter {
  std::shared_ptr<SessionSlot> slot;
  std::unique_lock<std::shared_mutex> lock;
  CharacterRef who;
};

CharacterRef wb_character_of(const tovik_sf_core::session::Session& session) {
  return {session_key(session), session.label()};
}

// The session at `index` under its own (exclusive) lock; the list's lock is let go at once.
std::optional<WbLockedCharacter> wb_lock_character(AppState& state, std::uint64_t index) {
  auto slot = session_at(*state.sessions, index);
  if (!slot) return std::nullopt;
  std::unique_lock lock(slot->lock);
  // Tested only once the lock is held, since the slot may have lost its session while this call
  // was waiting.
  if (!slot->session) return std::nullopt;
  auto who = wb_character_of(*slot->session);
  // Moving the slot pointer does not move the slot itself, so the lock still refers to the same
  // mutex. who was read beforehand because it needs the session.
  return WbLockedCharacter{std::move(slot), std::move(lock), std::move(who)};
}

std::string_view hellevator_status_name(gs::HellevatorStatus status) {
  switch (status) {
    case gs::HellevatorStatus::NotEntered:
      return "not_entered";
    case gs::HellevatorStatus::NotAvailable:
      return "not_available";
    case gs::HellevatorStatus::RewardClaimable:
      return "reward_claimable";
    case gs::HellevatorStatus::Climbing:
      return "climbing";
  }
  // Reached only for a value outside the enumeration; the switch has no default, so the compiler
  // can warn when a new status is added.
  return "not_available";
}

// Only the three chest counts decide. A reward that is present but holds no chest counts as
// nothing to claim.
bool reward_has_chest(const std::optional<gs::HellevatorDailyReward>& reward) {
  return reward &&
         (reward->gold_chests != 0 || reward->fortress_chests != 0 || reward->blacksmith_chests != 0);
}

// Effect per key card, times 100 to keep two decimals in an integer. A treat lasting 10 with
// strength 15 at a price of 4 gives 10 × 15 × 100 / 4 = 3750, meaning 37.50 per card. The division
// rounds down, a price of 0 gives 0 instead of dividing by zero, and a result past 64 bits is held
// at the largest value.
std::uint64_t value_per_card_x100(const gs::HellevatorShopItem& item) {
  if (item.price == 0) return 0;
  // Wide: price × duration × strength can pass 64 bits.
  const TreatWide value = TreatWide{item.duration} * item.effect_strength * 100 / item.price;
  return value > std::numeric_limits<std::uint64_t>::max() ? std::numeric_limits<std::uint64_t>::max()
                                                           : static_cast<std::uint64_t>(value);
}

// Shared by shop offers and the treat in use, so the page reads one shape for both. The caller
// decides value, affordability and would_buy; nothing is worked out here.
ReplyJson treat_view(std::uint64_t position, const gs::HellevatorShopItem& item, std::uint64_t per_card,
                     bool affordable, bool would_buy) {
  ReplyJson out = ReplyJson::object();
  out["position"] = position;
  out["kind"] = std::string(tovik_sf_core::command::name_of(item.typ));
  out["price"] = item.price;
  out["duration"] = item.duration;
  out["effect_strength"] = item.effect_strength;
  out["value_per_card_x100"] = per_card;
  out["affordable"] = affordable;
  out["would_buy"] = would_buy;
  return out;
}

}  // namespace

// --- views -----------------------------------------------------------------------------------------

ReplyJson live_events_view(const gs::GameState& state, const CharacterRef& who,
                           tovik_sf_lib::bot::Registries& regs, LocalDateTime now) {
  const auto* zone = tovik_sf_core::local_time_zone();
  // A missing bound leaves that side open, but with both missing there is no event. The start is
  // included and the end is not: for a window from 10:00 to 12:00, 10:00 counts as running and
  // 12:00 does not.
  const auto window_runs = [now](const std::optional<LocalTime>& start, const std::optional<LocalTime>& end) {
    if (!start && !end) return false;
    return (!start || *start <= now) && (!end || *end > now);
  };
  ReplyJson live = ReplyJson::array();
  // World boss data in the game state is not enough on its own: a recent mark that the event was
  // not running for this character keeps it off the list.
  if (state.world_boss && !regs.event_marks.world_boss_not_running_recently(who.key))
    live.push_back("world_boss");
  if (window_runs(state.hellevator.start, state.hellevator.end)) live.push_back("hellevator");
  if (window_runs(state.legendary_dungeon.start, state.legendary_dungeon.end))
    live.push_back("legendary_dungeon");
  ReplyJson out = ReplyJson::object();
  out["live"] = std::move(live);
  // The times are sent whether or not the event is running, so the page can also show a window
  // that lies ahead or is over.
  out["hellevator_start"] = wb_event_time(state.hellevator.start, zone);
  out["hellevator_end"] = wb_event_time(state.hellevator.end, zone);
  out["legendary_start"] = wb_event_time(state.legendary_dungeon.start, zone);
  out["legendary_end"] = wb_event_time(state.legendary_dungeon.end, zone);
  return out;
}

// Shows the Hellevator as the page needs it and predicts the bot's next step without sending
// anything. It first finds what blocks the automation, then replies early with neutral values when
// the character is not climbing. Otherwise it weighs treats, raid floors, rewards, past fights and
// card limits, and puts the outcome into next_action. The prediction follows the configuration and
// the registries, so a change to the bot's own order of steps has to be matched here.
ReplyJson hellevator_view(const gs::GameState& state, const CharacterRef& who,
                          const config::BotConfig& config, tovik_sf_lib::bot::Registries& regs,
                          LocalDateTime now) {
  const auto* zone = tovik_sf_core::local_time_zone();
  const auto& h = state.hellevator;
  const auto status = gs::hellevator_status(h, now);
  const bool live = marks::hellevator_event_live(state, now);
  // Both parts are needed: the rest of the function dereferences h.active, and the status alone
  // does not show that it is set.
  const bool climbing = status == gs::HellevatorStatus::Climbing && h.active;
  const auto order = tovik_sf_lib::bot::module_run_order(config);
  const bool in_chain = std::find(order.begin(), order.end(), config::ModuleId::Hellevator) != order.end();

  // The ladder's first five rows, shared by both states.
  std::optional<std::string> blocked;
  // The first condition that fails is the one shown: with automation off and a character at level
  // 5, the text is that automation is off. A blocker changes only next_action; the other fields
  // are still filled from the game state.
  if (!config.auto_hellevator)
    blocked = "Automation is off";
  else if (!in_chain)
    blocked = "Not on the whiteboard chain, so the cycle never reaches it";
  else if (state.character.level < kHellevatorLevel)
    blocked = "The Hellevator opens at level 10";
  else if (!state.guild)
    blocked = "The Hellevator needs a guild";
  else if (!live)
    blocked = "Waiting for the event";

  ReplyJson out = ReplyJson::object();
  out["live"] = live;
  out["status"] = std::string(hellevator_status_name(status));
  out["ends"] = wb_event_time(h.end, zone);
  // This branch sets the same keys as the full reply, with zero, false, null or empty values, so
  // the page never meets a missing field. A key added to one branch has to be added to the other.
  if (!climbing) {
    for (const char* key : {"floor", "best_floor", "points", "key_cards"})
      out[key] = 0;
    out["next_card"] = nullptr;
    out["next_reset"] = nullptr;
    out["current_treat"] = nullptr;
    out["shop"] = ReplyJson::array();
    out["monster"] = nullptr;
    for (const char* key : {"earned_today", "earned_yesterday", "guild_points_today", "guild_rank"})
      out[key] = 0;
    out["raid_floors"] = ReplyJson::array();
    for (const char* key : {"raid_signup_open", "raid_signed_up"})
      out[key] = false;
    out["raid_starts"] = nullptr;
    for (const char* key : {"raid_refused", "daily_reward_today", "daily_reward_yesterday"})
      out[key] = false;
    out["recent_fights"] = ReplyJson::array();
    out["fights_won"] = 0;
    out["automating"] = config.auto_hellevator;
    out["guild_raid_enabled"] = config.hellevator_guild_raid;
    out["min_keycards"] = config.hellevator_min_keycards;
    out["keep_keycards"] = config.hellevator_keep_keycards;
    out["usable_keycards"] = 0;
    out["saving_for_treat"] = false;
    out["next_action"] = blocked.value_or("Joining the event");
    return out;
  }

  const auto& a = *h.active;
  // Cards above the reserve. The comparison guards the unsigned subtraction: 10 cards with 3 kept
  // leave 7, while 2 cards with 3 kept give 0 instead of wrapping to a huge number.
  const std::uint32_t usable =
      a.key_cards > config.hellevator_keep_keycards ? a.key_cards - config.hellevator_keep_keycards : 0;
  out["floor"] = a.current_floor;
  out["best_floor"] = a.own_best_floor;
  out["points"] = a.points;
  out["key_cards"] = a.key_cards;
  out["next_card"] = wb_event_time(a.next_card_generated, zone);
  out["next_reset"] = wb_event_time(a.next_reset, zone);
  // The treat in use is not for sale, so its position and value are set to 0, and it is shown as
  // affordable but never as a purchase.
  out["current_treat"] =
      a.current_treat ? treat_view(0, *a.current_treat, 0, true, false) : ReplyJson(nullptr);
  // The page's own rule: the best value per card it can pay, unless a treat lasts three floors more.
  // The purchase settings are the module's business, not the offer's worth.
  const bool treat_lasts = a.current_treat && a.current_treat->duration >= 3;
  const auto treat =
      treat_lasts ? std::nullopt : tovik_sf_lib::bot::hellevator::best_treat_offer(a.shop_items, usable);
  ReplyJson shop = ReplyJson::array();
  for (std::size_t k = 0; k < a.shop_items.size(); ++k) {
    const auto& item = a.shop_items[k];
    // would_buy compares the row with the one chosen position, so at most one row carries it, and
    // none does when treat is empty. An offer priced at 0 is never shown as affordable.
    shop.push_back(
        treat_view(k, item, value_per_card_x100(item), item.price != 0 && item.price <= usable, treat == k));
  }
  out["shop"] = std::move(shop);
  if (a.current_monster) {
    ReplyJson monster = ReplyJson::object();
    monster["id"] = a.current_monster->id;
    monster["level"] = a.current_monster->level;
    monster["element"] = std::string(gs::name_of(a.current_monster->typ));
    out["monster"] = std::move(monster);
  } else {
    out["monster"] = nullptr;
  }
  out["earned_today"] = a.earned_today;
  out["earned_yesterday"] = a.earned_yesterday;
  out["guild_points_today"] = a.guild_points_today;
  out["guild_rank"] = a.guild_rank;

  // Sign-up includes its opening moment and ends when the raid starts.
  const bool signup_open = a.guild_raid_signup_start <= now && a.guild_raid_start > now;
  bool signed_up = false;
  std::vector<bool> mine;
  for (const auto& floor : a.guild_raid_floors) {
    const bool me = std::any_of(
        floor.today_assigned.begin(), floor.today_assigned.end(),
        [&](const std::string& name) { return bot::guild_fights::ascii_equal_folded(name, who.name); });
    // mine runs parallel to guild_raid_floors, one entry per floor, because the rows are built in
    // a later loop. That loop needs raid_floor, which in turn is known only after signed_up has
    // been gathered from all floors.
    mine.push_back(me);
    signed_up = signed_up || me;
  }
  // Stays empty when raids are switched off, sign-up is closed or the character already has a
  // floor; then no row is marked would_join and the raid step drops out of next_action.
  std::optional<std::size_t> raid_floor;
  if (config.hellevator_guild_raid && signup_open && !signed_up)
    raid_floor = tovik_sf_lib::bot::hellevator::raid_floor_choice(a.guild_raid_floors);
  ReplyJson floors = ReplyJson::array();
  for (std::size_t k = 0; k < a.guild_raid_floors.size(); ++k) {
    const auto& floor = a.guild_raid_floors[k];
    ReplyJson row = ReplyJson::object();
    row["position"] = k;
    row["point_reward"] = floor.point_reward;
    row["silver_reward"] = floor.silver_reward;
    row["assigned"] = floor.today_assigned;
    // A vector<bool> hands out a proxy object rather than a bool, so the cast makes sure a plain
    // boolean reaches the JSON.
    row["is_me"] = static_cast<bool>(mine[k]);
    row["would_join"] = raid_floor == k;
    floors.push_back(std::move(row));
  }
  // The cooldown key holds both character and floor, so a refusal on one floor does not hold back
  // another. The chosen floor is still marked would_join; the refusal only lets next_action pass
  // on to a later step.
  const bool raid_refused =
      raid_floor && regs.cooldowns.cooldown_active(fmt::format("{}|hellevator-raid|{}", who.key, *raid_floor),
                                                   kRaidRefusalWindow);
  out["raid_floors"] = std::move(floors);
  out["raid_signup_open"] = signup_open;
  out["raid_signed_up"] = signed_up;
  out["raid_starts"] = wb_event_time(a.guild_raid_start, zone);
  out["raid_refused"] = raid_refused;
  const bool reward_today = reward_has_chest(a.rewards_today);
  const bool reward_yesterday = reward_has_chest(a.rewards_yesterday);
  out["daily_reward_today"] = reward_today;
  out["daily_reward_yesterday"] = reward_yesterday;

  std::vector<battle_history::BattleRecord> records;
  // Without a data directory the records stay empty, which gives an empty fight list and zero wins
  // rather than a failure.
  if (const auto data = files::data_dir())
    records = battle_history::records_for(*data / "battle_history", who.key);
  ReplyJson fights = ReplyJson::array();
  std::uint32_t won = 0;
  // Walks the records from the back and stops after 12 Hellevator fights. Other kinds of battle
  // are skipped without using up a place, and fights_won counts wins among the listed fights only.
  for (auto it = records.rbegin(); it != records.rend() && fights.size() < kRecentHellevatorFights; ++it) {
    if (it->kind != battle_history::BattleKind::Hellevator) continue;
    ReplyJson fight = ReplyJson::object();
    fight["won"] = it->won;
    fight["at"] = tovik_sf_core::datetime_to_rfc3339(it->timestamp);
    won += it->won ? 1 : 0;
    fights.push_back(std::move(fight));
  }
  out["recent_fights"] = std::move(fights);
  out["fights_won"] = won;
  out["automating"] = config.auto_hellevator;
  out["guild_raid_enabled"] = config.hellevator_guild_raid;
  out["min_keycards"] = config.hellevator_min_keycards;
  out["keep_keycards"] = config.hellevator_keep_keycards;
  out["usable_keycards"] = usable;
  const auto mark = regs.event_marks.saving_mark(who.key);
  // A saving mark counts only for the floor it was made on and only below the limit, so moving to
  // another floor or reaching the limit ends the saving state.
  const bool saving = mark && mark->floor == static_cast<std::int64_t>(a.current_floor) &&
                      mark->count < marks::kTreatSavingLimit;
  out["saving_for_treat"] = saving;

  // The second test matters when the minimum is 0: with 5 cards, 5 kept and a minimum of 0, usable
  // is 0 and the first test is false, yet no card may be spent.
  const bool short_of_cards =
      usable < config.hellevator_min_keycards || config.hellevator_keep_keycards >= a.key_cards;
  const bool no_treat = !a.current_treat || a.current_treat->duration == 0;
  // The first matching row wins, so a blocker hides everything else, and rewards come before the
  // raid, the raid before treats and treats before fights. The last rows explain a lack of cards:
  // 2 cards with 3 kept is holding the reserve, while 4 cards with 2 kept and a minimum of 3
  // leaves 2 usable and means waiting for the next card.
  std::string next;
  if (blocked)
    next = *blocked;
  else if (reward_today || reward_yesterday)
    next = "Claiming the daily reward";
  else if (raid_floor && !raid_refused)
    next = "Signing up for the guild raid";
  else if (treat)
    next = "Buying a treat";
  else if (config.hellevator_treats_after_loss && no_treat && !saving && !short_of_cards)
    next = "Climbing on key cards until a fight is lost";
  else if (no_treat && saving)
    next = "Saving key cards for a treat";
  else if (!short_of_cards)
    next = "Fighting the next floor";
  else if (config.hellevator_keep_keycards != 0 && config.hellevator_keep_keycards >= a.key_cards)
    next = "Holding the reserve";
  else
    next = "Waiting for the next key card";
  out["next_action"] = std::move(next);
  return out;
}

// Lists the upgrade offers with the reason for or against each, and the upgrades already
// installed. The switches and the safety latch are reported as separate fields and do not enter
// would_buy, which judges the offer alone. Without world boss data both lists are empty and the
// counts fall back to zero.
ReplyJson world_boss_shop_view(const gs::GameState& state, const CharacterRef& who,
                               const config::BotConfig& config, tovik_sf_lib::bot::Registries& regs,
                               LocalDateTime now) {
  const auto segment_name = [](std::optional<gs::WorldBossSegment> segment) -> ReplyJson {
    if (!segment) return nullptr;
    return std::string(tovik_sf_core::command::name_of(*segment));
  };
  ReplyJson out = ReplyJson::object();
  out["event_live"] = marks::world_boss_event_live(state, now);
  const auto& boss = state.world_boss;
  // Having world boss data is not the same as having joined; that takes a battle as well.
  out["joined"] = boss && boss->battle.has_value();
  out["catalysts"] = boss ? boss->catalysts : 0;
  out["current_segment"] =
      boss ? std::string(tovik_sf_core::command::name_of(boss->current_segment)) : std::string();
  out["max_upgrade_level"] = config.world_boss_max_upgrade_level;
  out["auto_upgrade_enabled"] = config.world_boss_auto_upgrade;
  out["reroll_enabled"] = config.world_boss_reroll_upgrade_shop;
  out["upgrades_latched_off"] = regs.event_marks.wb_upgrades_latched(who.key);
  ReplyJson offers = ReplyJson::array();
  ReplyJson slots = ReplyJson::array();
  if (boss) {
    for (std::size_t k = 0; k < boss->upgrade_offers.size(); ++k) {
      const auto& offer = boss->upgrade_offers[k];
      // An upgrade that is not installed yet counts as level 0, so buying it would lead to level
      // 1.
      const std::uint32_t installed =
          marks::catapult_upgrade_level(*boss, offer.typ, offer.restriction).value_or(0);
      // With a maximum of 5, an installed level of 4 gives 4 < 4, which is false, so reaching
      // level 5 is still free. An installed level of 5 gives 4 < 5, so level 6 is marked as
      // costing mushrooms.
      const std::uint32_t resulting = installed + 1;
      // A maximum of 0 wraps to the largest number and so marks no offer.
      const bool costs_mushrooms =
          static_cast<std::uint32_t>(config.world_boss_max_upgrade_level - 1) < installed;
      // An offer without a restriction fits whatever is aimed at; a restricted one fits only while
      // its segment is the current aim.
      const bool usable = !offer.restriction || *offer.restriction == boss->current_segment;
      // The level cut-off is named before the restriction when both apply. The text stays buyable
      // in exactly the cases where would_buy is true, so the two have to change together.
      std::string reason = "buyable";
      if (costs_mushrooms)
        reason = fmt::format("would reach level {}: past the free cut-off of {}", resulting,
                             config.world_boss_max_upgrade_level);
      else if (!usable)
        reason =
            fmt::format("restricted to {}, aiming at {}", tovik_sf_core::command::name_of(*offer.restriction),
                        tovik_sf_core::command::name_of(boss->current_segment));
      ReplyJson row = ReplyJson::object();
      row["index"] = k;
      row["typ"] = std::string(gs::name_of(offer.typ));
      row["typ_id"] = std::to_underlying(offer.typ);
      row["restriction"] = segment_name(offer.restriction);
      row["usable_for_current_aim"] = usable;
      row["effect_val"] = offer.effect_val;
      row["price_gold"] = offer.price_gold;
      row["price_mushrooms"] = offer.price_mushrooms;
      row["installed_level"] = installed;
      row["resulting_level"] = resulting;
      row["raw_shop_level"] = offer.target_level;
      row["max_level"] = offer.max_level;
      row["costs_mushrooms"] = costs_mushrooms;
      row["would_buy"] = usable && !costs_mushrooms;
      row["reason"] = std::move(reason);
      offers.push_back(std::move(row));
    }
    if (boss->catapult) {
      for (std::size_t k = 0; k < boss->catapult->upgrades.size(); ++k) {
        const auto& slot = boss->catapult->upgrades[k];
        // Empty slots are left out, but slot keeps the original position, so the numbers sent may
        // have gaps.
        if (!slot) continue;
        ReplyJson row = ReplyJson::object();
        row["slot"] = k;
        row["typ"] = std::string(gs::name_of(slot->typ));
        row["typ_id"] = std::to_underlying(slot->typ);
        row["level"] = slot->amount;
        row["effect_val"] = slot->effect_val;
        row["restriction"] = segment_name(slot->restriction);
        slots.push_back(std::move(row));
      }
    }
  }
  out["offers"] = std::move(offers);
  out["slots"] = std::move(slots);
  return out;
}

// --- commands --------------------------------------------------------------------------------------

dispatch::CommandResult get_live_events(dispatch::CommandContext& call,
                                        const dispatch::args::get_live_events& args) {
  // The callback dereferences game_state without a test of its own and so relies on
  // view_of_session to hand it a session that has one.
  return view_of_session(
      *call.state, args.index, [](tovik_sf_core::session::Session& session) -> CommandResult {
        return live_events_view(*session.game_state, wb_character_of(session),
                                tovik_sf_lib::bot::process_registries(), command_local_now());
      });
}

dispatch::CommandResult get_legendary_dungeon_view(dispatch::CommandContext& call,
                                                   const dispatch::args::get_legendary_dungeon_view& args) {
  return view_of_session(
      *call.state, args.index, [](tovik_sf_core::session::Session& session) -> CommandResult {
        // The configuration is looked up on each call by server address and character label, so
        // the view is not tied to settings read earlier.
        const auto config = config_for_character(session.server_url.text, session.label());
        return views::legendary_dungeon::ld_view(*session.game_state, session_key(session), config,
                                                 tovik_sf_lib::bot::process_registries(),
                                                 command_local_now());
      });
}

dispatch::CommandResult get_hellevator_view(dispatch::CommandContext& call,
                                            const dispatch::args::get_hellevator_view& args) {
  return view_of_session(
      *call.state, args.index, [](tovik_sf_core::session::Session& session) -> CommandResult {
        const auto config = config_for_character(session.server_url.text, session.label());
        return hellevator_view(*session.game_state, wb_character_of(session), config,
                               tovik_sf_lib::bot::process_registries(), command_local_now());
      });
}

// Buys the treat on a given slot by hand, under the character's exclusive lock, which is held
// until the command has been sent. The offer is read from the current game state, not from the
// page, so the type and price sent are those the session knows now. The reply is the name of the
// treat.
dispatch::CommandResult buy_hellevator_treat(dispatch::CommandContext& call,
                                             const dispatch::args::buy_hellevator_treat& args) {
  auto locked = wb_lock_character(*call.state, args.index);
  if (!locked) return std::unexpected(std::string(kInvalidSessionIndex));
  auto& session = *locked->slot->session;
  if (!session.game_state) return std::unexpected(std::string("No game state"));
  const auto& h = session.game_state->hellevator;
  // The order protects what follows: h.active is dereferenced and the position used as an index
  // only after both have been checked, which leaves positions 0 to 2.
  if (gs::hellevator_status(h, command_local_now()) != gs::HellevatorStatus::Climbing || !h.active ||
      args.position >= 3)
    return std::unexpected(std::string("That shop slot is not on offer right now"));
  // A copy, so the type, price and name used below do not depend on the game state staying
  // unchanged during the send.
  const auto item = h.active->shop_items[args.position];
  if (item.price == 0 || item.price == kUnreadablePrice)
    return std::unexpected(std::string("That slot has no readable price"));
  const std::string kind(tovik_sf_core::command::name_of(item.typ));
  // The bot's memory of a refused purchase of this very offer is forgotten before the send.
  tovik_sf_lib::bot::process_registries().cooldowns.cooldown_remove(
      fmt::format("{}|hellevator-buy|{}|{}|{}", locked->who.key, args.position, kind, item.price));
  worldboss_log()->info("Hellevator: buying {} from slot {} by hand", kind, args.position);
  if (auto sent = session.send_command(
          tovik_sf_core::command::cmd::HellevatorBuy{args.position, item.typ, item.price, false});
      !sent)
    return std::unexpected(sent.error().to_string());
  return kind;
}

dispatch::CommandResult get_world_boss_shop(dispatch::CommandContext& call,
                                            const dispatch::args::get_world_boss_shop& args) {
  return view_of_session(
      *call.state, args.index, [](tovik_sf_core::session::Session& session) -> CommandResult {
        const auto config = config_for_character(session.server_url.text, session.label());
        return world_boss_shop_view(*session.game_state, wb_character_of(session), config,
                                    tovik_sf_lib::bot::process_registries(), command_local_now());
      });
}

dispatch::CommandResult clear_world_boss_upgrade_latch(
    dispatch::CommandContext& call, const dispatch::args::clear_world_boss_upgrade_latch& args) {
  // The key is copied out and the lock released at the end of the inner block, so the session is
  // not held while the latch is cleared and its file rewritten.
  std::string key;
  {
    auto locked = wb_lock_character(*call.state, args.index);
    // An unknown session gives false here, not the error text that buy_hellevator_treat uses.
    if (!locked) return false;
    key = locked->who.key;
  }
  const auto cleared = tovik_sf_lib::bot::process_registries().event_marks.wb_latch_clear(key);
  worldboss_log()->info("World Boss: upgrade safety latch cleared by the user for {}", key);
  // A failure here concerns the file only: the latch is already lifted for the running program,
  // and the text tells the user that this lasts until a restart.
  if (!cleared)
    return std::unexpected(fmt::format(
        "The latch is lifted until the program restarts: wb_upgrade_blocked.txt could not be rewritten ({})",
        cleared.error()));
  return true;
}

}  // namespace tovik_sf_lib::commands::worldboss
