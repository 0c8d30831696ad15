/*
 * Checks how login options become an HTTP client and how a failed transfer becomes a sentence for
 * the user. The first two tests only build clients and look at the outcome, so no connection is
 * opened. The last two go through transport_failure, which takes the error together with the
 * client because the limits it quotes belong to the client: one test feeds it errors made by hand,
 * the other errors from requests that really stall.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "core/http/game_client.hpp"
#include "tests/support/stalling_peer.hpp"

namespace {

using namespace tovik_sf_core;
using namespace tovik_sf_core::http;

TEST(GameHttpClient, ReadsTheOptions) {
  const auto plain = build_game_http_client({});
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->user_agent, kDefaultUserAgent);
  EXPECT_FALSE(plain->proxy);
  EXPECT_EQ(plain->connect_timeout, std::chrono::seconds(15));
  EXPECT_EQ(plain->request_timeout, std::chrono::seconds(30));
  EXPECT_EQ(find_header(plain->default_headers, "Accept-Language"), "en;q=0.7,en-US;q=0.6");

  LoginOptions options;
  // The same options object is built again below once a proxy is set, and this user name then
  // takes effect.
  options.proxy_user = "nobody";  // without a proxy: no effect
  const auto no_proxy = build_game_http_client(options);
  ASSERT_TRUE(no_proxy);
  EXPECT_FALSE(no_proxy->proxy);
  EXPECT_FALSE(no_proxy->proxy_user);

  options.proxy = "10.1.2.3:3128";
  const auto bare = build_game_http_client(options);
  ASSERT_TRUE(bare);
  // A proxy typed without a scheme is taken as an http proxy.
  EXPECT_EQ(bare->proxy, "http://10.1.2.3:3128");
  EXPECT_EQ(bare->proxy_user, "nobody");
  // With a user name but no password, the password is present and empty, not absent.
  EXPECT_EQ(bare->proxy_password, "");
}

TEST(GameHttpClient, RefusesWhatCannotBeBuilt) {
  struct Case {
    const char* proxy;
    const char* agent;
    bool ok;
  };
  // Each row sets either the proxy or the agent, so the failure message below never streams a null
  // pointer. In the agent, CR, LF and DEL are refused while a tab is allowed.
  const Case cases[] = {
      {"socks5h://127.0.0.1:1080", nullptr, true},
      {"SOCKS4A://proxy.example:1080", nullptr, true},
      {"https://proxy.example", nullptr, true},
      {"ftp://proxy.example:21", nullptr, false},
      {"http://[::1", nullptr, false},
      {"", nullptr, false},
      {"http://proxy\n.example", nullptr, false},
      // No host: libcurl alone would take the path's first word for one.
      {"/use", nullptr, false},
      {"http:///proxy.example", nullptr, false},
      {"socks5:///proxy.example:1080", nullptr, false},
      {"user:secret@proxy.example:3128", nullptr, true},
      {nullptr, "Agent\r\nX-Injected: 1", false},
      {nullptr, "Agent\x7f", false},
      {nullptr, "Agent\twith tab", true},
  };
  for (const auto& c : cases) {
    LoginOptions options;
    // A null proxy leaves the option unset, which is fine; an empty text sets it and is refused.
    if (c.proxy) options.proxy = c.proxy;
    if (c.agent) options.user_agent = c.agent;
    EXPECT_EQ(build_game_http_client(options).has_value(), c.ok) << (c.proxy ? c.proxy : c.agent);
  }
}

// A failed transfer says what went wrong where the user can act on it.
TEST(GameHttpClient, TransportFailuresSayWhenTheyWereTooLargeOrTooSlow) {
  HttpClientOptions options;
  options.connect_timeout = std::chrono::milliseconds(15'000);
  // Not a whole number of seconds on purpose: the message must say 30 s for 29.5 s.
  options.request_timeout = std::chrono::milliseconds(29'500);
  const auto client = make_http_client(options);
  ASSERT_TRUE(client);
  const struct {
    HttpError error;
    std::string text;
  } cases[] = {
      {{HttpErrorKind::Timeout, "Timeout was reached", 28, true, 200, HttpStage::Exchange},
       "Could not communicate with the server: no answer within 30 s"},
      {{HttpErrorKind::Other, "the answer is larger than 33554432 bytes"},
       "Could not communicate with the server: the answer is larger than 33554432 bytes"},
      {{HttpErrorKind::Connect, "Couldn't connect to server"}, "Could not communicate with the server"},
      {{HttpErrorKind::Cancelled, "stopped"}, "The request was given up because the bot was stopped"},
  };
  // A timeout is worded from its stage and the client's limit, and an oversized answer passes its
  // own message on. A refused connection gets the general sentence alone, and a cancelled request
  // a sentence without the server in it.
  for (const auto& c : cases)
    EXPECT_EQ(transport_failure(c.error, **client).to_string(), c.text) << c.error.message;
}

// A real stall at each step against a loopback peer: the TCP connect has its own, shorter limit;
// a silent TLS handshake and an answer that stops half-way run into the request limit.
TEST(GameHttpClient, ATimeOutNamesTheLimitThatFired) {
  using namespace std::chrono_literals;
  using Stall = tovik_sf_test::StallingPeer::Stall;
  HttpClientOptions options;
  // The limits are rounded up to whole seconds in the text, 400 ms to 1 s and 1200 ms to 2 s. They
  // must round to different numbers, or the text would not show which limit was quoted.
  options.connect_timeout = 400ms;
  options.request_timeout = 1200ms;
  const auto client = make_http_client(options);
  ASSERT_TRUE(client);
  const struct {
    Stall stall;
    const char* scheme;
    HttpStage stage;
    std::chrono::milliseconds limit;
    std::string text;
  } cases[] = {
      {Stall::Connect, "http", HttpStage::Connecting, 400ms,
       "Could not communicate with the server: no connection within 1 s"},
      {Stall::Handshake, "https", HttpStage::Handshake, 1200ms,
       "Could not communicate with the server: no answer within 2 s"},
      {Stall::MidAnswer, "http", HttpStage::Exchange, 1200ms,
       "Could not communicate with the server: no answer within 2 s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // A new peer for each case, alive until the end of the pass, so it outlasts the request sent
    // to it.
    tovik_sf_test::StallingPeer peer(c.stall);
    const auto started = std::chrono::steady_clock::now();
    const auto answer = (*client)->send(
        {Method::Get, fmt::format("{}://127.0.0.1:{}/cmd.php", c.scheme, peer.port()), {}, {}});
    const auto waited = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().kind, HttpErrorKind::Timeout) << answer.error().message;
    EXPECT_EQ(answer.error().stage, c.stage) << answer.error().message;
    // Only a lower bound: it proves the request did not give up early, and a slow machine cannot
    // fail it.
    EXPECT_GE(waited, c.limit);
    EXPECT_EQ(transport_failure(answer.error(), **client).to_string(), c.text) << answer.error().message;
  }
}

}  // namespace
