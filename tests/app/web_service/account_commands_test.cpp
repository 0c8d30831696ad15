// The account commands against the maker's TLS fake: local checks before anything is sent, the
// bodies and headers each request carries, and how answers and refusals become values and texts.

#include "app/web_service/account_commands.hpp"

#include <gtest/gtest.h>

#include "app/web_service/web_client.hpp"
#include "tests/fakes/maker_service/maker_service.hpp"
#include "tests/support/machine_key.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"

namespace tovik_sf_lib::account {
namespace {

using Body = nlohmann::json;

class AccountCommandsTest : public ::testing::Test {
 protected:
  AccountCommandsTest() {
    for (const char* name : {"TSF_ACCOUNT_TOKEN", "HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"})
      env_.set(name, nullptr);
  }
  using Body_ = dispatch::CommandResult (*)(dispatch::CommandContext&, const nlohmann::json&);
  dispatch::CommandResult run(Body_ body, std::string_view name,
                              const nlohmann::json& args = nlohmann::json::object()) {
    dispatch::CommandContext call;
    call.outbound = &service_.outbound();
    call.command = name;
    return body(call, args);
  }
  Body sent(std::size_t i = 0) const { return Body::parse(service_.requests().at(i).body); }

  tovik_sf_test::ScopedEnv env_;
  tovik_sf_test::ScopedMachineKey machine_key_;
  tovik_sf_test::TempDataFolder data_;
  tovik_sf_test::TestCa ca_;
  tovik_sf_fake::FakeMakerService service_{ca_};
};

TEST_F(AccountCommandsTest, LocalChecksComeFirstAndSendNothing) {
  struct Case {
    Body_ body;
    std::string_view name;
    nlohmann::json args;
    std::string error;
  };
  const std::string six_umlauts = "\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4";
  const Case cases[] = {
      {account_set_password, "account_set_password", {{"password", "abc"}}, "Sign in first."},
      {account_set_display_name, "account_set_display_name", {{"name", "N"}}, "Sign in first."},
      {account_resend_verification, "account_resend_verification", {}, "Sign in first."},
      {account_register,
       "account_register",
       {{"email", " a@b "}, {"password", "x"}},
       "That does not look like an e-mail address."},
      {account_register,
       "account_register",
       {{"email", "ab@cd"}, {"password", "12345"}},
       "The password needs at least 6 characters."},
  };
  for (const auto& c : cases) {
    const auto result = run(c.body, c.name, c.args);
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error(), c.error) << c.name;
  }
  EXPECT_EQ(service_.requests().size(), 0u);

  save_account_token("tok");
  const auto short_password = run(account_set_password, "account_set_password", {{"password", "12345"}});
  EXPECT_EQ(short_password.error(), "The password needs at least 6 characters.");
  service_.answer("POST", "/api/auth/set-password", Body::object());
  EXPECT_EQ(
      run(account_set_password, "account_set_password", {{"password", six_umlauts}, {"currentPassword", ""}})
          .value()
          .json(),
      nullptr)
      << "six characters in twelve bytes pass";
  EXPECT_EQ(sent(), (Body{{"password", six_umlauts}})) << "an empty current password is left out";
  EXPECT_EQ(service_.requests().at(0).header("Authorization"), "Bearer tok");
}

TEST_F(AccountCommandsTest, RegisterTrimsStoresTheTokenAndFillsGaps) {
  service_.answer("POST", "/api/auth/register", {{"token", "new-token"}});
  const auto result =
      run(account_register, "account_register", {{"email", "  ab@cd  "}, {"password", "secret1"}});
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->dump(), R"({"email":"ab@cd","verification":"unknown"})");
  EXPECT_EQ(sent(), (Body{{"email", "ab@cd"}, {"password", "secret1"}, {"locale", ""}}));
  EXPECT_EQ(tovik_sf_fake::FakeMakerService::body_keys(service_.requests().at(0)),
            (std::vector<std::string>{"email", "password", "locale"}));
  EXPECT_EQ(service_.requests().at(0).header("User-Agent"), "TovikSF-Desktop/1.0");
  EXPECT_EQ(service_.requests().at(0).header("Authorization"), "");
  EXPECT_EQ(account_token(), "new-token");
}

