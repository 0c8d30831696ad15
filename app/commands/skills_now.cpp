/*
 * Buys attribute points one at a time until the basket offers no pick, a send fails, a level does
 * not rise, the state is lost or the limit per call is reached. Each round asks skills_basket
 * again, because the last purchase changed the state it decides on. The session's write lock is
 * held for the whole run, so nothing else sends for this character in between.
 */
#include "app/commands/skills_now.hpp"

#include <mutex>

#include "app/bot/items/skills_basket.hpp"
#include "app/commands/session_view.hpp"
#include "app/dispatch/args.hpp"
#include "app/state.hpp"
#include "core/log.hpp"
#include "core/session.hpp"

namespace tovik_sf_lib::commands::skills_now {

namespace {

using tovik_sf_core::command::AttributeType;

// Attribute numbers count from 1 here and the array from 0, so attribute 1 reads element 0. A
// value of 0 would wrap to a huge index and must not be passed.
std::uint32_t skills_now_level(const tovik_sf_core::gamestate::GameState& state, AttributeType attribute) {
  return state.character.attribute_times_bought[static_cast<std::size_t>(std::to_underlying(attribute)) - 1];
}

}  // namespace

dispatch::CommandResult skill_optimal_now(dispatch::CommandContext& call,
                                          const dispatch::args::skill_optimal_now& args) {
  const auto held = hold_session<std::unique_lock<std::shared_mutex>>(
      *call.state, args.index,
      {kInvalidSessionIndex, kInvalidSessionIndex,
       "No game state available: please wait for the bot to poll"});
  if (!held) return std::unexpected(held.error());
  auto& session = *held->session;
  // The character's saved settings are not read.
  const config::BotConfig config;
  const std::string key = session_key(session);
  // Asked once before the loop so that having nothing to pick is an error of its own, and so that
  // the reply has an attribute to name when no purchase succeeds.
  const auto first = tovik_sf_lib::bot::skills::skills_basket(*session.game_state, config, key);
  if (!first) return std::unexpected(std::string("Could not determine optimal attribute to upgrade"));
  const std::uint32_t from = skills_now_level(*session.game_state, *first);
  std::uint32_t to = from;
  std::uint32_t bought = 0;
  AttributeType last = *first;
  std::optional<std::string> refusal;
  while (bought < kMaxPurchasesPerCall && session.game_state) {
    const auto pick = tovik_sf_lib::bot::skills::skills_basket(*session.game_state, config, key);
    if (!pick) break;
    // Read before the send, which may change the state. The command names the level to reach, not
    // a step: from 41 it asks for 42, and the test after the send compares against the old 41.
    const auto level = skills_now_level(*session.game_state, *pick);
    if (auto sent = session.send_command(tovik_sf_core::command::cmd::UpgradeSkill{*pick, level + 1});
        !sent) {
      refusal = sent.error().to_string();
      break;
    }
    ++bought;
    last = *pick;
    to = level + 1;
    // A server that takes the command without raising the point ends the run.
    if (!session.game_state || skills_now_level(*session.game_state, *pick) <= level) break;
  }
  // The last send may have dropped the state, so the class is read only when one is left.
  const auto class_name =
      session.game_state ? std::string(tovik_sf_core::command::name_of(session.game_state->character.class_))
                         : std::string("?");
  tovik_sf_core::log::get("tovik_sf_lib::commands::character")
      ->info("Skill Optimal Now: bought {} upgrade(s), ending on {} (lvl {}) for {}", bought,
             tovik_sf_core::command::name_of(last), to, class_name);
  dispatch::ReplyJson out = dispatch::ReplyJson::object();
  out["success"] = bought > 0;
  out["attribute"] = std::string(tovik_sf_core::command::name_of(bought > 0 ? last : *first));
  out["from"] = from;
  out["to"] = to;
  // A refusal after a purchase is not reported: three bought and a fourth refused still answers
  // success with a null error.
  if (bought > 0)
    out["error"] = nullptr;
  else
    out["error"] = refusal ? *refusal : std::string("Could not afford any attribute upgrade right now.");
  return out;
}

}  // namespace tovik_sf_lib::commands::skills_now
