// The maker's web-service client: the token's sources and its sealed file, the client's settings
// against a TLS fake under the real host name, and the wording of failures and refusals.

#include "app/web_service/web_client.hpp"

#include <sys/stat.h>

#include <fmt/format.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/bot/arena/scrapbook_index.hpp"
#include "app/bot/models/remote.hpp"
#include "app/commands/auth.hpp"
#include "app/notifications/delivery.hpp"
#include "app/update/updater.hpp"
#include "app/web_service/account_commands.hpp"
#include "core/http/game_client.hpp"
#include "tests/fakes/maker_service/maker_service.hpp"
#include "tests/support/machine_key.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"

namespace tovik_sf_lib::account {
namespace {

namespace http = tovik_sf_core::http;

class WebClientTest : public ::testing::Test {
 protected:
  WebClientTest() {
    for (const char* name : {"TSF_ACCOUNT_TOKEN", "HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy",
                             "ALL_PROXY", "all_proxy", "NO_PROXY", "no_proxy"})
      env_.set(name, nullptr);
  }
  std::filesystem::path auth_file() const { return data_.data_dir() / "auth.json"; }
  void write_auth(const std::string& text) const {
    std::filesystem::create_directories(data_.data_dir());
    std::ofstream(auth_file(), std::ios::binary | std::ios::trunc) << text;
  }
  std::string read_auth() const {
    std::ifstream in(auth_file(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  unsigned auth_mode() const {
    struct stat info {};
    return ::stat(auth_file().c_str(), &info) == 0 ? (info.st_mode & 0777) : 0;
  }

  tovik_sf_test::ScopedEnv env_;
  tovik_sf_test::ScopedMachineKey machine_key_;
  tovik_sf_test::TempDataFolder data_;
  tovik_sf_test::TestCa ca_;
  tovik_sf_fake::FakeMakerService service_{ca_};
};

TEST_F(WebClientTest, TokenSources) {
  EXPECT_EQ(account_token(), std::nullopt);
  write_auth("");
  EXPECT_EQ(account_token(), std::nullopt) << "an empty file is no token";

  save_account_token("file-token");
  EXPECT_EQ(account_token(), "file-token");
  env_.set("TSF_ACCOUNT_TOKEN", "  env-token \n");
  EXPECT_EQ(account_token(), "env-token");
  env_.set("TSF_ACCOUNT_TOKEN", " \t ");
  EXPECT_EQ(account_token(), "file-token") << "white space alone leaves the file in charge";
}

TEST_F(WebClientTest, StoredTokenIsSealedPrivateAndPlainFilesAreMigrated) {
  write_auth("plain-token");
  std::filesystem::permissions(auth_file(), std::filesystem::perms(0644));
  EXPECT_EQ(account_token(), "plain-token");
  EXPECT_TRUE(credentials::is_sealed(read_auth())) << read_auth();
  EXPECT_EQ(read_auth().find("plain-token"), std::string::npos);
  EXPECT_EQ(auth_mode(), 0600u);
  EXPECT_EQ(account_token(), "plain-token");

  save_account_token("next-token");
  EXPECT_EQ(account_token(), "next-token");
  EXPECT_EQ(auth_mode(), 0600u);
}

TEST_F(WebClientTest, SignOutRemovesTheFileButNotTheEnvironment) {
  dispatch::CommandContext call;
  EXPECT_EQ(account_sign_out(call, {}).value().json(), nullptr) << "no file is fine";
  save_account_token("t1");
  EXPECT_EQ(get_account_token(call, {}).value().json(), "t1");
  EXPECT_EQ(account_sign_out(call, {}).value().json(), nullptr);
  EXPECT_FALSE(std::filesystem::exists(auth_file()));
  EXPECT_EQ(get_account_token(call, {}).value().json(), nullptr);

  save_account_token("t2");
  env_.set("TSF_ACCOUNT_TOKEN", "from-env");
  (void)account_sign_out(call, {});
  EXPECT_EQ(get_account_token(call, {}).value().json(), "from-env");
}

TEST_F(WebClientTest, RequestsCarryUserAgentAndBearer) {
  service_.answer("GET", "/api/auth/me", {{"ok", true}});
  auto client = web_http_client(WebCaller::Account, &service_.outbound());
  auto answer = client->send(with_bearer(web_request(http::Method::Get, "/api/auth/me"), "tok-1"));
  ASSERT_TRUE(answer.has_value()) << answer.error().message;
  EXPECT_EQ(answer->status, 200);

  auto anonymous = web_http_client(WebCaller::Anonymous, &service_.outbound());
  ASSERT_TRUE(anonymous->send(web_request(http::Method::Get, "/api/auth/me")).has_value());

  const auto requests = service_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].header("User-Agent"), "TovikSF-Desktop/1.0");
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer tok-1");
  EXPECT_EQ(requests[0].header("Host"), "tovik-sf.app");
  EXPECT_EQ(requests[1].header("User-Agent"), "");
  EXPECT_EQ(requests[1].header("Authorization"), "");
}

// The process-wide hook for the maker's services (what the test build's address override sets)
// leads the client to the fake past the environment's proxy; the game clients' hook does not.
TEST_F(WebClientTest, TheServiceHookMapsTheClientAndTheGameHookDoesNot) {
  env_.set("HTTPS_PROXY", "http://127.0.0.1:1");
  service_.answer("GET", "/api/auth/me", {{"ok", true}});
  const auto to_fake = [this](http::HttpClientOptions& options) { service_.outbound().adjust_http(options); };
  struct Hooks {
    ~Hooks() {
      http::set_test_adjustment({});
      http::set_service_test_adjustment({});
    }
  } reset;
  const auto me = [] {
    auto client = web_http_client(WebCaller::Account, nullptr);
    return client->send(with_bearer(web_request(http::Method::Get, "/api/auth/me"), "tok-1"));
  };

  http::set_test_adjustment(to_fake);
  EXPECT_FALSE(me().has_value()) << "the game clients' mapping reached the maker's client";
  http::set_test_adjustment({});
  http::set_service_test_adjustment(to_fake);
  const auto answer = me();
  ASSERT_TRUE(answer.has_value()) << answer.error().message;
  EXPECT_EQ(answer->status, 200);
  const auto requests = service_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("Host"), "tovik-sf.app");
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer tok-1");
}

// Redirects are followed up to ten, never to http, and the bearer goes to the first host only
// (127.0.0.1 is the same fake under another host name).
TEST_F(WebClientTest, RedirectsFollowTheClientsRule) {
  service_.answer("GET", "/api/auth/me", {{"ok", true}});
  const auto redirect = [&](const std::string& from, std::string to) {
    service_.http().on("GET", from, [to](const httplib::Request&, httplib::Response& r) {
      r.status = 302;
      r.set_header("Location", to);
    });
  };
  redirect("/moved", "/api/auth/me");
  redirect("/away", fmt::format("https://127.0.0.1:{}/api/auth/me", service_.http().port()));
  redirect("/plain", "http://tovik-sf.app/api/auth/me");
  redirect("/loop", "/loop");
  auto client = web_http_client(WebCaller::Account, &service_.outbound());
  const auto get = [&](const char* path) {
    return client->send(with_bearer(web_request(http::Method::Get, path), "tok-1"));
  };

  const auto moved = get("/moved");
  ASSERT_TRUE(moved.has_value()) << moved.error().message;
  EXPECT_EQ(moved->status, 200);
  auto requests = service_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].path, "/api/auth/me");
  EXPECT_EQ(requests[1].header("Authorization"), "Bearer tok-1");

