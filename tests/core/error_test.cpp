/*
 * Compares the text of each error in a table with a literal, once through to_string and once
 * through fmt formatting, so both routes must give the same words. The rows include empty and very
 * long values and errors nested in errors. A last check tells two errors apart by kind instead of
 * by text.
 */
#include "core/error.hpp"

#include <gtest/gtest.h>

namespace tovik_sf_core {
namespace {

TEST(GameErrorTest, DisplayTexts) {
  struct Case {
    GameError error;
    std::string text;
  };
  // The long value has 60 + 2 + 5000 bytes and is shown as 60 + 2 + 2 = 64 bytes plus three dots,
  // with the two-byte character whole. An empty value reads (empty), and the leading space of the
  // level value is kept, hence two spaces after its colon. A nested list gains no deeper indent.
  const Case cases[] = {
      {GameError::invalid_request("Could not parse command url"),
       "Tried to send an invalid request: Could not parse command url"},
      {GameError::empty_response(), "Received an empty response from the server"},
      {GameError::connection_error(), "Could not communicate with the server"},
      {GameError::parsing_error("level", " 12"),
       "Error parsing the server response because level had an unexpected value of:  12"},
      {GameError::connection_error("no answer within 30 s"),
       "Could not communicate with the server: no answer within 30 s"},
      {GameError::parsing_error("response did not contain full player state", ""),
       "Error parsing the server response because response did not contain full player state had an "
       "unexpected value of: (empty)"},
      {GameError::parsing_error("server response",
                                std::string(60, 'a') + "\xc3\xa9" + std::string(5000, 'b')),
       "Error parsing the server response because server response had an unexpected value of: " +
           std::string(60, 'a') +
           "\xc3\xa9"
           "bb..."},
      {GameError::server_error("sessionid invalid"), "Server responded with error: sessionid invalid"},
      {GameError::unsupported_server_version(2019), "The server version 2019 is not supported"},
      {GameError::too_short_response("gold", 7, "1/2"),
       "Tried to access the response for gold at [7] , but the response is too short. The response is: 1/2"},
      {GameError::multiple_errors({}), "Multiple errors occurred:\n"},
      {GameError::multiple_errors({GameError::server_error("a"), GameError::server_error("b")}),
       "Multiple errors occurred:\n  - Server responded with error: a\n  - Server responded with error: b"},
      {GameError::multiple_errors({GameError::multiple_errors({GameError::empty_response()})}),
       "Multiple errors occurred:\n  - Multiple errors occurred:\n  - Received an empty response from the "
       "server"},
      {GameError::cancelled(), "The request was given up because the bot was stopped"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.to_string(), c.text);
    EXPECT_EQ(fmt::format("{}", c.error), c.text);
  }
  // A stopped bot must be told apart from a lost connection by kind, whatever the texts say.
  EXPECT_NE(GameError::cancelled().kind(), GameError::Kind::ConnectionError);
}

}  // namespace
}  // namespace tovik_sf_core
