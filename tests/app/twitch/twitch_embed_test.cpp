// The embedded Twitch viewer against the fake shell: when the probe runs, what its answers store,
// and the sign-out.

#include "app/twitch/twitch_embed.hpp"

#include <gtest/gtest.h>

#include "app/accounts/app_settings.hpp"
#include "app/context/outside_addresses.hpp"
#include "app/twitch/twitch.hpp"
#include "tests/support/fake_shell.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_dir.hpp"

namespace twitch_embed_test {

namespace embed = tovik_sf_lib::twitch_embed;
using tovik_sf_test::FakeShell;

// Large enough for the view to be shown; the 30 by 30 bounds used further down hide it.
const tovik_sf_lib::ViewBounds kShown{0, 0, 640, 360};

// Drives the viewer through a fake shell that records the view's scripts and keeps unanswered ones
// waiting until a test answers them. The last probe's result is kept outside the fixture and is
// read with embed::last_probe().
class TwitchEmbedTest : public ::testing::Test {
 protected:
  // data and shell are members, so both are already constructed when the settings are loaded and
  // saved here.
  TwitchEmbedTest() {
    auto settings = tovik_sf_lib::app_settings::AppSettings::load();
    settings.twitch_channel = "";
    (void)tovik_sf_lib::app_settings::AppSettings::save(settings);
  }
  // Counts scripts still waiting for an answer; without a view it is 0, so it can be called before
  // the first sync.
  std::size_t probes() {
    const auto view = shell.view("twitch-embed");
    return view ? view->waiting.size() : 0;
  }
  tovik_sf_test::TempDataFolder data;
  FakeShell shell;
};

TEST_F(TwitchEmbedTest, TheFirstSyncClosesTheViewerWindowAndCreatesWithoutProbing) {
  tovik_sf_lib::WindowSpec window;
  window.view.label = "twitch-viewer";
  ASSERT_TRUE(shell.create_window(window).has_value());
  ASSERT_TRUE(embed::sync(shell, std::nullopt, false, kShown).has_value());
  EXPECT_FALSE(shell.has_window("twitch-viewer"));
  // A copy of the view as it is now; later checks fetch it again to see changes.
  const auto view = *shell.view("twitch-embed");
  EXPECT_EQ(view.url, "https://www.twitch.tv/");
  EXPECT_FALSE(view.spec.profile_dir);
  EXPECT_FALSE(view.spec.init_script);
  EXPECT_EQ(probes(), 0u);

  ASSERT_TRUE(embed::sync(shell, "inventory", true, kShown).has_value());
  EXPECT_EQ(probes(), 1u);
  // The flag is set by a line put in front of the probe script, which itself begins with a newline
  // and "(function", so the page sees the flag before the probe runs.
  EXPECT_TRUE(
      shell.view("twitch-embed")->scripts.back().starts_with("window.__tovikMini = true;\n(function"));
  // The count stays at 1: hiding the view starts no further probe, and the earlier one is still
  // unanswered.
  ASSERT_TRUE(embed::sync(shell, std::nullopt, false, {0, 0, 30, 30}).has_value());
  EXPECT_FALSE(shell.view("twitch-embed")->visible);
  EXPECT_EQ(probes(), 1u);
}

TEST_F(TwitchEmbedTest, StateAnswersWhatTheLastProbeLeftAndTheAnswersArriveLater) {
  ASSERT_TRUE(embed::sync(shell, std::nullopt, false, kShown).has_value());
  // The view is present while the probe is still unknown, because state returns what is stored and
  // does not wait. The sync before it left no probe waiting, so the answer given below belongs to
  // one that state started.
  auto state = embed::state(shell);
  EXPECT_EQ(state["present"], true);
  EXPECT_EQ(state["probe"].dump(),
            R"({"known":false,"signed_in":false,"login":null,"url":null,"drops":null,"error":null})");
  // The shell hands the script's JSON text over as a string literal.
  shell.answer_evals("twitch-embed",
                     nlohmann::json(R"({"url":"https://www.twitch.tv/x","login":"anna","signedIn":false,)"
                                    R"("signed_in":true,"drops":{"a":[1]},"error":null})")
                         .dump());
  state = embed::state(shell);
  // The answer carried both "signedIn":false and "signed_in":true, and the stored state is true.
  // The drops object is passed through unchanged.
  EXPECT_EQ(
      state["probe"].dump(),
      R"({"known":true,"signed_in":true,"login":"anna","url":"https://www.twitch.tv/x","drops":{"a":[1]},)"
      R"("error":null})");
}

TEST_F(TwitchEmbedTest, UnreadableProbeAnswersLeaveTheStoreAlone) {
  embed::on_probe_result(R"({"login":"kept","signedIn":true})");
  // Text that is not JSON, a repeated key, a field of the wrong type and a value that is no object
  // are all ignored as a whole, so no partial answer replaces the stored one.
  for (const char* answer :
       {"nope", R"({"login":"a","login":"b"})", R"({"url":5})", R"("[1]")", "[]", R"({"signedIn":"yes"})"})
    embed::on_probe_result(answer);
  EXPECT_EQ(embed::last_probe().login, "kept");
  // A readable answer replaces the whole store: this one has an error and no sign-in field, so
  // signed_in becomes false.
  embed::on_probe_result(R"({"error":"Twitch refused the inventory query"})");
  EXPECT_FALSE(embed::last_probe().signed_in);
  EXPECT_EQ(embed::last_probe().error, "Twitch refused the inventory query");
}

TEST_F(TwitchEmbedTest, LogoutAndCloseEmptyTheStore) {
  // Signing out needs an open view to run its script in, while closing without a view succeeds, as
  // the last check below shows.
  EXPECT_EQ(embed::logout(shell).error(), "the viewer is not open");
  ASSERT_TRUE(embed::sync(shell, std::nullopt, false, kShown).has_value());
  embed::on_probe_result(R"({"login":"anna","signedIn":true})");
  tovik_sf_test::LogCapture log({"tovik_sf_lib::twitch_embed"});
  ASSERT_TRUE(embed::logout(shell).has_value());
  EXPECT_TRUE(log.contains("Twitch: signed out in the viewer"));
  EXPECT_FALSE(embed::last_probe().known);
  EXPECT_NE(shell.view("twitch-embed")->scripts.back().find("\"twitch.tv\""), std::string::npos);

  embed::on_probe_result(R"({"signedIn":true})");
  // Makes the shell's close fail. The store must then keep its content, since the view is still
  // there; it is emptied once a close succeeds.
  shell.failures["close"] = "stuck";
  EXPECT_EQ(embed::close(shell).error(), "could not close the embedded page: stuck");
  EXPECT_TRUE(embed::last_probe().known);
  shell.failures.clear();
  ASSERT_TRUE(embed::close(shell).has_value());
  EXPECT_FALSE(embed::last_probe().known);
  EXPECT_TRUE(embed::close(shell).has_value());
}

TEST_F(TwitchEmbedTest, ProbeScriptTakesTheEndpointAsAStringLiteral) {
  auto addresses = tovik_sf_lib::context::outside_addresses();
  // The quotation mark inside the address would end the script's string early if it were pasted in
  // raw; the search below expects it with a backslash.
  addresses.twitch_gql = "https://gql.example/\"gql";
  tovik_sf_lib::context::override_outside_addresses(addresses);
  const std::string script = embed::twitch_drops_probe_script();
  EXPECT_TRUE(script.starts_with("\n(function"));
  EXPECT_TRUE(script.ends_with("})()\n"));
  EXPECT_NE(script.find(R"(var GQL = "https://gql.example/\"gql";)"), std::string::npos);
}

}  // namespace twitch_embed_test