  const auto away = get("/away");
  ASSERT_TRUE(away.has_value()) << away.error().message;
  EXPECT_EQ(away->status, 200);
  requests = service_.requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[3].header("Host"), fmt::format("127.0.0.1:{}", service_.http().port()));
  EXPECT_EQ(requests[3].header("Authorization"), "");

  const auto plain = get("/plain");
  ASSERT_FALSE(plain.has_value());
  EXPECT_NE(plain.error().message.find("from https to http"), std::string::npos) << plain.error().message;

  const auto before = service_.requests().size();
  const auto loop = get("/loop");
  ASSERT_FALSE(loop.has_value());
  EXPECT_EQ(loop.error().message, "more than 10 redirects");
  EXPECT_EQ(service_.requests().size() - before, 11u);
}

TEST_F(WebClientTest, ATokenWithALineBreakFailsBeforeSending) {
  write_auth("token-with-newline\n");
  const auto token = account_token();
  ASSERT_EQ(token, "token-with-newline\n");
  auto client = web_http_client(WebCaller::Account, &service_.outbound());
  auto answer = client->send(with_bearer(web_request(http::Method::Get, "/api/auth/me"), *token));
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(service_.requests().size(), 0u);
  EXPECT_NE(describe_network_error(answer.error()).find("authorization"), std::string::npos);
}

