// The strict reader's tree: errors as `validate` gives them, the game formats' number classes, the
// tree budget, the equality that keeps integers and floats apart, the program's text of a tree, and
// long objects read in linear time with repeated keys in their first place.

#include "core/json/dom.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's own hook (sanitizer/allocator_interface.h, which g++ does not install).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                         void (*)(const volatile void*));
#endif

namespace tovik_sf_core::json {
namespace {

#if defined(__SANITIZE_ADDRESS__)
// Hooks stay once installed: they count only while a test asks.
std::atomic<bool> g_counting{false};
std::atomic<std::size_t> g_allocated{0};
void count_allocation(const volatile void*, std::size_t size) {
  if (g_counting) g_allocated += size;
}
void ignore_free(const volatile void*) {}
#endif

TEST(JsonTree, MalformedTextsFailAsTheCheckOfTheWholeTextFails) {
  std::string deep;
  for (int i = 0; i < 200; ++i)
    deep += i % 2 ? "{\"k\":" : "[";
  for (const std::string& text :
       {std::string(), std::string("["), std::string("[1,]"), std::string("{\"a\" 1}"), std::string("{1:2}"),
        std::string("{\"a\":1,}"), std::string("[1 2]"), std::string("\"a\\x\""), std::string("-"),
        std::string("01"), std::string("1e999"), std::string("nul"), std::string("[1] x"),
        std::string("{\"a\":[}"), std::string("\"\xff\""), std::string("{\"a\":1,"), deep}) {
    SCOPED_TRACE(text.substr(0, 30));
    const auto checked = validate(text);
    const auto tree = parse_tree(text);
    ASSERT_FALSE(checked);
    ASSERT_FALSE(tree);
    EXPECT_EQ(tree.error(), checked.error());
  }
}

TEST(JsonTree, NumbersKeepTheirClassesAndMinusZeroIsAFloat) {
  const auto tree = parse_tree(
      R"({"u":18446744073709551615,"s":-9223372036854775808,"z":-0,"f":1.5,"e":1e2,"big":18446744073709551616,)"
      R"("k":1,"k":2,"t":"-0","n":[null,true,false,{}]})");
  ASSERT_TRUE(tree) << tree.error().to_string();
  EXPECT_TRUE((*tree)["u"].is_number_unsigned());
  EXPECT_EQ((*tree)["u"].get<std::uint64_t>(), UINT64_MAX);
  EXPECT_TRUE((*tree)["s"].is_number_integer() && !(*tree)["s"].is_number_unsigned());
  EXPECT_EQ((*tree)["s"].get<std::int64_t>(), INT64_MIN);
  ASSERT_TRUE((*tree)["z"].is_number_float());
  EXPECT_TRUE(std::signbit((*tree)["z"].get<double>()));
  EXPECT_TRUE((*tree)["e"].is_number_float());
  EXPECT_TRUE((*tree)["big"].is_number_float());
  EXPECT_EQ((*tree)["k"], 2);  // a key given twice keeps the later value
  EXPECT_EQ((*tree)["t"], "-0");
  EXPECT_EQ((*tree)["n"].dump(), "[null,true,false,{}]");
  const auto same = parse_tree(R"({"a":[1,-2,2.5,"x\u00e9",{"b":null}],"c":-0})");
  ASSERT_TRUE(same);
  const nlohmann::json built = {
      {"a", {std::uint64_t{1}, std::int64_t{-2}, 2.5, "x\xc3\xa9", {{"b", nullptr}}}}, {"c", -0.0}};
  EXPECT_TRUE(same_value(*same, built));
  EXPECT_TRUE((*same)["a"][0].is_number_unsigned());
  EXPECT_FALSE((*same)["a"][1].is_number_unsigned());
}

TEST(JsonTree, TheTreeBudgetStopsTheReadWithItsOwnWords) {
  std::string empties = "[";
  for (int i = 0; i < 1000; ++i)
    empties += i ? ",[]" : "[]";
  empties += "]";
  const TreeLimits limits{.max_tree_bytes = 10 * empties.size(), .over_budget = "too big"};
  const auto refused = parse_tree(empties, limits);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().to_string(), "too big");
  const std::string text = R"({"a_setting_name":")" + std::string(1000, 'x') + "\"}";
  EXPECT_TRUE(parse_tree(text, {.max_tree_bytes = 2 * text.size()}));
  EXPECT_FALSE(parse_tree(R"([[[1]]])", {.depth_budget = 3}));
  EXPECT_TRUE(parse_tree(R"([[1]])", {.depth_budget = 3}));
}

