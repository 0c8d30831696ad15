#include "app/bot/engine/action_table.hpp"

#include <array>

#include "core/gamestate/mod.hpp"
#include "core/gamestate/view_json.hpp"
#include "core/misc.hpp"

namespace tovik_sf_lib::bot::action_table {
namespace {

using tovik_sf_core::command::CommandKind;
using tovik_sf_core::command::kCommandCount;

constexpr std::array kRows = {
#define TSF_ACTION(Name, RoadName, PartName) Row{#Name, Road::RoadName, Part::PartName},
#include "app/bot/engine/action_table.def"
#undef TSF_ACTION
};

// The table names every command once, in the command table's order, so a command added there
// without a row here fails the build.
constexpr std::array kRowKinds = {
#define TSF_ACTION(Name, RoadName, PartName) CommandKind::Name,
#include "app/bot/engine/action_table.def"
#undef TSF_ACTION
};
static_assert(kRows.size() == kCommandCount, "every game command needs a row in action_table.def");

constexpr bool rows_in_order() {
  for (std::size_t i = 0; i < kRowKinds.size(); ++i)
    if (static_cast<std::size_t>(kRowKinds[i]) != i) return false;
  return true;
}
static_assert(rows_in_order(), "action_table.def keeps the order of commands.def");

constexpr bool parts_match_roads() {
  for (const auto& r : kRows)
    if ((r.road == Road::Watched) != (r.part != Part::None)) return false;
  return true;
}
static_assert(parts_match_roads(), "a watched action names its part of the world, no other row does");

template <typename Record>
void optional_json(tovik_sf_core::json::Writer& w, const std::optional<Record>& record) {
  if (record)
    tovik_sf_core::gamestate::write_json(w, *record);
  else
    w.null();
}

}  // namespace

const Row& row(CommandKind kind) {
  return kRows[static_cast<std::size_t>(kind)];
}

std::string part_text(Part part, const tovik_sf_core::gamestate::GameState& s) {
  std::string out;
  tovik_sf_core::json::Writer w(out, tovik_sf_core::local_time_zone(),
                                tovik_sf_core::json::Writer::KeyOrder::Declaration);
  namespace gs = tovik_sf_core::gamestate;
  w.begin_array();
  switch (part) {
    case Part::None:
      break;
    case Part::Character:
      gs::write_json(w, s.character);
      break;
    case Part::Gear:
      gs::write_json(w, s.character);
      for (const auto& shop : s.shops)
        gs::write_json(w, shop);
      gs::write_json(w, s.dungeons);
      optional_json(w, s.blacksmith);
      optional_json(w, s.witch);
      optional_json(w, s.tavern.toilet);
      break;
    case Part::Tavern:
      gs::write_json(w, s.character);
      gs::write_json(w, s.tavern);
      break;
    case Part::Specials:
      gs::write_json(w, s.character);
      gs::write_json(w, s.specials);
      break;
    case Part::Mail:
      gs::write_json(w, s.mail);
      break;
    case Part::Guild:
      gs::write_json(w, s.character);
      optional_json(w, s.guild);
      break;
    case Part::Fortress:
      gs::write_json(w, s.character);
      optional_json(w, s.fortress);
      break;
    case Part::Underworld:
      gs::write_json(w, s.character);
      optional_json(w, s.underworld);
      break;
    case Part::Pets:
      optional_json(w, s.pets);
      break;
    case Part::Hellevator:
      gs::write_json(w, s.hellevator);
      break;
    case Part::WorldBoss:
      optional_json(w, s.world_boss);
      break;
  }
  w.end_array();
  return out;
}

}  // namespace tovik_sf_lib::bot::action_table
