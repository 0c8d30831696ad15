#include "app/dispatch/app_commands.hpp"

#include <fmt/format.h>

#include "app/version.hpp"
#include "core/protocol/family.hpp"
#include "core/server_url.hpp"

namespace tovik_sf_lib::dispatch::app_commands {

CommandResult get_app_version(CommandContext&, const args::get_app_version&) {
  return ReplyJson(version::kVersion);
}

// It runs on the main thread: an address is short, so its column refuses a long text before it is
// parsed.
CommandResult server_features(CommandContext&, const args::server_features& args) {
  const auto url = tovik_sf_core::Url::parse(args.server_url);
  // Game servers speak http or https only; other schemes are no server address.
  if (!url || (url->scheme != "http" && url->scheme != "https"))
    return std::unexpected(fmt::format("{} is not an address", quoted_arg(args.server_url)));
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
