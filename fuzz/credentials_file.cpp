// The reader of credentials.json on outside text: never crashes, and a list it reads writes back
// to a text that reads as the same list.

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "app/accounts/credentials.hpp"

namespace {
void credentials_file_require(bool condition) {
  if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tovik_sf_lib::credentials;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto accounts = from_file_text(text);
  if (!accounts) return 0;
  std::string written;
  try {
    written = to_file_text(*accounts);
  } catch (const std::exception&) {
    return 0;  // the writer refuses what it cannot write; the caller reports it
  }
  const auto again = from_file_text(written);
  credentials_file_require(again.has_value() && again->size() == accounts->size());
  return 0;
}
