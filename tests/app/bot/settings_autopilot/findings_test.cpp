/*
 * Installs remote model bundles in a shared store and compares the exact JSON text that
 * setting_findings returns for them. The store outlives the test, so it is reset before the first
 * call and again at the end.
 */
#include "app/bot/settings_autopilot/findings.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "app/bot/models/remote.hpp"
#include "app/commands/models_status.hpp"
#include "app/dispatch/command_context.hpp"

namespace tovik_sf_lib::bot::settings_autopilot {
namespace {

using commands::setting_findings;

TEST(SettingFindings, TheBundleFindingsInOrderWithNonFiniteFiguresAsNull) {
  auto& store = models::remote::REMOTE_MODELS;
  store.reset();
  dispatch::CommandContext call;
  EXPECT_EQ(setting_findings(call, nlohmann::json::object())->dump(), "[]");

  models::remote::Bundle bundle;
  bundle.shape = models::remote::kBundleShape;
  store.install(bundle, "empty");
  EXPECT_EQ(setting_findings(call, nlohmann::json::object())->dump(), "[]");

  // The sixth figure of a row, 9.0 and 2.14 here, does not reach the output. NaN and infinity have
  // no JSON form, so each becomes null.
  bundle.settings = {
      {"juice_enable", "true", "false", std::nan(""), 2.5, 9.0, 0},
      {"juice_enable", "a\"b", "\n", 46.0, INFINITY, 2.14, 109},
  };
  store.install(bundle, "two");
  // Arguments the page sends change nothing.
  EXPECT_EQ(
      setting_findings(call, {{"index", 3}})->dump(),
      R"([{"setting":"juice_enable","from":"true","to":"false","effect_pct":null,"stderr_pct":2.5,"periods":0},)"
      R"({"setting":"juice_enable","from":"a\"b","to":"\n","effect_pct":46.0,"stderr_pct":null,"periods":109}])");
  store.reset();
}

}  // namespace
}  // namespace tovik_sf_lib::bot::settings_autopilot