TEST_F(WebClientTest, RefusalTexts) {
  struct Case {
    int status;
    std::string body;
    std::string expected;
  };
  const Case cases[] = {
      {400, R"({"error":""})", ""},
      {403, R"({"error":"Banned"})", "Banned"},
      {400, R"({"error":5})", "the server refused it (400 Bad Request)"},
      {400, "<html>no</html>", "the server refused it (400 Bad Request)"},
      {404, R"(["error"])", "the server refused it (404 Not Found)"},
      {599, "", "the server refused it (599 <unknown status code>)"},
      // Past the reading budget, deeper or longer, a body counts as no JSON.
      {400,
       R"({"error":"Deep","x":)" + std::string(kAnswerJsonDepth, '[') + std::string(kAnswerJsonDepth, ']') +
           "}",
       "the server refused it (400 Bad Request)"},
      {400, R"({"error":"Long","pad":")" + std::string(kAnswerJsonBytes, 'a') + "\"}",
       "the server refused it (400 Bad Request)"},
      {400,
       R"({"error":"Shallow","x":)" + std::string(kAnswerJsonDepth - 2, '[') +
           std::string(kAnswerJsonDepth - 2, ']') + "}",
       "Shallow"},
  };
  for (const auto& c : cases) {
    http::HttpResponse response;
    response.status = c.status;
    response.body = c.body;
    EXPECT_EQ(refusal_text(response), c.expected) << c.body.substr(0, 60);
  }
}

TEST_F(WebClientTest, NetworkErrorHeadsAndProxyRemark) {
  service_.http().on("GET", "/slow", service_.http().stall());
  auto options = web_client_options(WebCaller::Account, &service_.outbound());
  options.request_timeout = std::chrono::milliseconds(300);
  http::HttpClient client(options);
  auto late = client.send(web_request(http::Method::Get, "/slow"));
  service_.http().release_stalled();
  ASSERT_FALSE(late.has_value());
  EXPECT_TRUE(describe_network_error(late.error()).starts_with("it did not answer in time: "))
      << "also after the connection was made: " << describe_network_error(late.error());

  http::HttpClient refused([] {
    http::HttpClientOptions o;
    o.connect_to.push_back({"tovik-sf.app", 443, "127.0.0.1", 1});
    return o;
  }());
  auto no_connection = refused.send(web_request(http::Method::Get, "/api/auth/me"));
  ASSERT_FALSE(no_connection.has_value());
  EXPECT_TRUE(
      describe_network_error(no_connection.error()).starts_with("the connection could not be made: "));

  const http::HttpError plain{http::HttpErrorKind::Other, "boom"};
  EXPECT_EQ(describe_network_error(plain), "boom");
}

// The remark names the first of the four proxy variables that holds text.
TEST_F(WebClientTest, ProxyRemarkNamesTheFirstProxyVariableSet) {
  struct Case {
    std::vector<std::pair<const char*, const char*>> set;
    const char* named;
  };
  const Case cases[] = {
      {{}, nullptr},
      {{{"HTTPS_PROXY", "http://proxy.test:3128"}, {"http_proxy", "http://plain.test:1"}}, "HTTPS_PROXY"},
      {{{"https_proxy", "http://proxy.test:3128"}, {"HTTP_PROXY", "http://plain.test:1"}}, "https_proxy"},
      {{{"HTTPS_PROXY", "  "}, {"HTTP_PROXY", "http://plain.test:1"}}, "HTTP_PROXY"},
      {{{"http_proxy", "http://plain.test:1"}, {"NO_PROXY", "*"}}, "http_proxy"},
      {{{"HTTPS_PROXY", "\xff"}, {"ALL_PROXY", "socks5h://all.test:1080"}}, nullptr},
  };
  const http::HttpError plain{http::HttpErrorKind::Other, "boom"};
  for (const auto& c : cases) {
    for (const char* name :
         {"HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy", "ALL_PROXY", "NO_PROXY"})
      env_.set(name, nullptr);
    for (const auto& [name, value] : c.set)
      env_.set(name, value);
    const std::string remark =
        c.named ? fmt::format(" (this machine has {} set, and it is used for this too)", c.named) : "";
    EXPECT_EQ(describe_network_error(plain), "boom" + remark) << (c.named ? c.named : "none");
  }
}

