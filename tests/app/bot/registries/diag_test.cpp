/*
 * Checks the comparison that brackets a feature unlock with two balance samples, and the stop list
 * of characters whose unlocks are off. A scripted session answers each request with its next step,
 * so three steps stand for the sample before, the command and the sample after. The outcome has
 * three shapes: an error if the command fails, nullopt if a sample fails, otherwise the amount by
 * which the balance fell.
 */
#include "app/bot/shared/diag.hpp"

#include <gtest/gtest.h>

#include "tests/support/log_capture.hpp"
#include "tests/support/scripted_session.hpp"

namespace {

using namespace tovik_sf_lib::bot;
using tovik_sf_core::GameError;
using tovik_sf_core::command::CommandKind;
namespace cmd = tovik_sf_core::command::cmd;

using Step = tovik_sf_test::ScriptedSession::Step;

// Stands for a successful reply: the new balance is in the session before the caller reads it.
Step set_balance(std::uint32_t balance) {
  return [balance](tovik_sf_test::ScriptedSession& s) -> std::expected<void, GameError> {
    s.mushroom_count = balance;
    return {};
  };
}

Step fail() {
  return
      [](auto&) -> std::expected<void, GameError> { return std::unexpected(GameError::connection_error()); };
}

const tovik_sf_core::command::Command kUnlock = cmd::UnlockFeature{};

TEST(UnexpectedCharge, AFallWritesTheSpendLine) {
  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::diag"});
  tovik_sf_test::ScriptedSession session;
  session.steps = {set_balance(120), set_balance(100), set_balance(100)};
  // The drop is taken between the two samples: 120 before and 100 after gives 20.
  auto charge = diag::check_unexpected_charge(session, "unlock_feature", kUnlock);
  ASSERT_TRUE(charge);
  EXPECT_EQ(*charge, 20u);
  EXPECT_EQ(session.sent.size(), 3u);
  // Index 1 proves the order: the command goes out between the samples, not before or after both.
  EXPECT_EQ(session.sent[1].kind(), CommandKind::UnlockFeature);
  EXPECT_EQ(logs.lines(), std::vector<std::string>{"[SPEND mushrooms] module=unlock_feature amount=20 "
                                                   "balance=120->100 reserve=0 reason=unexpected_charge"});
}

TEST(UnexpectedCharge, UnchangedOrRisingBalanceChargesNothing) {
  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::diag"});
  tovik_sf_test::ScriptedSession session;
  // The fall is floored at zero: 50 to 70 must not wrap round as an unsigned difference.
  session.steps = {set_balance(50), set_balance(70), set_balance(70)};  // a reward during the command
  auto charge = diag::check_unexpected_charge(session, "unlock_feature", kUnlock);
  ASSERT_TRUE(charge);
  EXPECT_EQ(*charge, 0u);
  EXPECT_TRUE(logs.lines().empty());
}

TEST(UnexpectedCharge, FailedSamplesAndAFailedCommand) {
  tovik_sf_test::ScriptedSession first;
  first.steps = {fail()};
  auto skipped = diag::check_unexpected_charge(first, "unlock_feature", kUnlock);
  ASSERT_TRUE(skipped);
  EXPECT_EQ(*skipped, std::nullopt);
  EXPECT_EQ(first.sent.size(), 1u);  // the command itself is not sent

  tovik_sf_test::ScriptedSession command_fails;
  command_fails.steps = {set_balance(10), [](auto&) -> std::expected<void, GameError> {
                           return std::unexpected(GameError::server_error("feature locked"));
                         }};
  auto failed = diag::check_unexpected_charge(command_fails, "unlock_feature", kUnlock);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), GameError::server_error("feature locked"));

  tovik_sf_test::ScriptedSession last;
  // The unlock went through, but without a second sample the fall is unknown, so the result is
  // nullopt and not 0.
  last.steps = {set_balance(10), set_balance(5), fail()};
  auto unconfirmed = diag::check_unexpected_charge(last, "unlock_feature", kUnlock);
  ASSERT_TRUE(unconfirmed);
  EXPECT_EQ(*unconfirmed, std::nullopt);
}

TEST(FeatureUnlockStopList, ListsOnlyTheCharactersPutOnIt) {
  diag::FeatureUnlockStopList list;
  EXPECT_FALSE(list.feature_unlocks_disabled("srv|a"));
  list.disable_feature_unlocks("srv|a");
  // Putting a character on the list twice is harmless.
  list.disable_feature_unlocks("srv|a");
  EXPECT_TRUE(list.feature_unlocks_disabled("srv|a"));
  EXPECT_FALSE(list.feature_unlocks_disabled("srv|b"));
}

}  // namespace
