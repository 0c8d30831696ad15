#include "core/json/reader.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "core/json/dom.hpp"
#include "core/json/strict.hpp"

namespace tovik_sf_core::json {
namespace {

TEST(JsonNumberTest, ClassesFollowTheIntegerRange) {
  struct Case {
    const char* text;
    NumberClass cls;
  };
  const Case cases[] = {
      {"0", NumberClass::Unsigned},
      {"18446744073709551615", NumberClass::Unsigned},
      {"18446744073709551616", NumberClass::Float},
      {"-1", NumberClass::Signed},
      {"-9223372036854775808", NumberClass::Signed},
      {"-9223372036854775809", NumberClass::Float},
      {"-0", NumberClass::Float},
      {"1.0", NumberClass::Float},
      {"1e2", NumberClass::Float},
      {"-0.0", NumberClass::Float},
  };
  for (const auto& c : cases) {
    auto v = parse_tree(c.text);
    ASSERT_TRUE(v) << c.text << ": " << v.error().to_string();
    ASSERT_TRUE(number_of(*v));
    EXPECT_EQ(number_of(*v)->cls, c.cls) << c.text;
  }
  EXPECT_EQ(number_of(*parse_tree("-9223372036854775808"))->i, std::numeric_limits<std::int64_t>::min());
  EXPECT_TRUE(std::signbit(number_of(*parse_tree("-0"))->f));
}

TEST(JsonValueTest, EqualityKeepsIntegersAndFloatsApart) {
  EXPECT_FALSE(same_value(*parse_tree("1"), *parse_tree("1.0")));
  EXPECT_FALSE(same_value(*parse_tree("0"), *parse_tree("-0")));
  EXPECT_TRUE(same_value(nlohmann::json(std::int64_t{5}), nlohmann::json(std::uint64_t{5})));
  EXPECT_TRUE(same_value(*parse_tree("5"), nlohmann::json(std::int64_t{5})));
  EXPECT_TRUE(same_value(*parse_tree("-5"), nlohmann::json(std::int64_t{-5})));
  EXPECT_TRUE(same_value(*parse_tree("[1,{\"a\":null}]"), *parse_tree(" [ 1 , { \"a\" : null } ] ")));
  // An ordered tree keeps the text order.
  EXPECT_NE(*parse_tree<nlohmann::ordered_json>("{\"a\":1,\"b\":2}"),
            *parse_tree<nlohmann::ordered_json>("{\"b\":2,\"a\":1}"));
}

TEST(JsonValueTest, RepeatedKeyKeepsFirstPlaceAndLaterValue) {
  auto v = parse_tree<nlohmann::ordered_json>(R"({"a":1,"b":2,"a":3})");
  ASSERT_TRUE(v);
  ASSERT_EQ(v->size(), 2u);
  EXPECT_EQ(v->begin().key(), "a");
  EXPECT_TRUE(v->begin()->is_number_unsigned());
  EXPECT_EQ(v->begin()->get<std::uint64_t>(), 3u);
}

TEST(JsonValueTest, StringsDecodeEscapesAndSurrogatePairs) {
  auto v = parse_tree(R"("a\"b\\c\/\n\u00e9\ud83d\ude00")");
  ASSERT_TRUE(v) << v.error().to_string();
  EXPECT_EQ(*text_of(*v), "a\"b\\c/\n\xc3\xa9\xf0\x9f\x98\x80");
  EXPECT_EQ(tree_text(*parse_tree<nlohmann::ordered_json>(R"({"k":["x\ty",1,-2,1.5,2.0,true,null]})")),
            R"({"k":["x\ty",1,-2,1.5,2.0,true,null]})");
}

TEST(JsonReaderTest, ErrorsCarryMessageLineAndColumn) {
  struct Case {
    const char* text;
    const char* message;
    std::size_t line;
    std::size_t column;
  };
  const Case cases[] = {
      {"", "EOF while parsing a value", 1, 0},
      {"   ", "EOF while parsing a value", 1, 3},
      {"\"Update\" x", "trailing characters", 1, 10},
      {"[1,]", "trailing comma", 1, 4},
      {"[1 2]", "expected `,` or `]`", 1, 4},
      {"{\"a\" 1}", "expected `:`", 1, 6},
      {"{1:2}", "key must be a string", 1, 2},
      {"{\"a\":1,}", "trailing comma", 1, 8},
      {"[1", "EOF while parsing a list", 1, 2},
      {"{\"a\":1", "EOF while parsing an object", 1, 6},
      {"\"abc", "EOF while parsing a string", 1, 4},
      {"\"a\\x\"", "invalid escape", 1, 4},
      {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string", 1, 3},
      {"\"\\ud800x\"", "unexpected end of hex escape", 1, 8},
      {"\"\\udc00\"", "lone leading surrogate in hex escape", 1, 7},
      {"01", "invalid number", 1, 2},
      {"-x", "invalid number", 1, 2},
      {"1.", "invalid number", 1, 2},
      {"1e+", "invalid number", 1, 3},
      {"1e400", "number out of range", 1, 5},
      {"nul", "EOF while parsing a value", 1, 3},
      {"nulx", "expected ident", 1, 4},
      {"\n\n  ]", "expected value", 3, 3},
      {"\"\xff\"", "invalid unicode code point", 1, 2},
  };
  for (const auto& c : cases) {
    auto v = parse_tree(c.text);
    ASSERT_FALSE(v) << c.text;
    EXPECT_EQ(v.error().message, c.message) << c.text;
    EXPECT_EQ(v.error().line, c.line) << c.text;
    EXPECT_EQ(v.error().column, c.column) << c.text;
  }
  EXPECT_EQ((Error{"trailing characters", 1, 10}.to_string()), "trailing characters at line 1 column 10");
  EXPECT_EQ((Error{"invalid type", 0, 0}.to_string()), "invalid type");
}

TEST(JsonReaderTest, NestingBudgetCountsOpenLevelsButSkippingCostsNone) {
  const std::string deep127 = std::string(127, '[') + std::string(127, ']');
  const std::string deep128 = std::string(128, '[') + std::string(128, ']');
  EXPECT_TRUE(parse_tree(deep127));
  auto over = parse_tree(deep128);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message, "recursion limit exceeded");
  EXPECT_EQ(over.error().column, 128u);

  // A value far deeper than any budget is skipped without recursion or levels.
  const std::string very_deep = std::string(100000, '[') + std::string(100000, ']');
  Reader reader(very_deep, 2);
  EXPECT_TRUE(reader.skip_value());
  EXPECT_TRUE(reader.finish());
  EXPECT_EQ(reader.depth_left(), 2u);
  EXPECT_EQ(value_prefix_length(R"( {"a":[1,{"b":"}"}]}&k:1)"), 20u);
  EXPECT_FALSE(value_prefix_length(R"({"a":[1,)"));
  // The leading value is held to the readers' nesting budget: as deep as `validate` takes, not deeper.
  const auto nested = [](std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']') + "&k:1";
  };
  EXPECT_EQ(value_prefix_length(nested(127)), 254u);
  EXPECT_FALSE(value_prefix_length(nested(128)));
  EXPECT_FALSE(value_prefix_length(nested(100000)));
}

