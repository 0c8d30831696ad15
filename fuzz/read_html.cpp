// HTML pages from the web shop: the tree reader never fails, never hangs, and every node but the
// root has a parent that comes before it.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/server/html.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace html = tovik_sf_core::server::html;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto tree = html::read_html(text);
  if (tree.nodes.empty() || tree.nodes[0].parent) std::abort();
  for (std::size_t i = 1; i < tree.nodes.size(); ++i)
    if (!tree.nodes[i].parent || *tree.nodes[i].parent >= i) std::abort();
  if (html::descendants(tree, 0).size() != tree.nodes.size() - 1) std::abort();
  (void)html::node_text(tree, 0);
  (void)html::decode_entities(text);
  return 0;
}
