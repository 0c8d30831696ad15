// send_error_report against a loopback HTTPS fake of the maker's service: the local copy is
// always written first (owner-only, keys in order, logs redacted), and what the service says
// becomes the answer.

#include "app/commands/error_report.hpp"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <regex>
#include <set>
#include <system_error>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/config/bot_config.hpp"
#include "app/config/methods.hpp"
#include "app/files/write_hooks.hpp"
#include "core/redact.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/loopback_server.hpp"
#include "tests/support/temp_dir.hpp"

namespace tovik_sf_lib::commands {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

class ErrorReportTest : public ::testing::Test {
 protected:
  ErrorReportTest() {
    outbound_.error_report_base = "https://errors.test";
    outbound_.adjust_http = [this](tovik_sf_core::http::HttpClientOptions& o) {
      const auto timeout = o.request_timeout;
      o = tovik_sf_test::loopback_client_options(server_, {"errors.test"});
      o.request_timeout = timeout;
    };
  }

  dispatch::CommandResult send(const nlohmann::json& args) {
    dispatch::CommandContext call{.shell = nullptr,
                                  .state = nullptr,
                                  .app_context = nullptr,
                                  .outbound = &outbound_,
                                  .command = "send_error_report"};
    return send_error_report(call, args);
  }

  // The one error_report_*.json in the data folder.
  std::filesystem::path report_file() const {
    for (const auto& entry : std::filesystem::directory_iterator(data_.data_dir())) {
      if (entry.path().filename().string().starts_with("error_report_")) return entry.path();
    }
    return {};
  }