TEST_F(WebClientTest, ProxyFromTheEnvironment) {
  EXPECT_EQ(web_proxy_from_environment("tovik-sf.app"), std::nullopt);
  env_.set("HTTP_PROXY", "http://plain.test:1");
  EXPECT_EQ(web_proxy_from_environment("tovik-sf.app"), std::nullopt) << "an https origin ignores HTTP_PROXY";
  env_.set("ALL_PROXY", "socks5h://all.test:1080");
  EXPECT_EQ(web_proxy_from_environment("tovik-sf.app"), "socks5h://all.test:1080");
  env_.set("HTTPS_PROXY", "proxy.test:3128");
  EXPECT_EQ(web_proxy_from_environment("tovik-sf.app"), "http://proxy.test:3128");
  env_.set("NO_PROXY", "localhost, .tovik-sf.app");
  EXPECT_EQ(web_proxy_from_environment("tovik-sf.app"), std::nullopt);
  EXPECT_EQ(web_proxy_from_environment("api.tovik-sf.app"), std::nullopt);
  EXPECT_EQ(web_client_options(WebCaller::Account, nullptr).proxy, std::nullopt);
}

TEST_F(WebClientTest, LoginResultKeepsItsKeyOrder) {
  EXPECT_EQ(account_login_result({true, "a@b.c", std::nullopt}).dump(),
            R"({"signed_in":true,"email":"a@b.c"})");
  EXPECT_EQ(account_login_result({false, "", "Wrong password"}).dump(),
            R"({"signed_in":false,"email":"","error":"Wrong password"})");
}

}  // namespace
// Every answer from outside is read by the strict reader into its tree: a valid answer followed by
// a NUL byte (which nlohmann's own parser took for the answer alone) is no answer.
TEST(OutsideAnswers, AValidAnswerFollowedByANulIsNotRead) {
  const std::string nul(1, '\0');
  const std::string feed =
      R"({"version":"9.0.0","platforms":{"linux-x86_64":{"url":"https://u.example/p","signature":"s"}}})";
  ASSERT_TRUE(update::read_feed(feed, "1.0.0"));
  const struct {
    const char* name;
    bool read;  // on the answer as it is
    std::function<bool(const std::string&)> reads;
  } readers[] = {
      {"web service", true, [](const std::string& text) { return read_answer_json(text).has_value(); }},
      {"update feed", true,
       [](const std::string& text) { return update::read_feed(text, "1.0.0").has_value(); }},
      {"proxy echo", true,
       [](const std::string& text) { return commands::read_proxy_echo(text).has_value(); }},
      {"retry after", true,
       [](const std::string& text) { return notifications::retry_wait_seconds(std::nullopt, text) == 7.0; }},
      {"scrapbook submission", true,
       [](const std::string& text) {
         return bot::scrapbook_index::read_submit_answer(200, text, 9).accepted == 3;
       }},
      {"model fetch", true,
       [](const std::string& text) {
         return bot::models::remote::refused_fetch_text(500, text).ends_with(": the pool is shut");
       }},
  };
  const std::string answers[] = {
      R"({"ip":"203.0.113.9","error":"the pool is shut","accepted":3,"retry_after":7})",
      feed,
  };
  for (const auto& r : readers) {
    SCOPED_TRACE(r.name);
    const std::string& answer = std::string_view(r.name) == "update feed" ? answers[1] : answers[0];
    EXPECT_EQ(r.reads(answer), r.read);
    EXPECT_FALSE(r.reads(answer + nul));
    EXPECT_FALSE(r.reads("123" + nul));
  }
}

}  // namespace tovik_sf_lib::account
