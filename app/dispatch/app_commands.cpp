#include "app/dispatch/app_commands.hpp"

#include <fmt/format.h>

#include "app/commands/text_args.hpp"
#include "app/dispatch/args.hpp"
#include "app/version.hpp"
#include "core/protocol/family.hpp"
#include "core/server_url.hpp"

namespace tovik_sf_lib::dispatch::app_commands {

CommandResult get_app_version(CommandContext&, const nlohmann::json&) {
  return ReplyJson(version::kVersion);
}

CommandResult server_features(CommandContext& call, const nlohmann::json& args) {
  // It runs on the main thread: an address is short, so a long text is refused before it is parsed.
  auto server_url = required_text_arg(call, args, "serverUrl", commands::kMaxAddressArgBytes);
  if (!server_url) return std::unexpected(server_url.error());
  const auto url = tovik_sf_core::Url::parse(*server_url);
  // Game servers speak http or https only; other schemes are no server address.
  if (!url || (url->scheme != "http" && url->scheme != "https"))
    return std::unexpected(fmt::format("{} is not an address", quoted_arg(*server_url)));
  const auto f = tovik_sf_core::protocol::server_family_for_url(*url).features();
  ReplyJson answer;
  answer["expeditions"] = f.expeditions;
  answer["underworld"] = f.underworld;
  answer["pets"] = f.pets;
  answer["fortress"] = f.fortress;
  answer["dungeons"] = f.dungeons;
  answer["hellevator"] = f.hellevator;
  answer["legendary_dungeon"] = f.legendary_dungeon;
  answer["world_boss"] = f.world_boss;
  answer["idle_game"] = f.idle_game;
  answer["scrapbook"] = f.scrapbook;
  answer["games_of_chance"] = f.games_of_chance;
  answer["single_sign_on"] = f.single_sign_on;
  answer["daily_tasks"] = f.daily_tasks;
  return answer;
}

}  // namespace tovik_sf_lib::dispatch::app_commands
