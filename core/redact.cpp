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

// Blanks user:password@ in every "scheme://user:password@host" of the text.
std::string strip_userinfo(std::string_view s) {
  std::string out;
  std::size_t k = 0;
  while (k < s.size()) {
    const auto scheme = s.find("://", k);
    if (scheme == std::string_view::npos) break;
    const std::size_t auth = scheme + 3;
    std::size_t end = auth;
    while (end < s.size() && s[end] != '/' && s[end] != '?' && s[end] != '#' && s[end] != ' ' &&
           s[end] != '"' && s[end] != '\n') {
      ++end;
    }
    const auto at = s.substr(auth, end - auth).rfind('@');
    out.append(s.substr(k, auth - k));
    if (at != std::string_view::npos) {
      out.append(kWithheld);
      out.push_back('@');
      out.append(s.substr(auth + at + 1, end - auth - at - 1));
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

// Whatever follows `marker` up to the end of the address is withheld; `marker` itself stays.
std::string strip_after_marker(std::string_view s, std::string_view marker, bool stop_at_slash) {
  std::string out;
  std::size_t k = 0;
  while (true) {
    std::size_t found = std::string_view::npos;
    for (std::size_t j = k; j + marker.size() <= s.size(); ++j) {
      if (equals_ci(s.substr(j, marker.size()), marker)) {
        found = j;
        break;
      }
    }
    if (found == std::string_view::npos) break;
    const std::size_t v = found + marker.size();
    std::size_t end = v;
    while (end < s.size() && !ends_address(s[end]) && !(stop_at_slash && s[end] == '/'))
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
// ("api.telegram.org/bot<token>/…") carry their secret in the path: it is withheld by its form.
std::string strip_webhooks(std::string_view s) {
  std::string out = strip_after_marker(s, "/api/webhooks/", false);
  return strip_after_marker(out, "api.telegram.org/bot", true);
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

// `strict`: every key counts (answer texts); otherwise only keys that look like answer keys, so that
// JSON and prose in free text are left to the other passes.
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
      auto key = piece.substr(0, colon);
      const auto cut = key.find_first_of(".(");
      if (cut != std::string_view::npos) key = key.substr(0, cut);
      const bool plain_key = strict || key.find_first_of("\"{},[]") == std::string_view::npos;
      if (plain_key && is_credential_key(key)) {
        out.append(key);
        out.push_back(':');
        out.append(kRedacted);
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
