/*
 * Checks how Response::parse turns an answer text into either a GameError or a list of keyed
 * pieces, and what it logs on the way. Pieces are separated by "&", with the key before the first
 * colon and an optional sub-key after "." or "(". Values are views into text that the Response
 * keeps, so several tests look at lifetime as well as content. LogCapture is created before the
 * parse because the lines are written while parsing.
 */
#include "core/response.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "tests/support/log_capture.hpp"

namespace tovik_sf_core {
namespace {

TEST(ResponseTest, ErrorAnswersAndSuccessWords) {
  struct Case {
    std::string body;
    GameError error;
  };
  // Junk and digits before "Error:" are skipped, and the message ends at the next "&". The
  // adventure message is reworded to count from zero, so 1-3 becomes 0-2. Text without any key is
  // a parsing error that carries what is left after trimming, which for "|||" is nothing.
  const Case cases[] = {
      {"Error:sessionid invalid&a:1", GameError::server_error("sessionid invalid")},
      {"  12Error:sessionid invalid&a:1", GameError::server_error("sessionid invalid")},
      {"error: adventure index must be 1-3 ", GameError::server_error("quest index must be 0-2")},
      {"OK", GameError::parsing_error("unexpected server response", "OK")},
      {"|||", GameError::parsing_error("unexpected server response", "")},
      {"", GameError::empty_response()},
  };
  for (const auto& c : cases) {
    auto r = Response::parse(c.body);
    ASSERT_FALSE(r) << c.body;
    EXPECT_EQ(r.error(), c.error) << c.body;
  }
  tovik_sf_test::LogCapture capture({"tovik_sf_core::response"});
  // Unlike "OK", this word alone is a valid answer without keys, though it is still logged as a
  // piece without a colon.
  auto success = Response::parse("Success");
  ASSERT_TRUE(success);
  EXPECT_TRUE(success->empty());
  EXPECT_TRUE(capture.contains("weird k/v in resp: Success"));
}

TEST(ResponseTest, SplitsKeysSubKeysAndValuesInTextOrder) {
  tovik_sf_test::LogCapture capture({"tovik_sf_core::response"});
  // "m:v:w" splits at its first colon, so the value is "v:w". Both closing brackets of "b(c))" go,
  // leaving "c" as the sub-key. ":skip" has no key and ".skip" has neither key nor colon, so both
  // are dropped.
  auto r = Response::parse("&&k:1&item.3:x&x(7):y&m:v:w&a:1&:skip&.skip&a:2&b(c)):z||");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->get("k"), (ResponseVal{"1", ""}));
  EXPECT_EQ(r->get("item"), (ResponseVal{"x", "3"}));
  EXPECT_EQ(r->get("x"), (ResponseVal{"y", "7"}));
  EXPECT_EQ(r->get("m"), (ResponseVal{"v:w", ""}));
  EXPECT_EQ(r->get("a"), (ResponseVal{"2", ""}));
  EXPECT_EQ(r->get("b"), (ResponseVal{"z", "c"}));
  EXPECT_FALSE(r->get("skip"));
  EXPECT_EQ(r->get("item")->debug_text(), "ResponseVal { value: \"x\", sub_key: \"3\" }");
  EXPECT_EQ(r->size(), 6u);
  EXPECT_TRUE(capture.contains("Overwrote [a]: 1 => 2"));

