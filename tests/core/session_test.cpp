/*
 * Pins down what surrounds a game session: reading the server version and address, the state a new
 * session starts with, dry runs, the refusals that come before anything is sent, and the server
 * list with its host moves. Most tests are tables of inputs with the exact result or refusal
 * expected. The session tests build their state with new_session_state and then change one thing,
 * such as the session id or the dry run. For the server list, read_server_list gives the records,
 * read_move_date reads a record's date and chosen_host picks the host for a given time.
 */
#include <gtest/gtest.h>

#include <date/date.h>

#include "core/server_list.hpp"
#include "core/session.hpp"
#include "tests/support/log_capture.hpp"

namespace {

using namespace std::chrono_literals;
using namespace tovik_sf_core;

TEST(SessionServerVersion, ReadsAnUnsignedNumber) {
  struct Case {
    const char* value;
    std::optional<std::uint32_t> expected;
  };
  // Blanks around the number and one leading plus are accepted, a minus is not. 4294967295 is the
  // largest 32-bit value, so 4294967296 must be refused and not wrap to 0.
  const Case cases[] = {{"2022", 2022},
                        {" +7 ", 7},
                        {"+", std::nullopt},
                        {"-", std::nullopt},
                        {"-1", std::nullopt},
                        {"4294967296", std::nullopt},
                        {"", std::nullopt},
                        {"20x2", std::nullopt},
                        {"4294967295", 4294967295u}};
  for (const auto& c : cases) {
    const auto read = session::parse_server_version(c.value);
    if (c.expected) {
      ASSERT_TRUE(read) << c.value;
      EXPECT_EQ(*read, *c.expected);
    } else {
      ASSERT_FALSE(read) << c.value;
      EXPECT_EQ(read.error().kind(), GameError::Kind::ParsingError);
      EXPECT_EQ(read.error().static_text(), "server version");
      // The error keeps the text as it came, so the message can show what was received.
      EXPECT_EQ(read.error().text(), c.value);
    }
  }
}

TEST(SessionServerAddress, KeepsAnExplicitSchemeOnly) {
  struct Case {
    const char* typed;
    const char* expected;  // nullptr: no address
  };
  // The scheme is matched without regard to case, the host comes out in lower case, and the result
  // ends in a slash. An explicit port is kept.
  const Case cases[] = {
      {"s1.sfgame.net", "https://s1.sfgame.net/"},
      {"HTTP://Plain.Example/", "http://plain.example/"},
      {"HtTpS://s2.sfgame.net", "https://s2.sfgame.net/"},
      // Only "http://" and "https://" count as a scheme: a host that begins with "http" gets https.
      {"httpgame.example", "https://httpgame.example/"},
      {"http", "https://http/"},
      {"https://game.example:8443/", "https://game.example:8443/"},
      {"", nullptr},
      {"game .example", nullptr},
  };
  for (const auto& c : cases) {
    const auto url = session::normalise_server_address(c.typed);
    if (c.expected == nullptr) {
      EXPECT_FALSE(url) << c.typed;
    } else {
      ASSERT_TRUE(url) << c.typed;
      EXPECT_EQ(url->text, c.expected);
    }
  }
}

// One address names one server: the normal form reads as itself, also where libcurl decodes a
// percent-encoded host into a number it only takes for an IPv4 address on a second reading.
TEST(SessionServerAddress, TheNormalFormReadsAsItself) {
  struct Case {
    const char* typed;
    const char* expected;
  };
  // "%33" decodes to "3", which as an IPv4 number is 0.0.0.3. "%2533" decodes to the literal text
  // "%33" and must be written back as "%2533"; decoding it twice would turn it into that same
  // 0.0.0.3.
  const Case cases[] = {
      {"%33", "https://0.0.0.3/"},
      {"https://%31%32%37.1/", "https://127.0.0.1/"},
      {"https://1%2e2", "https://1.0.0.2/"},
      {"%30x10", "https://0.0.0.16/"},
      {"https://0x7f.1", "https://127.0.0.1/"},
      {"https://EXA%4dPLE.com/a", "https://example.com/a"},
      {"https://%2533", "https://%2533/"},
      {"https://%5B%3A%3A1%5D/", "https://[::1]/"},
      {"s1.sfgame.net", "https://s1.sfgame.net/"},
  };
  for (const auto& c : cases) {
    const auto url = session::normalise_server_address(c.typed);
    ASSERT_TRUE(url) << c.typed;
    EXPECT_EQ(url->text, c.expected) << c.typed;
    // Feeding the result back in must change nothing. Otherwise one server could be known under
    // two addresses, depending on how often its address was read.
    const auto again = session::normalise_server_address(url->text);
    ASSERT_TRUE(again) << c.typed;
    EXPECT_EQ(again->text, url->text) << c.typed;
  }
}

TEST(SessionNewState, StartsAtThePlaceholders) {
  const auto url = Url::parse("https://s1.sfgame.net/");
  ASSERT_TRUE(url);
  const auto made = session::new_session_state(*url, session::DirectLogin{"ann", "digest"}, nullptr, {});
  EXPECT_EQ(made.session_id, std::string(32, '0'));
  EXPECT_EQ(made.crypto_id, "0-" + std::string(14, '0'));
  EXPECT_EQ(made.crypto_key, "[_/$VV&*Qg&)r?~g");
  // Both login figures start at 1, whereas the request counter starts at 0 and moves with the
  // first attempt.
  EXPECT_EQ(made.login_count, 1u);
  EXPECT_EQ(made.logins, 1u);
  EXPECT_EQ(made.request_counter->load(), 0u);
  // The label of a direct login is its user name.
  EXPECT_EQ(made.label(), "ann");
  EXPECT_FALSE(made.game_state);
}

TEST(SessionDryRun, RecordsUpToTwoHundred) {
  const auto url = Url::parse("https://s1.sfgame.net/");
  ASSERT_TRUE(url);
  auto made = session::new_session_state(*url, session::DirectLogin{"ann", "digest"}, nullptr, {});
  // Giving dry_run a value switches the session to recording: send_command stores the command and
  // sends nothing.
  made.dry_run.emplace();
  for (int k = 0; k < 200; ++k) {
    const auto recorded = made.send_command(command::cmd::Update{});
    ASSERT_FALSE(recorded);
    // A recorded command still comes back as an error, because there is no answer to return.
    // Callers in a dry run must expect EmptyResponse, not success.
    EXPECT_EQ(recorded.error().kind(), GameError::Kind::EmptyResponse);
  }
  const auto full = made.send_command(command::cmd::Update{});
  ASSERT_FALSE(full);
  // The 201st command gets a different error and is not stored, so the list stays at 200.
  EXPECT_EQ(full.error().text(), "trockenlauf: zu viele Befehle");
  EXPECT_EQ(made.dry_run->size(), 200u);
}

TEST(SessionRequest, AnInvalidSessionIdIsRefusedWhenTheHeadersAreMade) {
  const auto url = Url::parse("https://s1.sfgame.net/");
  ASSERT_TRUE(url);
  auto made = session::new_session_state(*url, session::DirectLogin{"ann", "digest"}, nullptr, {});
  // The length is given explicitly: four printable characters and one control character, which a
  // header value cannot carry.
  made.session_id = std::string("12ab\x01", 5);
  // The capture has to exist before the request, or the address line would be missed.
  tovik_sf_test::LogCapture capture({"tovik_sf_core::session"});
  // The count is not tied to this session, so other tests may have raised it already; only the
  // difference means something.
  const auto sent_before = session::requests_sent();
  const auto sent = session::send_command_request(made, command::cmd::Update{}, {});
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error(), GameError::invalid_request("Invalid session id"));
  // The attempt's counter and its address line come first; nothing goes out.
  EXPECT_EQ(made.request_counter->load(), 1u);
  EXPECT_TRUE(capture.contains("Full request url: "));
  EXPECT_EQ(session::requests_sent(), sent_before);
}

