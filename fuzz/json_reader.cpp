// The strict JSON reader on outside text: never crashes, its errors are placed inside the text, a
// value it reads writes back to text that reads as the same value, and skipping agrees with reading.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/json/value.hpp"

namespace {
void require(bool condition) {
  if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tovik_sf_core::json;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto value = parse(text, 64);
  Reader skipper(text, 2);
  const bool skipped = skipper.skip_value().has_value() && skipper.finish().has_value();
  if (!value) {
    require(value.error().line >= 1);
    if (value.error().message != "recursion limit exceeded" &&
        value.error().message != "number out of range") {
      require(!skipped);
    }
    return 0;
  }
  require(skipped);
  const auto again = parse(to_text(*value), 64);
  require(again.has_value() && *again == *value);
  return 0;
}
