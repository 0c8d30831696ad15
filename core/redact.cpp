#include "core/redact.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <vector>

namespace tovik_sf_core::redact {
namespace {

constexpr std::array<std::string_view, 8> kCredentialWords = {"sessionid", "crypto", "cryptoid", "cryptokey",
                                                              "token",     "bearer", "email",    "password"};

// Query and form names that carry secrets on their own ("sid", "pw_hash", ...).
constexpr std::array<std::string_view, 6> kSecretNames = {"sid", "pw", "pass", "pwhash", "pw_hash", "secret"};

char lower(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool contains_ci(std::string_view hay, std::string_view needle) {
  if (needle.size() > hay.size()) return false;
  for (std::size_t k = 0; k + needle.size() <= hay.size(); ++k) {
    bool match = true;
    for (std::size_t j = 0; j < needle.size(); ++j) {
      if (lower(hay[k + j]) != needle[j]) {
        match = false;
        break;
      }
    }
    if (match) return true;
  }
  return false;
}

bool ends_with_ci(std::string_view s, std::string_view suffix) {
  if (suffix.size() > s.size()) return false;
  for (std::size_t j = 0; j < suffix.size(); ++j) {
    if (lower(s[s.size() - suffix.size() + j]) != suffix[j]) return false;
  }
  return true;
}

bool equals_ci(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (lower(a[k]) != lower(b[k])) return false;
  }
  return true;
}

bool is_secret_param(std::string_view name) {
  if (is_credential_key(name) || ends_with_ci(name, "sid")) return true;
  for (auto n : kSecretNames) {
    if (equals_ci(name, n)) return true;
  }
  return false;
}

bool is_word(char c) {
  const auto u = static_cast<unsigned char>(c);
  return std::isalnum(u) || c == '_' || c == '-' || c == '.' || c == '+' || u >= 0x80;
}

bool is_space_or_quote(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '"' || c == '\'' || c == '<' || c == '>';
}

std::size_t find_ci(std::string_view hay, std::string_view needle, std::size_t from) {
  for (std::size_t j = from; j + needle.size() <= hay.size(); ++j) {
    if (equals_ci(hay.substr(j, needle.size()), needle)) return j;
  }
  return std::string_view::npos;
}

// The length of what ends an address's authority at `at`: "/", "?", "#", a blank or a quote, and in
// the percent-encoded form of an address (a query value) also "&" and the encoded "/", "?" and "#".
std::size_t authority_end_length(std::string_view s, std::size_t at, bool encoded) {
  const char c = s[at];
  if (c == '/' || c == '?' || c == '#' || c == ' ' || c == '"' || c == '\n') return 1;
  if (!encoded) return 0;
  if (c == '&' || c == '\'' || c == '\r' || c == '\t') return 1;
  for (const std::string_view end : {"%2F", "%3F", "%23"}) {
    if (equals_ci(s.substr(at, end.size()), end)) return end.size();
  }
  return 0;
}

// The user information of an authority ends at its last "@" ("%40" when encoded); npos without one.
std::size_t userinfo_end(std::string_view authority, bool encoded) {
  std::size_t found = authority.rfind('@');
  if (encoded) {
    for (std::size_t j = authority.size(); j >= 3; --j) {
      if (equals_ci(authority.substr(j - 3, 3), "%40")) {
        if (found == std::string_view::npos || j - 3 > found) found = j - 3;
        break;
      }
    }
  }
  return found;
}

// A password typed into an address as it is, with a "/", "?" or "#" in it ("user:pa/ss@host"), ends
// the authority early: the user information then runs from `auth` to the last "@" before the end of
// the word, looked for over a password's length at most. Digits right after the colon up to
// `authority_end` are a port, not a password.
std::size_t typed_password_end(std::string_view s, std::size_t auth, std::size_t authority_end) {
  const auto colon = s.substr(auth, authority_end - auth).find(':');
  if (colon == std::string_view::npos || colon == 0) return std::string_view::npos;
  const std::size_t password = auth + colon + 1;
  bool port = password < authority_end;
  for (std::size_t j = password; j < authority_end; ++j)
    port = port && s[j] >= '0' && s[j] <= '9';
  if (port) return std::string_view::npos;
  constexpr std::size_t kLongestTypedPassword = 256;
  const std::size_t limit = std::min(s.size(), password + kLongestTypedPassword);
  std::size_t word_end = authority_end;
  while (word_end < limit && !is_space_or_quote(s[word_end]))
    ++word_end;
  const auto at = s.substr(password, word_end - password).rfind('@');
  return at == std::string_view::npos ? std::string_view::npos : password + at;
}

// Blanks user:password@ in every "scheme://user:password@host" of the text, and in its
// percent-encoded form "scheme%3A%2F%2Fuser%3Apassword%40host" (an address carried in a query).
std::string strip_userinfo(std::string_view s) {
  std::string out;
  std::size_t k = 0;
  // Each form's next place is looked for again only once the scan has passed it.
  std::size_t plain = s.find("://");
  std::size_t coded = find_ci(s, "%3A%2F%2F", 0);
  while (k < s.size()) {
    if (plain != std::string_view::npos && plain < k) plain = s.find("://", k);
    if (coded != std::string_view::npos && coded < k) coded = find_ci(s, "%3A%2F%2F", k);
    if (plain == std::string_view::npos && coded == std::string_view::npos) break;
    const bool encoded =
        plain == std::string_view::npos || (coded != std::string_view::npos && coded < plain);
    const std::size_t scheme = encoded ? coded : plain;
    const std::size_t auth = scheme + (encoded ? 9 : 3);
    std::size_t end = auth;
    while (end < s.size() && authority_end_length(s, end, encoded) == 0)
      ++end;
    const auto at = userinfo_end(s.substr(auth, end - auth), encoded);
    out.append(s.substr(k, auth - k));
    if (at == std::string_view::npos && !encoded) {
      if (const auto typed = typed_password_end(s, auth, end); typed != std::string_view::npos) {
        out.append(kWithheld);
        k = typed;
        continue;
      }
    }
    if (at != std::string_view::npos) {
      out.append(kWithheld);
      out.append(s.substr(auth + at, end - auth - at));
    } else {
      out.append(s.substr(auth, end - auth));
    }
    k = end;
  }
  out.append(s.substr(k));
  return out;
}

// key=value pairs (queries, forms) whose name is a secret.
std::string strip_params(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t k = 0;
  while (k < s.size()) {
    const auto eq = s.find('=', k);
    if (eq == std::string_view::npos) break;
    std::size_t name_start = eq;
    while (name_start > k && is_word(s[name_start - 1]) && s[name_start - 1] != '.')
      --name_start;
    const auto name = s.substr(name_start, eq - name_start);
    out.append(s.substr(k, eq + 1 - k));
    std::size_t value_end = eq + 1;
    while (value_end < s.size() && s[value_end] != '&' && s[value_end] != ' ' && s[value_end] != '\n' &&
           s[value_end] != '"' && s[value_end] != ',' && s[value_end] != ';') {
      ++value_end;
    }
    const auto value = s.substr(eq + 1, value_end - eq - 1);
    const bool blanked = value.starts_with(kRedacted) || value.starts_with(kWithheld);
    if (!name.empty() && is_secret_param(name) && !value.empty() && !blanked) {
      out.append(kWithheld);
    } else {
      out.append(s.substr(eq + 1, value_end - eq - 1));
    }
    k = value_end;
  }
  out.append(s.substr(k));
  return out;
}

// "Bearer xyz" anywhere.
std::string strip_bearer(std::string_view s) {
  std::string out;
  std::size_t k = 0;
  while (true) {
    std::size_t found = std::string_view::npos;
    for (std::size_t j = k; j + 7 <= s.size(); ++j) {
      if (equals_ci(s.substr(j, 6), "bearer") && s[j + 6] == ' ') {
        found = j;
        break;
      }
    }
    if (found == std::string_view::npos) break;
    std::size_t v = found + 7;
    std::size_t end = v;
    while (end < s.size() && s[end] != ' ' && s[end] != '"' && s[end] != '\n' && s[end] != '&' &&
           s[end] != ',') {
      ++end;
    }
    out.append(s.substr(k, v - k));
    out.append(end > v ? kRedacted : std::string_view{});
    k = end;
  }
  out.append(s.substr(k));
  return out;
}

// "name": "value" and "name":value JSON members whose name is a credential.
std::string strip_json(std::string_view s) {
  std::string out;
  std::size_t k = 0;
  while (true) {
    const auto colon = s.find("\":", k);
    if (colon == std::string_view::npos) break;
    const auto open = s.rfind('"', colon == 0 ? 0 : colon - 1);
    std::size_t v = colon + 2;
    if (open == std::string_view::npos || open < k) {
      out.append(s.substr(k, v - k));
      k = v;
      continue;
    }
    const auto name = s.substr(open + 1, colon - open - 1);
    while (v < s.size() && s[v] == ' ')
      ++v;
    out.append(s.substr(k, v - k));
    if (!is_secret_param(name)) {
      k = v;
      continue;
    }
    if (v < s.size() && s[v] == '"') {
      std::size_t end = v + 1;
      while (end < s.size() && s[end] != '"')
        end += (s[end] == '\\') ? 2 : 1;
      out.push_back('"');
      out.append(kRedacted);
      out.push_back('"');
      k = std::min(end + 1, s.size());
    } else if (v < s.size() && (s[v] == '{' || s[v] == '[')) {
      // A nested value goes whole, through its own closing bracket.
      std::size_t end = v;
      std::size_t open_brackets = 0;
      bool in_string = false;
      for (; end < s.size(); ++end) {
        const char c = s[end];
        if (in_string) {
          if (c == '\\') {
            ++end;
          } else if (c == '"') {
            in_string = false;
          }
        } else if (c == '"') {
          in_string = true;
        } else if (c == '{' || c == '[') {
          ++open_brackets;
        } else if ((c == '}' || c == ']') && --open_brackets == 0) {
          ++end;
          break;
        }
      }
      out.append(kRedacted);
      k = std::min(end, s.size());
    } else {
      std::size_t end = v;
      while (end < s.size() && s[end] != ',' && s[end] != '}' && s[end] != ' ')
        ++end;
      out.append(end > v ? std::string(kRedacted) : std::string());
      k = end;
    }
  }
  out.append(s.substr(k));
  return out;
}

// name@domain.tld anywhere.
std::string strip_emails(std::string_view s) {
  std::string out;
  std::size_t k = 0;
  while (true) {
    const auto at = s.find('@', k);
    if (at == std::string_view::npos) break;
    std::size_t start = at;
    while (start > k && is_word(s[start - 1]))
      --start;
    std::size_t end = at + 1;
    while (end < s.size() && is_word(s[end]))
      ++end;
    const auto domain = s.substr(at + 1, end - at - 1);
    if (start < at && domain.find('.') != std::string_view::npos && domain.front() != '.') {
      out.append(s.substr(k, start - k));
      out.append(kRedacted);
    } else {
      out.append(s.substr(k, end - k));
    }
    k = end;
  }
  out.append(s.substr(k));
  return out;
}

// The end of a webhook's secret part: where the address ends in free text.
bool ends_address(char c) {
  return c == ' ' || c == '"' || c == '\'' || c == '\n' || c == '\r' || c == '\t' || c == '?' || c == '#' ||
         c == '<' || c == '>' || c == ')' || c == ']' || c == ',' || c == ';';
}

// Whatever follows `marker` up to the end of the address is withheld; `marker` itself stays. In an
// encoded address (a query value) an "&" ends it too.
std::string strip_after_marker(std::string_view s, std::string_view marker, bool stop_at_slash,
                               bool encoded) {
  std::string out;
  std::size_t k = 0;
  while (true) {
    const std::size_t found = find_ci(s, marker, k);
    if (found == std::string_view::npos) break;
    const std::size_t v = found + marker.size();
    std::size_t end = v;
    while (end < s.size() && !ends_address(s[end]) && !(encoded && s[end] == '&') &&
           !(stop_at_slash && (s[end] == '/' || (encoded && equals_ci(s.substr(end, 3), "%2F")))))
      ++end;
    out.append(s.substr(k, v - k));
    const auto value = s.substr(v, end - v);
    if (!value.empty() && !value.starts_with(kWithheld) && !value.starts_with(kRedacted)) {
      out.append(kWithheld);
    } else {
      out.append(value);
    }
    k = end;
  }
  out.append(s.substr(k));
  return out;
}

// Discord webhook addresses ("discord.com/api/webhooks/<id>/<token>", also discordapp.com and the
// ptb and canary hosts, which end the same way) and Telegram bot addresses
// ("api.telegram.org/bot<token>/…") carry their secret in the path: it is withheld by its form,
// written plainly or percent-encoded.
std::string strip_webhooks(std::string_view s) {
  std::string out = strip_after_marker(s, "/api/webhooks/", false, false);
  out = strip_after_marker(out, "%2Fapi%2Fwebhooks%2F", false, true);
  out = strip_after_marker(out, "api.telegram.org/bot", true, false);
  return strip_after_marker(out, "api.telegram.org%2Fbot", true, true);
}

std::string replace_all(std::string s, std::string_view secret) {
  if (secret.size() < 4) return s;
  std::size_t k = 0;
  while ((k = s.find(secret, k)) != std::string::npos) {
    s.replace(k, secret.size(), kRedacted);
    k += kRedacted.size();
  }
  return s;
}

}  // namespace

bool is_credential_key(std::string_view key) {
  for (auto word : kCredentialWords) {
    if (contains_ci(key, word)) return true;
  }
  return false;
}

namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// `strict`: every key counts and its value runs to the "&" (answer texts). Otherwise (free text) the
// key is the word right before the colon and its value ends at the next blank, so the words around
// them stay; a key with JSON's punctuation is left to the JSON pass.
std::string answer_pieces(std::string_view body, bool strict) {
  std::string out;
  out.reserve(body.size());
  std::size_t start = 0;
  while (true) {
    const auto amp = body.find('&', start);
    const auto piece =
        body.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
    const auto colon = piece.find(':');
    bool blanked = false;
    if (colon != std::string_view::npos) {
      std::size_t key_start = 0;
      if (!strict) {
        key_start = colon;
        while (key_start > 0 && !is_blank(piece[key_start - 1]))
          --key_start;
      }
      auto key = piece.substr(key_start, colon - key_start);
      const auto cut = key.find_first_of(".(");
      if (cut != std::string_view::npos) key = key.substr(0, cut);
      const bool plain_key = strict || key.find_first_of("\"{},[]") == std::string_view::npos;
      if (plain_key && is_credential_key(key)) {
        std::size_t value_start = colon + 1;
        std::size_t value_end = piece.size();
        if (!strict) {
          while (value_start < piece.size() && (piece[value_start] == ' ' || piece[value_start] == '\t'))
            ++value_start;
          value_end = value_start;
          while (value_end < piece.size() && !is_blank(piece[value_end]))
            ++value_end;
        }
        out.append(piece.substr(0, key_start));
        out.append(key);
        out.push_back(':');
        out.append(piece.substr(colon + 1, value_start - colon - 1));
        if (strict || value_end > value_start) out.append(kRedacted);
        out.append(piece.substr(value_end));
        blanked = true;
      }
    }
    if (!blanked) out.append(piece);
    if (amp == std::string_view::npos) break;
    out.push_back('&');
    start = amp + 1;
  }
  return out;
}

}  // namespace

