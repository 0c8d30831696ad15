/*
 * Checks the request addresses and answer decoding of the modern and the legacy protocol, and
 * which of them a host is offered. Modern addresses are compared as whole texts. Legacy ones hold
 * encrypted data and a changing number, so the test takes them apart with a regex, decodes the
 * base64 and decrypts it with its own OpenSSL helper. The fixture resets the protocol settings
 * after each test, even when an ASSERT ends it early; learned endpoints are not part of that
 * reset, so that test uses its own host.
 */
#include "core/protocol/flavour.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <memory>
#include <regex>
#include <set>

#include "core/base64.hpp"
#include "core/protocol_settings.hpp"

namespace tovik_sf_core::protocol {
namespace {

// Only for texts known to parse, since the result is dereferenced unchecked.
Url url(std::string_view text) {
  return *Url::parse(text);
}

// Undoes AES-128 in CBC mode independently of the code under test. OpenSSL reads 16 bytes each
// from key and iv through bare pointers, so both must be at least that long.
std::string decrypt(std::string_view cipher, std::string_view key, std::string_view iv) {
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                      EVP_CIPHER_CTX_free);
  EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr,
                     reinterpret_cast<const unsigned char*>(key.data()),
                     reinterpret_cast<const unsigned char*>(iv.data()));
  // The plain text is filled up with bars, not with OpenSSL's own padding. With padding left on,
  // the final step would take the last byte for a padding length and fail.
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  // One spare block, because OpenSSL may write up to a block more than it was given; the resize
  // below cuts the text to the bytes really written.
  std::string out(cipher.size() + 16, '\0');
  int len = 0;
  int tail = 0;
  EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len,
                    reinterpret_cast<const unsigned char*>(cipher.data()), static_cast<int>(cipher.size()));
  EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + len, &tail);
  out.resize(static_cast<std::size_t>(len + tail));
  return out;
}

class FlavourTest : public ::testing::Test {
 protected:
  void TearDown() override { protocol_settings::reset(); }
};

TEST_F(FlavourTest, ModernAddressesAreExact) {
  const auto modern = make_modern();
  struct Case {
    std::string_view request;
    std::string_view address;
  };
  // The text before the colon becomes req and the rest becomes params in base64, so "1/1" gives
  // MS8x; a missing colon acts like empty parameters. The bytes FB FF give "-_8=", which shows the
  // URL-safe alphabet with its padding kept.
  const Case cases[] = {
      {"Poll:", "https://s1.test/cmd.php?req=Poll&params=&sid=0-00000000000000"},
      {"PlayerBeerBuy", "https://s1.test/cmd.php?req=PlayerBeerBuy&params=&sid=0-00000000000000"},
      {"PlayerAdventureStart:1/1",
       "https://s1.test/cmd.php?req=PlayerAdventureStart&params=MS8x&sid=0-00000000000000"},
      {"PlayerArenaFight:ab/0",
       "https://s1.test/cmd.php?req=PlayerArenaFight&params=YWIvMA%3D%3D&sid=0-00000000000000"},
      {"A:\xfb\xff", "https://s1.test/cmd.php?req=A&params=-_8=&sid=0-00000000000000"},
  };
  for (const auto& c : cases) {
    RequestParts parts{"https://s1.test/", c.request, "00000000000000000000000000000000",
                       "0-00000000000000", "",        1};
    auto address = modern->request_url(parts);
    ASSERT_TRUE(address);
    std::string expected(c.address);
    // Padding is "=" in the address as base64 writes it.
    expected = std::regex_replace(expected, std::regex("%3D"), "=");
    EXPECT_EQ(*address, expected);
  }
  std::string debug;
  modern->debug_form(debug);
  EXPECT_EQ(debug, "Modern");
  EXPECT_EQ(modern->endpoint(), "cmd.php");
  OldSaveMemory memory;
  // Booleans pass through untouched here, unlike in the legacy flavour, which turns them into 1
  // and 0.
  EXPECT_EQ(modern->decode_response("a:true/false", memory), "a:true/false");
}

