#pragma once
// The strict reader's tree: a JSON text read once, straight into nlohmann::json, with the reader's
// errors and the game formats' number classes. A non-negative integer is unsigned, a negative one
// signed, and every other number a float: "-0" is the float -0.0, so an integer field refuses it.
// A key given twice keeps the later value, as nlohmann's own parser does.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json/reader.hpp"

namespace tovik_sf_core::json {

// What nlohmann's tree costs per node on 64-bit glibc, each with its allocation's header and room
// for a vector that grew to twice its elements: the tree budget counts these as it builds.
struct TreeCosts {
  static constexpr std::size_t kValue = 32;   // a value's slot in its array or member
  static constexpr std::size_t kString = 48;  // a string's own record
  static constexpr std::size_t kArray = 40;
  static constexpr std::size_t kObject = 64;
  static constexpr std::size_t kMember = 96;       // a map node with its key's record
  static constexpr std::size_t kShortString = 15;  // held inside the record
  // A string's heap bytes, counted by its length as written (escapes never make it shorter).
  static std::size_t text(std::size_t length) { return length > kShortString ? length + 17 : 0; }
};

// A key given twice whose later value was kept: the keys (an array's element by its index in
// decimal) from the root to the object that holds it, then the key.
struct RepeatedKey {
  std::vector<std::string> path;
  std::string key;
  bool operator==(const RepeatedKey&) const = default;
};

struct TreeLimits {
  // Each array or object takes one level; taking the last fails with "recursion limit exceeded".
  std::uint32_t depth_budget = kDefaultDepthBudget;
  // The tree may cost at most this many bytes (TreeCosts); past it the read stops with an unplaced
  // error whose message is `over_budget`.
  std::size_t max_tree_bytes = SIZE_MAX;
  std::string_view over_budget = "the value would take too much memory";
  // A key given twice in one object fails with "duplicate field `{}`", placed after its colon;
  // otherwise the later value is kept.
  bool refuse_repeated_keys = false;
  // When set (and repeated keys are not refused), each key given twice is noted here in text
  // order; one inside a value that a later repeat replaced is dropped, as its value is.
  std::vector<RepeatedKey>* repeated_keys = nullptr;
};

// Reads one value at the reader's position, without recursion. Errors are worded and placed as
// `validate` places them; the reader's own nesting budget is not spent. An ordered_json tree keeps
// the members in text order (a key given twice keeps its first place), for a value shown as it came.
template <class Tree = nlohmann::json>
Result<Tree> read_tree(Reader& reader, const TreeLimits& limits = {});

// Reads a whole text as one value; only whitespace may follow it.
template <class Tree = nlohmann::json>
Result<Tree> parse_tree(std::string_view text, const TreeLimits& limits = {});

extern template Result<nlohmann::json> read_tree<nlohmann::json>(Reader&, const TreeLimits&);
extern template Result<nlohmann::ordered_json> read_tree<nlohmann::ordered_json>(Reader&, const TreeLimits&);
extern template Result<nlohmann::json> parse_tree<nlohmann::json>(std::string_view, const TreeLimits&);
extern template Result<nlohmann::ordered_json> parse_tree<nlohmann::ordered_json>(std::string_view,
                                                                                  const TreeLimits&);

// An answer from outside (a web service, a feed, a chat service) read the one way: the strict reader
// into the tree, nested within `depth_budget`, its tree costing at most kAnswerTreeBytesPerByte
// times the text's size plus kAnswerTreeAllowance (an answer of only empty arrays is refused before
// any of it is built). The caller caps the text's own size.
inline constexpr std::size_t kAnswerTreeBytesPerByte = 16;
inline constexpr std::size_t kAnswerTreeAllowance = std::size_t{1} << 20;
Result<nlohmann::json> parse_answer(std::string_view text, std::uint32_t depth_budget = kDefaultDepthBudget);

// Looks of a tree's nodes for the readers built on it: null when the node is not of that kind.
template <class Tree>
const Tree* member(const Tree& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}
template <class Tree>
const std::string* text_of(const Tree& node) {
  return node.is_string() ? &node.template get_ref<const std::string&>() : nullptr;
}
template <class Tree>
const bool* flag_of(const Tree& node) {
  return node.is_boolean() ? &node.template get_ref<const bool&>() : nullptr;
}
// The number with its class (a non-negative integer is Unsigned, whatever nlohmann's class).
template <class Tree>
std::optional<Number> number_of(const Tree& node) {
  if (node.is_number_unsigned()) return Number::from_unsigned(node.template get<std::uint64_t>());
  if (node.is_number_integer()) return Number::from_signed(node.template get<std::int64_t>());
  if (node.is_number_float()) return Number::from_float(node.template get<double>());
  return std::nullopt;
}

// Compact text of a tree as the program has always written its values: members in the tree's
// order, \b and \f as \u00xx, an integral float below 1e16 with one decimal ("2.0") and any other
// in shortest round-trip form, a non-finite float as null.
template <class Tree>
std::string tree_text(const Tree& tree);
extern template std::string tree_text<nlohmann::json>(const nlohmann::json&);
extern template std::string tree_text<nlohmann::ordered_json>(const nlohmann::ordered_json&);

// Equality with the game formats' number classes: an integer never equals a float, integers of
// equal value are equal whatever their sign class, floats compare as doubles. Objects compare by
// their members (nlohmann::json keeps them sorted), arrays element by element.
bool same_value(const nlohmann::json& a, const nlohmann::json& b);

}  // namespace tovik_sf_core::json
