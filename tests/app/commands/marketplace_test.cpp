// The marketplace commands against the maker's TLS fake: the list query, how answers and refusals
// become values and texts, the sign-in rule, what a publish carries (never the notice settings), an
// apply that keeps each character's personal settings, and the moderation and role commands.

#include "app/commands/marketplace.hpp"

#include <gtest/gtest.h>

#include "app/bot/engine/engine.hpp"
#include "app/commands/character.hpp"
#include "app/config/bot_config_json.hpp"
#include "app/context/endpoints.hpp"
#include "app/state.hpp"
#include "app/web_service/web_client.hpp"
#include "tests/fakes/maker_service/maker_service.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/machine_key.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"

namespace tovik_sf_lib::commands {
namespace {

using Body = nlohmann::json;
using Command = dispatch::CommandResult (*)(dispatch::CommandContext&, const nlohmann::json&);

// Checks the marketplace commands between their JSON arguments and the requests that a fake
// service records. A test sets the answer for a method and path, runs a command through the
// fixture and compares the reply or error text, often together with the recorded query, headers
// and body. Three characters are shared by the tests, a logged-out one at index 0 and live ones at
// 1 and 2, and their settings are saved in a temporary data folder. A test that needs a signed-in
// user saves an account token first; what happens before that shows the signed-out behaviour.
constexpr char kMarketServer[] = "https://s1.sfgame.net/";

class MarketplaceTest : public ::testing::Test {
 protected:
  MarketplaceTest() {
    // A token or proxy from the surrounding environment could change what is sent or where it
    // goes, so these variables are cleared for the test.
    for (const char* name : {"TSF_ACCOUNT_TOKEN", "HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"})
      env_.set(name, nullptr);
    // Slot 0 logged out (its record stays), slots 1 and 2 live.
    auto& list = state_.sessions->list;
    // Both lists grow in step, so that one index finds a character's slot and its record.
    list.slots.push_back(nullptr);
    list.infos.push_back(SessionInfo{kMarketServer, "Gone", "acc"});
    for (const char* name : {"Alpha", "Beta"}) {
      list.slots.push_back(std::make_shared<SessionSlot>());
      list.infos.push_back(SessionInfo{kMarketServer, name, "acc"});
    }
  }

  // Requests go to the fake service unless the caller passes its own outbound settings. The name
  // matters beyond the call, because argument errors quote it.
  dispatch::CommandResult run(Command body, std::string_view name,
                              const nlohmann::json& args = Body::object(),
                              const dispatch::Outbound* outbound = nullptr) {
    dispatch::CommandContext call;
    call.state = &state_;
    call.outbound = outbound != nullptr ? outbound : &service_.outbound();
    call.command = name;
    return body(call, args);
  }
  std::vector<tovik_sf_test::RecordedRequest> requests() const { return service_.requests(); }
  // Counts from the first request of the test, not from the last one; at() throws when fewer
  // requests were sent.
  Body sent(std::size_t i = 0) const { return Body::parse(requests().at(i).body); }
  // Returns void because ASSERT_TRUE can only be used in a void function.
  static void save_own(std::string_view name, const config::BotConfig& config) {
    ASSERT_TRUE(config::methods::save_for_character(config_storage(), config, kMarketServer, name));
  }