TEST_F(AccountCommandsTest, LoginAnswers) {
  struct Case {
    int status;
    std::string body;
    std::optional<std::string> reply;  // none: the call fails with the parse message
  };
  const Case cases[] = {
      {200, R"({"token":"t1","user":{"id":5,"email":"me@x.y","display_name":null}})",
       R"({"signed_in":true,"email":"me@x.y"})"},
      {401, R"({"error":"Wrong password"})",
       R"({"signed_in":false,"email":" Me@X ","error":"Wrong password"})"},
      {401, "<html>", R"({"signed_in":false,"email":" Me@X ","error":"Login failed"})"},
      {200, R"({"token":"t2"})", std::nullopt},
      {200, R"({"token":"t3","user":{"email":"me@x.y"}})", std::nullopt},
      {200, R"({"token":"t4","user":{"id":1.5,"email":"me@x.y"}})", std::nullopt},
  };
  for (const auto& c : cases) {
    remove_account_token();
    tovik_sf_test::TestCa ca;
    tovik_sf_fake::FakeMakerService service(ca);
    service.answer_text("POST", "/api/auth/login", c.body, c.status);
    dispatch::CommandContext call;
    call.outbound = &service.outbound();
    call.command = "account_login";
    const auto result = account_login(call, {{"email", " Me@X "}, {"password", "pw"}});
    if (c.reply) {
      ASSERT_TRUE(result.has_value()) << c.body << ": " << result.error();
      EXPECT_EQ(result->dump(), *c.reply);
    } else {
      ASSERT_FALSE(result.has_value()) << c.body;
      EXPECT_TRUE(result.error().starts_with("Failed to parse login response: ")) << result.error();
      EXPECT_EQ(account_token(), std::nullopt) << "nothing is saved";
    }
  }
  EXPECT_EQ(account_token(), std::nullopt);
}

TEST_F(AccountCommandsTest, MeReadsTheStatusAndTreats401AsSignedOut) {
  const std::string signed_out =
      R"({"signed_in":false,"email":null,"display_name":null,"email_verified":false,"provider":null,)"
      R"("has_password":false,"mail_configured":false})";
  EXPECT_EQ(run(account_me, "account_me")->dump(), signed_out);
  EXPECT_EQ(service_.requests().size(), 0u);

  save_account_token("tok");
  service_.answer("GET", "/api/auth/me", {{"error", "expired"}}, 401);
  EXPECT_EQ(run(account_me, "account_me")->dump(), signed_out);
  EXPECT_EQ(account_token(), "tok") << "the token stays";

  tovik_sf_test::TestCa ca;
  tovik_sf_fake::FakeMakerService busy(ca);
  busy.answer("GET", "/api/auth/me", {{"error", "Try later"}}, 500);
  dispatch::CommandContext call;
  call.outbound = &busy.outbound();
  EXPECT_EQ(account_me(call, {}).error(), "Try later");

  tovik_sf_fake::FakeMakerService fine(ca);
  fine.answer(
      "GET", "/api/auth/me",
      {{"mail_configured", true},
       {"user",
        {{"email", "a@b.c"}, {"provider", "google"}, {"email_verified", true}, {"has_password", 1}}}});
  call.outbound = &fine.outbound();
  EXPECT_EQ(
      account_me(call, {})->dump(),
      R"({"signed_in":true,"email":"a@b.c","display_name":null,"email_verified":true,"provider":"google",)"
      R"("has_password":false,"mail_configured":true})");

  tovik_sf_fake::FakeMakerService empty(ca);
  empty.answer("GET", "/api/auth/me", Body::object());
  call.outbound = &empty.outbound();
  EXPECT_EQ(account_me(call, {})->json().at("signed_in"), true);
}

