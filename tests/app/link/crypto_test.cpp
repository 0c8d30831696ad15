/*
 * Checks the link's key schedule, sealing, point decoding, pairing codes and call window against
 * fixed answers. The first test follows one handshake in the order its values depend on one
 * another: scalars give public keys, these the shared secret, which with the code and both nonces
 * gives the direction keys, the proofs and the sealed call. The later tests feed edge inputs to
 * single functions. The random source is shared state, so the test that replaces it also puts it
 * back.
 */
#include "app/link/crypto.hpp"

#include <gtest/gtest.h>

#include "app/link/sessions.hpp"
#include "core/base64.hpp"
#include "tests/support/link_test_support.hpp"

namespace tovik_sf_lib::link::crypto {
namespace {

using tovik_sf_test::link::from_hex;
using tovik_sf_test::link::to_hex;
namespace b64 = tovik_sf_core::base64;

TEST(LinkCrypto, ReproducesTheKnownAnswerVector) {
  const auto v = tovik_sf_test::link::vector();
  const auto& in = v["inputs"];
  const auto& hs = v["handshake"];
  ASSERT_EQ(v["label"], std::string(protocol_label()));

  const auto client = KeyPair::from_scalar(from_hex(in["client_private"]));
  const auto server = KeyPair::from_scalar(from_hex(in["server_private"]));
  ASSERT_TRUE(client && server);
  EXPECT_EQ(to_hex(client->public_key()), hs["cpub"]);
  EXPECT_EQ(to_hex(server->public_key()), hs["spub"]);
  const auto shared = server->agree(client->public_key());
  ASSERT_TRUE(shared);
  EXPECT_EQ(to_hex(*shared), hs["shared_secret"]);
  // Agreement is symmetric: either side's private key with the other's public key gives the same
  // secret. Both sides here are optionals, so a failed agreement would not match either.
  EXPECT_EQ(client->agree(server->public_key()), shared);

  EXPECT_EQ(normalize_code(in["code"].get<std::string>()).str(), hs["normalized_code"]);
  const std::string cnonce = from_hex(in["cnonce"]);
  const std::string snonce = from_hex(in["snonce"]);
  // The order inside each argument counts: client nonce before server nonce, shared secret before
  // the normalised code. Swapping either pair gives another prk, and with it other keys.
  EXPECT_EQ(to_hex(hkdf_extract(cnonce + snonce,
                                shared->str() + normalize_code(in["code"].get<std::string>()).str())),
            hs["prk"]);
  const Keys keys = derive_keys(*shared, hs["normalized_code"].get<std::string>(), cnonce, snonce);
  EXPECT_EQ(to_hex(keys.c2s.key), hs["c2s_key"]);
  EXPECT_EQ(to_hex(keys.s2c.key), hs["s2c_key"]);
  EXPECT_EQ(to_hex(keys.c2s.nonce_prefix), hs["c2s_nonce"]);
  EXPECT_EQ(to_hex(keys.s2c.nonce_prefix), hs["s2c_nonce"]);
  EXPECT_EQ(to_hex(keys.confirm), hs["confirm_key"]);
  // Both proofs take the client's public key first, whichever side makes them; only the role word
  // tells them apart.
  EXPECT_EQ(to_hex(proof(keys.confirm, "server", client->public_key(), server->public_key())),
            hs["server_proof"]);
  EXPECT_EQ(to_hex(proof(keys.confirm, "client", client->public_key(), server->public_key())),
            hs["client_proof"]);

  const std::string sid = v["call"]["request"]["sid"];
  const auto sealed_call = seal(keys.c2s, 0, sid, v["call"]["plain"].get<std::string>());
  ASSERT_TRUE(sealed_call);
  EXPECT_EQ(b64::encode(*sealed_call), v["call"]["request"]["data"]);
  const auto answer =
      open(keys.s2c, 0, sid,
           *b64::decode(v["answer"]["reply"]["data"].get<std::string>(), b64::Alphabet::Standard));
  EXPECT_EQ(answer, v["answer"]["plain"].get<std::string>());
  // Another counter, another session id or the other direction's key does not open it.
  const std::string sealed_answer =
      *b64::decode(v["answer"]["reply"]["data"].get<std::string>(), b64::Alphabet::Standard);
  EXPECT_FALSE(open(keys.s2c, 1, sid, sealed_answer));
  EXPECT_FALSE(open(keys.s2c, 0, "x" + sid, sealed_answer));
  EXPECT_FALSE(open(keys.c2s, 0, sid, sealed_answer));
  EXPECT_FALSE(open(keys.s2c, 0, sid, sealed_answer.substr(0, 15)));
}

TEST(LinkCrypto, PointFormsAreCheckedByTheirFirstByteAndLength) {
  const auto v = tovik_sf_test::link::vector();
  const std::string full = from_hex(v["handshake"]["cpub"]);
  // An uncompressed point is 65 bytes: the form byte, x at 1 to 32 and y at 33 to 64, big-endian.
  // The lowest bit of byte 64 is therefore y's parity.
  const std::string x = full.substr(1, 32);
  const bool y_odd = (static_cast<unsigned char>(full[64]) & 1) != 0;
  const std::string compressed = std::string(1, y_odd ? '\x03' : '\x02') + x;
  const std::string other_root = std::string(1, y_odd ? '\x02' : '\x03') + x;
  // The hybrid form OpenSSL would take: 0x06/0x07 with x, y and the parity in the first byte.
  const std::string hybrid = std::string(1, y_odd ? '\x07' : '\x06') + full.substr(1);
  // Length and form byte stay right, so only a check of the curve equation can refuse this one.
  const std::string off_curve = full.substr(0, 64) + static_cast<char>(full[64] ^ 1);

  EXPECT_EQ(decode_point(full), full);
  EXPECT_EQ(decode_point(compressed), full);
  ASSERT_TRUE(decode_point(other_root));
  EXPECT_NE(decode_point(other_root), full);
  // The compact form means the smaller root, whichever parity it has.
  const std::string y = full.substr(33);
  const std::string minus_y = decode_point(other_root)->substr(33);
  // Comparing strings of equal length compares their bytes as unsigned, which for big-endian
  // numbers is the numeric order, so std::min picks the smaller root.
  EXPECT_EQ(decode_point("\x05" + x)->substr(33), std::min(y, minus_y));

  // A coordinate must lie below the field's prime. An x equal to it must be refused, not reduced
  // to 0.
  const std::string p_bytes = from_hex("ffffffff00000001000000000000000000000000ffffffffffffffffffffffff");
  for (const std::string& refused :
       {std::string(1, '\0'), std::string(), hybrid, off_curve, full.substr(0, 64), full + '\0',
        compressed + '\0', std::string("\x05") + p_bytes, std::string("\x02") + p_bytes,
        std::string("\x01") + x, std::string("\x04")})
    EXPECT_FALSE(decode_point(refused)) << to_hex(refused);
}

TEST(LinkCrypto, CodesAreDrawnFromTheAlphabetAndNormalisedByAsciiOnly) {
  // The alphabet has 32 characters, without I, L, O and U, so each can carry 5 bits and a code of
  // 16 up to 80.
  for (int i = 0; i < 20; ++i) {
    const std::string code = new_pairing_code();
    ASSERT_EQ(code.size(), 16u);
    EXPECT_EQ(code.find_first_not_of("0123456789ABCDEFGHJKMNPQRSTVWXYZ"), std::string::npos) << code;
  }
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"----", ""},
      {"abcd-efgh-ijkl-mnop", "ABCDEFGHIJKLMNOP"},
      {"Ab 1\t2\xc3\xa4z", "AB12Z"},  // non-ASCII letters are dropped, never mapped
      {"ILOU", "ILOU"},
  };
  for (const auto& [typed, normalised] : cases)
    EXPECT_EQ(normalize_code(typed), normalised) << typed;
}

