#pragma once
// The one place that blanks credentials out of text bound for a log line, a journal line, a
// notification or an error report: session ids, crypto keys and ids, login digests, tokens, bearer
// values, e-mail addresses, passwords, "sid=" values, user:password in addresses and the secret
// path of Discord webhook and Telegram bot addresses.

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
// "Bearer" values, JSON members naming credentials, user:password in addresses (also a scheme-less
// "user:password@host", with its port or without, an IPv6 or non-ASCII host, an empty user, the
// "@" or ":" percent-encoded or JSON-escaped; a ratio such as "3:1@level" stays), the secret path of
// Discord webhook ("/api/webhooks/…") and Telegram bot ("api.telegram.org/bot…") addresses and e-mail
// addresses are blanked; then every occurrence of the given secret values (at least 4 bytes long)
// is replaced. Text without any of these comes back unchanged.
// Every value remembered here and the given ones are replaced first, whole, before the patterns
// could cut them apart.
std::string text(std::string_view input, std::initializer_list<std::string_view> secrets = {});

// The same for a log line, except e-mail addresses: log lines name accounts as "login@host".
std::string log_line(std::string_view input);

// Secrets of this process (saved passwords, tokens, the configured notification addresses) that
// `text` hides wherever they appear, as they are, inside a JSON string and percent-encoded, however
// often and in whichever bytes (within a bounded number of rounds, in a text of up to 1 MiB); values
// under 4 bytes are not kept. Thread-safe.
void remember_secret(std::string_view secret);
// The password of an address "scheme://user:password@host…", as written and percent-decoded.
void remember_address_password(std::string_view address);
// A webhook address whole, its password and its token (".../webhooks/<id>/<token>"), so that each
// is hidden standing alone too.
void remember_webhook(std::string_view address);
void forget_secrets_for_testing();

}  // namespace tovik_sf_core::redact
