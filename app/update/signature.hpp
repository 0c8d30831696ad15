#pragma once
// Checks the minisign signature of an update package before anything is installed. Both forms that
// minisign writes are accepted: the prehashed one ("ED", BLAKE2b-512 of the package, the default of
// minisign 0.11) and the legacy one ("Ed", the package itself). The trusted comment's global
// signature is checked too, and the signature's key id must be the public key's.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace tovik_sf_lib::update {

// The value the configuration carries until a build is given the public half of its signing key; it
// is not a key, so every update is refused with a message that says why.
inline constexpr std::string_view kPlaceholderPublicKey =
    "Zq8Xw3Rt6Yp1Lm9Ks4Dh7Fj2Gn5Bv0Ca8Ee3Ii6Oo9Uu2Aa5Ww8Qq1Zz4Xx7Cc0Vv3Bb6Nn9Mm2Ll5Kk8Jj1Hh4Gg7Ff0Dd3Ss6Pp9Oo"
    "2Ii5Uu8"
    "Yy1Tt4Rr7Ee0Ww3Qq6Aa9Zz2Xx5Cc8Vv1Bb4Nn7Mm";

struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// Reads the key setting: the base64 encoding of minisign's two-line public-key text, the text
// itself, or only its key line.
std::expected<PublicKey, std::string> parse_public_key(std::string_view setting);

// Verifies `signature` (the .minisig text, or its base64 encoding as update feeds carry it) over
// `package` with the key of `public_key_setting`.
std::expected<void, std::string> verify_signature(std::span<const std::uint8_t> package,
                                                  std::string_view signature,
                                                  std::string_view public_key_setting);

}  // namespace tovik_sf_lib::update