TEST(SessionRenewal, RefusesADirectSessionAtOnce) {
  const auto url = Url::parse("https://s1.sfgame.net/");
  ASSERT_TRUE(url);
  auto made = session::new_session_state(*url, session::DirectLogin{"ann", "digest"}, nullptr, {});
  // A direct login has no SSO account behind it, so renewal ends in an error and not in a new
  // login.
  const auto renewed = made.renew_sso_credentials();
  ASSERT_FALSE(renewed);
  EXPECT_EQ(renewed.error(),
            GameError::invalid_request("Can not renew sso credentials for a non-sso account"));
}

TEST(ServerListRead, TakesObjectsAndArraysStrictly) {
  // A record may be an object or an array in the order i, d, c, m, md. Unknown keys such as
  // "extra" are skipped, and an object may leave out m and md, while an array must have all five
  // places, with null for a missing value.
  const auto read = sso::read_server_list(
      R"({"servers":[{"i":1,"d":"a.example","c":"de","extra":[1,2]},[2,"b.example","en",null,null],)"
      R"({"i":3,"d":"c.example","c":"x","m":"d.example","md":"2025-03-01 10:00:00"}]})");
  ASSERT_TRUE(read) << read.error().to_string();
  ASSERT_EQ(read->size(), 3u);
  EXPECT_EQ((*read)[1].i, 2);
  EXPECT_EQ((*read)[1].d, "b.example");
  EXPECT_FALSE((*read)[1].m);
  EXPECT_EQ((*read)[2].md, "2025-03-01 10:00:00");
  // The outer array stands for the top-level object and its single element for "servers", here an
  // empty list.
  EXPECT_TRUE(sso::read_server_list(R"([[]])"));  // the top level as an array too

  // One fault per body. 2147483648 is one more than a signed 32-bit integer holds, and it must be
  // refused rather than wrapped to a negative number.
  const char* unreadable[] = {
      R"({"servers":[{"i":1,"d":"a.example"}]})",                   // no "c"
      R"({"servers":[{"i":"1","d":"a.example","c":"x"}]})",         // "i" as a text
      R"({"servers":[{"i":1.5,"d":"a.example","c":"x"}]})",         // not an integer
      R"({"servers":[{"i":2147483648,"d":"a.example","c":"x"}]})",  // beyond 32 bits
      R"({"servers":[{"i":1,"i":2,"d":"a.example","c":"x"}]})",     // a duplicate key
      R"({"servers":[],"servers":[]})",
      R"({"servers":[]} x)",                        // trailing text
      R"({"servers":[[1,"a.example","x",null]]})",  // an array record one short
      R"({"servers":[{"i":1,"d":"a.example","c":"x","m":5}]})",
      R"({"servers":{}})",
      R"({})",
  };
  for (const char* body : unreadable)
    EXPECT_FALSE(sso::read_server_list(body)) << body;

  // Nesting is limited so that a hostile or broken body cannot drive the parser arbitrarily deep:
  // 200 levels are refused and 100 still read. The limit itself lies somewhere between and is not
  // fixed here.
  std::string deep(200, '[');
  deep += std::string(200, ']');
  EXPECT_FALSE(sso::parse_strict(deep));
  std::string shallow(100, '[');
  shallow += std::string(100, ']');
  EXPECT_TRUE(sso::parse_strict(shallow));
}

