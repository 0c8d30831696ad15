// The test build's chooser hook: the choosers answer from the environment and never reach GTK, so
// a window test can export and import through the real commands.

#include "shell/file_dialogs.hpp"

#include <gtest/gtest.h>

#include "tests/support/scoped_env.hpp"

namespace tovik_sf_shell {
namespace {

// Counts posts and never runs them: a chooser that reached the main thread would hang the test.
class CountingPoster : public tovik_sf_lib::Poster {
 public:
  void post(std::function<void()>) override { ++posts; }
  int posts = 0;
};

#ifdef TSF_TEST_BUILD
TEST(FileDialogHook, AnswersBothChoosersFromTheEnvironment) {
  tovik_sf_test::ScopedEnv env;
  CountingPoster poster;
  env.set("TSF_TEST_FILE_DIALOG", "/tmp/chosen backup.json");
  for (const auto kind : {FileDialogKind::save, FileDialogKind::open}) {
    const auto answer = run_file_dialog(poster, kind, {{"JSON", {"json"}}}, "backup.json");
    ASSERT_TRUE(answer.has_value());
    ASSERT_TRUE(answer->has_value());
    EXPECT_EQ(answer->value(), std::filesystem::path("/tmp/chosen backup.json"));
  }
  env.set("TSF_TEST_FILE_DIALOG", "");
  const auto cancelled = run_file_dialog(poster, FileDialogKind::open, {}, "");
  ASSERT_TRUE(cancelled.has_value());
  EXPECT_FALSE(cancelled->has_value());
  EXPECT_EQ(poster.posts, 0);
}
#endif

}  // namespace
}  // namespace tovik_sf_shell
