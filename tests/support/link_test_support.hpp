/*
 * Loads the link test vector from the source tree and converts between raw bytes and lowercase hex
 * text; a missing or malformed fixture makes the parse throw.
 */
#pragma once
// The known-answer vector and a small link peer, shared by the link tests.

#include <fstream>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

namespace tovik_sf_test::link {

inline nlohmann::json vector() {
  std::ifstream in(TSF_SOURCE_DIR "/tests/fixtures/link/vector.json");
  return nlohmann::json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
}

inline std::string from_hex(const std::string& hex) {
  std::string out;
  // An odd last digit is dropped: "abc" gives the single byte 0xab.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

inline std::string to_hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  // Unsigned, since a negative char would index outside kDigits.
  for (unsigned char b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

}  // namespace tovik_sf_test::link