TEST_F(AccountCommandsTest, ProfileAndVerificationAnswers) {
  save_account_token("tok");
  service_.answer("POST", "/api/auth/profile", {{"user", {{"display_name", "Neo"}}}});
  service_.answer_text("POST", "/api/auth/resend-verification", "not json");
  EXPECT_EQ(run(account_set_display_name, "account_set_display_name", {{"name", ""}}).value().json(), "Neo");
  EXPECT_EQ(sent(0), (Body{{"display_name", ""}}));
  EXPECT_EQ(run(account_resend_verification, "account_resend_verification").value().json(), "sent");
  EXPECT_EQ(sent(1), (Body{{"locale", ""}}));

  tovik_sf_test::TestCa ca;
  tovik_sf_fake::FakeMakerService other(ca);
  other.answer("POST", "/api/auth/resend-verification", {{"verification", "queued"}});
  dispatch::CommandContext call;
  call.outbound = &other.outbound();
  EXPECT_EQ(account_resend_verification(call, {{"locale", "de"}}).value().json(), "queued");
}

// An answer whose body breaks off after its head is the service's answer: its status decides, and
// the body reads as one that could not be read.
TEST_F(AccountCommandsTest, AnAnswerWhoseBodyBreaksOffKeepsItsStatus) {
  struct Case {
    Body_ body;
    std::string_view name;
    nlohmann::json args;
    std::string path;
    int status;
    std::string value;  // the reply's JSON text, or with "error:" the start of the failure text
  };
  const nlohmann::json password = {{"password", "secret1"}};
  const nlohmann::json login = {{"email", "a@b.c"}, {"password", "secret1"}};
  const Case cases[] = {
      {account_set_password, "account_set_password", password, "/api/auth/set-password", 200, "null"},
      {account_set_password, "account_set_password", password, "/api/auth/set-password", 400,
       "error:the server refused it (400 Bad Request)"},
      {account_set_display_name,
       "account_set_display_name",
       {{"name", "N"}},
       "/api/auth/profile",
       200,
       "null"},
      {account_resend_verification,
       "account_resend_verification",
       {},
       "/api/auth/resend-verification",
       200,
       R"("sent")"},
      {account_me, "account_me", {}, "/api/auth/me", 200, "error:unexpected answer: "},
      {account_me,
       "account_me",
       {},
       "/api/auth/me",
       401,
       R"({"signed_in":false,"email":null,"display_name":null,"email_verified":false,"provider":null,)"
       R"("has_password":false,"mail_configured":false})"},
      {account_register, "account_register", login, "/api/auth/register", 200, "error:unexpected answer: "},
      {account_login, "account_login", login, "/api/auth/login", 200,
       "error:Failed to parse login response: "},
      {account_login, "account_login", login, "/api/auth/login", 401,
       R"({"signed_in":false,"email":"a@b.c","error":"Login failed"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.name << " " << c.status);
    save_account_token("tok");
    service_.answer_cut(c.path == "/api/auth/me" ? "GET" : "POST", c.path, c.status);
    const auto result = run(c.body, c.name, c.args);
    if (c.value.starts_with("error:")) {
      ASSERT_FALSE(result.has_value()) << result->dump();
      EXPECT_TRUE(result.error().starts_with(c.value.substr(6))) << result.error();
    } else {
      ASSERT_TRUE(result.has_value()) << result.error();
      EXPECT_EQ(result->dump(), c.value);
    }
  }
  EXPECT_EQ(account_token(), "tok") << "nothing came to save";
}

TEST_F(AccountCommandsTest, TransportFailuresAreWorded) {
  save_account_token("tok");
  dispatch::Outbound closed;
  closed.adjust_http = [](tovik_sf_core::http::HttpClientOptions& o) {
    o.connect_to = {{"tovik-sf.app", 443, "127.0.0.1", 1}};
    o.proxy.reset();
  };
  dispatch::CommandContext call;
  call.outbound = &closed;
  EXPECT_TRUE(account_me(call, {}).error().starts_with(
      "could not reach the account server: the connection could not be made"));
  EXPECT_TRUE(account_login(call, {{"email", "a"}, {"password", "b"}})
                  .error()
                  .starts_with("Failed to contact auth server: "));
}

}  // namespace
}  // namespace tovik_sf_lib::account
