#pragma once
// A forgiving reader of HTML pages into a flat tree of elements, attributes and texts. It never
// fails: markup it cannot read yields fewer nodes or texts. No implied end tags, no character sets.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tovik_sf_core::server::html {

// The separator `node_text` puts between text pieces.
inline constexpr std::string_view kPieceSeparator = "\x1e";

struct HtmlChild {
  bool is_text = false;
  std::string text;         // a text piece, its white space kept
  std::size_t element = 0;  // the child node's index
};

struct HtmlNode {
  std::optional<std::size_t> parent;  // none only for the root
  std::string name;                   // ASCII lower case; "#root" for index 0
  std::vector<std::pair<std::string, std::string>> attributes;
  std::vector<HtmlChild> children;

  // The first attribute of that name, as the page reader always looks it up.
  const std::string* attribute(std::string_view name) const;
};

struct HtmlTree {
  std::vector<HtmlNode> nodes;  // document order; index 0 is the root
};

HtmlTree read_html(std::string_view text);
std::string decode_entities(std::string_view text);
// Every text below the node, each split into words joined by one space, pieces joined by U+001E.
std::string node_text(const HtmlTree& tree, std::size_t node);
// Every node below the node, in document order, the node itself excluded.
std::vector<std::size_t> descendants(const HtmlTree& tree, std::size_t node);

// Unicode white space (the White_Space property) trimmed at both ends; the text is UTF-8.
std::string_view trim_unicode_space(std::string_view text);

}  // namespace tovik_sf_core::server::html