// A tree over its budget is refused before any of it is built, with the error, at the same point,
// that the build would give: the words when the budget runs out first, the text's own error when
// that comes first. A budget's build without the early count (repeated keys refused) is the yardstick.
TEST(JsonTree, ATreeOverItsBudgetIsRefusedBeforeItIsBuilt) {
  const std::vector<std::string> texts = {
      R"([[],[],{},{"a":[1,"long text of some length",null]},true,-0.5])",
      R"({"k":[[],[]],"a_key_longer_than_fifteen":{"x":false}})",
      R"([[],[],[],[1,2,3] x])",
      R"([[],[],{"a":1e-400}])",
      R"([[],[],{"a" 1}])",
      R"("just a text that is longer than fifteen bytes")",
  };
  for (const auto& text : texts) {
    for (std::size_t budget = 0; budget < 1200; budget += 8) {
      SCOPED_TRACE(text + " within " + std::to_string(budget));
      const auto early = parse_tree(text, {.max_tree_bytes = budget, .over_budget = "too big"});
      const auto built = parse_tree(
          text, {.max_tree_bytes = budget, .over_budget = "too big", .refuse_repeated_keys = true});
      ASSERT_EQ(early.has_value(), built.has_value());
      if (!early) {
        EXPECT_EQ(early.error(), built.error());
      }
    }
  }

  std::string empties = "[";
  while (empties.size() < (2u << 20))
    empties += empties.size() > 1 ? ",[]" : "[]";
  empties += "]";
#if defined(__SANITIZE_ADDRESS__)
  __sanitizer_install_malloc_and_free_hooks(count_allocation, ignore_free);
  g_allocated = 0;
  g_counting = true;
#endif
  const auto refused = parse_tree(empties, {.max_tree_bytes = 16 * empties.size(), .over_budget = "too big"});
#if defined(__SANITIZE_ADDRESS__)
  g_counting = false;
  const std::size_t allocated = g_allocated;
  EXPECT_LT(allocated, std::size_t{64} << 10);
#endif
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().to_string(), "too big");
}

TEST(JsonTree, IntegersNeverEqualFloatsAndSignClassesDoNotMatter) {
  const struct {
    nlohmann::json a, b;
    bool same;
  } cases[] = {
      {1, 1.0, false},
      {nlohmann::json(std::uint64_t{5}), nlohmann::json(std::int64_t{5}), true},
      {-1, nlohmann::json(std::uint64_t{1}), false},
      {nlohmann::json(INT64_MIN), nlohmann::json(INT64_MIN), true},
      {-0.0, 0.0, true},
      {{1, 2}, {1, 2.0}, false},
      {{{"a", 1}}, {{"a", std::uint64_t{1}}}, true},
      {{{"a", 1}}, {{"b", 1}}, false},
      {"1", 1, false},
      {nullptr, nullptr, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a.dump() + " " + c.b.dump());
    EXPECT_EQ(same_value(c.a, c.b), c.same);
    EXPECT_EQ(same_value(c.b, c.a), c.same);
  }
}

