/*
 * Gives the engine its module roster as one shared object that passes status logging on to the
 * daily code.
 */
#include "app/bot/engine/module_roster.hpp"

#include "app/bot/daily/character_status.hpp"

namespace tovik_sf_lib::bot {

namespace {

class BuiltInRoster final : public ModuleRoster {
 public:
  void log_character_status(const tovik_sf_core::gamestate::GameState& state) const override {
    // Without `bot::` the name would find this method itself and recurse without end.
    bot::log_character_status(state);
  }
};

}  // namespace

const ModuleRoster& module_roster() {
  static const BuiltInRoster roster;
  return roster;
}

}  // namespace tovik_sf_lib::bot