TEST(JsonReaderTest, ValidateMeasuresDepthWithoutRecursion) {
  EXPECT_TRUE(validate(R"({"a":[1,{"b":"[[["}]})"));
  EXPECT_TRUE(validate(std::string(127, '[') + std::string(127, ']')));
  const std::string at_budget = std::string(128, '[') + std::string(128, ']');
  ASSERT_FALSE(validate(at_budget));
  EXPECT_EQ(validate(at_budget).error().message, "recursion limit exceeded");
  // Far past any stack: refused, not crashed.
  std::string hostile;
  for (int i = 0; i < 80000; ++i)
    hostile += R"({"a":)";
  hostile += "1" + std::string(80000, '}');
  EXPECT_EQ(validate(hostile).error().message, "recursion limit exceeded");
  EXPECT_EQ(validate("[1] x").error().message, "trailing characters");
  EXPECT_FALSE(validate("[1,"));
}

// A number a double cannot hold is refused, too small as much as too large, and whether its size
// comes from an exponent or from a long fraction: either would read as a value never written. A
// written zero and the smallest subnormal still read.
TEST(JsonNumberTest, NumbersOutOfTheDoubleRangeAreRefusedBothWays) {
  const std::string long_fraction = "0." + std::string(400, '0') + "1";
  for (const std::string& text :
       {std::string("1e-400"), std::string("-1e-400"), std::string("2.5E-999"), long_fraction,
        "-" + long_fraction, std::string("1e400"), std::string("-1e+400")}) {
    auto v = parse_tree(text);
    ASSERT_FALSE(v) << text;
    EXPECT_EQ(v.error().message, "number out of range") << text;
    EXPECT_EQ(v.error().column, text.size()) << text;
  }
  EXPECT_FALSE(parse_tree("1e-5e400"));
  const struct {
    const char* text;
    double value;
  } reads[] = {{"0e-999", 0.0}, {"0.000e5000", 0.0}, {"5e-324", 5e-324}, {"1e-310", 1e-310}};
  for (const auto& c : reads) {
    auto v = parse_tree(c.text);
    ASSERT_TRUE(v) << c.text << ": " << v.error().to_string();
    EXPECT_EQ(number_of(*v)->f, c.value) << c.text;
  }
}

TEST(JsonReaderTest, PullReadingOfAnObjectWithUnknownMembersSkipped) {
  Reader reader(R"({"keep":5,"skip":{"deep":[1,2,{"x":null}]},"name":"a\u0062"})");
  ASSERT_EQ(reader.peek_ws(), '{');
  reader.bump();
  bool first = true;
  std::uint64_t keep = 0;
  std::string name;
  while (true) {
    auto key = reader.map_next_key(first);
    ASSERT_TRUE(key) << key.error().to_string();
    if (!*key) break;
    if (**key == "keep") {
      auto n = reader.read_number();
      ASSERT_TRUE(n);
      keep = *n->as_u64();
    } else if (**key == "name") {
      auto s = reader.read_string();
      ASSERT_TRUE(s);
      name = std::string(*s);
    } else {
      ASSERT_TRUE(reader.skip_value());
    }
  }
  EXPECT_TRUE(reader.finish());
  EXPECT_EQ(keep, 5u);
  EXPECT_EQ(name, "ab");
}

TEST(JsonReaderTest, InvalidTypeDescribesWhatWasFound) {
  struct Case {
    const char* text;
    const char* message;
    std::size_t column;
  };
  const Case cases[] = {
      {"3", "invalid type: integer `3`, expected a boolean", 1},
      {"1.0", "invalid type: floating point `1.0`, expected a boolean", 3},
      {"\"x\"", "invalid type: string \"x\", expected a boolean", 3},
      {"null", "invalid type: null, expected a boolean", 4},
      {"[1]", "invalid type: sequence, expected a boolean", 0},
      {"}", "expected value", 1},
  };
  for (const auto& c : cases) {
    Reader reader(c.text);
    auto e = reader.peek_invalid_type("a boolean");
    EXPECT_EQ(e.message, c.message) << c.text;
    EXPECT_EQ(e.column, c.column) << c.text;
  }
}

TEST(JsonStrictTest, MountTypeAndUnitVariantShapes) {
  EXPECT_EQ(mount_type_variant("Tiger"), 2u);
  auto bad = mount_type_variant("tiger");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message,
            "unknown variant `tiger`, expected one of `Cow`, `Horse`, `Tiger`, `Dragon`");
  EXPECT_EQ(bad.error().line, 0u);

  Reader a(R"("Dragon")");
  EXPECT_EQ(read_unit_variant(a, mount_type_variant), 3u);
  Reader b(R"({"Cow":null})");
  EXPECT_EQ(read_unit_variant(b, kMountTypeNames), 0u);
  Reader c(R"({"Cow":1})");
  auto ce = read_unit_variant(c, mount_type_variant);
  ASSERT_FALSE(ce);
  EXPECT_EQ(ce.error().message, "invalid type: integer `1`, expected unit");
  Reader d(R"("Pig")");
  auto de = read_unit_variant(d, mount_type_variant);
  ASSERT_FALSE(de);
  EXPECT_EQ(de.error().column, 5u);
  Reader e(R"({"Cow":null,"Horse":null})");
  EXPECT_EQ(read_unit_variant(e, mount_type_variant).error().message, "expected value");

  const std::string_view two[] = {"A", "B"};
  EXPECT_EQ(unknown_variant("C", two), "unknown variant `C`, expected `A` or `B`");
  FieldTracker fields(kMountTypeNames);
  EXPECT_TRUE(fields.mark(*fields.index_of("Horse")));
  EXPECT_FALSE(fields.mark(1));
  EXPECT_EQ(fields.first_missing(), "Cow");
}

// The walker's options are what tells the readers' presets apart: a flag read the wrong way round
// lets a file through that one of them refuses.
TEST(JsonStrictTest, ObjectWalkRefusesWhatItsRulesSay) {
  constexpr std::array<std::string_view, 2> kNames = {"a", "b"};
  constexpr ObjectRules kTolerant{.required = 0b01};
  constexpr ObjectRules kStrict{.required = 0b01, .strict_unknown = true, .spend_level = true};
  struct Case {
    const char* text;
    ObjectRules rules;
    std::string handed;  // the indexes handed to the field reader, in order
    const char* error;   // nullptr: the walk succeeds
  };
  const Case cases[] = {
      {R"({"b":1,"a":2})", kTolerant, "10", nullptr},
      {R"({"a":1,"a":2})", kTolerant, "0", "duplicate field `a` at line 1 column 11"},
      {R"({"a":1,"x":1,"x":2})", kTolerant, "0", nullptr},
      {R"({"a":1,"x":1,"x":2})", kStrict, "0", "duplicate field `x` at line 1 column 17"},
      {R"({"a":1,"x":{"y":1,"y":2}})", kTolerant, "0", nullptr},
      {R"({"a":1,"x":{"y":1,"y":2}})", kStrict, "0", "duplicate field `y` at line 1 column 22"},
      {R"({"b":1})", kTolerant, "1", "missing field `a` at line 1 column 7"},
      {R"([1])", kStrict, "", "invalid type: a value, expected struct R at line 1 column 1"},
  };
  for (const auto& c : cases) {
    Reader reader(c.text);
    std::string handed;
    const auto walked = read_object(reader, "struct R", not_a_value, kNames, c.rules, [&](std::size_t index) {
      handed += static_cast<char>('0' + index);
      return reader.skip_value();
    });
    EXPECT_EQ(handed, c.handed) << c.text;
    if (c.error == nullptr) {
      EXPECT_TRUE(walked) << c.text << ": " << walked.error().to_string();
    } else {
      ASSERT_FALSE(walked) << c.text;
      EXPECT_EQ(walked.error().to_string(), c.error) << c.text;
    }
  }

  // Only an object that spends a nesting level can run out of them.
  const auto nothing = [](std::size_t) -> Result<void> { return {}; };
  Reader flat("{}", 1);
  EXPECT_TRUE(read_object(flat, "struct R", not_a_value, kNames, ObjectRules{}, nothing));
  Reader deep("{}", 1);
  const auto refused =
      read_object(deep, "struct R", not_a_value, kNames, ObjectRules{.spend_level = true}, nothing);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "recursion limit exceeded");
}

}  // namespace
}  // namespace tovik_sf_core::json
