// The reader of app_settings.json on outside text, and the page's reader of the same settings from
// the message's tree: never crash, and settings the file reader reads write back to a text that
// reads as the same settings.

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "app/accounts/app_settings.hpp"
#include "core/json/dom.hpp"

namespace {
void app_settings_file_require(bool condition) {
  if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tovik_sf_lib::app_settings;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto tree = tovik_sf_core::json::parse_tree<nlohmann::json>(text)) (void)from_tree(*tree);
  const auto settings = from_text(text);
  if (!settings) return 0;
  std::string written;
  try {
    written = to_json_text(*settings, false);
  } catch (const std::exception&) {
    return 0;
  }
  const auto again = from_text(written);
  app_settings_file_require(again.has_value() && to_json_text(*again, false) == written);
  return 0;
}
