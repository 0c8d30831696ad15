#pragma once
// The engine's names that a module's header mentions without needing their definitions: the
// module interface (engine/mod.hpp) and a run's day (engine/module_run.hpp).

namespace tovik_sf_lib::bot {
class ModuleFuture;
struct RunContext;
namespace module_run {
struct DayContext;
}
}  // namespace tovik_sf_lib::bot
