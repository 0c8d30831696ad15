#include "app/commands/activity_events.hpp"

#include "app/bot/registries/activity_events.hpp"
#include "app/bot/registries/registries.hpp"

namespace tovik_sf_lib::commands {

dispatch::CommandResult drain_activity_events(dispatch::CommandContext&,
                                              const dispatch::args::drain_activity_events&) {
  // The registry's own writer's text, always one JSON array: passed on as it stands.
  return dispatch::ReplyValue::prewritten(
      tovik_sf_lib::bot::process_registries().activity_events.drain_activity_events());
}

}  // namespace tovik_sf_lib::commands
