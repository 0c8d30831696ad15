// The web account's strict answer readers on any text: never crash, and a sign-in they accept
// carries texts that are valid UTF-8.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/web_service/account_commands.hpp"
#include "core/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace account = tovik_sf_lib::account;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const auto& read : {account::read_login_answer(text), account::read_sign_in_start(text)}) {
    if (read && (!tovik_sf_core::utf8::is_valid(read->first) || !tovik_sf_core::utf8::is_valid(read->second)))
      std::abort();
  }
  return 0;
}
