#include "app/commands/activity_events.hpp"

#include "app/bot/registries/activity_events.hpp"
#include "app/bot/registries/registries.hpp"

namespace tovik_sf_lib::commands {

dispatch::CommandResult drain_activity_events(dispatch::CommandContext&,
                                              const dispatch::args::drain_activity_events&) {
  const std::string events = tovik_sf_lib::bot::process_registries().activity_events.drain_activity_events();
  auto parsed = dispatch::ReplyJson::parse(events, nullptr, false);
  if (parsed.is_discarded()) return dispatch::ReplyJson::array();
  return parsed;
}

}  // namespace tovik_sf_lib::commands