struct LegacyCase {
  const char* name;
  bool private_family;
  std::string session_id;
  std::string request;
  std::string crypto_key;
  std::string expect_key;  // the key the cipher must decrypt with
};

TEST_F(FlavourTest, LegacyAddressesDecryptBackWithTheChosenKey) {
  protocol_settings::ProtocolSettings s;
  s.legacy_private_key = "PRIVATEKEY123456";
  s.legacy_private_iv = "PRIVATEIV1234567";
  protocol_settings::set(s);
  const std::string def_key = s.legacy_default_key;
  const std::string def_iv = s.legacy_default_iv;
  const std::string sid(32, 'a');
  // A server key of 16 bytes wins for both records. Otherwise the record's own key is used: when
  // the given key is too short, and also when it is just the default key, as the private record
  // shows. The IV stays with the record even under a server key.
  const LegacyCase cases[] = {
      {"default key before a server key", false, sid, "Poll:", def_key, def_key},
      {"server-given key", false, sid, "Poll:", "SERVERKEY0123456", "SERVERKEY0123456"},
      {"private record", true, sid, "Poll:", def_key, "PRIVATEKEY123456"},
      {"private record, server key", true, sid, "Poll:", "SERVERKEY0123456", "SERVERKEY0123456"},
      {"key of the wrong length", false, sid, "Poll:", "short", def_key},
      {"32 bytes get no fill", false, std::string(26, 'b'), "Poll:", def_key, def_key},
      {"33 bytes get fifteen", false, std::string(27, 'b'), "Poll:", def_key, def_key},
  };
  std::set<std::string> rnds;
  for (const auto& c : cases) {
    const auto flavour =
        make_legacy(c.private_family ? private_family_legacy_record() : default_legacy_record());
    const std::string iv = c.private_family ? "PRIVATEIV1234567" : def_iv;
    RequestParts parts{"http://legacy.test/", c.request, c.session_id, "0-12345678901234", c.crypto_key, 42};
    auto address = flavour->request_url(parts);
    ASSERT_TRUE(address) << c.name;
    std::smatch m;
    // The whole address must match. The first group is the cipher text, which follows the
    // request's id without a separator; the second is the changing number. The final 42 is the
    // counter passed in the parts.
    ASSERT_TRUE(std::regex_match(
        *address, m,
        std::regex(
            R"(http://legacy\.test/req\.php\?req=0-12345678901234([A-Za-z0-9_=-]+)&rnd=(0\.[0-9]{7})&c=42)")))
        << *address;
    rnds.insert(m[2]);
    const auto cipher = base64::decode(m[1].str(), base64::Alphabet::UrlSafe);
    ASSERT_TRUE(cipher) << c.name;
    const auto plain = decrypt(*cipher, c.expect_key, iv);
    std::string expected = c.session_id + "|" + c.request;
    const std::size_t unpadded = expected.size();
    // Fills to whole 16-byte blocks. 26 + 1 + 5 = 32 bytes need nothing and must not gain an extra
    // block, while 27 + 1 + 5 = 33 take fifteen bars and become 48.
    while (expected.size() % 16)
      expected += '|';
    EXPECT_EQ(plain, expected) << c.name;
    if (unpadded == 32) {
      EXPECT_EQ(plain.size(), 32u);
    }
    if (unpadded == 33) {
      EXPECT_EQ(plain.size(), 48u);
    }
  }
  // Asks only that the number is not constant; with seven digits a repeat is possible, so
  // demanding seven different ones could fail by chance.
  EXPECT_GT(rnds.size(), 1u);
  std::string debug;
  make_legacy(default_legacy_record())->debug_form(debug);
  EXPECT_EQ(debug, "Legacy { name: \"the original encrypted protocol\", .. }");
  // The debug form may name the protocol but must not give away its key.
  EXPECT_EQ(debug.find(def_key), std::string::npos);
}

