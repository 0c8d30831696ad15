#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/http/game_client.hpp"
#include "core/redact.hpp"
#include "core/session.hpp"
#include "core/sso.hpp"
#include "tests/fakes/game_server.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/log_capture.hpp"

namespace {

using namespace tovik_sf_core;
using tovik_sf_fake::FakeWorld;

struct SignOnCase {
  const char* name;
  const char* path;
  std::string body;
  int status = 200;
  // Nothing: the login works and gives `sessions` sessions.
  std::optional<GameError::Kind> kind;
  std::string_view error_name = {};  // ParsingError's name / ServerError's text
  std::size_t sessions = 1;
};

const std::string kConfig =
    fmt::format(R"({{"servers":[{{"i":1,"d":"{}","c":"de"}}]}})", FakeWorld::kOfficialHost);
const std::string kGoodLogin =
    R"({"success":true,"status":0,"data":{"token":{"access_token":"t-9"},"account":{"uuid":"u-9"}}})";

const SignOnCase kSignOnCases[] = {
    {"status_above_a_byte", "/json/login", R"({"success":true,"status":256,"data":{}})", 200,
     GameError::Kind::ParsingError, "API response"},
    {"negative_status", "/json/login", R"({"success":true,"status":-1,"data":{}})", 200,
     GameError::Kind::ParsingError, "API response"},
    {"success_as_text", "/json/login", R"({"success":"true","status":0,"data":{}})", 200,
     GameError::Kind::ParsingError, "API response"},
    {"duplicate_key", "/json/login", R"({"success":true,"success":true,"status":0,"data":{}})", 200,
     GameError::Kind::ParsingError, "API response"},
    {"trailing_text", "/json/login", kGoodLogin + " x", 200, GameError::Kind::ParsingError, "API response"},
    {"message_when_data_is_null", "/json/login", R"({"success":true,"status":0,"data":null,"message":"hi"})",
     200, GameError::Kind::ParsingError, "missing auth value in api response"},
    {"uuid_as_number", "/json/login",
     R"({"success":true,"status":0,"data":{"token":{"access_token":"t"},"account":{"uuid":5}}})", 200,
     GameError::Kind::ParsingError, "missing auth value in api response"},
    {"neither_data_nor_message", "/json/login", R"({"success":true,"status":0})", 200,
     GameError::Kind::ConnectionError},
    {"refused_without_message", "/json/login", R"({"success":false,"status":0})", 200,
     GameError::Kind::ServerError, sso::kRefusedWithoutMessage},
    {"refused_with_a_record", "/json/login", R"({"success":false,"status":0,"message":{"code":7}})", 200,
     GameError::Kind::ServerError, R"({"code":7})"},
    {"error_status", "/json/login", kGoodLogin, 500, GameError::Kind::ConnectionError},
    {"envelope_as_array", "/json/login",
     R"([true,0,{"token":{"access_token":"token-0"},"account":{"uuid":"u"}},null])", 200, std::nullopt},
    {"server_id_not_an_integer", "/json/client/characters",
     R"({"success":true,"status":0,"data":{"characters":[{"id":"c","name":"n","server_id":1.5}]}})", 200,
     GameError::Kind::ParsingError, "missing json value "},
    {"character_id_a_number", "/json/client/characters",
     R"({"success":true,"status":0,"data":{"characters":[{"id":3,"name":"n","server_id":1}]}})", 200,
     GameError::Kind::ParsingError, "missing json value "},
    {"characters_data_a_list", "/json/client/characters", R"({"success":true,"status":0,"data":[]})", 200,
     GameError::Kind::ParsingError, "missing json value "},
    {"no_characters",
     "/json/client/characters",
     R"({"success":true,"status":0,"data":{"characters":[]}})",
     200,
     std::nullopt,
     {},
     0},
    {"characters_as_arrays",
     "/json/client/characters",
     R"({"success":true,"status":0,"data":{"characters":[["c","n",1],["d","m",1]]}})",
     200,
     std::nullopt,
     {},
     2},
    {"empty_server_list", "/config.json", R"({"servers":[]})", 200, GameError::Kind::ParsingError,
     "empty server list"},
    {"only_bad_hosts", "/config.json", R"({"servers":[{"i":1,"d":"a@b.example","c":"x"}]})", 200,
     GameError::Kind::ParsingError, "empty server list"},
    {"a_web_page", "/config.json", "<html>busy</html>", 503, GameError::Kind::ParsingError,
     "server response"},
    {"error_status_with_a_list", "/config.json", kConfig, 500, std::nullopt},
    {"last_entry_of_a_number_wins", "/config.json",
     fmt::format(R"({{"servers":[{{"i":1,"d":"x.example","c":"de"}},{{"i":1,"d":"{}","c":"de"}}]}})",
                 FakeWorld::kOfficialHost),
     200, std::nullopt},
};

class SessionSignOnIntegration : public ::testing::TestWithParam<SignOnCase> {};

TEST_P(SessionSignOnIntegration, Answer) {
  const auto& c = GetParam();
  FakeWorld world;
  tovik_sf_test::FakeClock clock;
  world.sign_on().set_characters({{"c-1", "Alpha", 1}});
  world.sign_on().set_config_json(kConfig);
  world.sign_on().script(c.path, c.body, c.status);
  const auto sessions = sso::login_sso_account(FakeWorld::kUser, FakeWorld::kPassword, {}, clock);
  if (!c.kind) {
    ASSERT_TRUE(sessions) << sessions.error().to_string();
    ASSERT_EQ(sessions->size(), c.sessions);
    if (c.sessions > 0) {
      EXPECT_EQ((*sessions)[0].server_url.text, fmt::format("https://{}/", FakeWorld::kOfficialHost));
    }
    return;
  }
  ASSERT_FALSE(sessions);
  EXPECT_EQ(sessions.error().kind(), *c.kind) << sessions.error().to_string();
  if (*c.kind == GameError::Kind::ParsingError) {
    EXPECT_EQ(sessions.error().static_text(), c.error_name);
  }
  if (*c.kind == GameError::Kind::ServerError) {
    EXPECT_EQ(sessions.error().text(), c.error_name);
  }
  if (c.error_name == "API response" || c.error_name == "server response") {
    // The answer comes back whole, with only the sign-on token hidden.
    std::string expected = c.body;
    const std::string token = R"("token":{"access_token":"t-9"})";
    if (const auto at = expected.find(token); at != std::string::npos)
      expected.replace(at, token.size(), R"("token":<redacted>)");
    EXPECT_EQ(sessions.error().text(), expected);
  }
}

INSTANTIATE_TEST_SUITE_P(SignOn, SessionSignOnIntegration, ::testing::ValuesIn(kSignOnCases),
                         [](const ::testing::TestParamInfo<SignOnCase>& p) {
                           return std::string(p.param.name);
                         });

TEST(SessionSignOnSecretsIntegration, ErrorsNeverCarryTheToken) {
  FakeWorld world;
  tovik_sf_test::FakeClock clock;
  world.sign_on().script("/json/login",
                         R"({"success":true,"status":0,"data":{"token":{"access_token":"tok-secret-77"}}})");
  world.sign_on().script("/json/login",
                         R"({"success":true,"status":0,"data":{"access_token":"tok-secret-77",)");
  for (int k = 0; k < 2; ++k) {
    const auto failed = sso::login_sso_account(FakeWorld::kUser, FakeWorld::kPassword, {}, clock);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind(), GameError::Kind::ParsingError);
    EXPECT_EQ(failed.error().to_string().find("tok-secret-77"), std::string::npos)
        << failed.error().to_string();
  }
}

