// The strict JSON reader on outside text: never crashes, its errors are placed inside the text and
// are the whole-text check's errors, a tree it reads writes back to text that reads as the same
// tree (in key order or in text order), and skipping agrees with reading.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/json/dom.hpp"

namespace {
void require(bool condition) {
  if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tovik_sf_core::json;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const TreeLimits limits{.depth_budget = 64};
  auto tree = parse_tree(text, limits);
  auto ordered = parse_tree<nlohmann::ordered_json>(text, limits);
  const auto checked = validate(text, 64);
  Reader skipper(text, 2);
  const bool skipped = skipper.skip_value().has_value() && skipper.finish().has_value();
  require(tree.has_value() == checked.has_value() && ordered.has_value() == checked.has_value());
  if (!tree) {
    require(tree.error().line >= 1);
    require(tree.error() == checked.error() && ordered.error() == checked.error());
    if (tree.error().message != "recursion limit exceeded" && tree.error().message != "number out of range") {
      require(!skipped);
    }
    return 0;
  }
  require(skipped);
  const auto again = parse_tree(tree_text(*tree), limits);
  require(again.has_value() && same_value(*again, *tree));
  const auto from_ordered = parse_tree(tree_text(*ordered), limits);
  require(from_ordered.has_value() && same_value(*from_ordered, *tree));
  return 0;
}
