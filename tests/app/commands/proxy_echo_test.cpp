// The proxy check's reading of the address-check endpoint's answer: the address it names, or why
// there is none, with a body past its size or depth budget refused before it is read.

#include <gtest/gtest.h>

#include <string>

#include "app/commands/auth.hpp"

namespace tovik_sf_lib::commands {
namespace {

TEST(ProxyEcho, TheAddressOrWhyThereIsNone) {
  struct Case {
    std::string body;
    std::string ip;     // empty: refused
    std::string error;  // the refusal's text, or its beginning when it ends in ": "
  };
  const std::string deep = std::string(kProxyEchoDepth, '[') + std::string(kProxyEchoDepth, ']');
  const Case cases[] = {
      {R"({"ip":"203.0.113.7"})", "203.0.113.7", ""},
      {R"( {"origin":"203.0.113.7"} )", "", "The answer did not contain an address"},
      {R"({"ip":7})", "", "The answer did not contain an address"},
      {R"(["203.0.113.7"])", "", "The answer did not contain an address"},
      {"203.0.113.7", "", "Could not read the answer: "},
      {"<html>", "", "Could not read the answer: "},
      {R"({"ip":"203.0.113.7","x":)" + deep + "}", "", "Could not read the answer: recursion limit exceeded"},
      {R"({"ip":"203.0.113.7","pad":")" + std::string(kProxyEchoBytes, 'a') + "\"}", "",
       "Could not read the answer: it is larger than 65536 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.substr(0, 60));
    const auto seen = read_proxy_echo(c.body);
    if (!c.error.empty()) {
      ASSERT_FALSE(seen) << *seen;
      EXPECT_TRUE(seen.error().starts_with(c.error)) << seen.error();
    } else {
      ASSERT_TRUE(seen) << seen.error();
      EXPECT_EQ(*seen, c.ip);
    }
  }
}

}  // namespace
}  // namespace tovik_sf_lib::commands
