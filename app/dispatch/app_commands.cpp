#include "app/dispatch/app_commands.hpp"

#include "app/version.hpp"

namespace tovik_sf_lib::dispatch::app_commands {

std::expected<nlohmann::json, std::string> get_app_version(CommandContext&, const nlohmann::json&) {
  return nlohmann::json(version::kVersion);
}

}  // namespace tovik_sf_lib::dispatch::app_commands
