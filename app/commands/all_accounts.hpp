#pragma once
// The town watch by hand, for one character or for every character with an open session, and the
// guild buttons that run one guild action for every character. The all-accounts commands work
// through the sessions strictly one after another and answer one row per character.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "app/dispatch/command_args.hpp"
#include "app/dispatch/command_context.hpp"

namespace tovik_sf_lib {
struct SessionSlot;
}
namespace tovik_sf_lib::bot::tavern_marks {
class TavernMarks;
}

namespace tovik_sf_lib::commands::all_accounts {

// "started", "collected", "waiting" or "already"; a failure is "No game state" or the server's
// refusal. `hours` is used clamped to 1-10.
std::expected<std::string, std::string> city_guard_by_hand(
    SessionSlot& slot, std::uint8_t hours, tovik_sf_lib::bot::tavern_marks::TavernMarks& marks);

dispatch::CommandResult request_city_guard(dispatch::CommandContext& call,
                                           const dispatch::args::request_city_guard& args);
dispatch::CommandResult request_city_guard(dispatch::CommandContext& call, const nlohmann::json& args);
dispatch::CommandResult city_guard_all(dispatch::CommandContext& call,
                                       const dispatch::args::city_guard_all& args);
dispatch::CommandResult city_guard_all(dispatch::CommandContext& call, const nlohmann::json& args);
dispatch::CommandResult guild_button_all(dispatch::CommandContext& call,
                                         const dispatch::args::guild_button_all& args);
dispatch::CommandResult guild_button_all(dispatch::CommandContext& call, const nlohmann::json& args);

}  // namespace tovik_sf_lib::commands::all_accounts
