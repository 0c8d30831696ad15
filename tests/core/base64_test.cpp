/*
 * Checks the base64 encoder and decoder against tables of exact texts, then by round trip.
 * Encoding is tried in both alphabets with and without padding, and each result is fed back
 * through the decoders. The refusal tables pin down that one byte string has one accepted spelling
 * per form, and that the error text names the cause and its offset. The tests share no mutable
 * state and can run in any order.
 */
#include "core/base64.hpp"

#include <gtest/gtest.h>

namespace {

using tovik_sf_core::base64::Alphabet;
namespace base64 = tovik_sf_core::base64;

// One byte string with its two extreme spellings; the test derives the other two from them. The
// bytes fb ff bf split into the digits 62, 63, 62, 63, the two values on which the alphabets
// differ, hence "+/+/" against "-_-_".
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
    // The outer remainder keeps a text of full length from gaining four signs. "Zg" has size 2, so
    // (4 - 2) % 4 adds two; "Zm9v" has size 4, so (4 - 0) % 4 adds none.
    url_safe_padded.append((4 - url_safe_padded.size() % 4) % 4, '=');
    // Without a '=' find returns npos and substr keeps the whole text; "Zg==" is cut at 2 to "Zg".
    std::string standard_unpadded = c.standard_padded.substr(0, c.standard_padded.find('='));

    EXPECT_EQ(base64::encode(c.bytes), c.standard_padded);
    EXPECT_EQ(base64::encode(c.bytes, Alphabet::Standard, false), standard_unpadded);
    EXPECT_EQ(base64::encode(c.bytes, Alphabet::UrlSafe), url_safe_padded);
    EXPECT_EQ(base64::encode(c.bytes, Alphabet::UrlSafe, false), c.url_safe_unpadded);

    // With no padding mode given, decode takes the padded and the unpadded spelling alike, so all
    // four calls must return the same bytes.
    EXPECT_EQ(base64::decode(c.standard_padded, Alphabet::Standard), c.bytes);
    EXPECT_EQ(base64::decode(standard_unpadded, Alphabet::Standard), c.bytes);
    EXPECT_EQ(base64::decode(url_safe_padded, Alphabet::UrlSafe), c.bytes);
    EXPECT_EQ(base64::decode(c.url_safe_unpadded, Alphabet::UrlSafe), c.bytes);
    EXPECT_EQ(base64::decode_any(c.standard_padded), c.bytes);
    EXPECT_EQ(base64::decode_any(c.url_safe_unpadded), c.bytes);

    // The padding-required mode takes the padded text only.
    EXPECT_EQ(base64::decode(c.standard_padded, Alphabet::Standard, base64::Padding::Required), c.bytes);
    // When the byte count is a multiple of three, the two spellings are the same text, which the
    // strict mode has to accept. Only a text that really lost its padding, such as "Zg" for
    // "Zg==", must be refused.
    if (standard_unpadded != c.standard_padded) {
      EXPECT_EQ(base64::decode(standard_unpadded, Alphabet::Standard, base64::Padding::Required),
                std::nullopt);
    }
  }
}

struct RefusedCase {
  std::string text;
  Alphabet alphabet;
  // Compared word for word. Offsets count from zero: padding errors point at the first '=', and
  // trailing-bit errors at the last digit before the padding.
  std::string reason;
};

// Trailing bits are those left over after the last whole byte. "Zg" is 25 and 32, or 011001
// 100000: eight bits make "f" and the last four are zero. In "Zh" the second digit is 33, which
// leaves 0001, so accepting it would give "f" a second spelling.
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
    // Both entry points are checked, so that the plain form and the one with a reason refuse the
    // same texts. The assertion below must stop the test on success, since error() may only be
    // read when there is no value.
    const auto decoded = base64::decode_or_error(c.text, c.alphabet);
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error(), c.reason);
  }
}

// Comparing the optional as a whole covers both outcomes: an accepted text must give exactly these
// bytes, and a refused one must give nothing. An empty text is accepted and gives empty bytes,
// which is not the same as none.
struct FormCase {
  std::string text;
  std::optional<std::string> bytes;  // none: refused
};