  // Pieces keep their order; the superseded first "a" is still there.
  ASSERT_EQ(r->piece_count(), 7u);
  EXPECT_EQ(r->piece(4).key, "a");
  EXPECT_TRUE(r->piece(4).superseded);
  std::vector<std::string> keys;
  r->for_each([&](std::string_view key, const ResponseVal&) { keys.emplace_back(key); });
  EXPECT_EQ(keys, (std::vector<std::string>{"k", "item", "x", "m", "a", "b"}));
}

TEST(ResponseTest, PiecesAcrossTheScansBlocksSplitAlike) {
  // The same pieces behind a filler of every length up to two blocks and a half, so each separator
  // falls on every place of a 64-byte block, the short last block among them.
  const std::string pieces = "&item.12:a:b.c(d)&x(7):yy&odd&k:&a:1&long" + std::string(70, 'q') + ":" +
                             std::string(90, 'v') + "&a:2&(x:1&z.:3|";
  tovik_sf_test::LogCapture capture({"tovik_sf_core::response"});
  for (std::size_t fill = 0; fill <= 160; ++fill) {
    // Eight pieces are kept: f, item, x, k, a, long, a and z, which makes seven keys. "odd" has no
    // colon and "(x:1" has no key before its bracket, so both are dropped. The dot and brackets in
    // "a:b.c(d)" come after the first colon and belong to the value.
    const std::string body = "f:" + std::string(fill, '0') + pieces;
    auto r = Response::parse(body);
    ASSERT_TRUE(r) << fill;
    EXPECT_EQ(r->get("f"), (ResponseVal{std::string_view(body).substr(2, fill), ""})) << fill;
    EXPECT_EQ(r->get("item"), (ResponseVal{"a:b.c(d)", "12"})) << fill;
    EXPECT_EQ(r->get("x"), (ResponseVal{"yy", "7"})) << fill;
    EXPECT_EQ(r->get("k"), (ResponseVal{"", ""})) << fill;
    EXPECT_EQ(r->get("long" + std::string(70, 'q')), (ResponseVal{std::string(90, 'v'), ""})) << fill;
    EXPECT_EQ(r->get("a"), (ResponseVal{"2", ""})) << fill;
    EXPECT_EQ(r->get("z"), (ResponseVal{"3", ""})) << fill;
    EXPECT_FALSE(r->get("odd")) << fill;
    EXPECT_EQ(r->size(), 7u) << fill;
    EXPECT_EQ(r->piece_count(), 8u) << fill;
  }
  EXPECT_TRUE(capture.contains("weird k/v in resp: odd"));
}

TEST(ResponseTest, LeadingJsonValueIsKeptButNotSplit) {
  auto r = Response::parse(R"({"offers":[{"id":"a&b:c"}]}&k:1)");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->get("k"), (ResponseVal{"1", ""}));
  // The "&" and ":" inside the JSON string must not start a piece named "b".
  EXPECT_FALSE(r->get("b"));
  EXPECT_TRUE(r->text().starts_with("{\"offers\""));
  // An unfinished JSON value is split like any text.
  auto broken = Response::parse(R"({"a":1&k:2)");
  ASSERT_TRUE(broken);
  EXPECT_TRUE(broken->get("k"));
}

TEST(ResponseTest, LeadingChangeKeyKeepsItsHash) {
  // Junk before the first key is still trimmed, but a "#" that starts a key is part of it.
  for (const std::string body : {"#ownpets:1/9&k:1", "&& 3#ownpets:1/9&k:1", "{\"a\":1}&#ownpets:1/9&k:1"}) {
    auto r = Response::parse(body);
    ASSERT_TRUE(r) << body;
    EXPECT_EQ(r->get("#ownpets"), (ResponseVal{"1/9", ""})) << body;
    EXPECT_FALSE(r->get("ownpets")) << body;
    EXPECT_TRUE(r->get("k")) << body;
  }
  // Nothing but hashes stands before the colon, so the piece has no key name and is dropped,
  // leaving k alone.
  auto junk = Response::parse("##:x&k:1");
  ASSERT_TRUE(junk);
  EXPECT_TRUE(junk->get("k"));
  EXPECT_EQ(junk->size(), 1u);
}

TEST(ResponseTest, ShortAnswerViewsSurviveMoves) {
  // A short text would live inside a std::string object; views into it must survive the move.
  auto parsed = std::make_unique<std::expected<Response, GameError>>(Response::parse("a:1&b:2"));
  ASSERT_TRUE(*parsed);
  // This view is read again after both objects that held the text have been destroyed, so a move
  // has to hand over the same storage and not copy the characters.
  const auto value = (*parsed)->get("b")->value;
  auto moved = std::make_unique<Response>(std::move(**parsed));
  parsed.reset();
  Response again = std::move(*moved);
  moved.reset();
  EXPECT_EQ(value, "2");
  EXPECT_EQ(again.get("a")->value, "1");
  Response copy = again;
  EXPECT_EQ(copy.get("b")->value, "2");
}

TEST(ResponseTest, RawTraceLineIsRedacted) {
  tovik_sf_test::LogCapture capture({"tovik_sf_core::response"});
  // The session id comes twice, so redaction has to go on after the first match. The expected line
  // below stops at level:3, which leaves the second one to the loop over the captured lines.
  auto r = Response::parse("sessionid:SECRETSESSION&cryptokey:KEYKEYKEY&level:3&sessionid:OTHERSECRET");
  ASSERT_TRUE(r);
  for (const auto& line : capture.lines()) {
    EXPECT_EQ(line.find("SECRETSESSION"), std::string::npos) << line;
    EXPECT_EQ(line.find("OTHERSECRET"), std::string::npos) << line;
    EXPECT_EQ(line.find("KEYKEYKEY"), std::string::npos) << line;
  }
  EXPECT_TRUE(capture.contains("Received raw response: sessionid:<redacted>&cryptokey:<redacted>&level:3"));
}

}  // namespace
}  // namespace tovik_sf_core