std::string answer(std::string_view body) {
  return answer_pieces(body, true);
}

std::string url(std::string_view address, bool withhold_params) {
  std::string out;
  std::size_t start = 0;
  const std::string clean = strip_userinfo(address);
  const std::string_view s = clean;
  while (true) {
    const auto amp = s.find('&', start);
    const auto piece = s.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
    const auto eq = piece.find('=');
    if (eq != std::string_view::npos) {
      const auto name = piece.substr(0, eq);
      // The legacy "req" value starts with the crypto id.
      const bool legacy_req = ends_with_ci(name, "req") && s.find("req.php?") != std::string_view::npos;
      if (ends_with_ci(name, "sid") || legacy_req || (withhold_params && ends_with_ci(name, "params"))) {
        out.append(piece.substr(0, eq + 1));
        out.append(kWithheld);
      } else {
        out.append(piece);
      }
    } else {
      out.append(piece);
    }
    if (amp == std::string_view::npos) break;
    out.push_back('&');
    start = amp + 1;
  }
  return out;
}

namespace {

struct KnownSecrets {
  std::shared_mutex lock;
  std::set<std::string, std::less<>> values;
};

KnownSecrets& known_secrets() {
  static KnownSecrets* const made = new KnownSecrets();  // never destroyed: logging runs until exit
  return *made;
}

}  // namespace