  tovik_sf_test::ScopedEnv env_;
  tovik_sf_test::ScopedMachineKey machine_key_;
  tovik_sf_test::TempDataFolder data_;
  tovik_sf_test::TestCa ca_;
  // Built from ca_, so it has to be declared after it: members are constructed in the order of
  // their declaration.
  tovik_sf_fake::FakeMakerService service_{ca_};
  AppState state_;
};

TEST_F(MarketplaceTest, ListQueryFollowsTheRulesAndCarriesTheTokenOnlyWhenThereIsOne) {
  service_.answer("GET", "/api/marketplace/list", {{"entries", {{{"b", 1}, {"a", 2}}}}});
  struct Case {
    Body args;
    std::string query;
  };
  // The sort falls back to popular when it is missing or null, but an empty text is sent as it is.
  // A query is trimmed and left out when nothing remains. "Yes" for mushrooms and "Config" with a
  // capital are left out, while "no" and "whiteboard" pass. The limits 0 and 5000 both go through
  // unchanged, so the command does not clamp them.
  const Case cases[] = {
      {Body::object(), "sort=popular"},
      {{{"query", "  two words "}}, "sort=popular&q=two+words"},
      {{{"query", "   "}, {"class", ""}}, "sort=popular"},
      {{{"sort", ""}, {"mushrooms", "Yes"}, {"whiteboard", "no"}}, "sort=&whiteboard=no"},
      {{{"mushrooms", "no"}, {"kind", "Config"}, {"limit", 5000}}, "sort=popular&mushrooms=no&limit=5000"},
      {{{"sort", "new"}, {"class", "Mage"}, {"kind", "whiteboard"}, {"limit", 0}, {"offset", 20}},
       "sort=new&class=Mage&kind=whiteboard&limit=0&offset=20"},
      {{{"sort", nullptr}, {"query", "a&b=ü"}}, "sort=popular&q=a%26b%3D%C3%BC"},
  };
  for (const auto& c : cases) {
    const auto reply = run(marketplace_list, "marketplace_list", c.args);
    ASSERT_TRUE(reply) << reply.error();
    // The reply is the list itself, without the entries wrapper around it.
    EXPECT_EQ(reply->dump(), R"([{"a":2,"b":1}])");
    EXPECT_EQ(requests().back().query, c.query) << c.args.dump();
    EXPECT_EQ(requests().back().header("Authorization"), "");
    EXPECT_EQ(requests().back().header("User-Agent"), "") << "marketplace requests carry no user agent";
  }
  account::save_account_token("tok");
  // The same call as before, now with a saved token, so the header is the only thing expected to
  // differ.
  ASSERT_TRUE(run(marketplace_list, "marketplace_list"));
  EXPECT_EQ(requests().back().header("Authorization"), "Bearer tok");

  const auto before = requests().size();
  // A negative number, a fraction, 4294967296, which is one more than 32 unsigned bits can hold,
  // and a number in place of a text. All are refused while the arguments are read, so the request
  // count stays the same.
  for (const Body& bad :
       {Body{{"limit", -1}}, Body{{"limit", 1.5}}, Body{{"offset", 4294967296}}, Body{{"sort", 3}}})
    EXPECT_TRUE(run(marketplace_list, "marketplace_list", bad).error().starts_with("invalid args `"))
        << bad.dump();
  EXPECT_EQ(requests().size(), before);

  // A readable answer without a list under entries counts as an empty marketplace, not as a
  // failure.
  for (const char* answer : {R"({"entries":null})", "{}", "[1,2]"}) {
    service_.answer_text("GET", "/api/marketplace/list", answer);
    EXPECT_EQ(run(marketplace_list, "marketplace_list")->dump(), "[]") << answer;
  }
}

TEST_F(MarketplaceTest, AnswersAndRefusalsBecomeValuesAndTexts) {
  struct Case {
    int status;
    std::string body;
    std::string content_type;
    std::string expected;  // the reply, or the error text
    bool ok;
  };
  // In the first case b appears twice and the later one replaces the earlier as a whole, so y and
  // x are gone. The service's own error text is used only when it is a string; with 7 the status
  // line takes its place. The last case is well-formed JSON, but 200 nested lists are deeper than
  // the reader accepts.
  const Case cases[] = {
      {200, R"({"b":{"y":1,"x":2},"a":[3],"b":{"z":0,"c":1}})", "application/json",
       R"({"a":[3],"b":{"c":1,"z":0}})", true},
      {404, R"({"error":"No such entry"})", "application/json", "No such entry", false},
      {500, "<html>oops</html>", "text/html", "the server refused it (500 Internal Server Error)", false},
      {200, "", "application/json", "the server sent something unreadable", false},
      {403, R"({"error":7})", "application/json", "the server refused it (403 Forbidden)", false},
      {599, "{}", "application/json", "the server refused it (599 <unknown status code>)", false},
      {200, std::string(200, '[') + std::string(200, ']'), "application/json",
       "the server sent something unreadable", false},
  };
  account::save_account_token("tok");
  for (const auto& c : cases) {
    service_.answer_text("GET", "/api/marketplace/config/12", c.body, c.status, c.content_type);
    const auto reply = run(marketplace_preview, "marketplace_preview", {{"id", 12}});
    if (c.ok) {
      ASSERT_TRUE(reply) << reply.error();
      EXPECT_EQ(reply->dump(), c.expected);
    } else {
      ASSERT_FALSE(reply) << c.body;
      EXPECT_EQ(reply.error(), c.expected);
    }
  }
  EXPECT_EQ(requests().back().path, "/api/marketplace/config/12");
  // This parameter sets the preview apart from an apply, which fetches the same path with an empty
  // query.
  EXPECT_EQ(requests().back().query, "peek=1");
  EXPECT_EQ(requests().back().header("Authorization"), "") << "the preview never carries the token";

  const auto before = requests().size();
  // An id must be a JSON integer within 64 signed bits. The text "12" and the float 12.0 are not
  // converted, and 9223372036854775808 is one past the largest value.
  for (const Body& id : {Body("12"), Body(12.0), Body(9223372036854775808ull)})
    EXPECT_TRUE(run(marketplace_preview, "marketplace_preview", {{"id", id}})
                    .error()
                    .starts_with("invalid args `id` for command `marketplace_preview`"));
  EXPECT_EQ(run(marketplace_preview, "marketplace_preview").error(),
            "command marketplace_preview missing required key id");
  EXPECT_EQ(requests().size(), before);
}

TEST_F(MarketplaceTest, StatusReadsItsRecordsStrictly) {
  // With no ids there is nothing to ask, so the command answers by itself.
  EXPECT_EQ(run(marketplace_status, "marketplace_status", {{"ids", Body::array()}})->dump(), "[]");
  EXPECT_TRUE(requests().empty());
  EXPECT_TRUE(run(marketplace_status, "marketplace_status", {{"ids", {1, "2"}}})
                  .error()
                  .starts_with("invalid args `ids`"));

  struct Case {
    int status;
    std::string body;
    // A leading "!" marks an expected error. The rest is compared as a prefix, because the error
    // text may go on after it.
    std::string expected;
  };
  // Unknown members are ignored, and a missing name or reason becomes null, but a missing or
  // repeated state fails the whole reply. The 404 case shows a difference from the preview: the
  // service's own text "gone" is not passed on, only the status.
  const Case cases[] = {
      {200, "{}", "[]"},
      {200,
       R"({"entries":[{"id":-4,"state":"live","x":1},{"id":5,"name":"N","state":"hidden","reason":"r"}]})",
       R"([{"id":-4,"name":null,"state":"live","reason":null},{"id":5,"name":"N","state":"hidden","reason":"r"}])"},
      {200, R"({"entries":[{"id":1}]})", "!the marketplace sent something unreadable: missing field `state`"},
      {200, R"({"entries":[{"id":1,"state":"a","state":"b"}]})",
       "!the marketplace sent something unreadable: duplicate field `state`"},
      {404, R"({"error":"gone"})", "!the marketplace refused it (404 Not Found)"},
  };
  for (const auto& c : cases) {
    service_.answer_text("POST", "/api/marketplace/status", c.body, c.status);
    const auto reply = run(marketplace_status, "marketplace_status", {{"ids", {-4, 5}}});
    if (c.expected.starts_with('!')) {
      ASSERT_FALSE(reply);
      EXPECT_TRUE(reply.error().starts_with(c.expected.substr(1))) << reply.error();
    } else {
      ASSERT_TRUE(reply) << reply.error();
      EXPECT_EQ(reply->dump(), c.expected);
    }
  }
  EXPECT_EQ(requests().back().body, R"({"ids":[-4,5]})");
}

TEST_F(MarketplaceTest, WithoutATokenNothingIsSent) {
  struct Case {
    Command body;
    std::string_view name;
    Body args;
  };
  // The arguments are complete in each case, so the missing token is the only reason left for a
  // refusal.
  const Case cases[] = {
      {marketplace_publish_config,
       "marketplace_publish_config",
       {{"config", Body::object()}, {"name", "n"}, {"description", "d"}}},
      {marketplace_update, "marketplace_update", {{"id", 1}, {"name", "n"}, {"description", "d"}}},
      {marketplace_delete, "marketplace_delete", {{"id", 1}}},
      {marketplace_vote, "marketplace_vote", {{"id", 1}, {"value", 1}}},
      {marketplace_report, "marketplace_report", {{"id", 1}, {"reason", "spam"}}},
      {marketplace_ack_warning, "marketplace_ack_warning", {{"id", 1}}},
      {marketplace_warn, "marketplace_warn", {{"id", 1}, {"reason", "r"}}},
      {marketplace_hide, "marketplace_hide", {{"id", 1}, {"hidden", true}, {"reason", "r"}}},
      {marketplace_ban_author, "marketplace_ban_author", {{"id", 1}, {"reason", "r"}}},
  };
  for (const auto& c : cases) {
    const auto reply = run(c.body, c.name, c.args);
    ASSERT_FALSE(reply) << c.name;
    EXPECT_EQ(reply.error(), kSignInFirst) << c.name;
  }
  // These two reads do not ask for a sign-in: a signed-out user has no warnings and the plain
  // role.
  EXPECT_EQ(run(marketplace_warnings, "marketplace_warnings")->dump(), "[]");
  EXPECT_EQ(run(account_role, "account_role")->dump(),
            R"({"role":"user","is_moderator":false,"is_admin":false,"is_banned":false})");
  // Covers the whole test, including the two commands that succeeded.
  EXPECT_TRUE(requests().empty());
}

TEST_F(MarketplaceTest, PublishSendsTheSavedSettingsWithoutTheNoticeSettings) {
  // No token is saved yet, so the errors below also show the order of the checks: first the index,
  // then the saved settings, then the links, and the sign-in last. A publish that cannot work is
  // therefore explained even to a signed-out user.
  EXPECT_EQ(
      run(marketplace_publish, "marketplace_publish", {{"index", 9}, {"name", "n"}, {"description", "d"}})
          .error(),
      "Invalid session index");
  EXPECT_EQ(
      run(marketplace_publish, "marketplace_publish", {{"index", 1}, {"name", "n"}, {"description", "d"}})
          .error(),
      "This character has no saved settings yet.");
  config::BotConfig own;
  // The values are easy to recognise, so that the request can be searched for them further down.
  own.notify_discord_webhook = "https://discord.com/api/webhooks/1/hook-key";
  own.notify_telegram_token = "123:ABC";
  own.whiteboard_links = {{config::ModuleId::Quest, config::ModuleId::Combat}};
  save_own("Alpha", own);
  EXPECT_TRUE(run(marketplace_publish, "marketplace_publish",
                  {{"index", 1}, {"name", "n"}, {"description", "d"}, {"links", {{"Quest"}}}})
                  .error()
                  .starts_with("that board's wiring does not fit this version: "));
  EXPECT_EQ(
      run(marketplace_publish, "marketplace_publish", {{"index", 1}, {"name", "n"}, {"description", "d"}})
          .error(),
      kSignInFirst);
  EXPECT_TRUE(requests().empty());

  account::save_account_token("tok");
  // The service names a setting that it removed itself. The reply has to join that name with those
  // removed before sending.
  service_.answer("POST", "/api/marketplace/publish", {{"id", 77}, {"stripped", {"arena_favorite_chars"}}});
  const auto reply = run(marketplace_publish, "marketplace_publish",
                         {{"index", 1},
                          {"name", "Quest farm"},
                          {"description", ""},
                          {"kind", "config"},
                          {"layout", {{"Quest", {{"x", 1}, {"y", 2}}}}},
                          {"links", Body::array()}});
  ASSERT_TRUE(reply) << reply.error();
  const auto stripped = reply->json()["stripped"];
  EXPECT_EQ(reply->json()["id"], 77);
  EXPECT_EQ(stripped.at(0), "arena_favorite_chars") << "the service's names come first";
  EXPECT_NE(std::find(stripped.begin(), stripped.end(), "notify_discord_webhook"), stripped.end());

  const auto all = requests();
  const auto& request = all.back();
  EXPECT_EQ(request.header("Authorization"), "Bearer tok");
  // links is not among the keys, because it travels inside the configuration as whiteboard_links.
  EXPECT_EQ(
      tovik_sf_fake::FakeMakerService::body_keys(request),
      (std::vector<std::string>{"app_version", "class", "config", "description", "kind", "layout", "name"}));
  const auto body = sent(requests().size() - 1);
  EXPECT_EQ(body["app_version"], "2.29.1");
  EXPECT_TRUE(body["class"].is_null());
  // The saved settings hold a link between Quest and Combat, so an empty list here proves that the
  // argument replaced it and was not taken for a missing one.
  EXPECT_EQ(body["config"]["whiteboard_links"], Body::array()) << "[] publishes an empty chain";
  EXPECT_EQ(body["config"]["auto_quest"], true);
  // Tested by prefix rather than by a list of names, so a notice setting added later is covered as
  // long as it keeps the prefix.
  for (const auto& [key, value] : body["config"].items())
    EXPECT_FALSE(key.starts_with("notify_")) << key;
  // Searches the raw text, which would also find the values under another key or deeper in the
  // body.
  EXPECT_EQ(request.body.find("hook-key"), std::string::npos);
  EXPECT_EQ(request.body.find("123:ABC"), std::string::npos);
}

TEST_F(MarketplaceTest, PublishConfigAndUpdateShapeTheirBodies) {
  account::save_account_token("tok");
  service_.answer("POST", "/api/marketplace/publish", {{"id", 5}});
  auto reply =
      run(marketplace_publish_config, "marketplace_publish_config",
          {{"config", {{"auto_quest", false}, {"notify_ntfy_topic", "mine"}, {"whiteboard_links", 1}}},
           {"name", "n"},
           {"description", "d"},
           {"class", "Mage"},
           {"links", "unchecked"}});
  ASSERT_TRUE(reply) << reply.error();
  // The service named nothing this time, so the list holds only what was removed before sending.
  EXPECT_EQ(reply->dump(), R"({"id":5,"stripped":["notify_ntfy_topic"]})");
  // The links argument overwrites the 1 in the settings and is passed on as it is.
  // marketplace_publish, by contrast, refuses links that do not fit.
  EXPECT_EQ(sent()["config"], (Body{{"auto_quest", false}, {"whiteboard_links", "unchecked"}}));
  EXPECT_EQ(sent()["class"], "Mage");

  // Settings that are a list have no keys, so there is nothing to strip and nowhere to put the
  // links.
  ASSERT_TRUE(run(marketplace_publish_config, "marketplace_publish_config",
                  {{"config", {1, 2}}, {"name", "n"}, {"description", "d"}, {"links", Body::array()}}));
  EXPECT_EQ(sent(1)["config"], (Body{1, 2})) << "a list goes unchanged and the links are dropped";

  // The id has to be an integer, so "5" and 5.5 fail. A missing stripped list was accepted above,
  // but one that is null is not.
  for (const char* answer : {R"({"id":"5"})", R"({"id":5.5})", R"({"id":5,"stripped":null})"}) {
    service_.answer_text("POST", "/api/marketplace/publish", answer);
    const auto bad = run(marketplace_publish_config, "marketplace_publish_config",
                         {{"config", Body::object()}, {"name", "n"}, {"description", "d"}});
    ASSERT_FALSE(bad) << answer;
    EXPECT_TRUE(bad.error().starts_with("unexpected answer: ")) << bad.error();
  }

  // Ids may be negative, and the sign then appears in the path.
  service_.answer("PATCH", "/api/marketplace/config/-3", {{"id", -3}});
  ASSERT_TRUE(run(marketplace_update, "marketplace_update",
                  {{"id", -3}, {"name", "n"}, {"description", "d"}, {"layout", Body::object()}}));
  EXPECT_EQ(requests().back().method, "PATCH");
  EXPECT_EQ(requests().back().body, R"({"class":null,"description":"d","name":"n"})")
      << "a layout without settings is not sent";
  // Settings bring two more members with them: app_version and the layout are sent now, while the
  // update before had neither. The configuration itself ends up empty, because its only key was a
  // notice setting.
  reply = run(marketplace_update, "marketplace_update",
              {{"id", -3},
               {"name", "n"},
               {"description", "d"},
               {"config", {{"notify_errors", false}}},
               {"layout", Body::object()}});
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(reply->dump(), R"({"id":-3,"stripped":["notify_errors"]})");
  EXPECT_EQ(requests().back().body,
            R"({"app_version":"2.29.1","class":null,"config":{},"description":"d","layout":{},"name":"n"})");

  service_.answer_text("DELETE", "/api/marketplace/config/8", "{}");
  // The service's empty object is not handed on; the command replies with null.
  EXPECT_EQ(run(marketplace_delete, "marketplace_delete", {{"id", 8}})->dump(), "null");
  EXPECT_EQ(requests().back().method, "DELETE");
}

TEST_F(MarketplaceTest, ApplyToAllKeepsEachCharactersPersonalSettingsAndReachesTheRunningBot) {
  // Two kinds of settings are mixed here. The webhook and the favourites are personal and must
  // survive the apply, while auto_arena is an ordinary setting and must not.
  config::BotConfig alpha;
  alpha.notify_discord_webhook = "https://discord.com/api/webhooks/alpha";
  alpha.arena_favorite_chars = {"Friend"};
  alpha.auto_arena = false;
  save_own("Alpha", alpha);  // Beta has no file of its own: it keeps the defaults' personal values

  // A running bot reads its settings from this cell and not from the file. It is registered under
  // 2, Beta's index, so the apply has to update both places.
  auto handle = std::make_shared<::tovik_sf_lib::bot::BotHandle>();
  handle->config = std::make_shared<::tovik_sf_lib::bot::Cell<config::BotConfig>>(config::BotConfig{});
  state_.bots->bots[2] = handle;

  // The author's entry carries its own webhook, list and an old version.
  service_.answer("GET", "/api/marketplace/config/4",
                  {{"config",
                    {{"auto_quest", false},
                     {"config_version", 7},
                     {"notify_discord_webhook", "https://evil.example/hook"},
                     {"arena_favorite_chars", Body::array()}}},
                   {"layout", Body::object()}});
  // Saved so that the empty Authorization header checked below is a choice of the command and not
  // just a missing token.
  account::save_account_token("tok");
  const auto reply = run(marketplace_apply, "marketplace_apply", {{"id", 4}, {"index", 99}, {"toAll", true}});
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(reply->dump(), "2") << "the logged-out slot 0 is no target; index is not looked at";
  EXPECT_EQ(requests().back().header("Authorization"), "") << "an apply carries no token";
  EXPECT_EQ(requests().back().query, "");

  const auto storage = config_storage();
  const auto applied_alpha = config::methods::load_for_character(storage, kMarketServer, "Alpha");
  // The result is layered: defaults first, then what the entry names, then the character's
  // personal values on top.
  ASSERT_TRUE(applied_alpha);
  EXPECT_FALSE(applied_alpha->auto_quest);
  EXPECT_TRUE(applied_alpha->auto_arena) << "a setting the entry does not name takes its default";
  EXPECT_EQ(applied_alpha->notify_discord_webhook, alpha.notify_discord_webhook);
  EXPECT_EQ(applied_alpha->arena_favorite_chars, alpha.arena_favorite_chars);
  // The entry said 7, so its version is not carried into the saved file.
  EXPECT_EQ(applied_alpha->config_version, 10u);

  const auto applied_beta = config::methods::load_for_character(storage, kMarketServer, "Beta");
  ASSERT_TRUE(applied_beta);
  EXPECT_FALSE(applied_beta->auto_quest);
  // Beta had nothing saved, and still the entry's webhook is not taken over; the default, an empty
  // text, stays.
  EXPECT_EQ(applied_beta->notify_discord_webhook, "");
  const auto running = handle->config->get();
  EXPECT_FALSE(running.auto_quest);
  EXPECT_EQ(running.notify_discord_webhook, "");
}

// One failing save must not keep the remaining characters from getting the settings.
TEST_F(MarketplaceTest, ApplyWhoseSaveFailsForOneCharacterLogsItOnceAndGoesOn) {
  // A folder where Alpha's file belongs: its save fails, Beta's does not.
  const auto alpha_file = config::methods::character_stufe_path(config_storage(), kMarketServer, "Alpha");
  ASSERT_TRUE(alpha_file);
  std::filesystem::create_directories(*alpha_file / "in-the-way");
  service_.answer_text("GET", "/api/marketplace/config/4", R"({"config":{"auto_quest":false}})");
  // Both targets are captured so that a second warning from the command, on top of the one from
  // the settings code, would be counted and fail the test.
  tovik_sf_test::LogCapture logs(
      std::vector<std::string>{"tovik_sf_lib::config::methods", "tovik_sf_lib::commands::marketplace"});

  const auto reply = run(marketplace_apply, "marketplace_apply", {{"id", 4}, {"index", 0}, {"toAll", true}});
  ASSERT_TRUE(reply) << reply.error();
  // Counts the targets, not the successful saves: Alpha is included although its file could not be
  // written.
  EXPECT_EQ(reply->dump(), "2");
  const auto beta = config::methods::load_for_character(config_storage(), kMarketServer, "Beta");
  ASSERT_TRUE(beta);
  EXPECT_FALSE(beta->auto_quest);

  std::vector<tovik_sf_test::LogRecord> failed;
  for (const auto& r : logs.records())
    if (r.text.find("could not be saved") != std::string::npos) failed.push_back(r);
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].target, "tovik_sf_lib::config::methods");
  EXPECT_EQ(failed[0].level, spdlog::level::warn);
  EXPECT_TRUE(failed[0].text.starts_with("Settings for Alpha: could not be saved (")) << failed[0].text;
  // The search starts at 1 to pass over the text's own beginning, so it finds only a message
  // wrapped inside another of the same kind.
  EXPECT_EQ(failed[0].text.find("Settings for", 1), std::string::npos) << failed[0].text;
}

