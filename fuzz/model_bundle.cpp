// The decision-model bundle reader on outside text: never crashes, and a bundle it reads can be
// checked and summarised.

#include <cstdint>
#include <string_view>

#include "app/bot/models/remote.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace remote = tovik_sf_lib::bot::models::remote;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto bundle = remote::parse_model_bundle(text)) {
    (void)remote::check_model_bundle(*bundle);
    (void)remote::model_bundle_summary(*bundle);
  }
  return 0;
}
