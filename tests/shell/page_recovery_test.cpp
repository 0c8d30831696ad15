// When the page's web process keeps ending the shell stops loading it again and asks the user;
// ends spread out over time are loaded again however many there are.

#include "shell/page_recovery.hpp"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tovik_sf_shell {
namespace {

using namespace std::chrono_literals;
using Step = PageRecovery::Step;

// One run of page ends against a single PageRecovery, with the step expected after each.
struct Case {
  std::string name;
  std::vector<std::chrono::seconds> ends;  // since the first
  // One per entry of `ends`, in the same order; a differing length fails the comparison too.
  std::vector<Step> steps;
};

TEST(PageRecovery, ThreeEndsWithinAMinuteAskTheUser) {
  // An end exactly 60 s old no longer counts: at 0, 30 and 59 s the third asks, at 0, 30 and 60 s
  // it reloads.
  const std::vector<Case> cases = {
      {"one end", {0s}, {Step::reload}},
      {"two quick ends", {0s, 1s}, {Step::reload, Step::reload}},
      {"three quick ends", {0s, 1s, 2s}, {Step::reload, Step::reload, Step::ask}},
      {"third just inside the minute", {0s, 30s, 59s}, {Step::reload, Step::reload, Step::ask}},
      {"first a minute old at the third", {0s, 30s, 60s}, {Step::reload, Step::reload, Step::reload}},
      {"steady ends, each 40 s apart",
       {0s, 40s, 80s, 120s, 160s},
       {Step::reload, Step::reload, Step::reload, Step::reload, Step::reload}},
      {"a burst after a quiet spell",
       {0s, 100s, 101s, 102s},
       {Step::reload, Step::reload, Step::reload, Step::ask}},
  };
  for (const auto& c : cases) {
    // Made anew for each case: all cases share the same start time, so ends kept from one would
    // count in the next.
    PageRecovery recovery;
    // Times are passed in rather than read from the clock, so 160 s of ends need no waiting.
    const auto start = PageRecovery::Clock::time_point{} + 1h;
    std::vector<Step> steps;
    for (const auto end : c.ends)
      steps.push_back(recovery.page_ended(start + end));
    EXPECT_EQ(steps, c.steps) << c.name;
  }
}

TEST(PageRecovery, TheUsersReloadStartsTheCountAfreshAndEachEndOwesOneNotice) {
  // With a limit of two, the second end already asks.
  PageRecovery recovery({.ends = 2, .within = 1h});
  const auto start = PageRecovery::Clock::time_point{} + 1h;
  EXPECT_FALSE(recovery.take_notice()) << "nothing ended yet";
  EXPECT_EQ(recovery.page_ended(start), Step::reload);
  EXPECT_TRUE(recovery.take_notice());
  EXPECT_FALSE(recovery.take_notice()) << "the notice is shown once";
  EXPECT_EQ(recovery.page_ended(start + 1s), Step::ask);
  EXPECT_EQ(recovery.recent_ends(), 2U);
  recovery.user_chose_reload();
  // Still within the hour of both earlier ends, so only a cleared count gives a reload here.
  EXPECT_EQ(recovery.page_ended(start + 2s), Step::reload);
  EXPECT_TRUE(recovery.take_notice());
}

}  // namespace
}  // namespace tovik_sf_shell
