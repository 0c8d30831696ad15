#pragma once
// The item score of the item handling, in the plain mode the gear analysis compares slots with,
// and the per-class weights it is taken with.

#include "core/gamestate/items.hpp"
#include "core/simulate/class.hpp"

namespace tovik_sf_core::simulate {

struct Weights {
  double main = 3.0;
  double constitution = 1.5;
  double luck = 1.2;
  double other = 0.3;
};

// The built-in weights; no fetched per-class or general weights exist yet.
Weights item_weights_for_class(Class c);

// Higher is better; 0 or more for an ordinary equipment item. Only mode 0 is known.
double item_score(const gamestate::Item& item, Class c, int mode, const Weights& weights);

}  // namespace tovik_sf_core::simulate
