#pragma once
// The one place that blanks credentials out of text bound for a log line, a journal line, a
// notification or an error report: session ids, crypto keys and ids, login digests, tokens, bearer
// values, e-mail addresses, passwords, "sid=" values and user:password in addresses.

#include <initializer_list>
#include <string>
#include <string_view>

namespace tovik_sf_core::redact {

inline constexpr std::string_view kRedacted = "<redacted>";
inline constexpr std::string_view kWithheld = "<withheld>";

// Whether an answer key names a credential: its lower-cased form contains "sessionid", "crypto",
// "token", "bearer", "email" or "password" (so "cryptoid" and "cryptokey" too).
bool is_credential_key(std::string_view key);

// An answer text with every "&"-piece whose key (cut at the first "." or "(") names a credential
// written as the key, ":" and "<redacted>". Other pieces are kept as they are.
std::string answer(std::string_view body);

// A request address with every query value whose name ends in "sid" shown as "<withheld>", the
// "params" value too when `withhold_params` is set, the "req" value of a "req.php" address (it
// begins with the crypto id), and a user:password before the host blanked.
std::string url(std::string_view address, bool withhold_params = false);

// Free text for a log line or a report: answer pieces and query parameters naming credentials,
// "Bearer" values, JSON members naming credentials, user:password in addresses and e-mail
// addresses are blanked; then every occurrence of the given secret values (at least 4 bytes long)
// is replaced. Text without any of these comes back unchanged.
std::string text(std::string_view input, std::initializer_list<std::string_view> secrets = {});

}  // namespace tovik_sf_core::redact
