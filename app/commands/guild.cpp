/*
 * Answers guild requests for one character by locking its session, taking what is needed and
 * returning a JSON value or an error text. The four handlers differ mainly in how long they hold
 * the exclusive lock: the action and the standing keep it until they return, the advice takes it
 * twice with the configuration files read in between, and the recruit search needs it just to copy
 * the session key. Advice and recruits also draw on the process-wide Hall-of-Fame caches, where
 * that key tells the search which character is asking.
 */
#include "app/commands/guild.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>

#include "app/bot/guild/guild_adviser.hpp"
#include "app/bot/guild/guild_rules.hpp"
#include "app/bot/registries/registries.hpp"
#include "app/commands/character.hpp"
#include "app/commands/command_clock.hpp"
#include "app/commands/session_view.hpp"
#include "app/config/methods.hpp"
#include "app/dispatch/args.hpp"
#include "app/state.hpp"
#include "core/command/command.hpp"
#include "core/log.hpp"
#include "core/session.hpp"

namespace tovik_sf_lib::commands::guild {

namespace {

namespace cmd = tovik_sf_core::command::cmd;
using dispatch::ReplyJson;
using tovik_sf_core::command::Command;
using tovik_sf_core::command::GuildSkill;

auto guild_commands_log() {
  return tovik_sf_core::log::get("tovik_sf_lib::commands::guild");
}

// The words are matched exactly, including case. An unknown word gives nullopt, which guild_action
// turns into an error before it touches a session.
std::optional<Command> guild_action_command(std::string_view was) {
  if (was == "hydra") return Command(cmd::GuildPetBattle{false});
  if (was == "portal") return Command(cmd::GuildPortalBattle{});
  if (was == "join_attack") return Command(cmd::GuildJoinAttack{});
  if (was == "join_defence") return Command(cmd::GuildJoinDefense{});
  return std::nullopt;
}

// Every guild command needs the session; none of them a game state to start.
constexpr SessionAnswers kGuildSessionAnswers = {kInvalidSessionIndex, kInvalidSessionIndex, {}};

}  // namespace

dispatch::CommandResult guild_action(dispatch::CommandContext& call,
                                     const dispatch::args::guild_action& args) {
  const auto command = guild_action_command(args.was);
  if (!command)
    return std::unexpected(fmt::format("unknown guild action: {}", dispatch::quoted_arg(args.was)));
  // The held value owns the lock until the function returns, so the session reference stays usable
  // and no other holder of the lock can get between the log line and the send.
  auto held =
      hold_session<std::unique_lock<std::shared_mutex>>(*call.state, args.index, kGuildSessionAnswers);
  if (!held) return std::unexpected(held.error());
  auto& session = *held->session;
  const auto key = session_key(session);
  guild_commands_log()->info("Guild: {} von Hand ausgeloest fuer {}", args.was, key);
  if (auto sent = session.send_command(*command); !sent) {
    // The text is made once so that the log and the reply carry the same reason.
    const auto text = sent.error().to_string();
    guild_commands_log()->info("Guild: {} von Hand abgelehnt: {}", args.was, text);
    return std::unexpected(text);
  }
  return fmt::format(
      "{}: sent, and the server did not object. Whether it took effect is only visible in the game itself.",
      args.was);
}

dispatch::CommandResult guild_standing(dispatch::CommandContext& call,
                                       const dispatch::args::guild_standing& args) {
  auto held =
      hold_session<std::unique_lock<std::shared_mutex>>(*call.state, args.index, kGuildSessionAnswers);
  if (!held) return std::unexpected(held.error());
  const auto& session = *held->session;
  ReplyJson out;
  // A missing state and a missing guild both take the else branch: a character without a guild is
  // an ordinary answer, told apart by the null guild name and zero members, not an error.
  if (session.game_state && session.game_state->guild) {
    const auto& guild = *session.game_state->guild;
    // The rank comes from looking up the session's label among the members, and the right to
    // command is then derived from that rank alone.
    const auto rank = tovik_sf_lib::bot::guild_rules::member_rank_name(guild.members, session.label());
    out["rank"] = rank;
    out["may_command"] = tovik_sf_lib::bot::guild_rules::may_command(rank);
    out["guild"] = guild.name;
    out["members"] = guild.members.size();
  } else {
    out["rank"] = "member";
    out["may_command"] = false;
    out["guild"] = nullptr;
    out["members"] = 0;
  }
  return out;
}

dispatch::CommandResult guild_advice(dispatch::CommandContext& call,
                                     const dispatch::args::guild_advice& args) {
  // The configuration first, with the global file for an unknown index: the index fails below. The
  // files are read with the session unlocked, so the bot is not held up by the disk.
  std::optional<std::pair<std::string, std::string>> who;
  if (const auto slot = session_at(*call.state->sessions, args.index)) {
    std::unique_lock lock(slot->lock);
    // Both strings are stored in the pair, so they can be used after this lock ends with the if
    // block.
    if (slot->session) who.emplace(slot->session->server_url.text, slot->session->label());
  }
  const auto config = who ? config_for_character(who->first, who->second)
                          : config::methods::load_bot_config(config_storage());
  // The session is locked afresh and may have gone since the first look, so the result is checked
  // again. This is also where an index that fell back to the global configuration is turned away.
  auto held =
      hold_session<std::unique_lock<std::shared_mutex>>(*call.state, args.index, kGuildSessionAnswers);
  if (!held) return std::unexpected(held.error());
  const auto& session = *held->session;
  if (!session.game_state) return nullptr;
  namespace adviser = tovik_sf_lib::bot::guild_adviser;
  const auto settings = adviser::adviser_settings(config);
  // Everything the adviser needs from the session is read within this call, under the lock; the
  // conversion to JSON follows after the unlock.
  const auto advice =
      adviser::guild_adviser(*session.game_state, tovik_sf_lib::bot::process_registries().hof_caches,
                             session_key(session), settings, command_local_now());
  held->lock.unlock();
  if (!advice) return nullptr;
  return adviser::to_json(*advice);
}

dispatch::CommandResult guild_recruits(dispatch::CommandContext& call,
                                       const dispatch::args::guild_recruits& args) {
  // The key is copied out so that the block can end and free the session before the caches are
  // searched. A valid session is still required, although the candidates do not come from it.
  std::string key;
  {
    const auto held =
        hold_session<std::unique_lock<std::shared_mutex>>(*call.state, args.index, kGuildSessionAnswers);
    if (!held) return std::unexpected(held.error());
    key = session_key(*held->session);
  }
  // A limit of 500 becomes 200 and a limit of 20 stays 20. Without a limit the default is used and
  // the cap is not applied to it.
  const auto count = args.limit.has_value()
                         ? std::min<std::uint64_t>(*args.limit, kRecruitLimitMax)
                         : std::uint64_t{tovik_sf_lib::bot::guild_rules::kRecruitLimitDefault};
  // Missing level bounds are passed on as 0.
  const auto candidates = tovik_sf_lib::bot::guild_rules::recruit_candidates(
      tovik_sf_lib::bot::process_registries().hof_caches, key, args.min_level.value_or(0),
      args.max_level.value_or(0), count);
  // Created as an array so that finding nobody gives [] and not null.
  ReplyJson out = ReplyJson::array();
  for (const auto& candidate : candidates) {
    ReplyJson row;
    row["name"] = candidate.name;
    row["level"] = candidate.level;
    row["stats"] = candidate.stats;
    row["last_seen"] = candidate.last_seen;
    out.push_back(std::move(row));
  }
  return out;
}

}  // namespace tovik_sf_lib::commands::guild
