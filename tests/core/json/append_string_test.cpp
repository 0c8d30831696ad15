// The hand-written JSON string escaper.

#include "core/json/append_string.hpp"

#include <gtest/gtest.h>

namespace tovik_sf_core::json {
namespace {

TEST(AppendString, EscapesAsJsonWantsAndReplacesBrokenUtf8) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain / ä €", "\"plain / ä €\""},
      {"q\"b\\", R"("q\"b\\")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\x01\x1f", 2) + std::string(1, '\0'), R"("\u0001\u001f\u0000")"},
      {"a\xC3", "\"a\xEF\xBF\xBD\""},
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
  };
  for (const auto& [text, expected] : cases) {
    std::string out = "x";
    append_string(out, text);
    EXPECT_EQ(out, "x" + expected);
  }
}

TEST(AppendString, FormsTheValueTextAndTheJournalKeep) {
  struct Case {
    StringForm form;
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {{}, "\b\f\xC3", "\"\\b\\f\xEF\xBF\xBD\""},
      {{.letter_b_f = false, .replace_invalid = false}, "\b\f\x01\xC3", "\"\\u0008\\u000c\\u0001\xC3\""},
      {{.quotes = false, .letter_b_f = false}, "q\"\b\xFF\t", "q\\\"\\u0008\xEF\xBF\xBD\\t"},
  };
  for (const auto& c : cases) {
    std::string out;
    append_string(out, c.text, c.form);
    EXPECT_EQ(out, c.expected) << c.text;
  }
}

}  // namespace
}  // namespace tovik_sf_core::json