void remember_secret(std::string_view secret) {
  if (secret.size() < 4) return;
  auto& known = known_secrets();
  std::unique_lock lock(known.lock);
  if (known.values.find(secret) == known.values.end()) known.values.emplace(secret);
}

void forget_secrets_for_testing() {
  auto& known = known_secrets();
  std::unique_lock lock(known.lock);
  known.values.clear();
}

namespace {

std::string redact_text(std::string_view input, std::initializer_list<std::string_view> secrets,
                        bool emails) {
  std::string s(input);
  for (auto secret : secrets)
    s = replace_all(std::move(s), secret);
  {
    auto& known = known_secrets();
    std::shared_lock lock(known.lock);
    // Longest first, so a secret that contains another is replaced whole.
    std::vector<const std::string*> order;
    for (const auto& value : known.values)
      order.push_back(&value);
    std::sort(order.begin(), order.end(), [](const auto* a, const auto* b) { return a->size() > b->size(); });
    for (const auto* value : order)
      s = replace_all(std::move(s), *value);
  }
  s = answer_pieces(s, false);
  s = strip_webhooks(s);
  s = strip_userinfo(s);
  s = strip_params(s);
  s = strip_bearer(s);
  s = strip_json(s);
  if (emails) s = strip_emails(s);
  return s;
}

}  // namespace

std::string text(std::string_view input, std::initializer_list<std::string_view> secrets) {
  return redact_text(input, secrets, true);
}

std::string log_line(std::string_view input) {
  return redact_text(input, {}, false);
}

}  // namespace tovik_sf_core::redact
