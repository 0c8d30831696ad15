// The text reader against the value reader on the same input. They must agree on the outcome and on
// the record, except where the two forms are meant to differ: a key given twice is refused by the
// text reader only (a parsed value keeps the last), and the messages differ in wording and place.

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/config/bot_config_json.hpp"
#include "core/json/dom.hpp"

namespace {

namespace config = tovik_sf_lib::config;
namespace json = tovik_sf_core::json;

void require(bool condition) {
  if (!condition) std::abort();
}

// Whether some object of the text names a key twice (at any depth). False when the text is no JSON.
bool has_repeated_key(std::string_view text) {
  struct Open {
    bool object;
    bool first = true;
    std::set<std::string> keys;
  };
  json::Reader reader(text);
  std::vector<Open> open;
  bool repeated = false;
  bool want_value = true;
  while (true) {
    if (want_value) {
      const auto c = reader.peek_ws();
      if (c == '[' || c == '{') {
        reader.bump();
        open.push_back({*c == '{', true, {}});
      } else if (!json::read_tree(reader)) {
        return false;
      }
      want_value = false;
    }
    if (open.empty()) return repeated;
    auto& top = open.back();
    if (top.object) {
      auto key = reader.map_next_key(top.first);
      if (!key) return false;
      if (!*key) {
        open.pop_back();
        continue;
      }
      if (!top.keys.insert(std::string(**key)).second) repeated = true;
    } else {
      auto more = reader.seq_has_next(top.first);
      if (!more) return false;
      if (!*more) {
        open.pop_back();
        continue;
      }
    }
    want_value = true;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto value = json::parse_tree(text);
  const auto from_text = config::bot_config_from_text(text);
  if (!value) return 0;  // too deep for a value, or not JSON: the value path never sees it
  const auto from_value = config::bot_config_from_value(*value);
  if (from_text) {
    require(from_value.has_value());
    require(*from_text == *from_value);
    return 0;
  }
  // The one documented way for text alone to fail: a repeated key (the value kept the last one).
  if (from_value) require(has_repeated_key(text));
  return 0;
}