// The program's own text of a tree, as its values have always been written, in the tree's member
// order.
TEST(JsonTree, ItsTextIsTheProgramsValueText) {
  const struct {
    std::string text, ordered, sorted;
  } cases[] = {
      {R"({"b":1e15,"a":[2.0,-0.0,1.5e300,0.1,-3,18446744073709551615],"c":"\b\f\u0001\"/é"})",
       R"({"b":1000000000000000.0,"a":[2.0,-0.0,1.5e+300,0.1,-3,18446744073709551615],"c":"\u0008\u000c\u0001\"/é"})",
       R"({"a":[2.0,-0.0,1.5e+300,0.1,-3,18446744073709551615],"b":1000000000000000.0,"c":"\u0008\u000c\u0001\"/é"})"},
      {R"([true,false,null,{},[],1e16,123456789012345678])",
       R"([true,false,null,{},[],1e+16,123456789012345678])",
       R"([true,false,null,{},[],1e+16,123456789012345678])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto ordered = parse_tree<nlohmann::ordered_json>(c.text);
    ASSERT_TRUE(ordered);
    EXPECT_EQ(tree_text(*ordered), c.ordered);
    const auto sorted = parse_tree(c.text);
    ASSERT_TRUE(sorted);
    EXPECT_EQ(tree_text(*sorted), c.sorted);
    // Its text reads back as the same tree.
    const auto again = parse_tree(tree_text(*sorted));
    ASSERT_TRUE(again);
    EXPECT_TRUE(same_value(*again, *sorted));
  }
  EXPECT_EQ(tree_text(nlohmann::json(std::nan(""))), "null");
}

std::string numbered_object(std::size_t count) {
  std::string text = "{";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += ',';
    text += "\"k" + std::to_string(i) + "\":" + std::to_string(i);
  }
  return text + "}";
}

// Short and long objects alike (a long one looks its keys up in an index): a repeated key keeps its
// first place with the later value, or is refused where asked.
TEST(JsonTree, AnOrderedTreeKeepsARepeatedKeyInItsFirstPlace) {
  // The repeat before and after the size at which keys are indexed.
  for (const std::size_t count : {3u, 15u, 16u, 17u, 40u, 1000u}) {
    SCOPED_TRACE(count);
    std::string text = numbered_object(count);
    text.pop_back();
    text += ",\"k1\":\"again\",\"k" + std::to_string(count - 1) + "\":\"last\"}";
    const auto tree = parse_tree<nlohmann::ordered_json>(text);
    ASSERT_TRUE(tree);
    ASSERT_EQ(tree->size(), count);
    EXPECT_EQ(std::next(tree->begin())->get<std::string>(), "again");
    EXPECT_EQ(std::next(tree->begin()).key(), "k1");
    EXPECT_EQ(*text_of(*member(*tree, "k" + std::to_string(count - 1))), "last");
    EXPECT_EQ(std::prev(tree->end()).key(), "k" + std::to_string(count - 1));
    const auto refused = parse_tree<nlohmann::ordered_json>(text, {.refuse_repeated_keys = true});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "duplicate field `k1`");
  }
}

