// Texts the page hands the commands: a fight simulation request, a game command in its JSON form,
// a fortress order and an adviser priority. Never crash, and what is read is read the same again.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/bot/fortress_pets/fortress/order.hpp"
#include "app/bot/guild/guild_adviser.hpp"
#include "app/commands/game_commands.hpp"
#include "app/simulation/sim_request.hpp"
#include "core/json/reader.hpp"

namespace {
void page_inputs_require(bool condition) {
  if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tovik_sf_lib;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The page's values arrive through the bridge, which checks nesting before nlohmann reads them.
  if (tovik_sf_core::json::validate(text)) {
    const auto value = nlohmann::json::parse(text, nullptr, false);
    if (!value.is_discarded()) {
      const auto request = simulation::read_simulate_request(value);
      if (request) page_inputs_require(simulation::read_simulate_request(value) == request);
    }
  }
  (void)commands::read_command_text(text);

  std::vector<std::string> entries;
  std::string_view rest = text;
  while (!rest.empty() && entries.size() < 64) {
    const auto end = rest.find('\n');
    entries.emplace_back(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  const auto order = bot::fortress::order::parse_custom_order(entries);
  page_inputs_require(bot::fortress::order::parse_custom_order(entries) == order);
  const auto priority = bot::guild_adviser::parse_adviser_priority(text);
  page_inputs_require(priority == bot::guild_adviser::AdviserPriority::Safety ||
                      priority == bot::guild_adviser::AdviserPriority::Balanced ||
                      priority == bot::guild_adviser::AdviserPriority::Honour);
  return 0;
}