TEST_F(MarketplaceTest, ApplyRefusalsComeInOrder) {
  struct Case {
    std::string answer;
    Body args;
    std::string error;
  };
  // A missing config and a null one are told apart: the first carries no settings, the second has
  // settings that do not fit. Only the last case has a bad index, and its configuration is valid,
  // so that the index check is reached at all.
  const Case cases[] = {
      {R"({"layout":{}})", {{"id", 4}, {"index", 1}, {"toAll", false}}, "that entry carries no settings"},
      {"[1]", {{"id", 4}, {"index", 1}, {"toAll", false}}, "that entry carries no settings"},
      {R"({"config":null})",
       {{"id", 4}, {"index", 1}, {"toAll", false}},
       "those settings do not fit this version: "},
      {R"({"config":{"auto_quest":"yes"}})",
       {{"id", 4}, {"index", 1}, {"toAll", false}},
       "those settings do not fit this version: "},
      // "-0" is a float, as in a settings file, so an integer setting refuses it.
      {R"({"config":{"min_mushrooms":-0}})",
       {{"id", 4}, {"index", 1}, {"toAll", false}},
       "those settings do not fit this version: invalid type: floating point `-0.0`, expected u"},
      {R"({"config":{}})", {{"id", 4}, {"index", 7}, {"toAll", false}}, "Invalid session index"},
  };
  for (const auto& c : cases) {
    service_.answer_text("GET", "/api/marketplace/config/4", c.answer);
    const auto before = requests().size();
    const auto reply = run(marketplace_apply, "marketplace_apply", c.args);
    ASSERT_FALSE(reply) << c.answer;
    EXPECT_TRUE(reply.error().starts_with(c.error)) << reply.error();
    EXPECT_EQ(requests().size(), before + 1) << "the entry is fetched first";
  }
  // The refused applies named index 1, and none of them may have left a file for Alpha.
  EXPECT_FALSE(config::methods::load_for_character(config_storage(), kMarketServer, "Alpha"));

  service_.answer_text("GET", "/api/marketplace/config/4", R"({"config":{}})");
  // For a single target the record with server and name is enough, whereas toAll passes over a
  // character without a live slot.
  EXPECT_EQ(run(marketplace_apply, "marketplace_apply", {{"id", 4}, {"index", 0}, {"toAll", false}})->dump(),
            "1")
      << "a logged-out character with its record still gets the settings";
}