// Where a repeat was met, for a reader that refuses one inside some values only; a repeat inside a
// value that a later repeat replaced goes with that value.
TEST(JsonTree, RepeatedKeysAreNotedWithThePathToTheirObject) {
  using Noted = std::vector<RepeatedKey>;
  const struct {
    const char* text;
    Noted noted;
  } cases[] = {
      {R"({"a":1,"b":{"c":[0,{"d":1,"d":2}]},"a":3})", {{{"b", "c", "1"}, "d"}, {{}, "a"}}},
      {R"({"a":{"b":1,"b":2},"a":{"c":1}})", {{{}, "a"}}},
      {R"([{"x":1},{"y":{"z":1,"z":2,"z":3}}])", {{{"1", "y"}, "z"}, {{"1", "y"}, "z"}}},
      {R"({"a":1,"b":2})", {}},
      // Repeats inside a replaced value go with it at every depth; a sibling's stay.
      {R"({"a":{"b":{"c":1,"c":2},"b":{"d":1,"d":1}},"a":{"e":[{"f":1,"f":2}]}})",
       {{{}, "a"}, {{"a", "e", "0"}, "f"}}},
      {R"({"x":{"k":1,"k":1},"y":1,"y":2})", {{{"x"}, "k"}, {{}, "y"}}},
      {R"({"a":{"p":1,"p":1},"a":{"q":1,"q":1},"a":3})", {{{}, "a"}, {{}, "a"}}},
      {R"([{"k":{"m":1,"m":1}},{"k":[{"n":1,"n":1}],"k":{}}])", {{{"0", "k"}, "m"}, {{"1"}, "k"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Noted noted;
    ASSERT_TRUE(parse_tree(c.text, {.repeated_keys = &noted}));
    EXPECT_EQ(noted, c.noted);
    Noted ordered;
    ASSERT_TRUE(parse_tree<nlohmann::ordered_json>(c.text, {.repeated_keys = &ordered}));
    EXPECT_EQ(ordered, c.noted);
  }
}

// Repeated keys drawn at random against a list scanned member by member; the sizes straddle the
// point at which an open object's keys are indexed.
TEST(JsonTree, RepeatedKeysAgreeWithAScanOfTheMembers) {
  struct Case {
    std::size_t pool;  // distinct keys drawn from
    std::size_t members;
  };
  for (const Case c :
       {Case{4, 10}, Case{15, 40}, Case{16, 16}, Case{17, 60}, Case{33, 200}, Case{300, 2000}}) {
    SCOPED_TRACE(c.pool);
    std::vector<std::pair<std::string, std::size_t>> expected;
    std::string text = "{";
    std::uint32_t seed = 12345;
    for (std::size_t n = 0; n < c.members; ++n) {
      seed = seed * 1103515245u + 12345u;
      const std::string key = "k" + std::to_string((seed >> 8) % c.pool);
      text += (n ? ",\"" : "\"") + key + "\":" + std::to_string(n);
      const auto same =
          std::find_if(expected.begin(), expected.end(), [&](const auto& m) { return m.first == key; });
      if (same == expected.end()) {
        expected.emplace_back(key, n);
      } else {
        same->second = n;
      }
    }
    const auto tree = parse_tree<nlohmann::ordered_json>(text + "}");
    ASSERT_TRUE(tree);
    ASSERT_EQ(tree->size(), expected.size());
    auto it = tree->begin();
    for (const auto& [key, value] : expected) {
      EXPECT_EQ(it.key(), key);
      EXPECT_EQ(it->get<std::uint64_t>(), value) << key;
      ++it;
    }
  }
}

// A long object reads in linear time, in text order, and writes back member for member; keys given
// again keep their places with the later values.
TEST(JsonTree, AnObjectOfTwoHundredThousandKeysReadsInTextOrder) {
  constexpr std::size_t kKeys = 200'000;
  const std::string text = numbered_object(kKeys);
  const auto tree = parse_tree<nlohmann::ordered_json>(text);
  ASSERT_TRUE(tree);
  ASSERT_EQ(tree->size(), kKeys);
  const auto& members = tree->get_ref<const nlohmann::ordered_json::object_t&>();
  for (const std::size_t i : {std::size_t{0}, std::size_t{15}, std::size_t{16}, kKeys / 2, kKeys - 1}) {
    EXPECT_EQ(members.begin()[i].first, "k" + std::to_string(i));
    const auto* found = member(*tree, "k" + std::to_string(i));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->get<std::uint64_t>(), i);
  }
  EXPECT_EQ(member(*tree, "k200000"), nullptr);
  EXPECT_EQ(tree_text(*tree), text);

  std::string again = text;
  again.pop_back();
  for (std::size_t i = 0; i < kKeys; i += 2)
    again += ",\"k" + std::to_string(i) + "\":" + std::to_string(i + 1);
  const auto set_again = parse_tree<nlohmann::ordered_json>(again + "}");
  ASSERT_TRUE(set_again);
  ASSERT_EQ(set_again->size(), kKeys);
  std::size_t i = 0;
  for (auto it = set_again->begin(); it != set_again->end(); ++it, ++i) {
    ASSERT_EQ(it.key(), "k" + std::to_string(i));
    ASSERT_EQ(it->get<std::uint64_t>(), i % 2 == 0 ? i + 1 : i);
  }
}

}  // namespace
}  // namespace tovik_sf_core::json
