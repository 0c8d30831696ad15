#include "core/base64.hpp"

#include <gtest/gtest.h>

namespace {

using tovik_sf_core::base64::Alphabet;
namespace base64 = tovik_sf_core::base64;

struct EncodeCase {
  std::string bytes;
  std::string standard_padded;
  std::string url_safe_unpadded;
};

// RFC 4648 section 10, plus bytes whose digits differ between the alphabets.
const EncodeCase kEncodeCases[] = {
    {"", "", ""},
    {"f", "Zg==", "Zg"},
    {"fo", "Zm8=", "Zm8"},
    {"foo", "Zm9v", "Zm9v"},
    {"foob", "Zm9vYg==", "Zm9vYg"},
    {"fooba", "Zm9vYmE=", "Zm9vYmE"},
    {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
    {"\xfb\xff\xbf", "+/+/", "-_-_"},
    {std::string("\x00\x00\x00", 3), "AAAA", "AAAA"},
    {"\xff\xfe", "//4=", "__4"},
};

TEST(Base64, EncodesAndDecodesBothAlphabetsWithAndWithoutPadding) {
  for (const auto& c : kEncodeCases) {
    SCOPED_TRACE(c.standard_padded);
    std::string url_safe_padded = c.url_safe_unpadded;
    url_safe_padded.append((4 - url_safe_padded.size() % 4) % 4, '=');
    std::string standard_unpadded = c.standard_padded.substr(0, c.standard_padded.find('='));

    EXPECT_EQ(base64::encode(c.bytes), c.standard_padded);
    EXPECT_EQ(base64::encode(c.bytes, Alphabet::Standard, false), standard_unpadded);
    EXPECT_EQ(base64::encode(c.bytes, Alphabet::UrlSafe), url_safe_padded);
    EXPECT_EQ(base64::encode(c.bytes, Alphabet::UrlSafe, false), c.url_safe_unpadded);

    EXPECT_EQ(base64::decode(c.standard_padded, Alphabet::Standard), c.bytes);
    EXPECT_EQ(base64::decode(standard_unpadded, Alphabet::Standard), c.bytes);
    EXPECT_EQ(base64::decode(url_safe_padded, Alphabet::UrlSafe), c.bytes);
    EXPECT_EQ(base64::decode(c.url_safe_unpadded, Alphabet::UrlSafe), c.bytes);
    EXPECT_EQ(base64::decode_any(c.standard_padded), c.bytes);
    EXPECT_EQ(base64::decode_any(c.url_safe_unpadded), c.bytes);

    // The padding-required mode takes the padded text only.
    EXPECT_EQ(base64::decode(c.standard_padded, Alphabet::Standard, base64::Padding::Required), c.bytes);
    if (standard_unpadded != c.standard_padded) {
      EXPECT_EQ(base64::decode(standard_unpadded, Alphabet::Standard, base64::Padding::Required),
                std::nullopt);
    }
  }
}

struct RefusedCase {
  std::string text;
  Alphabet alphabet;
  std::string reason;
};

const RefusedCase kRefusedCases[] = {
    {"Zg=", Alphabet::Standard, "invalid padding at offset 2"},       // padding short of a group of four
    {"Zg===", Alphabet::Standard, "invalid padding at offset 2"},     // too much padding
    {"Zm9v====", Alphabet::Standard, "invalid padding at offset 4"},  // a whole group of padding
    {"Zg==Zg==", Alphabet::Standard, "invalid padding at offset 2"},  // padding inside the text
    {"=", Alphabet::Standard, "invalid padding at offset 0"},
    {"Z", Alphabet::Standard, "invalid length 1"},  // six bits cannot make a byte
    {"Zm9vY", Alphabet::UrlSafe, "invalid length 5"},
    {"Zh==", Alphabet::Standard, "non-zero trailing bits at offset 1"},  // "Zh" sets bits beyond "f"
    {"Zm9=", Alphabet::Standard, "non-zero trailing bits at offset 2"},
    {"Zm9", Alphabet::UrlSafe, "non-zero trailing bits at offset 2"},
    {"+/+/", Alphabet::UrlSafe, "invalid character 0x2b at offset 0"},  // the other alphabet's digits
    {"-_-_", Alphabet::Standard, "invalid character 0x2d at offset 0"},
    {"Zm9v\n", Alphabet::Standard, "invalid character 0x0a at offset 4"},  // no white space
    {"Zm 9v", Alphabet::Standard, "invalid character 0x20 at offset 2"},
    {std::string("Zm\x00v", 4), Alphabet::Standard, "invalid character 0x00 at offset 2"},
    {"Zm9v\xc3\xa9", Alphabet::UrlSafe, "invalid character 0xc3 at offset 4"},
};

TEST(Base64, RefusesTextThatIsNotCanonical) {
  for (const auto& c : kRefusedCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(base64::decode(c.text, c.alphabet), std::nullopt);
    const auto decoded = base64::decode_or_error(c.text, c.alphabet);
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error(), c.reason);
  }
}

TEST(Base64, DecodeAnyTakesEitherAlphabetButNotBothAtOnce) {
  EXPECT_EQ(base64::decode_any("+/+/"), "\xfb\xff\xbf");
  EXPECT_EQ(base64::decode_any("-_-_"), "\xfb\xff\xbf");
  EXPECT_EQ(base64::decode_any("-/+_"), std::nullopt);
  // The reason given is the standard alphabet's.
  EXPECT_EQ(base64::decode_any_or_error("-/+_").error(), "invalid character 0x2d at offset 0");
}

TEST(Base64, EveryByteValueRoundTrips) {
  std::string bytes;
  for (int i = 0; i < 256; ++i)
    bytes += static_cast<char>(i);
  for (const auto alphabet : {Alphabet::Standard, Alphabet::UrlSafe}) {
    for (const bool pad : {true, false}) {
      for (std::size_t length = 0; length <= bytes.size(); length += 37) {
        const auto part = bytes.substr(bytes.size() - length);
        EXPECT_EQ(base64::decode(base64::encode(part, alphabet, pad), alphabet), part);
      }
    }
  }
}

}  // namespace
