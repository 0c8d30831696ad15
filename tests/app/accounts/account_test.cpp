#include "app/accounts/account.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tovik_sf_lib::account {
namespace {

TEST(AccountText, NormalizeServerUrl) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"  HTTPS://S1.Example.COM/game/index.php//  ", "s1.example.com"},
      {"https://http://s2.example.com", "s2.example.com"},
      {"http://s3.example.com:8080/", "s3.example.com:8080"},
      {"\tS4.Example.com ", "s4.example.com"},
      {"ftp://s5.example.com/x", "ftp:"},
      {"\u00a0s6.example.com\u3000", "s6.example.com"},
      {"Ünïcode.Example", "Ünïcode.example"},
      {"", ""},
  };
  for (const auto& [input, expected] : cases)
    EXPECT_EQ(normalize_server_url(input), expected) << input;
}

TEST(AccountText, SameServer) {
  EXPECT_TRUE(same_server(std::string("https://s1.example.com/"), "S1.EXAMPLE.com/path"));
  EXPECT_TRUE(same_server(std::string("http://s1.example.com"), "s1.example.com"));
  EXPECT_FALSE(same_server(std::string("https://s1.example.com"), "https://s2.example.com"));
  EXPECT_FALSE(same_server(std::nullopt, ""));
  EXPECT_FALSE(same_server(std::nullopt, "https://s1.example.com"));
}

TEST(AccountText, StripUrlUserinfo) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"socks5h://user:secret@proxy.example:1080", "socks5h://proxy.example:1080"},
      {"http://a@b:pw@proxy.example:3128", "http://proxy.example:3128"},
      {"user:pw@proxy.example:3128", "proxy.example:3128"},
      {"http://proxy.example:3128", "http://proxy.example:3128"},
      {"proxy.example:3128", "proxy.example:3128"},
  };
  for (const auto& [input, expected] : cases)
    EXPECT_EQ(strip_url_userinfo(input), expected) << input;
}

TEST(AccountText, TrimWhiteSpaceLeavesOtherBytes) {
  EXPECT_EQ(trim_white_space(" \t\n x y \r\n"), "x y");
  EXPECT_EQ(trim_white_space("\u2003\u00a0"), "");
  // An overlong encoding of a blank is no blank, nor is a stray continuation byte.
  EXPECT_EQ(trim_white_space("\xC0\xA0x"), "\xC0\xA0x");
  EXPECT_EQ(trim_white_space("x\x80"), "x\x80");
}

}  // namespace
}  // namespace tovik_sf_lib::account
