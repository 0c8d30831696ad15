// The marketplace's answer readers on any text: never crash, and a value they accept dumps again.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/commands/marketplace.hpp"

// Runs the same bytes through the response reader as the body of a 200 and of a 404, hands
// accepted values on to the publish reader, then gives the raw text to the three remaining
// readers.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace commands = tovik_sf_lib::commands;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  tovik_sf_core::http::HttpResponse response;
  response.body = std::string(text);
  for (const int status : {200, 404}) {
    response.status = status;
    const auto value = commands::read_marketplace_response(response);
    if (value) {
      (void)value->dump();
      (void)commands::read_publish_result(*value);
    } else if (value.error().empty() && status == 200) {
      // A refused 200 must say why; a 404 may be refused with an empty error.
      std::abort();
    }
  }
  (void)commands::read_entry_statuses(text);
  (void)commands::read_warnings(text);
  (void)commands::read_account_role(text);
  return 0;
}