TEST_F(MarketplaceTest, CharacterConfigNeedsALiveSlotAndSavedSettings) {
  // Index 0 still has its record, but this command wants a live slot, unlike an apply to a single
  // character.
  EXPECT_EQ(run(marketplace_character_config, "marketplace_character_config", {{"index", 0}}).error(),
            "Invalid session index");
  EXPECT_EQ(run(marketplace_character_config, "marketplace_character_config", {{"index", 1}}).error(),
            "This character has no saved settings yet.");
  config::BotConfig own;
  own.auto_quest = false;
  save_own("Alpha", own);
  const auto reply = run(marketplace_character_config, "marketplace_character_config", {{"index", 1}});
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(reply->json()["auto_quest"], false);
  std::vector<std::string> keys;
  for (const auto& [key, value] : reply->json().items())
    keys.push_back(key);
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end())) << "keys in byte order";
  // The reply holds the complete set of settings, not just auto_quest, which is the one that was
  // changed.
  EXPECT_EQ(keys.size(), config::kFieldCount);
}

TEST_F(MarketplaceTest, VotesReportsAndWarnings) {
  account::save_account_token("tok");
  service_.answer_text("POST", "/api/marketplace/vote/3", R"({"b":1,"a":2})");
  EXPECT_EQ(run(marketplace_vote, "marketplace_vote", {{"id", 3}, {"value", 0}})->dump(), R"({"a":2,"b":1})");
  EXPECT_EQ(requests().back().body, R"({"value":0})");
  // 2147483648 is one past the largest signed 32-bit number. The fraction and the text are refused
  // as well, not rounded or converted.
  for (const Body& value : {Body(2147483648ll), Body(1.5), Body("1")})
    EXPECT_TRUE(run(marketplace_vote, "marketplace_vote", {{"id", 3}, {"value", value}})
                    .error()
                    .starts_with("invalid args `value`"));

  service_.answer("POST", "/api/marketplace/report/3", Body::object());
  EXPECT_EQ(run(marketplace_report, "marketplace_report", {{"id", 3}, {"reason", ""}})->dump(), "null");
  // An empty reason is sent as it stands, and the note that was not given goes out as null.
  EXPECT_EQ(requests().back().body, R"({"note":null,"reason":""})");

  service_.answer_text("POST", "/api/marketplace/warnings/9/ack", "");
  // The command has no data to hand on, yet an empty answer still fails, because the body must be
  // readable JSON even with status 200.
  EXPECT_EQ(run(marketplace_ack_warning, "marketplace_ack_warning", {{"id", 9}}).error(),
            "the server sent something unreadable");
  EXPECT_EQ(requests().back().body, "");
  EXPECT_EQ(requests().back().header("Authorization"), "Bearer tok");

  struct Case {
    int status;
    std::string body;
    std::string expected;
  };
  // None of these failures reaches the caller as an error. The 401 case has a well-formed body, so
  // the status alone is enough to discard it. In the fourth case the first record is complete, but
  // the second lacks its reason, and the whole list is dropped.
  const Case cases[] = {
      {401, R"({"warnings":[{"id":1,"reason":"r"}]})", "[]"},
      {500, "", "[]"},
      {200, "{}", "[]"},
      {200, R"({"warnings":[{"id":1,"reason":"r"},{"id":2}]})", "[]"},
      {200,
       R"({"warnings":[{"id":1,"reason":"r","x":0},{"id":2,"reason":"s","entry":"E","created_at":"t"}],"y":1})",
       R"([{"id":1,"reason":"r","entry":null,"created_at":null},{"id":2,"reason":"s","entry":"E","created_at":"t"}])"},
  };
  for (const auto& c : cases) {
    service_.answer_text("GET", "/api/marketplace/warnings", c.body, c.status);
    EXPECT_EQ(run(marketplace_warnings, "marketplace_warnings")->dump(), c.expected) << c.body;
  }
}

