#include "core/redact.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "core/misc.hpp"
#include "core/utf8.hpp"

namespace tovik_sf_core::redact {
namespace {

constexpr std::array<std::string_view, 8> kCredentialWords = {"sessionid", "crypto", "cryptoid", "cryptokey",
                                                              "token",     "bearer", "email",    "password"};

// Query and form names that carry secrets on their own ("sid", "pw_hash", ...).
constexpr std::array<std::string_view, 6> kSecretNames = {"sid", "pw", "pass", "pwhash", "pw_hash", "secret"};

// ASCII only: every pattern here is ASCII, and every log line passes through these scans.
char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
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
  if (needle.empty()) return from <= hay.size() ? from : std::string_view::npos;
  // Only the places that start like the needle are compared.
  const char first[] = {lower(needle[0]), upper(needle[0])};
  const std::string_view starts(first, 2);
  for (std::size_t j = hay.find_first_of(starts, from);
       j != std::string_view::npos && j + needle.size() <= hay.size(); j = hay.find_first_of(starts, j + 1)) {
    if (equals_ci(hay.substr(j, needle.size()), needle)) return j;
  }
  return std::string_view::npos;
}

// How a text writes the punctuation of an address: as it is, with JSON's escaped slash, or
// percent-encoded once (an address carried in a query) or twice (that query carried in another).
struct Spelling {
  std::string_view slash;
  std::string_view colon;
  std::string_view at;
  std::string_view question;
  std::string_view hash;
  bool coded;
  bool escaped;
};

constexpr std::array<Spelling, 4> kSpellings = {{
    {"/", ":", "@", "?", "#", false, false},
    {"\\/", ":", "@", "?", "#", false, true},
    {"%2F", "%3A", "%40", "%3F", "%23", true, false},
    {"%252F", "%253A", "%2540", "%253F", "%2523", true, false},
}};

bool starts_with_ci(std::string_view s, std::size_t at, std::string_view prefix) {
  return at <= s.size() && equals_ci(s.substr(at, prefix.size()), prefix);
}

std::string scheme_end(const Spelling& form) {
  return std::string(form.colon) + std::string(form.slash) + std::string(form.slash);
}

// The length of what ends an address's authority at `at`: "/", "?", "#", a blank or a quote, in
// JSON text a backslash (every escape), and in a percent-encoded address also "&" and the encoded
// "/", "?" and "#".
std::size_t authority_end_length(std::string_view s, std::size_t at, const Spelling& form) {
  const char c = s[at];
  if (c == '/' || c == '?' || c == '#' || c == ' ' || c == '"' || c == '\n') return 1;
  if (form.escaped && c == '\\') return 1;
  if (!form.coded) return 0;
  if (c == '&' || c == '\'' || c == '\r' || c == '\t') return 1;
  for (const std::string_view end : {form.slash, form.question, form.hash}) {
    if (starts_with_ci(s, at, end)) return end.size();
  }
  return 0;
}

// The user information of an authority ends at its last "@" (or its encoded form); npos without one.
std::size_t userinfo_end(std::string_view authority, const Spelling& form) {
  std::size_t found = authority.rfind('@');
  if (form.coded) {
    const std::size_t n = form.at.size();
    for (std::size_t j = authority.size(); j >= n; --j) {
      if (equals_ci(authority.substr(j - n, n), form.at)) {
        if (found == std::string_view::npos || j - n > found) found = j - n;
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

// Blanks user:password@ in every "scheme://user:password@host" of the text, in each spelling of
// the address ("scheme%3A%2F%2Fuser%3Apassword%40host" in a query, "scheme:\/\/…" in JSON, ...).
std::string strip_userinfo(std::string_view s) {
  std::string out;
  std::size_t k = 0;
  std::array<std::string, kSpellings.size()> markers;
  // Each spelling's next place is looked for again only once the scan has passed it.
  std::array<std::size_t, kSpellings.size()> next{};
  for (std::size_t f = 0; f < kSpellings.size(); ++f) {
    markers[f] = scheme_end(kSpellings[f]);
    next[f] = find_ci(s, markers[f], 0);
  }
  while (k < s.size()) {
    std::size_t chosen = kSpellings.size();
    for (std::size_t f = 0; f < kSpellings.size(); ++f) {
      if (next[f] != std::string_view::npos && next[f] < k) next[f] = find_ci(s, markers[f], k);
      if (next[f] != std::string_view::npos && (chosen == kSpellings.size() || next[f] < next[chosen]))
        chosen = f;
    }
    if (chosen == kSpellings.size()) break;
    const Spelling& form = kSpellings[chosen];
    const std::size_t auth = next[chosen] + markers[chosen].size();
    std::size_t end = auth;
    while (end < s.size() && authority_end_length(s, end, form) == 0)
      ++end;
    const auto at = userinfo_end(s.substr(auth, end - auth), form);
    out.append(s.substr(k, auth - k));
    if (at == std::string_view::npos && chosen == 0) {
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

constexpr std::size_t kLongestTypedUserinfo = 512;

// Whether `at` starts a host, with or without ":port" (a name, which may hold non-ASCII letters, an
// IPv4 address or a bracketed IPv6 one, then one to five digits that no word character follows). A
// host followed by another "@" is still user information.
bool host_at(std::string_view s, std::size_t at) {
  std::size_t j = at;
  if (j < s.size() && s[j] == '[') {
    constexpr std::size_t kLongestIpv6 = 45;
    ++j;
    while (j < s.size() && j - at <= kLongestIpv6 &&
           (std::isxdigit(static_cast<unsigned char>(s[j])) || s[j] == ':' || s[j] == '.'))
      ++j;
    if (j == at + 1 || j == s.size() || s[j] != ']') return false;
    ++j;
  } else {
    while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '.' || s[j] == '-' ||
                            static_cast<unsigned char>(s[j]) >= 0x80))
      ++j;
    if (j == at) return false;
  }
  if (j == s.size()) return true;
  if (s[j] != ':') return s[j] != '@' && !is_word(s[j]);
  const std::size_t port = ++j;
  while (j < s.size() && j - port < 6 && s[j] >= '0' && s[j] <= '9')
    ++j;
  return j > port && j - port <= 5 && (j == s.size() || !is_word(s[j]) || s[j] == '.');
}

// The next "@" of a text at or after `from`, as written or as "%40" or "\u0040": where it is and its
// length; npos when there is none.
std::pair<std::size_t, std::size_t> next_at_sign(std::string_view s, std::size_t from) {
  std::pair<std::size_t, std::size_t> best{std::string_view::npos, 0};
  const auto consider = [&](std::size_t found, std::size_t length) {
    if (found < best.first) best = {found, length};
  };
  consider(s.find('@', from), 1);
  consider(find_ci(s, "%40", from), 3);
  consider(s.find("\\u0040", from), 6);
  return best;
}

// Where the colon between user and password is in `userinfo`, as written or as "%3A", and its
// length; npos when there is none.
std::pair<std::size_t, std::size_t> userinfo_colon(std::string_view userinfo) {
  const std::size_t plain = userinfo.find(':');
  const std::size_t coded = find_ci(userinfo, "%3A", 0);
  if (coded < plain) return {coded, 3};
  return {plain, 1};
}

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "user:password@host" without a scheme (a proxy as typed, its port or not, the "@" or the ":"
// percent-encoded or escaped as in JSON, the user possibly empty): the user and password are
// withheld, as in an address with a scheme. Without a password the text stays, as does a "mailto:"
// address (log lines name accounts as "login@host") and digits on both sides of the colon (a ratio
// or a time, "3:1@level 40").
std::string strip_bare_userinfo(std::string_view s) {
  std::string out;
  std::size_t k = 0;
  std::size_t after_last = 0;  // just after the previous "@host:port"
  for (auto found = next_at_sign(s, 0); found.first != std::string_view::npos;
       found = next_at_sign(s, found.first + found.second)) {
    const auto [at, at_length] = found;
    if (!host_at(s, at + at_length)) continue;
    const std::size_t floor =
        std::max(after_last, at > kLongestTypedUserinfo ? at - kLongestTypedUserinfo : std::size_t{0});
    after_last = at + at_length;
    std::size_t word = at;
    while (true) {
      while (word > floor && !is_space_or_quote(s[word - 1]))
        --word;
      // A "'" is a password's too: it ends the word only where a colon follows it.
      if (word == floor || s[word - 1] != '\'' ||
          userinfo_colon(s.substr(word, at - word)).first != std::string_view::npos)
        break;
      --word;
    }
    const auto userinfo = s.substr(word, at - word);
    const auto [colon, colon_length] = userinfo_colon(userinfo);
    // An address with a scheme is the other pass's; a password is not empty.
    if (colon == std::string_view::npos || colon + colon_length == userinfo.size() ||
        userinfo.find("//") != std::string_view::npos || userinfo.find(":\\/\\/") != std::string_view::npos ||
        find_ci(userinfo, "%2F%2F", 0) != std::string_view::npos)
      continue;
    // The user is the name right before the colon, perhaps none; a "proxy=" or "(" before it stays.
    std::size_t user = word + colon;
    while (user > word && is_word(s[user - 1]))
      --user;
    const auto user_name = s.substr(user, word + colon - user);
    if (tovik_sf_core::ascii_lower(user_name) == "mailto" ||
        (all_digits(user_name) && all_digits(userinfo.substr(colon + colon_length))))
      continue;
    out.append(s.substr(k, user - k));
    out.append(kWithheld);
    k = at;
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

// The length of a Discord webhook path's start at `at` in this spelling: "/api/webhooks/" or, with
// an API version, "/api/v10/webhooks/"; 0 when there is none.
std::size_t discord_marker(std::string_view s, std::size_t at, const Spelling& form) {
  std::size_t j = at;
  const auto take = [&](std::string_view part) {
    if (!starts_with_ci(s, j, part)) return false;
    j += part.size();
    return true;
  };
  if (!take(form.slash) || !take("api") || !take(form.slash)) return 0;
  if (j < s.size() && lower(s[j]) == 'v') {
    std::size_t digits = j + 1;
    while (digits < s.size() && s[digits] >= '0' && s[digits] <= '9')
      ++digits;
    if (digits > j + 1 && starts_with_ci(s, digits, form.slash)) j = digits + form.slash.size();
  }
  return take("webhooks") && take(form.slash) ? j - at : 0;
}

// The length of a Telegram bot address's start at `at` in this spelling ("api.telegram.org/bot").
std::size_t telegram_marker(std::string_view s, std::size_t at, const Spelling& form) {
  constexpr std::string_view kHost = "api.telegram.org";
  if (!starts_with_ci(s, at, kHost) || !starts_with_ci(s, at + kHost.size(), form.slash)) return 0;
  const std::size_t bot = at + kHost.size() + form.slash.size();
  return starts_with_ci(s, bot, "bot") ? bot + 3 - at : 0;
}

using MarkerAt = std::size_t (*)(std::string_view, std::size_t, const Spelling&);

// Whatever follows a marker up to the end of the address is withheld; the marker itself stays. In an
// encoded address (a query value) an "&" ends it too, in JSON text any escape but an escaped slash.
std::string strip_after_marker(std::string_view s, MarkerAt marker_at, std::string_view first_letter,
                               bool stop_at_slash, const Spelling& form) {
  std::string out;
  std::size_t k = 0;
  std::size_t from = 0;
  while (true) {
    std::size_t found = std::string_view::npos;
    std::size_t length = 0;
    for (std::size_t j = find_ci(s, first_letter, from); j != std::string_view::npos;
         j = find_ci(s, first_letter, j + 1)) {
      if ((length = marker_at(s, j, form)) > 0) {
        found = j;
        break;
      }
    }
    if (found == std::string_view::npos) break;
    const std::size_t v = found + length;
    std::size_t end = v;
    while (end < s.size() && !ends_address(s[end]) && !(form.coded && s[end] == '&') &&
           !(form.escaped && s[end] == '\\' && !starts_with_ci(s, end, form.slash)) &&
           !(stop_at_slash && (s[end] == '/' || starts_with_ci(s, end, form.slash))))
      ++end;
    out.append(s.substr(k, v - k));
    const auto value = s.substr(v, end - v);
    if (!value.empty() && !value.starts_with(kWithheld) && !value.starts_with(kRedacted)) {
      out.append(kWithheld);
    } else {
      out.append(value);
    }
    k = end;
    from = end;
  }
  out.append(s.substr(k));
  return out;
}

// Discord webhook addresses ("discord.com/api/webhooks/<id>/<token>", also with an API version,
// discordapp.com and the ptb and canary hosts, which end the same way) and Telegram bot addresses
// ("api.telegram.org/bot<token>/…") carry their secret in the path: it is withheld by its form, in
// every spelling of the address.
std::string strip_webhooks(std::string_view s) {
  std::string out(s);
  if (find_ci(s, "webhooks", 0) == std::string_view::npos &&
      find_ci(s, "api.telegram.org", 0) == std::string_view::npos)
    return out;
  for (const auto& form : kSpellings) {
    out = strip_after_marker(out, discord_marker, form.slash, false, form);
    out = strip_after_marker(out, telegram_marker, "api.telegram.org", true, form);
  }
  return out;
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

bool is_unreserved(char c) {
  const auto u = static_cast<unsigned char>(c);
  return std::isalnum(u) || c == '-' || c == '.' || c == '_' || c == '~';
}

std::string percent_encoded(std::string_view value, bool lower_hex) {
  const char* digits = lower_hex ? "0123456789abcdef" : "0123456789ABCDEF";
  std::string out;
  for (const char c : value) {
    const auto u = static_cast<unsigned char>(c);
    if (is_unreserved(c)) {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(digits[u >> 4]);
      out.push_back(digits[u & 0x0F]);
    }
  }
  return out;
}

std::string json_escaped(std::string_view value, bool slash) {
  std::string out;
  for (const char c : value) {
    if (c == '"' || c == '\\' || (slash && c == '/')) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// A secret as it may stand in a text: as it is, inside a JSON string (slashes escaped or not), and
// percent-encoded once or twice.
std::vector<std::string> spellings_of(std::string_view secret) {
  std::vector<std::string> out{std::string(secret)};
  const auto add = [&](std::string spelling) {
    if (std::find(out.begin(), out.end(), spelling) == out.end()) out.push_back(std::move(spelling));
  };
  add(json_escaped(secret, false));
  add(json_escaped(secret, true));
  const std::string once = percent_encoded(secret, false);
  add(once);
  add(percent_encoded(secret, true));
  add(percent_encoded(once, false));
  return out;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  const char l = lower(c);
  return l >= 'a' && l <= 'f' ? l - 'a' + 10 : -1;
}

// One round of percent-decoding. With `origin` (for each byte of `value`, where it begins in the
// first text, and that text's length last), the same is kept for the decoded bytes.
std::string percent_decoded(std::string_view value, std::vector<std::uint32_t>* origin = nullptr) {
  std::string out;
  out.reserve(value.size());
  std::vector<std::uint32_t> from;
  if (origin != nullptr) from.reserve(value.size() + 1);
  for (std::size_t j = 0; j < value.size(); ++j) {
    if (origin != nullptr) from.push_back((*origin)[j]);
    if (value[j] == '%' && j + 2 < value.size() && hex_value(value[j + 1]) >= 0 &&
        hex_value(value[j + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(value[j + 1]) * 16 + hex_value(value[j + 2])));
      j += 2;
    } else {
      out.push_back(value[j]);
    }
  }
  if (origin != nullptr) {
    from.push_back(origin->back());
    *origin = std::move(from);
  }
  return out;
}

// The four hex digits of a JSON "\\u" escape at `at`, or -1.
int hex4_at(std::string_view value, std::size_t at) {
  if (at + 4 > value.size()) return -1;
  int code = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    const int digit = hex_value(value[at + k]);
    if (digit < 0) return -1;
    code = code * 16 + digit;
  }
  return code;
}

// One round of undoing JSON string escapes ("\\u005f", a surrogate pair, "\\/", "\\n", ...), keeping
// `origin` as `percent_decoded` does. An escape that is not one (a lone surrogate) stays as written.
std::string json_unescaped(std::string_view value, std::vector<std::uint32_t>& origin) {
  std::string out;
  out.reserve(value.size());
  std::vector<std::uint32_t> from;
  from.reserve(value.size() + 1);
  for (std::size_t j = 0; j < value.size(); ++j) {
    const std::size_t before = out.size();
    std::size_t taken = 1;
    if (value[j] == '\\' && j + 1 < value.size()) {
      const char e = value[j + 1];
      const std::string_view simple = "\"\\/bfnrt";
      const std::string_view meant = "\"\\/\b\f\n\r\t";
      if (const auto k = simple.find(e); k != std::string_view::npos) {
        out.push_back(meant[k]);
        taken = 2;
      } else if (e == 'u') {
        const int high = hex4_at(value, j + 2);
        if (high >= 0 && (high < 0xD800 || high > 0xDFFF)) {
          utf8::append(out, static_cast<char32_t>(high));
          taken = 6;
        } else if (high >= 0xD800 && high <= 0xDBFF && j + 7 < value.size() && value[j + 6] == '\\' &&
                   value[j + 7] == 'u') {
          const int low = hex4_at(value, j + 8);
          if (low >= 0xDC00 && low <= 0xDFFF) {
            utf8::append(out, 0x10000 + ((static_cast<char32_t>(high) - 0xD800) << 10) +
                                  (static_cast<char32_t>(low) - 0xDC00));
            taken = 12;
          }
        }
      }
    }
    if (taken == 1) out.push_back(value[j]);
    from.insert(from.end(), out.size() - before, origin[j]);
    j += taken - 1;
  }
  from.push_back(origin.back());
  origin = std::move(from);
  return out;
}

// JSON escapes and percent-encoding are undone this many rounds at most, in a text of this many
// bytes at most: a hostile text costs a few passes over it, never more. A longer text is matched as
// it is written.
constexpr int kDecodeRounds = 8;
constexpr std::size_t kDecodeBudget = 1 << 20;

// Every place where, once its JSON escapes and percent-encoding are undone (until the text no longer
// changes), the text holds one of the secrets is blanked, however often each of its bytes was
// encoded or escaped.
std::string hide_encoded_secrets(std::string s, const std::vector<std::string_view>& secrets) {
  if (s.size() > kDecodeBudget || s.find_first_of("%\\") == std::string::npos) return s;
  std::vector<std::uint32_t> origin(s.size() + 1);
  for (std::size_t j = 0; j < origin.size(); ++j)
    origin[j] = static_cast<std::uint32_t>(j);
  std::string decoded = s;
  for (int round = 0; round < kDecodeRounds; ++round) {
    // Each step shortens the text exactly when it undid something.
    std::string next = json_unescaped(decoded, origin);
    next = percent_decoded(next, &origin);
    if (next.size() == decoded.size()) break;
    decoded = std::move(next);
  }
  if (decoded.size() == s.size()) return s;
  // Spans of the written text to blank, as [begin, end).
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  for (const auto secret : secrets) {
    if (secret.size() < 4) continue;
    for (auto at = decoded.find(secret); at != std::string::npos;
         at = decoded.find(secret, at + secret.size())) {
      // The match may end inside the bytes of one escape: the whole escape goes.
      std::size_t end = at + secret.size();
      while (end < decoded.size() && origin[end] == origin[end - 1])
        ++end;
      spans.emplace_back(origin[at], origin[end]);
    }
  }
  if (spans.empty()) return s;
  std::sort(spans.begin(), spans.end());
  std::string out;
  std::size_t k = 0;
  for (const auto& [begin, end] : spans) {
    if (end <= k) continue;
    if (begin >= k) {
      out.append(s, k, begin - k);
      out.append(kRedacted);
    }
    k = end;
  }
  out.append(s, k);
  return out;
}

// The password of "scheme://user:password@host…", empty without one.
std::string_view address_password(std::string_view address) {
  const auto scheme = address.find("://");
  if (scheme == std::string_view::npos) return {};
  const auto rest = address.substr(scheme + 3);
  const auto at = rest.substr(0, rest.find_first_of("/?#")).rfind('@');
  if (at == std::string_view::npos) return {};
  const auto userinfo = rest.substr(0, at);
  const auto colon = userinfo.find(':');
  return colon == std::string_view::npos ? std::string_view{} : userinfo.substr(colon + 1);
}

// The token of a webhook address ".../webhooks/<id>/<token>", empty when the address has no such path.
std::string_view webhook_token(std::string_view address) {
  const auto path = address.find("/webhooks/");
  if (path == std::string_view::npos) return {};
  auto rest = address.substr(path + std::string_view("/webhooks/").size());
  rest = rest.substr(0, rest.find_first_of("?#"));
  const auto slash = rest.find('/');
  if (slash == std::string_view::npos) return {};
  const auto token = rest.substr(slash + 1);
  return token.substr(0, token.find('/'));
}

}  // namespace

void remember_secret(std::string_view secret) {
  if (secret.size() < 4) return;
  auto& known = known_secrets();
  const auto spellings = spellings_of(secret);
  std::unique_lock lock(known.lock);
  for (const auto& spelling : spellings)
    if (known.values.find(spelling) == known.values.end()) known.values.emplace(spelling);
}

void remember_address_password(std::string_view address) {
  const auto password = address_password(address);
  remember_secret(password);
  if (const auto decoded = percent_decoded(password); decoded != password) remember_secret(decoded);
}

void remember_webhook(std::string_view address) {
  remember_secret(address);
  remember_address_password(address);
  remember_secret(webhook_token(address));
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
  for (auto secret : secrets) {
    if (secret.size() < 4) continue;
    auto spellings = spellings_of(secret);
    std::sort(spellings.begin(), spellings.end(),
              [](const auto& a, const auto& b) { return a.size() > b.size(); });
    for (const auto& spelling : spellings)
      s = replace_all(std::move(s), spelling);
  }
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
    // Spelt in a way none of the above is: encoded more often, or in other places ("_" as "%5F").
    std::vector<std::string_view> all(secrets.begin(), secrets.end());
    for (const auto* value : order)
      all.emplace_back(*value);
    s = hide_encoded_secrets(std::move(s), all);
  }
  s = answer_pieces(s, false);
  s = strip_webhooks(s);
  s = strip_userinfo(s);
  s = strip_bare_userinfo(s);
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
