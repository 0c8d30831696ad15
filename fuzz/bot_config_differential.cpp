// The text reader against the value reader on the same input. They must agree on the outcome and on
// the record, except where the two forms are meant to differ: a key given twice is refused by the
// text reader only (a parsed value keeps the last), and the messages differ in wording and place.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/config/bot_config_json.hpp"
#include "core/json/value.hpp"

namespace {

namespace config = tovik_sf_lib::config;
namespace json = tovik_sf_core::json;

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto value = json::parse(text);
  const auto from_text = config::bot_config_from_text(text);
  if (!value) return 0;  // too deep for a value, or not JSON: the value path never sees it
  const auto from_value = config::bot_config_from_value(*value);
  if (from_text) {
    require(from_value.has_value());
    require(*from_text == *from_value);
    return 0;
  }
  if (from_value) {
    // The one documented way: a repeated key, refused in text.
    require(from_text.error().find("duplicate field `") == 0);
  }
  return 0;
}