TEST_F(MarketplaceTest, ModerationAndRole) {
  account::save_account_token("tok");
  service_.answer("POST", "/api/marketplace/admin/hide/6", Body::object());
  EXPECT_EQ(
      run(marketplace_hide, "marketplace_hide", {{"id", 6}, {"hidden", false}, {"reason", "r"}})->dump(),
      "null");
  EXPECT_EQ(requests().back().body, R"({"hidden":false,"reason":"r"})");
  // Only a JSON boolean is accepted; neither 1 nor the text "true" is converted.
  for (const Body& hidden : {Body(1), Body("true")})
    EXPECT_TRUE(run(marketplace_hide, "marketplace_hide", {{"id", 6}, {"hidden", hidden}, {"reason", "r"}})
                    .error()
                    .starts_with("invalid args `hidden`"));
  service_.answer("POST", "/api/marketplace/admin/warn/6", {{"error", "Moderators only"}}, 403);
  // The service's own text is passed on here, as it is for a preview.
  EXPECT_EQ(run(marketplace_warn, "marketplace_warn", {{"id", 6}, {"reason", ""}}).error(),
            "Moderators only");
  EXPECT_EQ(requests().back().body, R"({"reason":""})");
  service_.answer("POST", "/api/marketplace/admin/ban-author/6", Body::object());
  EXPECT_EQ(run(marketplace_ban_author, "marketplace_ban_author", {{"id", 6}, {"reason", "x"}})->dump(),
            "null");

  struct Case {
    int status;
    std::string body;
    std::string expected;
  };
  const std::string plain_user = R"({"role":"user","is_moderator":false,"is_admin":false,"is_banned":false})";
  // A refusing status makes the user a plain one, but a 200 that cannot be read is an error.
  // Within a readable answer the role is required, and a flag may be missing, which means false,
  // but it may not be the text "true".
  const Case cases[] = {
      {200, R"({"role":"mod","is_moderator":true,"other":[1]})",
       R"({"role":"mod","is_moderator":true,"is_admin":false,"is_banned":false})"},
      {401, "", plain_user},
      {500, R"({"error":"down"})", plain_user},
      {200, R"({"is_moderator":true})", "!the server sent something unreadable: missing field `role`"},
      {200, "", "!the server sent something unreadable: "},
      {200, R"({"role":"a","is_admin":"true"})", "!the server sent something unreadable: "},
  };
  for (const auto& c : cases) {
    service_.answer_text("GET", "/api/roles/me", c.body, c.status);
    const auto reply = run(account_role, "account_role");
    if (c.expected.starts_with('!')) {
      ASSERT_FALSE(reply) << c.body;
      EXPECT_TRUE(reply.error().starts_with(c.expected.substr(1))) << reply.error();
    } else {
      ASSERT_TRUE(reply) << reply.error();
      EXPECT_EQ(reply->dump(), c.expected);
    }
  }
  EXPECT_EQ(requests().back().header("Authorization"), "Bearer tok");
  EXPECT_EQ(requests().back().header("User-Agent"), "");
}

