#pragma once
// Between the strict reader's value and nlohmann's tree, node by node, for the readers that still
// take a value: no text is written and read again on the way.

#include <nlohmann/json.hpp>

#include "core/json/value.hpp"

namespace tovik_sf_core::json {

// The value of a tree, as the reader would read the tree's compact text: a non-negative integer is
// Unsigned whatever nlohmann's class, a float stays a float (-0.0 too).
Value from_tree(const nlohmann::json& tree);

// The tree of a value with the number classes kept; objects keep the value's member order where
// the tree type keeps an order (ordered_json), and a non-finite float (which no text can hold)
// becomes null, as its text would.
template <class Tree>
Tree to_tree(const Value& value);
extern template nlohmann::json to_tree<nlohmann::json>(const Value& value);
extern template nlohmann::ordered_json to_tree<nlohmann::ordered_json>(const Value& value);

}  // namespace tovik_sf_core::json