  tovik_sf_test::TempDataFolder data_;
  tovik_sf_test::TestCa ca_;
  tovik_sf_test::LoopbackServer server_{ca_, {"errors.test"}};
  dispatch::Outbound outbound_;
  const nlohmann::json args_ = {
      {"username", "user"},
      {"description", "It stopped"},
      {"logs",
       "GET cmd.php?sid=abcdef123456&x=1\nlogin password=hunter22 failed\n"
       "Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.payload.sig\nproxy socks5://bob:s3cret@10.0.0.1:1080"}};
};

TEST_F(ErrorReportTest, ASentReportIsPostedAndKeptLocally) {
  server_.on("POST", "/api/tsf/errors",
             [](const httplib::Request&, httplib::Response& r) { r.status = 201; });
  const auto answer = send(args_);
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ(answer->json(), "Report sent to developer successfully");

  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
  EXPECT_EQ(requests[0].header("User-Agent"), "");
  const auto posted = nlohmann::ordered_json::parse(requests[0].body);
  std::vector<std::string> keys;
  for (const auto& [key, value] : posted.items())
    keys.push_back(key);
  EXPECT_THAT(keys, ::testing::ElementsAre("app", "description", "logs", "timestamp", "username", "version"));
  EXPECT_EQ(posted["app"], "tovik-sf");
  EXPECT_EQ(posted["version"], "2.29.1");
  EXPECT_TRUE(std::regex_match(
      posted["timestamp"].get<std::string>(),
      std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?[+-]\d\d:\d\d)")));
  // Secrets never leave the machine.
  const std::string logs = posted["logs"];
  for (const char* secret : {"abcdef123456", "hunter22", "eyJhbGciOiJIUzI1NiJ9", "s3cret"})
    EXPECT_THAT(logs, Not(HasSubstr(secret))) << secret;
  EXPECT_THAT(logs, HasSubstr("failed"));

  const auto file = report_file();
  ASSERT_FALSE(file.empty());
  EXPECT_TRUE(std::regex_match(file.filename().string(), std::regex(R"(error_report_\d{8}_\d{6}\.json)")));
  std::ifstream in(file);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_THAT(text, StartsWith("{\n  \"app\": \"tovik-sf\",\n  \"description\""));
  EXPECT_EQ(nlohmann::ordered_json::parse(text), posted);
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(ErrorReportTest, RefusedOrUnreachableServiceStillSucceedsWithTheLocalCopy) {
  server_.on("POST", "/api/tsf/errors", [](const httplib::Request&, httplib::Response& r) {
    r.status = 404;
    r.set_content("no such route", "text/plain");
  });
  const auto refused = send({{"username", "user"}, {"description", ""}, {"logs", ""}});
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->json(), "Report saved locally (server returned 404 Not Found)");
  EXPECT_EQ(nlohmann::json::parse(server_.requests().at(0).body)["logs"], "");

  outbound_.error_report_base = "https://127.0.0.1:1";
  const auto unreachable = send(args_);
  ASSERT_TRUE(unreachable.has_value());
  EXPECT_THAT(unreachable->json().get<std::string>(),
              StartsWith("Report saved locally (server unreachable: "));
  EXPECT_FALSE(report_file().empty());
}

// A body that breaks off after the head leaves the status standing.
TEST_F(ErrorReportTest, AnAnswerWhoseBodyBreaksOffCountsByItsStatus) {
  for (const int status : {200, 500}) {
    tovik_sf_test::LoopbackServer server(ca_, {"errors.test"});
    server.on("POST", "/api/tsf/errors", [status](const httplib::Request&, httplib::Response& r) {
      r.status = status;
      r.set_content_provider(100, "text/plain", [](std::size_t, std::size_t, httplib::DataSink& sink) {
        sink.write("par", 3);
        return false;  // the connection ends before the promised length
      });
    });
    outbound_.adjust_http = [&server](tovik_sf_core::http::HttpClientOptions& o) {
      const auto timeout = o.request_timeout;
      o = tovik_sf_test::loopback_client_options(server, {"errors.test"});
      o.request_timeout = timeout;
    };
    const auto sent = send(args_);
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(sent->json(), status == 200
                                ? "Report sent to developer successfully"
                                : "Report saved locally (server returned 500 Internal Server Error)");
  }
}

TEST_F(ErrorReportTest, AHugeReportIsCutDownBeforeItIsWrittenOrSent) {
  server_.on("POST", "/api/tsf/errors",
             [](const httplib::Request&, httplib::Response& r) { r.status = 201; });
  // Multi-byte characters across both cut points: the cut text stays valid UTF-8.
  const std::string description = "first words " + std::string(10 << 20, 'd') + "\xC3\xA9";
  const std::string logs = "\xC3\xA9" + std::string(10 << 20, 'l') + "\nthe newest line";
  ASSERT_TRUE(send({{"username", "user"}, {"description", description}, {"logs", logs}}));
  const auto posted = nlohmann::json::parse(server_.requests().at(0).body);
  const std::string sent_description = posted["description"];
  const std::string sent_logs = posted["logs"];
  EXPECT_THAT(sent_description, StartsWith("first words "));
  EXPECT_LE(sent_description.size(), 16u << 10);
  EXPECT_THAT(sent_logs, ::testing::EndsWith("\nthe newest line"));
  EXPECT_LE(sent_logs.size(), 1u << 20);
  EXPECT_LT(std::filesystem::file_size(report_file()), 2u << 20);
}

TEST_F(ErrorReportTest, LocalFailuresEndTheCommandBeforeAnyRequest) {
  // A file where the data folder should be.
  std::filesystem::remove_all(data_.data_dir());
  { std::ofstream(data_.data_dir()) << "in the way"; }
  const auto blocked = send(args_);
  ASSERT_FALSE(blocked.has_value());
  EXPECT_EQ(blocked.error(), std::generic_category().message(ENOTDIR));
  EXPECT_EQ(server_.request_count(), 0u);

  // A copy that cannot be written fails with the system's text alone, not a sentence naming the file.
  std::filesystem::remove(data_.data_dir());
  std::filesystem::create_directories(data_.data_dir());
  // In this process, not a forked child: a child of a process with threads can wait for good on
  // a lock one of them held at the fork. The soft limit alone goes down and comes back.
  const auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit old_limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  const rlimit tiny{64, old_limit.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
  const auto cut = send(args_);
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::signal(SIGXFSZ, old_handler);
  ASSERT_FALSE(cut.has_value());
  EXPECT_EQ(cut.error(), std::generic_category().message(EFBIG));
  EXPECT_TRUE(report_file().empty());
  EXPECT_EQ(server_.request_count(), 0u);

  const auto missing = send({{"username", "user"}, {"logs", ""}});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "command send_error_report missing required key description");
}

TEST_F(ErrorReportTest, NotificationSecretsTypedIntoTheDescriptionNeverLeave) {
  server_.on("POST", "/api/tsf/errors",
             [](const httplib::Request&, httplib::Response& r) { r.status = 201; });
  // The configured ones are known secrets once a configuration holding them is read or saved.
  config::BotConfig config = config::BotConfig::defaults();
  config.notify_discord_webhook = "https://hooks.example.net/notify/Zq81mVx";
  config.notify_telegram_token = "5512:tg-secret-token";
  config.notify_ntfy_topic = "my-private-topic";
  config.notify_ntfy_server = "https://me:ntfy-pass@ntfy.example.net";
  ASSERT_TRUE(config::methods::save_bot_config({data_.data_dir(), nullptr}, config));
  // Webhook and bot addresses of another configuration are withheld by their form.
  const std::string description =
      "sent to https://hooks.example.net/notify/Zq81mVx and topic my-private-topic with ntfy-pass; "
      "bot 5512:tg-secret-token; old hook https://discord.com/api/webhooks/80808080/AbCdEf-gh "
      "and https://api.telegram.org/bot777:OtherBotToken/sendMessage did not work";
  ASSERT_TRUE(send({{"username", "user"}, {"description", description}, {"logs", description}}));
  const auto posted = nlohmann::json::parse(server_.requests().at(0).body);
  std::ifstream in(report_file());
  const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const std::string& text :
       {posted["description"].get<std::string>(), posted["logs"].get<std::string>(), saved}) {
    for (const char* secret : {"Zq81mVx", "tg-secret-token", "my-private-topic", "ntfy-pass", "AbCdEf-gh",
                               "80808080", "OtherBotToken"})
      EXPECT_THAT(text, Not(HasSubstr(secret))) << secret;
    EXPECT_THAT(text, HasSubstr("did not work"));
  }
  tovik_sf_core::redact::forget_secrets_for_testing();
}

// A double click: reports of one second never replace each other, each is kept whole.
TEST_F(ErrorReportTest, ReportsOfOneSecondAreEachKept) {
  outbound_.error_report_base = "https://127.0.0.1:1";
  // Three calls span at most two seconds, so two of them share one.
  for (const char* description : {"first", "second", "third"}) {
    const auto answer = send({{"username", "user"}, {"description", description}, {"logs", ""}});
    ASSERT_TRUE(answer.has_value()) << answer.error();
  }
  std::set<std::string> kept;
  for (const auto& entry : std::filesystem::directory_iterator(data_.data_dir())) {
    const auto name = entry.path().filename().string();
    if (!name.starts_with("error_report_")) continue;
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(error_report_\d{8}_\d{6}(_\d+)?\.json)"))) << name;
    std::ifstream in(entry.path());
    kept.insert(nlohmann::json::parse(in)["description"].get<std::string>());
  }
  EXPECT_EQ(kept, (std::set<std::string>{"first", "second", "third"}));
}

// The parts of a configured hook and password are secrets standing alone too, and the configured
// hook goes however the logs spell it (a settings text quotes its slashes escaped).
TEST_F(ErrorReportTest, TheConfiguredHooksTokenAndPasswordNeverLeaveInAnySpelling) {
  server_.on("POST", "/api/tsf/errors",
             [](const httplib::Request&, httplib::Response& r) { r.status = 201; });
  config::BotConfig config = config::BotConfig::defaults();
  config.notify_discord_webhook = "https://hooks.example.net/relay/webhooks/4471/Tok3n-AbC_9";
  config.notify_ntfy_server = "https://me:p%40ss-w0rd@ntfy.example.net";
  ASSERT_TRUE(config::methods::save_bot_config({data_.data_dir(), nullptr}, config));
  struct Case {
    std::string logs;
    std::string gone;
  };
  const Case cases[] = {
      {"the token Tok3n-AbC_9 was refused", "Tok3n-AbC_9"},
      {R"(settings {"notify_discord_webhook":"https:\/\/hooks.example.net\/relay\/webhooks\/4471\/Tok3n-AbC_9"})",
       R"(hooks.example.net\/relay\/webhooks\/4471)"},
      {"hook=https%3A%2F%2Fhooks.example.net%2Frelay%2Fwebhooks%2F4471%2FTok3n-AbC_9",
       "hooks.example.net%2F"},
      {"the password p@ss-w0rd did not work", "p@ss-w0rd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.logs);
    const auto before = server_.requests().size();
    ASSERT_TRUE(send({{"username", "user"}, {"description", "It stopped"}, {"logs", c.logs}}));
    ASSERT_EQ(server_.requests().size(), before + 1);
    const auto posted = nlohmann::json::parse(server_.requests().back().body);
    EXPECT_THAT(posted["logs"].get<std::string>(), Not(HasSubstr(c.gone)));
    EXPECT_THAT(posted["logs"].get<std::string>(), HasSubstr("<redacted>"));
  }
  tovik_sf_core::redact::forget_secrets_for_testing();
}

// The report goes through the one writer: a kill before its rename leaves no half-written report.
TEST_F(ErrorReportTest, AKilledSaveLeavesNoPartOfTheReport) {
  const auto child = tovik_sf_test::run_in_child([&] {
    files::atomic_file_hooks::before_rename = [] { ::raise(SIGKILL); };
    (void)send(args_);
  });
  EXPECT_TRUE(child.killed_by(SIGKILL));
  EXPECT_TRUE(report_file().empty());
  EXPECT_EQ(server_.request_count(), 0u);
}

}  // namespace
}  // namespace tovik_sf_lib::commands