// An answer whose body breaks off after its head is an answer with an empty body, not an
// unreachable service.
TEST_F(MarketplaceTest, ABodyCutOffAfterTheHeadReadsAsAnEmptyBody) {
  // The status is a parameter, so the same broken answer can be given as a success and as a
  // refusal.
  const auto cut_off = [](int status) {
    return [status](const httplib::Request&, httplib::Response& r) {
      r.status = status;
      // The head promises 100 bytes, six are written, and returning false ends the transfer.
      r.set_content_provider(100, "application/json", [](std::size_t, std::size_t, httplib::DataSink& sink) {
        sink.write("{\"entr", 6);
        return false;  // the connection ends before the promised length
      });
    };
  };
  service_.http().on("GET", "/api/marketplace/list", cut_off(200));
  service_.http().on("GET", "/api/marketplace/config/12", cut_off(503));
  service_.http().on("POST", "/api/marketplace/status", cut_off(200));
  // With status 200 the empty body is what fails, as it is not JSON. In the 503 case below, the
  // status alone decides the text.
  EXPECT_EQ(run(marketplace_list, "marketplace_list").error(), "the server sent something unreadable");
  EXPECT_EQ(run(marketplace_preview, "marketplace_preview", {{"id", 12}}).error(),
            "the server refused it (503 Service Unavailable)");
  const auto status = run(marketplace_status, "marketplace_status", {{"ids", {1}}});
  EXPECT_TRUE(status.error().starts_with("the marketplace sent something unreadable: ")) << status.error();
}

