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

}  // namespace
}  // namespace tovik_sf_core::json