TEST(ServerListRead, FollowsAMoveByItsDate) {
  using date::sys_days;
  // Builds a UTC time in the clock's own duration. Days plus hours have a coarser type, hence the
  // cast.
  const auto at = [](int y, unsigned m, unsigned d, int h) {
    return std::chrono::time_point_cast<clock::Clock::SystemTime::duration>(sys_days(date::year(y) / m / d) +
                                                                            std::chrono::hours(h));
  };
  const auto entry = [](std::optional<std::string> m, std::optional<std::string> md) {
    return sso::ServerInfo{1, "old.example", "x", std::move(m), std::move(md)};
  };
  const auto now = at(2029, 6, 1, 12);
  // Without a new host the date has no meaning, even when it has passed.
  EXPECT_EQ(sso::chosen_host(entry(std::nullopt, "2020-01-01 00:00:00"), now), "old.example");
  // A new host without a date counts as moved already.
  EXPECT_EQ(sso::chosen_host(entry("new.example", std::nullopt), now), "new.example");
  EXPECT_EQ(sso::chosen_host(entry("new.example", "2030-01-01 00:00:00"), now), "old.example");
  // The comparison is strict: at the very moment of the move the old host still holds, and one
  // millisecond later the new one does.
  EXPECT_EQ(sso::chosen_host(entry("new.example", "2030-01-01 00:00:00"), at(2030, 1, 1, 0)), "old.example");
  EXPECT_EQ(sso::chosen_host(entry("new.example", "2030-01-01 00:00:00"), at(2030, 1, 1, 0) + 1ms),
            "new.example");
  EXPECT_EQ(sso::chosen_host(entry("new.example", "2024-05-01"), now), "new.example");
  // Past the clock's range: the far move lies ahead, the old one is long done.
  EXPECT_EQ(sso::chosen_host(entry("new.example", "2300-01-01 00:00:00"), now), "old.example");
  EXPECT_EQ(sso::chosen_host(entry("new.example", "1500-01-01 00:00:00"), now), "new.example");
  EXPECT_EQ(sso::chosen_host(entry("new.example", "2024-05-01T10:00:00"), now), "new.example");
  // The trailing blank makes the date unreadable, and an unreadable date is treated like none.
  // Read leniently, it would lie ahead of now in 2029 and give the old host.
  EXPECT_EQ(sso::chosen_host(entry("new.example", "2030-01-01 00:00:00 "), now), "new.example");
}

