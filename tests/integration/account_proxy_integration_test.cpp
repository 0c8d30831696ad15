// Logins and the address check through a saved account proxy: real tinyproxy and microsocks in
// front of the fakes and of a loopback HTTPS echo.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/accounts/credentials.hpp"
#include "app/accounts/login/sessions.hpp"
#include "app/commands/auth.hpp"
#include "app/dispatch/command_context.hpp"
#include "app/state.hpp"
#include "core/http/http_client.hpp"
#include "core/random.hpp"
#include "tests/fakes/game_server.hpp"
#include "tests/fakes/proxy_process.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/loopback_server.hpp"
#include "tests/support/temp_dir.hpp"

namespace tovik_sf_lib::commands {
namespace {

using tovik_sf_fake::FakeWorld;
using tovik_sf_fake::ProxyProcess;

// `scheme` is put straight in front of the user information and the address, so it has to end in
// "://". `name` becomes the suffix of the test's name, which GoogleTest limits to letters, digits
// and underscores.
struct ProxyCase {
  const char* name;
  ProxyProcess::Kind kind;
  const char* scheme;
};

class AccountProxyIntegration : public ::testing::TestWithParam<ProxyCase> {
 protected:
  // The handlers get no clock or random source through `CommandContext`, so the logins are given
  // the fixture's own here, by pointer. Both members must therefore stay alive for as long as a
  // login task can run.
  void SetUp() override {
    login::testing::set_environment({&clock_, &random_});
    world_.sign_on().set_config_json(
        fmt::format(R"({{"servers":[{{"i":1,"d":"{}","c":"de"}}]}})", FakeWorld::kOfficialHost));
    world_.sign_on().set_characters({{"c-1", "Alpha", 1}});
  }
  // The order matters: a login task still running may use `clock_` and `random_`, so the tasks are
  // waited for before the environment is emptied and the members are destroyed.
  void TearDown() override {
    login::testing::wait_for_tasks();
    login::testing::set_environment({});
  }

  // Runs a command's handler directly, without a dispatcher. The shell and app context are null,
  // so it suits only handlers that need neither. `state_` and `outbound_` are shared by all calls
  // of a test, so a hook set on `outbound_` applies to every later call.
  CommandResult call(CommandResult (*body)(CommandContext&, const nlohmann::json&), std::string_view name,
                     const nlohmann::json& args) {
    CommandContext context{
        .shell = nullptr, .state = &state_, .app_context = nullptr, .outbound = &outbound_, .command = name};
    return body(context, args);
  }

  // Members are built from top to bottom and destroyed in reverse: the temporary data folder is
  // there before anything else and goes last, and the clock and random source outlive `state_`.
  tovik_sf_test::TempDataFolder data_;
  FakeWorld world_;
  tovik_sf_test::FakeClock clock_;
  tovik_sf_core::random::SeededRandom random_{5};
  AppState state_;
  dispatch::Outbound outbound_;
};

// The steps build on each other: a proxy can only be saved for a login that is already stored, and
// the logins and checks after that name just the user. The last step overwrites the saved proxy
// with a wrong password, so it has to stay at the end.
TEST_P(AccountProxyIntegration, LoginsAndTheAddressCheckGoThroughTheSavedProxy) {
  ProxyProcess proxy(GetParam().kind, "tovik", "s3cret-pass");
  ASSERT_TRUE(proxy.running()) << "the proxy did not start";
  const std::string address = fmt::format("{}tovik:s3cret-pass@{}", GetParam().scheme, proxy.address());

  const std::string official = fmt::format("https://{}/", FakeWorld::kOfficialHost);
  ASSERT_TRUE(credentials::store_login(FakeWorld::kUser, FakeWorld::kPassword, std::nullopt, official));
  // The spaces around the address are deliberate: the listing below must show the host without
  // them, so the command has to trim its input.
  ASSERT_TRUE(call(set_account_proxy, "set_account_proxy",
                   {{"username", FakeWorld::kUser}, {"proxyUrl", "  " + address + " "}}));
  // The listing shows the proxy without its user information.
  const auto listed = call(get_saved_credentials, "get_saved_credentials", nlohmann::json::object());
  // Index 0 is enough because the data folder is fresh and holds the one login stored above.
  EXPECT_EQ(listed->json()["accounts"][0]["proxy_host"],
            fmt::format("{}{}", GetParam().scheme, proxy.address()));

  // No proxy is passed here: the command has to find it by the user name in the saved login.
  const auto direct =
      call(login_direct, "login_direct",
           {{"username", FakeWorld::kUser}, {"password", FakeWorld::kPassword}, {"serverUrl", official}});
  ASSERT_TRUE(direct) << direct.error();
  EXPECT_EQ(direct->json()["characters"].size(), 1u);
  const auto sso =
      call(login_sso, "login_sso", {{"username", FakeWorld::kUser}, {"password", FakeWorld::kPassword}});
  ASSERT_TRUE(sso) << sso.error();
  EXPECT_EQ(sso->json()["characters"].size(), 1u);
  // Background work of the two logins must be over before the recorded requests are read and
  // before `outbound_` gets its hook further down.
  login::testing::wait_for_tasks();
  if (GetParam().kind == ProxyProcess::Kind::Tinyproxy) {
    // tinyproxy only tunnels HTTPS, so the fake saw the requests arrive: nothing bypassed it.
    ASSERT_FALSE(world_.official().requests().empty());
  }

  // The address check: a loopback HTTPS echo trusted through the test CA.
  tovik_sf_test::LoopbackServer echo(world_.ca());
  echo.on("GET", "/ip", [](const httplib::Request& request, httplib::Response& response) {
    response.status = 500;  // the status does not matter, the body does
    response.set_content(fmt::format(R"({{"ip":"{}"}})", request.remote_addr), "application/json");
  });
  // Valid JSON with the right key but a number as its value: it must count as no address instead
  // of being turned into the text "7".
  echo.on("GET", "/number", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(R"({"ip":7})", "application/json");
  });
  echo.on("GET", "/cut", [](const httplib::Request&, httplib::Response& response) {
    // Promises 100 bytes, writes the 6 of `{"ip":` and then gives up, so the client gets a good
    // header and a body that is cut short.
    response.set_content_provider(100, "application/json",
                                  [](std::size_t, std::size_t, httplib::DataSink& sink) {
                                    sink.write(R"({"ip":)", 6);
                                    return false;  // the connection ends before the promised length
                                  });
  });
  const auto trusted = tovik_sf_test::loopback_client_options(echo);
  // `trusted` is captured by value because the hook sits in a fixture member and outlives this
  // scope. It sets two fields and leaves every other option the command prepared as it is.
  outbound_.adjust_http = [trusted](tovik_sf_core::http::HttpClientOptions& options) {
    options.extra_ca_file = trusted.extra_ca_file;
    options.only_extra_ca = true;
  };
  const auto base = fmt::format("https://127.0.0.1:{}", echo.port());
  const auto checked = call(check_account_proxy, "check_account_proxy",
                            {{"username", FakeWorld::kUser}, {"echoUrl", base + "/ip"}});
  ASSERT_TRUE(checked) << checked.error();
  // Comparing the dumped text also pins the order of the keys and that `error` is present as null
  // on success.
  EXPECT_EQ(checked->dump(), R"({"configured":true,"ip":"127.0.0.1","error":null})");
  EXPECT_EQ(call(check_account_proxy, "check_account_proxy",
                 {{"username", FakeWorld::kUser}, {"echoUrl", base + "/number"}})
                ->dump(),
            R"({"configured":true,"ip":null,"error":"The answer did not contain an address"})");
  // A body that breaks off was still carried: it does not read.
  const auto cut = call(check_account_proxy, "check_account_proxy",
                        {{"username", FakeWorld::kUser}, {"echoUrl", base + "/cut"}});
  // A failed check is still a successful command: the failure is text in the reply's `error`
  // field, not the error of the `CommandResult`.
  ASSERT_TRUE(cut);
  EXPECT_TRUE(cut->json()["error"].get<std::string>().starts_with("Could not read the answer: "))
      << cut->json();

