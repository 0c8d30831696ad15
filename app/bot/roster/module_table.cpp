// The built-in module table (declared in engine/mod.hpp): the roster is the one room that sees
// every module, so no module's header reaches the engine.
#include "app/bot/engine/mod.hpp"

#include "app/bot/arena/combat.hpp"
#include "app/bot/daily/achievements.hpp"
#include "app/bot/daily/black_market.hpp"
#include "app/bot/daily/cityguard.hpp"
#include "app/bot/daily/dice_game.hpp"
#include "app/bot/daily/idle_game.hpp"
#include "app/bot/daily/quest.hpp"
#include "app/bot/daily/rewards.hpp"
#include "app/bot/daily/task_chests.hpp"
#include "app/bot/daily/tavern.hpp"
#include "app/bot/daily/webshop.hpp"
#include "app/bot/dungeons/class_world.hpp"
#include "app/bot/dungeons/dungeon.hpp"
#include "app/bot/dungeons/hellevator.hpp"
#include "app/bot/dungeons/legendary_dungeon/mod.hpp"
#include "app/bot/dungeons/world_boss.hpp"
#include "app/bot/fortress_pets/fortress/mod.hpp"
#include "app/bot/fortress_pets/mount.hpp"
#include "app/bot/fortress_pets/pets.hpp"
#include "app/bot/fortress_pets/underworld.hpp"
#include "app/bot/guild/guild.hpp"
#include "app/bot/items/blacksmith.hpp"
#include "app/bot/items/enchant.hpp"
#include "app/bot/items/item/mod.hpp"
#include "app/bot/items/potion.hpp"
#include "app/bot/items/skills.hpp"
#include "app/bot/items/toilet.hpp"
#include "app/bot/items/wash.hpp"

namespace tovik_sf_lib::bot {

// The table is written by the preprocessor: each TSF_BOT_MODULE line of the .def file becomes the
// address of its third argument and a comma, so an entry (A, g, f) leaves just `&f,`. The table
// therefore follows the .def file's order, and moving a line there moves its slot here.
const ModuleTable& module_table() {
  // Built on the first call and shared by later ones; the language makes that first initialisation
  // safe across threads.
  static const ModuleTable table{{
#define TSF_BOT_MODULE(Enumerator, group, constructor) &constructor,
#include "app/bot/engine/module_table.def"
#undef TSF_BOT_MODULE
  }};
  return table;
}

}  // namespace tovik_sf_lib::bot
