#pragma once
// Every header that declares a body named in commands.def.

#include "app/account/account_commands.hpp"
#include "app/bot/bot_commands.hpp"
#include "app/bot/settings_autopilot/findings.hpp"
#include "app/commands/achievements.hpp"
#include "app/commands/auth.hpp"
#include "app/commands/bot.hpp"
#include "app/commands/character.hpp"
#include "app/commands/error_report.hpp"
#include "app/commands/items.hpp"
#include "app/commands/log_commands.hpp"
#include "app/commands/marketplace.hpp"
#include "app/commands/models_status.hpp"
#include "app/commands/simulation.hpp"
#include "app/commands/storage.hpp"
#include "app/commands/update_commands.hpp"
#include "app/dispatch/app_commands.hpp"
