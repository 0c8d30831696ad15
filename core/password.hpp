#pragma once
// The password digest of the game protocol: the protocol never carries a plain password.

#include <string>
#include <string_view>

namespace tovik_sf_core {

// SHA-1 of the bytes as 40 lower-case hexadecimal characters.
std::string sha1_hex(std::string_view bytes);

// SHA-1 hex of the password followed by the protocol settings' salt.
std::string hash_password(std::string_view password);

}  // namespace tovik_sf_core
