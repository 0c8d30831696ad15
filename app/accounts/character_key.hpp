#pragma once
// The key of a character in the per-character stores, marks and files: the server address text as
// the session holds it, "|" and the character's name, both as given. (The wire journal's filter uses
// wire::character_key, a lower-cased form.)

#include <string>
#include <string_view>

namespace tovik_sf_lib::account {

inline std::string character_key(std::string_view server_url, std::string_view name) {
  std::string key;
  key.reserve(server_url.size() + 1 + name.size());
  key.append(server_url).append(1, '|').append(name);
  return key;
}

}  // namespace tovik_sf_lib::account
