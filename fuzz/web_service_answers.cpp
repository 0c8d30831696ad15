// The maker's web service's other answers on any text: the account status, the registration, the
// display name, the verification, a refused sign-in's text, a browser sign-in's check and a
// refusal's text. Never crash whatever the size or depth; what they take from an answer is valid
// UTF-8 and writes as JSON, and the fixed defaults hold where the answer says nothing.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/web_service/account_commands.hpp"
#include "app/web_service/web_client.hpp"
#include "core/utf8.hpp"

namespace {
void web_service_answers_require(bool condition) {
  if (!condition) std::abort();
}

bool web_service_answers_text(std::string_view text) {
  return tovik_sf_core::utf8::is_valid(text);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace account = tovik_sf_lib::account;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (const auto status = account::read_account_status(text)) {
    web_service_answers_require(status->is_object() && (*status)["signed_in"] == true);
    web_service_answers_require(web_service_answers_text(status->dump()));
  } else {
    web_service_answers_require(status.error() == "the body is not JSON");
  }

  if (const auto registered = account::read_register_answer(text, "sent@example.org")) {
    web_service_answers_require(!registered->token || web_service_answers_text(*registered->token));
    web_service_answers_require(registered->result["email"].is_string() &&
                                registered->result["verification"].is_string());
    web_service_answers_require(web_service_answers_text(registered->result.dump()));
  } else {
    web_service_answers_require(registered.error() == "the body is not JSON");
  }

  if (const auto name = account::read_display_name_answer(text))
    web_service_answers_require(web_service_answers_text(*name));
  web_service_answers_require(web_service_answers_text(account::read_verification_answer(text)));
  if (const auto refused = account::read_login_refusal(text))
    web_service_answers_require(web_service_answers_text(*refused));

  if (const auto check = account::read_sign_in_check(text)) {
    web_service_answers_require(!*check || web_service_answers_text(**check));
  } else {
    web_service_answers_require(web_service_answers_text(check.error()));
  }

  tovik_sf_core::http::HttpResponse refusal;
  refusal.status = 404;
  refusal.body = std::string(text);
  const auto refusal_text = account::refusal_text(refusal);
  web_service_answers_require(web_service_answers_text(refusal_text));
  return 0;
}