TEST(ServerListRead, ReadsTheMoveDateStrictly) {
  using date::sys_days;
  using std::chrono::seconds;
  // Takes seconds since midnight, so 86399 is 23:59:59 and 3:4:5 is 11045.
  const auto at = [](int y, unsigned m, unsigned d, long s) {
    return std::chrono::time_point_cast<clock::Clock::SystemTime::duration>(sys_days(date::year(y) / m / d) +
                                                                            seconds(s));
  };
  struct Case {
    const char* text;
    std::optional<clock::Clock::SystemTime> expected;
  };
  // The year has up to four digits and the other fields one or two, with exactly one blank between
  // date and time. A valid date outside the clock's range is clamped to its smallest or largest
  // time, so it still compares correctly; an impossible one, such as 29 February 2023, gives no
  // value.
  const Case cases[] = {
      {"2030-01-01 00:00:00", at(2030, 1, 1, 0)},
      {"2024-02-29 23:59:59", at(2024, 2, 29, 86399)},
      {"2030-1-2 3:4:5", at(2030, 1, 2, 3 * 3600 + 4 * 60 + 5)},
      {"999-12-31 12:00:00", clock::Clock::SystemTime::min()},
      {"9999-12-31 23:59:59", clock::Clock::SystemTime::max()},
      {"0000-01-01 00:00:00", clock::Clock::SystemTime::min()},
      {"2023-02-29 00:00:00", std::nullopt},
      {"2030-13-01 00:00:00", std::nullopt},
      {"2030-00-01 00:00:00", std::nullopt},
      {"2030-01-00 00:00:00", std::nullopt},
      {"2030-01-01 24:00:00", std::nullopt},
      {"2030-01-01 00:60:00", std::nullopt},
      {"2030-01-01 00:00:60", std::nullopt},
      {"20300-01-01 00:00:00", std::nullopt},
      {"2030-001-01 00:00:00", std::nullopt},
      {"2030-01-01 00:00:000", std::nullopt},
      {"+2030-01-01 00:00:00", std::nullopt},
      {"-2030-01-01 00:00:00", std::nullopt},
      {" 2030-01-01 00:00:00", std::nullopt},
      {"2030-01-01  00:00:00", std::nullopt},
      {"2030-01-01\t00:00:00", std::nullopt},
      {"2030-01-0100:00:00", std::nullopt},
      {"2030-01-01 00:00:05.5", std::nullopt},
      {"2030-01-01 00:00:5.", std::nullopt},
      {"2030-01-01 00:00", std::nullopt},
      {"2030-01-01 00:00:", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sso::read_move_date(c.text), c.expected) << c.text;
  // A zero byte ends nothing: the text runs to its length.
  EXPECT_EQ(sso::read_move_date(std::string_view("2030-01-01 00:00:00\0", 20)), std::nullopt);
}

}  // namespace
