// The configuration text reader on outside text: it never crashes, a failure always has a message
// with its place, and what it accepts writes and reads back as the same configuration.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/config/bot_config_json.hpp"

namespace {

namespace config = tovik_sf_lib::config;

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto read = config::bot_config_from_text(text);
  if (!read) {
    require(read.error().find(" at line ") != std::string::npos);
    return 0;
  }
  const auto again = config::bot_config_from_text(config::bot_config_serialise(*read));
  require(again.has_value());
  // Non-finite numbers cannot come from text, so the record compares equal.
  require(*again == *read);
  return 0;
}
