// The hand-written JSON string escaper.

#include "core/json/append_string.hpp"

#include <gtest/gtest.h>

namespace tovik_sf_core::json {
namespace {

TEST(AppendString, EscapesAsJsonWantsAndReplacesBrokenUtf8) {
  // std::string rather than a literal pointer, so that a case can hold a NUL byte. A broken
  // sequence is replaced byte by byte: the three bytes of a surrogate give three U+FFFD.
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
    // The x already in the string shows that append_string adds to the text and does not clear it.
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

// Runs of plain bytes go out whole: every piece that needs a look of its own, at every position of
// plain runs shorter and longer than a word, comes out as it would alone.
TEST(AppendString, RunsAroundEscapesAndInvalidBytesKeepEveryByte) {
  struct Piece {
    StringForm form;
    std::string in;
    std::string out;
  };
  const std::string fffd = "\xEF\xBF\xBD";
  const StringForm journal{.quotes = false, .letter_b_f = false, .replace_invalid = false};
  // Each piece has the output it must give alone, without the outer quotes. Valid sequences pass
  // unchanged, and so does 0x7f.
  const Piece pieces[] = {
      {{}, "\"", "\\\""},
      {{}, "\\", "\\\\"},
      {{}, "\n", "\\n"},
      {{}, "\b", "\\b"},
      {{}, std::string(1, '\0'), "\\u0000"},
      {{}, "\x1f", "\\u001f"},
      {{}, "\x7f", "\x7f"},
      {{}, "\x80", fffd},
      {{}, "\xff", fffd},
      {{}, "\xC3", fffd},                        // cut short by the plain byte after it, or by the end
      {{}, "\xC0\xAF", fffd + fffd},             // overlong
      {{}, "\xED\xA0\x80", fffd + fffd + fffd},  // surrogate
      {{}, "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // beyond U+10FFFF
      {{}, "\xC3\xA9", "\xC3\xA9"},
      {{}, "\xE2\x82\xAC", "\xE2\x82\xAC"},
      {{}, "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {{}, "\"\xff\n\xC3\xA9\\", "\\\"" + fffd + "\\n\xC3\xA9\\\\"},
      {journal, "\b", "\\u0008"},
      {journal, "\xff", "\xff"},
      {journal, "\xC3\xA9\"", "\xC3\xA9\\\""},
  };
  // Holds nothing that needs escaping and is longer than the longest run taken from it, 33 bytes.
  const std::string filler = "plain text / with ~ spaces, digits 0123456789 and more";
  for (const auto& piece : pieces) {
    // The lengths sit around multiples of eight bytes, with 0 for the piece alone.
    for (const std::size_t length : {0, 1, 7, 8, 9, 16, 17, 33}) {
      const std::string run = filler.substr(0, length);
      const std::string quote = piece.form.quotes ? "\"" : "";
      // The end counts as a position too, so a run of 7 is tried at 8 places.
      for (std::size_t at = 0; at <= length; ++at) {
        // With run p, position 1 and a quote as the piece, the text is p" and the result x"p\"".
        const std::string text = run.substr(0, at) + piece.in + run.substr(at);
        std::string out = "x";
        append_string(out, text, piece.form);
        EXPECT_EQ(out, "x" + quote + run.substr(0, at) + piece.out + run.substr(at) + quote)
            << length << " " << at << " " << piece.out;
      }
    }
  }
}

}  // namespace
}  // namespace tovik_sf_core::json
