#pragma once
// Every header that declares a body named in commands.def.

#include "app/bot/bot_commands.hpp"
#include "app/commands/error_report.hpp"
#include "app/commands/log_commands.hpp"
#include "app/commands/update_commands.hpp"
#include "app/dispatch/app_commands.hpp"
