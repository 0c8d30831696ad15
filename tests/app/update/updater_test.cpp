// The updater end to end: a feed and a package on a loopback HTTPS fake, signatures made by the
// real minisign with a key made for the test. Nothing is installed and nothing restarts unless the
// package's signature verifies.

#include "app/update/updater.hpp"

#include <sodium.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/commands/update_commands.hpp"
#include "app/context/app_context.hpp"
#include "app/files/program_file.hpp"
#include "app/files/write_hooks.hpp"
#include "app/update/signature.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/fake_shell.hpp"
#include "tests/support/loopback_server.hpp"
#include "tests/support/temp_dir.hpp"

namespace tovik_sf_lib::update {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

std::string base64(std::string_view text) {
  std::string out(sodium_base64_ENCODED_LEN(text.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // scripts/packages.txt installs minisign for the test command: without it the test fails.
    ASSERT_EQ(std::system("command -v minisign >/dev/null"), 0) << "minisign is not installed";
    package_ = "#!/bin/sh\necho new program\n" + std::string(50000, 'x');
    keys_.write("package", package_);
    ASSERT_EQ(run("minisign -G -W -p a.pub -s a.key"), 0);
    ASSERT_EQ(run("minisign -G -W -p b.pub -s b.key"), 0);
    installed_ = install_.write("tovik-sf", "old program");
    ::chmod(installed_.c_str(), 0755);
    server_.on("GET", "/package", [this](const httplib::Request&, httplib::Response& response) {
      response.set_content(served_package_.empty() ? package_ : served_package_, "application/octet-stream");
    });
  }

  int run(const std::string& command) const {
    return std::system(
        ("cd '" + keys_.path().string() + "' && " + command + " </dev/null >/dev/null 2>&1").c_str());
  }

  std::string sign(const std::string& key, const std::string& extra = "") {
    EXPECT_EQ(run("minisign -S -s " + key + ".key -m package -x package.minisig " + extra), 0);
    return keys_.read("package.minisig");
  }

  // The feed answers at the second endpoint; the first one is missing (404).
  void serve_feed(const std::string& version, const std::string& signature, bool with_notes = true) {
    nlohmann::json feed = {
        {"version", version},
        {"platforms",
         {{"linux-x86_64", {{"url", "https://updates.test/package"}, {"signature", base64(signature)}}}}}};
    if (with_notes) {
      feed["notes"] = "Faster fights";
      feed["pub_date"] = "2026-01-31T09:05:00Z";
    }
    *feed_ = feed.dump();
  }

  UpdaterOptions options(const std::string& key) const {
    return {
        .endpoints = {"https://updates.test/update/{{bundle_type}}.json", "https://updates.test/update.json"},
        .pubkey = key,
        .current_version = "2.29.1",
        .install_path = installed_,
        .http = tovik_sf_test::loopback_client_options(server_, {"updates.test"})};
  }

  std::string key(const std::string& name) const { return base64(keys_.read(name + ".pub")); }

  // A command body with an application context whose updater points at the fake.
  dispatch::CommandResult command(dispatch::CommandResult (*body)(dispatch::CommandContext&,
                                                                  const nlohmann::json&),
                                  const std::string& pubkey) {
    context_.config.updater.endpoints = {"https://updates.test/update/{{bundle_type}}.json",
                                         "https://updates.test/update.json"};
    context_.config.updater.pubkey = pubkey;
    outbound_.adjust_http = [this](tovik_sf_core::http::HttpClientOptions& o) {
      o = tovik_sf_test::loopback_client_options(server_, {"updates.test"});
    };
    dispatch::CommandContext call{.shell = &shell_,
                                  .state = nullptr,
                                  .app_context = &context_,
                                  .outbound = &outbound_,
                                  .command = "install_update"};
    return body(call, nlohmann::json::object());
  }

  tovik_sf_test::TestCa ca_;
  tovik_sf_test::LoopbackServer server_{ca_, {"updates.test"}};
  std::shared_ptr<std::string> feed_ = [this] {
    auto text = std::make_shared<std::string>();
    server_.on("GET", "/update.json", [text](const httplib::Request&, httplib::Response& response) {
      if (text->empty()) {
        response.status = 404;
        return;
      }
      response.set_content(*text, "application/json");
    });
    return text;
  }();
  tovik_sf_test::TempDir keys_;
  tovik_sf_test::TempDir install_;
  std::filesystem::path installed_;
  std::string package_;
  std::string served_package_;
  context::AppContext context_ = context::generate_context(context::FileStore({}, {}));
  dispatch::Outbound outbound_;
  tovik_sf_test::FakeShell shell_;
};

TEST_F(UpdaterTest, BothSignatureFormsInstallThePackage) {
  for (const char* extra : {"", "-l"}) {
    install_.write("tovik-sf", "old program");
    serve_feed("2.30.0", sign("a", extra));
    auto updater = Updater::create(options(key("a")));
    ASSERT_TRUE(updater.has_value()) << updater.error();
    auto release = updater->check();
    ASSERT_TRUE(release.has_value()) << release.error();
    ASSERT_TRUE(release->has_value());
    EXPECT_EQ((*release)->version, "2.30.0");
    auto installed = updater->download_and_install(**release);
    ASSERT_TRUE(installed.has_value()) << extra << ": " << installed.error();
    EXPECT_EQ(install_.read("tovik-sf"), package_);
    struct stat info {};
    ASSERT_EQ(::stat(installed_.c_str(), &info), 0);
    // Runnable as the program it replaced was.
    EXPECT_EQ(info.st_mode & 0777, 0755u);
  }
  EXPECT_EQ(commands::update_info(Updater::create(options(key("a")))->check().value().value()).dump(),
            R"({"version":"2.30.0","current_version":"2.29.1","notes":"Faster fights",)"
            R"("date":"2026-01-31 9:05:00.0 +00:00:00"})");
}

std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(UpdaterTest, ALinkAtTheOldTemporaryNameIsNotFollowedAndTheProgramArrivesWhole) {
  // What a planted link at the old fixed name pointed the install at.
  const auto victim = install_.write("victim", "someone else's file");
  std::filesystem::create_symlink(victim, install_ / ".tovik-sf.update");
  serve_feed("2.30.0", sign("a"));
  auto updater = Updater::create(options(key("a")));
  ASSERT_TRUE(updater.has_value()) << updater.error();
  auto release = updater->check();
  ASSERT_TRUE(release && *release);
  const auto installed = updater->download_and_install(**release);
  ASSERT_TRUE(installed.has_value()) << installed.error();
  EXPECT_EQ(install_.read("victim"), "someone else's file");
  EXPECT_TRUE(std::filesystem::is_symlink(install_ / ".tovik-sf.update"));
  EXPECT_EQ(install_.read("tovik-sf"), package_);
  EXPECT_EQ(names_in(install_.path()), (std::vector<std::string>{".tovik-sf.update", "tovik-sf", "victim"}))
      << "no temporary file is left beside the program";
  // The sweep at the start leaves a link alone as well.
  EXPECT_EQ(remove_stale_install_files(installed_), 0u);
  EXPECT_EQ(install_.read("victim"), "someone else's file");
}

TEST_F(UpdaterTest, WhatAKilledInstallLeftIsSweptAtTheNextStart) {
  // The installer's writer, killed between its flushed temporary file and the rename.
  const auto child = tovik_sf_test::run_in_child([&] {
    files::atomic_file_hooks::before_rename = [] { ::raise(SIGKILL); };
    (void)files::replace_program(installed_, package_);
  });
  ASSERT_TRUE(child.killed_by(SIGKILL));
  // And the old installer's fixed name, left by a kill before this version.
  install_.write(".tovik-sf.update", "half a program");
  install_.write(".other.tmp-abc123", "another file's temporary");
  auto before = names_in(install_.path());
  ASSERT_EQ(before.size(), 4u);
  EXPECT_TRUE(before[1].starts_with(".tovik-sf.tmp-")) << before[1];
  EXPECT_EQ(install_.read("tovik-sf"), "old program");

  EXPECT_EQ(remove_stale_install_files(installed_), 2u);
  EXPECT_EQ(names_in(install_.path()), (std::vector<std::string>{".other.tmp-abc123", "tovik-sf"}));
  EXPECT_EQ(install_.read("tovik-sf"), "old program");
  EXPECT_EQ(remove_stale_install_files(std::filesystem::path()), 0u);
}

TEST_F(UpdaterTest, NothingIsInstalledOrRestartedUnlessTheSignatureVerifies) {
  const std::string good = sign("a");
  auto altered_comment = [](std::string text) {
    text.insert(text.find("\ntrusted comment: ") + 18, "x");
    return text;
  };
  struct Case {
    const char* name;
    std::string signature, served, key;
    const char* error_part;
  };
  const Case cases[] = {
      {"wrong key id", good, "", key("b"), "signed with key"},
      {"altered trusted comment", altered_comment(good), "", key("a"), "trusted comment"},
      {"truncated package", good, package_.substr(0, package_.size() - 1), key("a"), "does not match"},
      {"placeholder key", good, "", std::string(kPlaceholderPublicKey), "placeholder"},
  };
  for (const auto& c : cases) {
    served_package_ = c.served;
    serve_feed("2.30.0", c.signature);
    // The updater's own path: the test's copy of the program must stay as it was.
    auto updater = Updater::create(options(c.key));
    ASSERT_TRUE(updater.has_value());
    auto release = updater->check();
    ASSERT_TRUE(release && *release) << c.name;
    auto installed = updater->download_and_install(**release);
    ASSERT_FALSE(installed.has_value()) << c.name;
    EXPECT_THAT(installed.error(), HasSubstr(c.error_part)) << c.name;
    EXPECT_EQ(install_.read("tovik-sf"), "old program") << c.name;
    // The command: fails with its prefix and never restarts.
    const auto answer = command(&commands::install_update, c.key);
    ASSERT_FALSE(answer.has_value()) << c.name;
    EXPECT_THAT(answer.error(), StartsWith("Update install failed: ")) << c.name;
    EXPECT_THAT(answer.error(), HasSubstr(c.error_part)) << c.name;
    EXPECT_EQ(shell_.restarts, 0) << c.name;
  }
}

TEST_F(UpdaterTest, NoNewerReleaseAnswersNullAndRefusesTheInstall) {
  for (const char* version : {"2.29.1", "2.29.0", "2.29.1-beta.1"}) {
    serve_feed(version, sign("a"), false);
    const auto checked = command(&commands::check_update, key("a"));
    ASSERT_TRUE(checked.has_value()) << checked.error();
    EXPECT_TRUE(checked->json().is_null()) << version;
    const auto installed = command(&commands::install_update, key("a"));
    ASSERT_FALSE(installed.has_value());
    EXPECT_EQ(installed.error(), "No update available.");
  }
  serve_feed("2.30.0", sign("a"), false);
  const auto checked = command(&commands::check_update, key("a"));
  ASSERT_TRUE(checked.has_value()) << checked.error();
  EXPECT_EQ(checked->dump(), R"({"version":"2.30.0","current_version":"2.29.1","notes":null,"date":null})");
}

TEST_F(UpdaterTest, UnusableConfigurationAndUnreachableFeed) {
  context_.config.updater.endpoints = {"http://plain.test/update.json"};
  dispatch::CommandContext call{.shell = &shell_,
                                .state = nullptr,
                                .app_context = &context_,
                                .outbound = nullptr,
                                .command = "check_update"};
  const auto plain = commands::check_update(call, nlohmann::json::object());
  ASSERT_FALSE(plain.has_value());
  EXPECT_THAT(plain.error(), StartsWith("Failed to get updater: "));
  // Neither endpoint answers a feed.
  const auto missing = command(&commands::check_update, key("a"));
  ASSERT_FALSE(missing.has_value());
  EXPECT_THAT(missing.error(), StartsWith("Update check failed: "));
}

TEST(UpdateFormats, ReleaseDatesAndVersions) {
  struct DateCase {
    const char* feed;
    const char* shown;
  };
  for (const auto& c :
       {DateCase{"2026-01-31T09:05:00Z", "2026-01-31 9:05:00.0 +00:00:00"},
        DateCase{"2026-01-31T19:05:07.250+02:00", "2026-01-31 19:05:07.25 +02:00:00"},
        DateCase{"2026-07-01T00:00:00.000000001-05:30", "2026-07-01 0:00:00.000000001 -05:30:00"}}) {
    const auto date = parse_release_date(c.feed);
    ASSERT_TRUE(date.has_value()) << c.feed;
    EXPECT_EQ(format_release_date(*date), c.shown);
  }
  EXPECT_FALSE(parse_release_date("2026-01-31 09:05").has_value());
  EXPECT_FALSE(parse_release_date("2026-13-31T09:05:00Z").has_value());

  struct VersionCase {
    const char* a;
    const char* b;
    int order;
  };
  for (const auto& c :
       {VersionCase{"2.30.0", "2.29.1", 1}, VersionCase{"2.29.1", "2.29.1", 0},
        VersionCase{"2.29.10", "2.29.9", 1}, VersionCase{"2.30.0-beta.1", "2.30.0", -1},
        VersionCase{"2.30.0-beta.2", "2.30.0-beta.10", -1}, VersionCase{"v3.0.0", "2.99.99", 1}}) {
    EXPECT_EQ(compare_versions(c.a, c.b), c.order) << c.a << " vs " << c.b;
  }
  EXPECT_FALSE(compare_versions("2.30", "2.29.1").has_value());
  EXPECT_EQ(fill_endpoint("https://x/update/{{bundle_type}}/{{target}}/{{current_version}}.json", "2.29.1"),
            "https://x/update/bin/linux-x86_64/2.29.1.json");
}

}  // namespace
}  // namespace tovik_sf_lib::update