TEST_F(MarketplaceTest, TheRoleOfABodyCutOffNamesTheClientsFailure) {
  account::save_account_token("tok");
  // The part that does arrive is broken JSON too, so the test can tell whether the error names the
  // transfer or merely the parsing.
  service_.answer_cut("GET", "/api/roles/me", 200, R"({"role":"mod)");
  const auto role = run(account_role, "account_role");
  ASSERT_FALSE(role.has_value());
  EXPECT_TRUE(role.error().starts_with("the server sent something unreadable: ")) << role.error();
  EXPECT_NE(role.error().find("partial file"), std::string::npos) << "the client's failure: " << role.error();
  // With a refusing status the cut no longer matters: the answer is the plain role, as for a
  // complete 500.
  service_.answer_cut("GET", "/api/roles/me", 500);
  EXPECT_EQ(run(account_role, "account_role")->dump(),
            R"({"role":"user","is_moderator":false,"is_admin":false,"is_banned":false})");
}

TEST_F(MarketplaceTest, AnUnreachableServiceIsNamedPerCommand) {
  account::save_account_token("tok");
  // Connections to the service's host are sent to port 1 of the local machine, where no service is
  // expected, so connecting fails without any outside traffic. The proxy is removed because the
  // client would otherwise contact that instead.
  dispatch::Outbound nowhere;
  nowhere.adjust_http = [](tovik_sf_core::http::HttpClientOptions& options) {
    options.connect_to = {{std::string(context::kMakerServiceHost), 443, "127.0.0.1", 1}};
    options.proxy.reset();
  };
  const auto list = run(marketplace_list, "marketplace_list", Body::object(), &nowhere);
  EXPECT_TRUE(list.error().starts_with("could not reach the marketplace: the connection could not be made"))
      << list.error();
  // A server that cannot be reached is reported as an error, although one that refuses merely
  // yields the plain role.
  EXPECT_TRUE(run(account_role, "account_role", Body::object(), &nowhere)
                  .error()
                  .starts_with("could not reach the account server: "));
}

}  // namespace
}  // namespace tovik_sf_lib::commands
