/*
 * Carries out city guard and guild actions by hand, for one session or for each open one in turn.
 * The commands for all accounts first copy the list of sessions, then lock one session at a time
 * and add one outcome row for it. A failure becomes the text of its row, so the remaining accounts
 * still get their turn. Marks and memories in the process registries carry requests and joined
 * battles over to later calls.
 */
#include "app/commands/all_accounts.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <mutex>
#include <shared_mutex>

#include <date/tz.h>

#include "app/bot/daily/cityguard.hpp"
#include "app/bot/guild/guild.hpp"
#include "app/bot/guild/guild_fights.hpp"
#include "app/bot/registries/registries.hpp"
#include "app/bot/registries/tavern_marks.hpp"
#include "app/commands/character.hpp"
#include "app/commands/command_clock.hpp"
#include "app/commands/session_view.hpp"
#include "app/config/methods.hpp"
#include "app/dispatch/args.hpp"
#include "app/state.hpp"
#include "core/session.hpp"

namespace tovik_sf_lib::commands::all_accounts {

namespace {

namespace cmd = tovik_sf_core::command::cmd;
using dispatch::ReplyJson;
using tovik_sf_core::gamestate::CurrentAction;

struct AccountIdentity {
  std::string username;
  std::string server_url;
};

// Copies the names under a shared lock, so the caller can use them after its release; none means
// the slot holds no session.
std::optional<AccountIdentity> account_identity(SessionSlot& slot) {
  std::shared_lock lock(slot.lock);
  if (!slot.session) return std::nullopt;
  return AccountIdentity{slot.session->label(), slot.session->server_url.text};
}

ReplyJson account_outcome_row(const AccountIdentity& who, const std::string& outcome) {
  ReplyJson row = ReplyJson::object();
  row["username"] = who.username;
  row["server_url"] = who.server_url;
  row["outcome"] = outcome;
  return row;
}

// The list is locked only while the slots are copied. The shared pointers keep each slot alive
// during the slower sending that follows.
std::vector<std::shared_ptr<SessionSlot>> guard_open_sessions(AppState& state) {
  std::shared_lock lock(state.sessions->lock);
  return live_sessions(state.sessions->list);
}

enum class GuildButton : std::uint8_t { Attack, Defense, Hydra, Portal };

std::optional<GuildButton> guild_button_named(std::string_view text) {
  if (text == "attack") return GuildButton::Attack;
  if (text == "defense") return GuildButton::Defense;
  if (text == "hydra") return GuildButton::Hydra;
  if (text == "portal") return GuildButton::Portal;
  return std::nullopt;
}

const tovik_sf_core::gamestate::PlannedBattle* planned_battle(
    const tovik_sf_core::gamestate::GameState& state, GuildButton button) {
  if (!state.guild) return nullptr;
  // Anything but Attack yields the defence, so callers ask only for those two buttons.
  const auto& battle = button == GuildButton::Attack ? state.guild->attacking : state.guild->defending;
  // The pointer leads into the game state and must not be used after that state has been replaced.
  return battle ? &*battle : nullptr;
}

// One character's outcome; the session is locked by the caller.
std::string guild_button_outcome(tovik_sf_core::session::Session& session, GuildButton button,
                                 tovik_sf_lib::bot::guild_fights::GuildFightMemory& memory) {
  if (!session.game_state) return "not_loaded";
  const auto& state = *session.game_state;
  if (!state.guild) return "no_guild";
  const auto key = session_key(session);
  const auto now = command_local_now();
  const auto now_stamp =
      std::chrono::floor<std::chrono::seconds>(command_clock().system_now()).time_since_epoch().count();
  const bool attack = button == GuildButton::Attack;
  std::optional<tovik_sf_core::command::Command> command;
  switch (button) {
    case GuildButton::Attack:
    case GuildButton::Defense: {
      const auto* battle = planned_battle(state, button);
      // A battle whose time has come can no longer be joined, so it counts like none at all.
      if (!battle || battle->date <= now) return "nothing_planned";
      // The key holds the character, the side and the battle's time, so a later battle is not
      // mistaken for one already joined.
      if (memory.guild_fight_memory(
              tovik_sf_lib::bot::guild_fights::guild_fight_key(
                  key, attack, tovik_sf_lib::bot::guild_fights::local_stamp(battle->date)),
              now_stamp))
        return "already";
      if (attack)
        command = cmd::GuildJoinAttack{};
      else
        command = cmd::GuildJoinDefense{};
      break;
    }
    case GuildButton::Hydra: {
      const auto& guild = *state.guild;
      if (guild.pet_id == 0) return "no_pet";
      if (guild.hydra.remaining_fights == 0) return "done_today";
      // A missing time means no cooldown, and a fight due exactly now is allowed.
      if (guild.hydra.next_battle && *guild.hydra.next_battle > now) return "cooldown";
      command = cmd::GuildPetBattle{false};
      break;
    }
    case GuildButton::Portal:
      if (state.character.level < bot::guild::kPortalLevel) return "level";
      if (state.guild->portal.life_percentage == 0) return "done_today";
      if (tovik_sf_lib::bot::guild_fights::member_day_matches(state, session.server_url.text, now))
        return "done_today";
      command = cmd::GuildPortalBattle{};
      break;
  }
  // The error text is the outcome itself, and nothing is remembered, so a later press tries again.
  if (auto sent = session.send_command(*command); !sent) return sent.error().to_string();
  // State and battle are looked up anew, since the answer may have changed what was read before
  // sending.
  if ((button == GuildButton::Attack || button == GuildButton::Defense) && session.game_state) {
    // Remembered under the battle time the answer now shows.
    if (const auto* battle = planned_battle(*session.game_state, button))
      memory.remember_guild_fight(
          tovik_sf_lib::bot::guild_fights::guild_fight_key(
              key, attack, tovik_sf_lib::bot::guild_fights::local_stamp(battle->date)),
          now_stamp);
  }
  return "done";
}

}  // namespace

std::expected<std::string, std::string> city_guard_by_hand(
    SessionSlot& slot, std::uint8_t hours, tovik_sf_lib::bot::tavern_marks::TavernMarks& marks) {
  // Brings the hours into the range 1 to 10: 0 becomes 1 and 24 becomes 10.
  const auto clamped = std::clamp<std::uint8_t>(hours, 1, 10);
  // Held from reading the current action until the answer is handled, so nobody else using this
  // lock can send in between.
  std::unique_lock lock(slot.lock);
  if (!slot.session || !slot.session->game_state) return std::unexpected(std::string("No game state"));
  auto& session = *slot.session;
  const auto key = session_key(session);
  const auto action = session.game_state->tavern.current_action;
  // Whole seconds make a shift ending at 12:00:05 count as running throughout that second; it can
  // be collected from 12:00:06.
  const auto now = std::chrono::floor<std::chrono::seconds>(command_local_now());
  switch (action.kind) {
    case CurrentAction::Kind::Idle: {
      if (auto sent = session.send_command(cmd::StartWork{clamped}); !sent) {
        tovik_sf_lib::bot::cityguard::note_town_watch_closed(marks, key, sent.error());
        return std::unexpected(sent.error().to_string());
      }
      // The shift has started, so a request left from an earlier press must not start another one.
      marks.clear_city_guard_request(key);
      return std::string("started");
    }
    case CurrentAction::Kind::CityGuard:
      // A shift without an end time is taken as still running.
      if (!action.busy_until || *action.busy_until >= now) return std::string("already");
      if (auto sent = session.send_command(cmd::FinishWork{}); !sent)
        return std::unexpected(sent.error().to_string());
      // Only the finished shift is collected here. The new one is left as a request with its
      // hours, and the outcome says so.
      marks.request_shift_by_hand(key, clamped);
      return std::string("collected");
    default:
      // The character is busy with something else, so nothing is sent and the wish is only noted
      // down.
      marks.request_shift_by_hand(key, clamped);
      return std::string("waiting");
  }
}

dispatch::CommandResult request_city_guard(dispatch::CommandContext& call,
                                           const dispatch::args::request_city_guard& args) {
  const auto slot = session_at(*call.state->sessions, args.index);
  if (!slot) return std::unexpected(std::string(kInvalidSessionIndex));
  auto outcome = city_guard_by_hand(*slot, args.hours, tovik_sf_lib::bot::process_registries().tavern);
  if (!outcome) return std::unexpected(outcome.error());
  return *outcome;
}

dispatch::CommandResult city_guard_all(dispatch::CommandContext& call,
                                       const dispatch::args::city_guard_all&) {
  ReplyJson rows = ReplyJson::array();
  const auto storage = config_storage();
  for (const auto& slot : guard_open_sessions(*call.state)) {
    const auto who = account_identity(*slot);
    if (!who) continue;
    // The configuration files are read without the session's lock.
    auto config = config::methods::load_for_character(storage, who->server_url, who->username);
    // Without a configuration for this character, the hours come from the general one.
    const auto hours =
        config ? config->cityguard_hours : config::methods::load_bot_config(storage).cityguard_hours;
    // The session was unlocked while the files were read, so its names are fetched again; if it
    // has gone meanwhile, the first ones still label the row.
    const auto row_who = account_identity(*slot).value_or(*who);
    const auto outcome = city_guard_by_hand(*slot, hours, tovik_sf_lib::bot::process_registries().tavern);
    // Depends on the exact error text of city_guard_by_hand; if that wording changes, the row
    // shows the raw text instead of "not_loaded".
    rows.push_back(account_outcome_row(
        row_who, outcome ? *outcome : (outcome.error() == "No game state" ? "not_loaded" : outcome.error())));
  }
  return rows;
}

dispatch::CommandResult guild_button_all(dispatch::CommandContext& call,
                                         const dispatch::args::guild_button_all& args) {
  const auto button = guild_button_named(args.text);
  // Refused as the argument reader refuses an unknown enumeration value, before any session.
  if (!button)
    return std::unexpected(dispatch::invalid_args_text(
        "button", call.command,
        fmt::format("unknown variant `{}`, expected one of `attack`, `defense`, `hydra`, `portal`",
                    dispatch::quoted_arg(args.text))));
  ReplyJson rows = ReplyJson::array();
  auto& memory = tovik_sf_lib::bot::process_registries().guild_fights;
  for (const auto& slot : guard_open_sessions(*call.state)) {
    // Names, checks and sending share one exclusive lock, so the row names the same session that
    // was acted on.
    std::unique_lock lock(slot->lock);
    if (!slot->session) continue;
    const AccountIdentity who{slot->session->label(), slot->session->server_url.text};
    const auto outcome = guild_button_outcome(*slot->session, *button, memory);
    // Released before the row is built, as the name and outcome are already copies.
    lock.unlock();
    rows.push_back(account_outcome_row(who, outcome));
  }
  return rows;
}

}  // namespace tovik_sf_lib::commands::all_accounts
