// The strict reader's tree: errors as `validate` gives them, the game formats' number classes, the
// tree budget, and the equality that keeps integers and floats apart.

#include "core/json/dom.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/json/value.hpp"
#include "core/json/value_tree.hpp"

namespace tovik_sf_core::json {
namespace {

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
  // The same as the strict reader's value of the same text.
  const auto value = parse(R"({"a":[1,-2,2.5,"x\u00e9",{"b":null}],"c":-0})");
  const auto same = parse_tree(R"({"a":[1,-2,2.5,"x\u00e9",{"b":null}],"c":-0})");
  ASSERT_TRUE(value && same);
  EXPECT_TRUE(same_value(*same, to_tree<nlohmann::json>(*value)));
  EXPECT_EQ(from_tree(*same), *value);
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

// The program's own text of a tree: what a value's text always was, in the tree's member order.
TEST(JsonTree, ItsTextIsTheValueText) {
  const std::string texts[] = {
      R"({"b":1e15,"a":[2.0,-0.0,1.5e300,0.1,-3,18446744073709551615],"c":"\b\f\u0001\"/é"})",
      R"([true,false,null,{},[],1e16,123456789012345678])",
  };
  for (const auto& text : texts) {
    SCOPED_TRACE(text);
    const auto ordered = parse_tree<nlohmann::ordered_json>(text);
    ASSERT_TRUE(ordered);
    const auto value = parse(text);
    ASSERT_TRUE(value);
    EXPECT_EQ(tree_text(*ordered), to_text(*value));
    const auto sorted = parse_tree(text);
    ASSERT_TRUE(sorted);
    EXPECT_EQ(tree_text(*sorted), to_text(from_tree(*sorted)));
  }
  EXPECT_EQ(tree_text(nlohmann::json(std::nan(""))), "null");
}

// Short and long objects alike (a long one looks its keys up in an index): a repeated key keeps its
// first place with the later value, or is refused where asked.
TEST(JsonTree, AnOrderedTreeKeepsARepeatedKeyInItsFirstPlace) {
  for (const int count : {3, 40}) {
    SCOPED_TRACE(count);
    std::string text = "{";
    for (int k = 0; k < count; ++k)
      text += "\"k" + std::to_string(k) + "\":" + std::to_string(k) + ",";
    text += R"("k1":"again"})";
    const auto tree = parse_tree<nlohmann::ordered_json>(text);
    ASSERT_TRUE(tree);
    ASSERT_EQ(tree->size(), static_cast<std::size_t>(count));
    EXPECT_EQ(std::next(tree->begin())->get<std::string>(), "again");
    EXPECT_EQ(std::next(tree->begin()).key(), "k1");
    const auto refused = parse_tree<nlohmann::ordered_json>(text, {.refuse_repeated_keys = true});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "duplicate field `k1`");
  }
}

}  // namespace
}  // namespace tovik_sf_core::json