TEST(SessionPlainHttpIntegration, WarnsOnceAboutTheClearDigest) {
  tovik_sf_test::LoopbackServer server;
  std::string save = "0/4711/0/12";
  for (int k = 4; k < 60; ++k)
    save += "/0";
  server.on("GET", "/cmd.php", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content(
        "sessionid:11111111111111111111111111111111&ownplayername:ann&ownplayersavecharacter:" + save,
        "text/plain");
  });
  const auto mapped = tovik_sf_test::loopback_client_options(server, {"plain.example"});
  http::set_test_adjustment(
      [&](http::HttpClientOptions& options) { options.connect_to = mapped.connect_to; });
  tovik_sf_test::FakeClock clock;
  random::SeededRandom random(1);
  tovik_sf_test::LogCapture capture({"tovik_sf_core::session"});
  const auto count_warnings = [&] {
    int found = 0;
    for (const auto& line : capture.lines())
      found += line.find("plain http") != std::string::npos ? 1 : 0;
    return found;
  };

  auto opened = session::open_direct_session({}, "ann", "pw", "http://plain.example", {&clock, &random});
  ASSERT_TRUE(opened) << opened.error().to_string();
  ASSERT_TRUE(opened->login());
  EXPECT_EQ(count_warnings(), 1);
  EXPECT_EQ(server.request_count(), 2u);

  auto loopback = session::open_direct_session({}, "ann", "pw", server.base_url(), {&clock, &random});
  ASSERT_TRUE(loopback);
  EXPECT_EQ(count_warnings(), 1);
  http::set_test_adjustment({});
}

}  // namespace
