#pragma once
// Every header that declares a body named in commands.def.

#include "app/dispatch/app_commands.hpp"