// A server key of the wrong length falls back to the record's key, but when that key itself is not
// 16 bytes there is nothing to fall back to, so the request ends in an error instead of an
// address.
TEST_F(FlavourTest, MisconfiguredLegacyKeyIsRefused) {
  protocol_settings::ProtocolSettings s;
  s.legacy_default_key = "too short";
  protocol_settings::set(s);
  RequestParts parts{"http://x.test/", "Poll:", "0", "0-0", "", 1};
  auto address = make_legacy(default_legacy_record())->request_url(parts);
  ASSERT_FALSE(address);
  EXPECT_EQ(address.error().kind(), GameError::Kind::InvalidRequest);
}

TEST_F(FlavourTest, LegacyAnswersRewriteBooleanLists) {
  struct Case {
    const char* in;
    const char* out;
  };
  // A value is rewritten only if it holds a slash and each part is empty, a boolean or a whole
  // number, signs included. A lone "true" stays, "x/true" stays because of the x, and the twenty
  // nines stay because they exceed 64 bits. Pieces without a colon pass through unchanged.
  const Case cases[] = {
      {"a:1/true/false&b:/true/&c:true&d:x/true&e:+5/-7/true", "a:1/1/0&b:/1/&c:true&d:x/true&e:+5/-7/1"},
      {"f:99999999999999999999/true", "f:99999999999999999999/true"},
      {"noval&g:false/", "noval&g:0/"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(rewrite_legacy_booleans(c.in), c.out);
  OldSaveMemory memory;
  const auto legacy = make_legacy(default_legacy_record());
  EXPECT_EQ(legacy->decode_response("x:1/2&y:3", memory), "x:1/2&y:3");
  EXPECT_EQ(legacy->decode_response("x:1/true", memory), "x:1/1");
}

TEST_F(FlavourTest, FlavourListsFollowHostsAndLearnedEndpoints) {
  // Joins the endpoints in list order, so the comparisons below check the order as well as the
  // content.
  auto names = [](const FlavourList& list) {
    std::string out;
    for (const auto& f : list)
      out += std::string(f->endpoint()) + " ";
    return out;
  };
  EXPECT_EQ(names(flavours_for_url(url("https://s12.sfgame.net/"))), "cmd.php ");
  EXPECT_EQ(names(flavours_for_url(url("https://s3.pandorasf.com/"))), "req.php ");
  EXPECT_EQ(flavours_for_url(url("https://s3.pandorasf.com/")).front()->description(), "PandoraSF");
  const auto unknown = url("http://learn.test:8080/");
  // An unknown host is offered both flavours, modern first. Learning an endpoint narrows the list
  // to one, and learning another replaces it.
  EXPECT_EQ(names(flavours_for_url(unknown)), "cmd.php req.php ");
  learn_endpoint(unknown, "req.php");
  EXPECT_EQ(names(flavours_for_url(unknown)), "req.php ");
  // Same host, other port: what was learned for port 8080 does not apply here.
  EXPECT_EQ(names(flavours_for_url(url("http://learn.test:8081/"))), "cmd.php req.php ");
  learn_endpoint(unknown, "cmd.php");
  EXPECT_EQ(names(flavours_for_url(unknown)), "cmd.php ");

  // The key is the host with its port, filled in from the scheme when the URL names none. A scheme
  // without a known default port leaves the bare host, and a URL without a host has no key.
  EXPECT_EQ(url_host_key(url("https://a.test/")), "a.test:443");
  EXPECT_EQ(url_host_key(url("http://a.test/")), "a.test:80");
  EXPECT_EQ(url_host_key(url("ws://a.test:9/")), "a.test:9");
  EXPECT_EQ(url_host_key(url("gopher://a.test/")), "a.test");
  EXPECT_EQ(url_host_key(url("mailto:x")), std::nullopt);
}

}  // namespace
}  // namespace tovik_sf_core::protocol
