#pragma once
// One character's day for the gear module tests: a session answering per command kind, and the item
// locks read from the day's data folder.

#include "tests/support/bot_day.hpp"

namespace tovik_sf_test {

struct GearDay : KindBotDay {
  GearDay() : KindBotDay({.item_locks = true}) {}
};

}  // namespace tovik_sf_test
