// The session id of a call read from as much of its body as has come.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/link/messages.hpp"

namespace tovik_sf_lib::link {
namespace {

TEST(SidOfCall, IsReadOnceItHasComeWhateverFollows) {
  const struct {
    const char* body;
    std::optional<std::string> sid;
  } cases[] = {
      {R"({"sid":"abc","ctr":3,"data":"qq)", "abc"},  // the rest still on its way
      {R"( { "ctr" : 3 , "sid" : "abc" })", "abc"},
      {R"({"a":{"sid":"inner"},"b":[1,{"sid":"x"}],"sid":"outer")", "outer"},
      {R"({"sid":"a\/b")", "a/b"},
      {R"({"sid":"ab)", std::nullopt},  // cut inside the id
      {R"({"ctr":3,"data":"abc)", std::nullopt},
      {R"({"ctr":3,"data":"abc","sid":3})", std::nullopt},
      {R"(["sid","abc"])", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sid_of_call(c.body), c.sid) << c.body;
}

}  // namespace
}  // namespace tovik_sf_lib::link
