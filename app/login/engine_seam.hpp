#pragma once
// How the account commands stop a character's bot. The bot engine installs its stop operation at
// start-up (cancel, wait up to 5 seconds, abort); until then a removed handle is only dropped.

#include <functional>
#include <memory>

namespace tovik_sf_lib::bot {
struct BotHandle;
}

namespace tovik_sf_lib::login {

using BotStop = std::function<void(std::shared_ptr<bot::BotHandle>)>;

void set_bot_stop(BotStop stop);
// Stops the bot and returns once it has ended.
void stop_bot(std::shared_ptr<bot::BotHandle> handle);

}  // namespace tovik_sf_lib::login

#include <string>

namespace tovik_sf_lib::login {

// The current-task text of a running bot (waits for the bot's text lock). The bot engine installs
// its reader; until then a bot counts as just started.
using CurrentTaskReader = std::function<std::string(const bot::BotHandle&)>;
void set_current_task_reader(CurrentTaskReader reader);
std::string current_task_of(const bot::BotHandle& handle);

}  // namespace tovik_sf_lib::login
