// Objects of many members read and built without a scan per member, in text order, with repeated
// keys behaving as they do in small objects.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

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

// `set` and `find` against a plain list scanned member by member, over runs of sets with many
// repeated keys; the sizes straddle the point at which keys are hashed and the index's rebuilds.
TEST(JsonObjectMembers, SetAndFindAgreeWithAScanOfTheMembers) {
  struct Case {
    std::size_t pool;  // distinct keys drawn from
    std::size_t sets;
  };
  for (const Case c :
       {Case{4, 10}, Case{15, 40}, Case{16, 16}, Case{17, 60}, Case{33, 200}, Case{300, 2000}}) {
    SCOPED_TRACE(c.pool);
    Value object(Value::Object{});
    Value::Object expected;
    std::uint32_t seed = 12345;
    for (std::size_t n = 0; n < c.sets; ++n) {
      seed = seed * 1103515245u + 12345u;
      const std::string key = "k" + std::to_string((seed >> 8) % c.pool);
      const auto value = Value::unsigned_int(n);
      object.set(key, value);
      const auto same =
          std::find_if(expected.begin(), expected.end(), [&](const auto& m) { return m.first == key; });
      if (same == expected.end()) {
        expected.emplace_back(key, value);
      } else {
        same->second = value;
      }
    }
    ASSERT_EQ(*object.as_object(), expected);
    for (std::size_t k = 0; k <= c.pool; ++k) {
      const std::string key = "k" + std::to_string(k);
      const auto same =
          std::find_if(expected.begin(), expected.end(), [&](const auto& m) { return m.first == key; });
      const Value* found = object.find(key);
      if (same == expected.end()) {
        EXPECT_EQ(found, nullptr) << key;
      } else {
        ASSERT_NE(found, nullptr) << key;
        EXPECT_EQ(*found, same->second) << key;
      }
    }
  }
}

// Members handed over as a list may hold a key twice: the first one answers and takes new values,
// both stay, as in a list that is scanned.
TEST(JsonObjectMembers, AListHoldingAKeyTwiceAnswersByItsFirst) {
  for (const std::size_t count : {3u, 15u, 16u, 40u}) {
    SCOPED_TRACE(count);
    Value::Object list;
    for (std::size_t i = 0; i < count; ++i)
      list.emplace_back("k" + std::to_string(i), Value::unsigned_int(i));
    list.emplace_back("k1", Value("twice"));
    Value object(list);
    EXPECT_EQ(*object.find("k1"), Value::unsigned_int(1));
    object.set("k1", Value("new"));
    EXPECT_EQ(*object.find("k1"), Value("new"));
    ASSERT_EQ(object.as_object()->size(), count + 1);
    EXPECT_EQ((*object.as_object())[1].second, Value("new"));
    EXPECT_EQ(object.as_object()->back().second, Value("twice"));
  }
}

// A copy's members and keys are its own; members taken out, reordered and handed back are found
// at their new places.
TEST(JsonObjectMembers, CopiesAndReorderedMembersKeepTheirKeysTrue) {
  Value original(Value::Object{});
  for (std::size_t i = 0; i < 40; ++i)
    original.set("k" + std::to_string(i), Value::unsigned_int(i));

  Value copy = original;
  EXPECT_EQ(copy, original);
  copy.set("k3", Value("copy"));
  copy.set("extra", Value(true));
  EXPECT_EQ(*original.find("k3"), Value::unsigned_int(3));
  EXPECT_EQ(original.find("extra"), nullptr);
  EXPECT_EQ(*copy.find("k3"), Value("copy"));
  ASSERT_NE(copy.find("extra"), nullptr);
  copy = original;
  EXPECT_EQ(copy.find("extra"), nullptr);
  copy.set("k39", Value("again"));
  EXPECT_EQ(copy.as_object()->size(), 40u);

  auto members = copy.take_members();
  EXPECT_EQ(copy.find("k0"), nullptr);
  EXPECT_TRUE(copy.as_object()->empty());
  std::reverse(members.begin(), members.end());
  Value reordered(std::move(members));
  EXPECT_EQ((*reordered.as_object())[0].first, "k39");
  for (std::size_t i = 0; i < 39; ++i)
    EXPECT_EQ(*reordered.find("k" + std::to_string(i)), Value::unsigned_int(i)) << i;
  EXPECT_EQ(*reordered.find("k39"), Value("again"));

  Value text("not an object");
  EXPECT_TRUE(text.take_members().empty());
  EXPECT_EQ(text, Value("not an object"));
}

TEST(JsonObjectMembers, TwoHundredThousandKeysSetFoundAndSetAgain) {
  constexpr std::size_t kKeys = 200'000;
  Value object(Value::Object{});
  for (std::size_t i = 0; i < kKeys; ++i)
    object.set("k" + std::to_string(i), Value::unsigned_int(i));
  for (std::size_t i = 0; i < kKeys; i += 2)
    object.set("k" + std::to_string(i), Value::unsigned_int(i + 1));
  const auto& members = *object.as_object();
  ASSERT_EQ(members.size(), kKeys);
  for (std::size_t i = 0; i < kKeys; ++i) {
    const Value expected = Value::unsigned_int(i % 2 == 0 ? i + 1 : i);
    ASSERT_EQ(members[i].first, "k" + std::to_string(i));
    ASSERT_EQ(members[i].second, expected);
    const Value* found = object.find(members[i].first);
    ASSERT_NE(found, nullptr) << i;
    ASSERT_EQ(*found, expected) << i;
  }
  EXPECT_EQ(object.find("k200000"), nullptr);
}

}  // namespace
}  // namespace tovik_sf_core::json
