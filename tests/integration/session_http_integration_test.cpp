/*
 * Sends requests with the game's HTTP client to a loopback server, through proxy processes in the
 * first test and directly in the second. Each proxy case builds three clients from one
 * LoginOptions object that is changed between them: right credentials, a wrong password, then no
 * user name. The server's request count tells whether a request got past the proxy, so it must
 * stay at 1 after the first success. The header test instead compares what the server received, in
 * the order of sending.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/http/game_client.hpp"
#include "tests/fakes/proxy_process.hpp"
#include "tests/support/loopback_server.hpp"

namespace {

using namespace tovik_sf_core;
using namespace tovik_sf_core::http;
using tovik_sf_fake::ProxyProcess;
using tovik_sf_test::LoopbackServer;

struct ProxyCase {
  const char* name;
  ProxyProcess::Kind kind;
  const char* scheme;  // "" for a bare host:port
  const char* host;    // the name the client asks for
};

class GameClientProxyIntegration : public ::testing::TestWithParam<ProxyCase> {};

TEST_P(GameClientProxyIntegration, RightCredentialsPassAndWrongOnesFail) {
  const auto& param = GetParam();
  LoopbackServer server;
  server.on("GET", "/ping", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("pong", "text/plain");
  });
  ProxyProcess proxy(param.kind, "tovik", "s3cret-pass");
  ASSERT_TRUE(proxy.running()) << "the proxy did not start";
  const std::string target = fmt::format("http://{}:{}/ping", param.host, server.port());

  LoginOptions options;
  options.proxy = std::string(param.scheme) + proxy.address();
  options.proxy_user = "tovik";
  options.proxy_password = "s3cret-pass";
  auto client = game_http_client(options);
  ASSERT_TRUE(client) << client.error();
  const auto answer = (*client)->send({Method::Get, target, {}, {}});
  ASSERT_TRUE(answer) << answer.error().message;
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->body, "pong");
  // This count is the baseline for the two refusals below: a request let through by the proxy
  // would raise it to 2.
  ASSERT_EQ(server.request_count(), 1u);
  if (param.kind == ProxyProcess::Kind::Tinyproxy) {
    // tinyproxy names itself in a Via header: the request did pass through it.
    EXPECT_NE(server.requests()[0].header("Via").find("tinyproxy"), std::string::npos);
  }

  options.proxy_password = "wrong";
  auto refused = game_http_client(options);
  ASSERT_TRUE(refused);
  const auto failed = (*refused)->send({Method::Get, target, {}, {}});
  // tinyproxy refuses with its own 401/407 page; a SOCKS proxy fails the connection.
  const auto refused_by_proxy = [](const auto& result) {
    // The missing result is tested first, so the status is read just when there is an answer.
    return !result || result->status == 401 || result->status == 407;
  };
  EXPECT_TRUE(refused_by_proxy(failed));
  EXPECT_EQ(server.request_count(), 1u);

  // Only the user name goes away here; the password is still "wrong" from the step before.
  options.proxy_user.reset();
  auto anonymous = game_http_client(options);
  ASSERT_TRUE(anonymous);
  const auto without = (*anonymous)->send({Method::Get, target, {}, {}});
  EXPECT_TRUE(refused_by_proxy(without));
  EXPECT_EQ(server.request_count(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Proxies, GameClientProxyIntegration,
    ::testing::Values(
        ProxyCase{"tinyproxy_bare_address", ProxyProcess::Kind::Tinyproxy, "", "127.0.0.1"},
        ProxyCase{"tinyproxy_http", ProxyProcess::Kind::Tinyproxy, "http://", "127.0.0.1"},
        ProxyCase{"microsocks_socks5", ProxyProcess::Kind::Microsocks, "socks5://", "127.0.0.1"},
        // socks5h hands the name to the proxy, which resolves it itself.
        ProxyCase{"microsocks_socks5h", ProxyProcess::Kind::Microsocks, "socks5h://", "localhost"}),
    [](const ::testing::TestParamInfo<ProxyCase>& p) { return std::string(p.param.name); });

TEST(GameClientIntegration, SendsTheBrowserHeaders) {
  LoopbackServer server;
  server.on("GET", "/", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("ok", "text/plain");
  });
  // The order matters: the unset agent is sent first and so becomes seen[0], the custom one
  // seen[1].
  for (const auto& agent : {std::optional<std::string>{}, std::optional<std::string>{"MyAgent/2"}}) {
    LoginOptions options;
    options.user_agent = agent;
    auto client = game_http_client(options);
    ASSERT_TRUE(client);
    // The request is sent inside the assertion; its body is not looked at, as the checks below
    // work on what the server recorded.
    ASSERT_TRUE((*client)->send({Method::Get, server.base_url() + "/", {}, {}}));
  }
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].header("User-Agent"), kDefaultUserAgent);
  EXPECT_EQ(seen[1].header("User-Agent"), "MyAgent/2");
  EXPECT_EQ(seen[0].header("Accept-Language"), "en;q=0.7,en-US;q=0.6");
  EXPECT_EQ(seen[0].header("Origin"), "");
}

}  // namespace