// The forms the callers decode: the link's (standard, padding required), sealed credentials'
// (standard, padding optional), the game's albums (either alphabet) and the URL-safe one.
TEST(Base64, EachFormRefusesTrailingGarbageAndStrayPadding) {
  // Generic in both parameters because the tables differ in length and each decoding lambda has
  // its own type.
  const auto check = [](const auto& cases, const auto& decode_one) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.text);
      EXPECT_EQ(decode_one(c.text), c.bytes);
    }
  };
  const FormCase standard_required[] = {
      {"Zm8=", "fo"},
      {"Zm9vYg==", "foob"},
      {"Zm9v", "foo"},
      {"", ""},
      {"Zm8", std::nullopt},
      {"Zm8==", std::nullopt},
      {"Zm9v=", std::nullopt},
      {"Zm8=x", std::nullopt},
      {"Zm8=Zm8=", std::nullopt},
      {"Zm9vYmFy#", std::nullopt},
      {"Zm9v====", std::nullopt},
      {"-_8=", std::nullopt},
  };
  check(standard_required, [](const std::string& text) {
    return base64::decode(text, Alphabet::Standard, base64::Padding::Required);
  });
  // Padding may be left out here, but not left half done: "Zg" and "Zg==" pass, while "Zg=" is
  // refused.
  const FormCase standard_optional[] = {
      {"Zm8", "fo"},
      {"Zm8=", "fo"},
      {"Zg", "f"},
      {"Zg==", "f"},
      {"Zg=", std::nullopt},
      {"Zm8==", std::nullopt},
      {"Zm9v=", std::nullopt},
      {"Zm9v==", std::nullopt},
      {"Zm9vx", std::nullopt},
      {"Zm8=#", std::nullopt},
      {"Zm8=Zm8", std::nullopt},
      {"Zm9v ", std::nullopt},
      {"Zm9vYmFy\n", std::nullopt},
      {"=Zm8", std::nullopt},
      {"-_8", std::nullopt},
  };
  check(standard_optional, [](const std::string& text) { return base64::decode(text, Alphabet::Standard); });
  // "-_8" is 62, 63, 60: sixteen bits give fb ff and the last two are zero. The standard spelling
  // of the same bytes, "+/8=", must fail in this alphabet.
  const FormCase url_safe[] = {
      {"-_8", "\xfb\xff"},     {"-_8=", "\xfb\xff"},    {"-_-_", "\xfb\xff\xbf"},
      {"-_8==", std::nullopt}, {"-_-_=", std::nullopt}, {"-_-_A", std::nullopt},
      {"-_-_ ", std::nullopt}, {"-_8=-", std::nullopt}, {"+/8=", std::nullopt},
  };
  check(url_safe, [](const std::string& text) { return base64::decode(text, Alphabet::UrlSafe); });
  // The last row passes its length so that the NUL stays part of the text. Built from the bare
  // literal, it would end at the '=' and be a valid spelling.
  const FormCase either[] = {
      {"+/8=", "\xfb\xff"},     {"-_8", "\xfb\xff"},        {"Zm8=x", std::nullopt},
      {"Zm8===", std::nullopt}, {"Zm8=Zm8=", std::nullopt}, {std::string("-_8=\0", 5), std::nullopt},
  };
  check(either, [](const std::string& text) { return base64::decode_any(text); });
}

TEST(Base64, DecodeAnyTakesEitherAlphabetButNotBothAtOnce) {
  EXPECT_EQ(base64::decode_any("+/+/"), "\xfb\xff\xbf");
  EXPECT_EQ(base64::decode_any("-_-_"), "\xfb\xff\xbf");
  // Each digit here belongs to one alphabet or the other, so a decoder that merely mapped '-' to
  // '+' and '_' to '/' would wrongly accept it.
  EXPECT_EQ(base64::decode_any("-/+_"), std::nullopt);
  // The reason given is that of the standard alphabet with its padding required.
  const struct {
    const char* text;
    // The rows also fix which fault is reported first. "abc$d" has a bad character at offset 3 but
    // is refused for its length of 5; "abc$" has a full length, so there the character is named.
    const char* reason;
  } refused[] = {
      {"-/+_", "invalid character 0x2d at offset 0"},     {"abc$d", "invalid length 5: padding is required"},
      {"Zm9vY", "invalid length 5: padding is required"}, {"abc$", "invalid character 0x24 at offset 3"},
      {"Zm9=", "non-zero trailing bits at offset 2"},
  };
  // The error is read without a check, so every row must be a text that is refused.
  for (const auto& c : refused)
    EXPECT_EQ(base64::decode_any_or_error(c.text).error(), c.reason) << c.text;
}

TEST(Base64, EveryByteValueRoundTrips) {
  std::string bytes;
  // The counter is an int because a char could not reach 256, and the loop would not end.
  for (int i = 0; i < 256; ++i)
    bytes += static_cast<char>(i);
  for (const auto alphabet : {Alphabet::Standard, Alphabet::UrlSafe}) {
    for (const bool pad : {true, false}) {
      // The step of 37 leaves remainder 1 when divided by 3, so the lengths 0, 37, 74 and so on up
      // to 222 pass through all three padding cases in turn.
      for (std::size_t length = 0; length <= bytes.size(); length += 37) {
        const auto part = bytes.substr(bytes.size() - length);
        EXPECT_EQ(base64::decode(base64::encode(part, alphabet, pad), alphabet), part);
      }
    }
  }
}

}  // namespace
