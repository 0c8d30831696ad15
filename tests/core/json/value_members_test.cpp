// Objects of many members read without a scan per member, in text order, with repeated keys
// behaving as they do in small objects.

#include <gtest/gtest.h>

#include <string>

#include "core/json/value.hpp"

namespace tovik_sf_core::json {
namespace {

std::string numbered_object(std::size_t count) {
  std::string text = "{";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += ',';
    text += "\"k" + std::to_string(i) + "\":" + std::to_string(i);
  }
  return text + "}";
}

TEST(JsonObjectMembers, AnAnswerOfTwoHundredThousandKeysParsesInTextOrder) {
  constexpr std::size_t kKeys = 200'000;
  const auto parsed = parse(numbered_object(kKeys));
  ASSERT_TRUE(parsed);
  const auto& members = *parsed->as_object();
  ASSERT_EQ(members.size(), kKeys);
  for (const std::size_t i : {std::size_t{0}, std::size_t{15}, std::size_t{16}, kKeys / 2, kKeys - 1}) {
    EXPECT_EQ(members[i].first, "k" + std::to_string(i));
    ASSERT_NE(parsed->find("k" + std::to_string(i)), nullptr);
    EXPECT_EQ(*parsed->find("k" + std::to_string(i)), Value::unsigned_int(i));
  }
  EXPECT_EQ(parsed->find("k200000"), nullptr);
  // Written back member for member.
  EXPECT_EQ(to_text(*parsed), numbered_object(kKeys));
}

TEST(JsonObjectMembers, ARepeatedKeyKeepsItsFirstPlaceAndTakesTheLaterValue) {
  // Small and large objects, the repeat before and after the size at which keys are hashed.
  for (const std::size_t count : {3u, 15u, 16u, 17u, 40u, 1000u}) {
    SCOPED_TRACE(count);
    std::string text = numbered_object(count);
    text.pop_back();
    text += ",\"k1\":\"again\",\"k" + std::to_string(count - 1) + "\":\"last\"}";
    const auto parsed = parse(text);
    ASSERT_TRUE(parsed);
    const auto& members = *parsed->as_object();
    ASSERT_EQ(members.size(), count);
    EXPECT_EQ(members[1], (Value::Member{"k1", Value("again")}));
    EXPECT_EQ(*parsed->find("k1"), Value("again"));
    EXPECT_EQ(*parsed->find("k" + std::to_string(count - 1)), Value("last"));
  }
}

}  // namespace
}  // namespace tovik_sf_core::json