TEST(LinkCrypto, AFailedRandomSourceStopsTheCodeAndNamesTheSource) {
  testing::set_random_source([](std::size_t) { return std::nullopt; });
  std::string message;
  try {
    (void)new_pairing_code();
  } catch (const std::runtime_error& e) {
    message = e.what();
  }
  // Restored before the checks, as the source outlives this test. Had nothing been thrown, message
  // would still be empty and the first check would fail.
  testing::set_random_source({});
  EXPECT_TRUE(message.starts_with("the operating system's random number generator")) << message;
  EXPECT_EQ(new_pairing_code().size(), 16u);

  std::string secret = "shared secret";
  wipe(secret);
  EXPECT_EQ(secret, std::string(13, '\0'));
}

TEST(LinkCallWindow, AcceptsEachCounterOnceWithinTheLast64) {
  struct Step {
    std::uint64_t ctr;
    bool accepted;
  };
  const std::vector<std::vector<Step>> runs = {
      {{5, true}, {5, false}, {6, true}, {4, true}, {4, false}},
      {{6, true}, {5, true}, {6, false}},              // out of order, both served once
      {{100, true}, {37, true}, {36, false}},          // 63 below is in, 64 below is out
      {{0, true}, {64, true}, {0, false}, {1, true}},  // a shift of 64 empties the window
      {{0, true}, {UINT64_MAX, true}, {UINT64_MAX - 63, true}, {0, false}},
  };
  for (const auto& run : runs) {
    // Each run starts with a new window, as the steps within a run build on one another.
    link::CallWindow window;
    for (const auto& step : run) {
      // The listener's look at a call records nothing: what it says, accept then does.
      EXPECT_EQ(window.fresh(step.ctr), step.accepted) << step.ctr;
      EXPECT_EQ(window.accept(step.ctr), step.accepted) << step.ctr;
    }
  }
}

}  // namespace
}  // namespace tovik_sf_lib::link::crypto