  // Wrong proxy credentials: the proxy does not carry the request.
  ASSERT_TRUE(call(set_account_proxy, "set_account_proxy",
                   {{"username", FakeWorld::kUser},
                    {"proxyUrl", fmt::format("{}tovik:wrong@{}", GetParam().scheme, proxy.address())}}));
  const auto refused = call(check_account_proxy, "check_account_proxy",
                            {{"username", FakeWorld::kUser}, {"echoUrl", base + "/ip"}});
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->json()["configured"], true);
  EXPECT_TRUE(refused->json()["ip"].is_null());
  // Both kinds of proxy run this line, and a refusal may show while connecting or while reading,
  // so either text passes. What is fixed is that the proxy counts as configured and no address
  // comes back.
  EXPECT_TRUE(
      refused->json()["error"].get<std::string>().starts_with("The proxy did not carry the request: ") ||
      refused->json()["error"].get<std::string>().starts_with("Could not read the answer: "))
      << refused->json()["error"];
}

INSTANTIATE_TEST_SUITE_P(Proxies, AccountProxyIntegration,
                         ::testing::Values(ProxyCase{"tinyproxy", ProxyProcess::Kind::Tinyproxy, "http://"},
                                           ProxyCase{"microsocks", ProxyProcess::Kind::Microsocks,
                                                     "socks5://"}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// Works without the fixture, a proxy or a fake world, and with a null `outbound`: each case must
// be decided from the arguments and the saved logins alone.
TEST(AccountProxyCommandsIntegration, RefusalsBeforeAnyRequest) {
  tovik_sf_test::TempDataFolder data;
  AppState state;
  auto call = [&](CommandResult (*body)(CommandContext&, const nlohmann::json&), std::string_view name,
                  const nlohmann::json& args) {
    CommandContext context{
        .shell = nullptr, .state = &state, .app_context = nullptr, .outbound = nullptr, .command = name};
    return body(context, args);
  };
  struct Case {
    std::string echo;
    std::string reply;
  };
  ASSERT_TRUE(credentials::store_login("ann", "pw", std::nullopt, std::nullopt));
  for (const Case& c : {Case{"  ", "No address-check endpoint is configured"},
                        Case{"HTTPS://x.example", "The address-check endpoint must be https"},
                        Case{"http://x.example", "The address-check endpoint must be https"}}) {
    // "ann" has no proxy, yet these cases give an error and not `configured: false`, which shows
    // that the endpoint is judged before the proxy is looked up.
    EXPECT_EQ(
        call(check_account_proxy, "check_account_proxy", {{"username", "ann"}, {"echoUrl", c.echo}}).error(),
        c.reply);
  }
  // No proxy saved: not configured, and nothing is sent.
  EXPECT_EQ(call(check_account_proxy, "check_account_proxy",
                 {{"username", "ann"}, {"echoUrl", "https://x.example"}})
                ->dump(),
            R"({"configured":false,"ip":null,"error":null})");
  // Saving a proxy never creates a login: "bob" was not stored, so the command refuses.
  EXPECT_EQ(
      call(set_account_proxy, "set_account_proxy", {{"username", "bob"}, {"proxyUrl", "http://p:1"}}).error(),
      "No saved account with that name");
}

}  // namespace
}  // namespace tovik_sf_lib::commands
