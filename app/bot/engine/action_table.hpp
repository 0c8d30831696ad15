#pragma once
// Every game command a bot module sends, by how the wait for a changed world treats it: reads and
// the user's own requests are never held, some actions are paced by the game or their module, and
// the rest are held while the fields of the world each changes, spends or reads to decide stay as
// their last answer left them.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/command/command.hpp"

namespace tovik_sf_core::gamestate {
struct GameState;
}

namespace tovik_sf_lib::bot::action_table {

enum class Road : std::uint8_t { Read, Requested, Paced, Watched };

// The fields of the world a watched action changes, spends or reads to decide; a row names the set
// it compares. What moves without the character (its rank, its honour, its experience, the other
// players' standings, the guild's totals and other members, the chat, the combat log and the news)
// is in none, and neither is a local time made from a server stamp, which moves by a second with the
// server clock's offset: a row compares the stamp where the state keeps one, else only whether
// there is a time.
using Fields = std::uint64_t;
namespace field {
// clang-format off
#define TSF_ACTION_FIELDS(X) \
  X(Silver)              /* the character's silver */ \
  X(Mushrooms)           /* the character's mushrooms */ \
  X(Level)               /* the character's level */ \
  X(Attributes)          /* the attributes and what they were bought for */ \
  X(Mount)               /* the mount and whether it runs */ \
  X(Potions)             /* the active potions */ \
  X(Bag)                 /* the bag's slots */ \
  X(Worn)                /* the worn items */ \
  X(Mannequin)           /* the mannequin's set */ \
  X(Shops)               /* the two shops' offers */ \
  X(Companions)          /* the companions' levels and items */ \
  X(Smith)               /* the blacksmith's metal, arcane and charges */ \
  X(Witch)               /* the witch's cauldron and enchantments */ \
  X(Toilet)              /* the toilet */ \
  X(Beer)                /* the beer drunk today and its most */ \
  X(Thirst)              /* the thirst for adventure */ \
  X(Work)                /* what the character is busy with, and the guard's wage */ \
  X(Dice)                /* the dice game */ \
  X(Gamble)              /* the last gamble's result */ \
  X(QuestSetting)        /* quests or expeditions */ \
  X(Hourglasses)         /* the quicksand glasses */ \
  X(Calendar)            /* the calendar and the advent calendar's door */ \
  X(Wheel)               /* the wheels of fortune and the lucky coins */ \
  X(Tasks)               /* the daily and event tasks */ \
  X(Mail)                /* the inbox and the claimables (not the combat log or the news) */ \
  X(Unlocks)             /* the pending unlocks */ \
  X(Guild)               /* the guild's own record, the character's skills and the open invitations */ \
  X(FortressBuildings)   /* the fortress's buildings and the one going up */ \
  X(FortressUnits)       /* the fortress's units, their levels and training */ \
  X(FortressStore)       /* wood, stone and the fortress's experience: stores, pits, secret storage */ \
  X(FortressGems)        /* the gem search */ \
  X(FortressKnights)     /* the Hall of Knights */ \
  X(FortressEnemy)       /* the fortress's chosen enemy and its reroll */ \
  X(UnderworldBuildings) /* the underworld's buildings and the one going up */ \
  X(UnderworldUnits)     /* the underworld's units */ \
  X(UnderworldStore)     /* the souls and the underworld's stores */ \
  X(Pets)                /* the pets, their fruits and the opponent (not the pets' standing) */ \
  X(Hellevator)          /* the Hellevator (not the guild's standing in it) */ \
  X(WorldBoss)           /* the world boss (not the standings) */ \
  X(BlackMarket)         /* the black market's offers and the shop's confirmation of a checkout */
// clang-format on
#define TSF_FIELD_INDEX(Name) Name##Index,
enum Index : unsigned { TSF_ACTION_FIELDS(TSF_FIELD_INDEX) kCount };
#undef TSF_FIELD_INDEX
inline constexpr Fields None = 0;
#define TSF_FIELD_BIT(Name) inline constexpr Fields Name = Fields{1} << Name##Index;
TSF_ACTION_FIELDS(TSF_FIELD_BIT)
#undef TSF_FIELD_BIT
}  // namespace field

struct Row {
  std::string_view name;
  Road road;
  Fields fields;
};

const Row& row(tovik_sf_core::command::CommandKind kind);

// Those fields of `state` written as text: the same text, the same fields.
std::string part_text(Fields fields, const tovik_sf_core::gamestate::GameState& state);
// The fields of `kind`'s row.
std::string part_text(tovik_sf_core::command::CommandKind kind,
                      const tovik_sf_core::gamestate::GameState& state);

}  // namespace tovik_sf_lib::bot::action_table
