/*
 * Checks that the family of a server, with its rules and features, is chosen from the host in its
 * URL, and that an unknown server's rules change once learn_endpoint has recorded which endpoint
 * answered. Learned endpoints and protocol settings are both state outside the family objects, so
 * the learning test uses a host name of its own and the settings test ends with a reset.
 */
#include "core/protocol/family.hpp"

#include <gtest/gtest.h>

#include "core/protocol/flavour.hpp"
#include "core/protocol_settings.hpp"

namespace tovik_sf_core::protocol {
namespace {

std::string debug(const ServerFamily& f) {
  std::string out;
  f.debug_form(out);
  return out;
}

TEST(ServerFamilyTest, FamilyFollowsTheHost) {
  struct Case {
    const char* address;
    const char* label;
  };
  // The official word must be a whole label of the host, in any case, so "sfgamex" and "mysfgame"
  // do not count. The private family takes its bare domain, "play", or "s" with one to three
  // digits directly before the domain; s1234, s1a and a further label in front fall through, as
  // does a URL without a host.
  const Case cases[] = {
      {"https://s1.sfgame.net/", "official"},
      {"https://sfgame.net/", "official"},
      {"https://w7.eu.SFGAME.de/", "official"},
      {"https://sfgamex.net/", "private server"},
      {"https://s1.mysfgame.net/", "private server"},
      {"https://play.pandorasf.com/", "PandoraSF"},
      {"https://pandorasf.com/", "PandoraSF"},
      {"https://s1.pandorasf.com/", "PandoraSF"},
      {"https://s12.pandorasf.com/", "PandoraSF"},
      {"https://s123.pandorasf.com/", "PandoraSF"},
      {"https://s1234.pandorasf.com/", "private server"},
      {"https://s1a.pandorasf.com/", "private server"},
      {"https://x.s1.pandorasf.com/", "private server"},
      {"http://127.0.0.1:8080/", "private server"},
      {"mailto:someone", "private server"},
  };
  for (const auto& c : cases) {
    const auto url = Url::parse(c.address);
    ASSERT_TRUE(url) << c.address;
    EXPECT_EQ(server_family_for_url(*url).label(), c.label) << c.address;
  }
  const auto& pandora = server_family_for_url(*Url::parse("https://s1.pandorasf.com/"));
  EXPECT_EQ(pandora.min_command_delay_ms(), 500u);
  EXPECT_FALSE(pandora.features().expeditions);
  EXPECT_TRUE(pandora.features().underworld);
  EXPECT_EQ(pandora.rules(), kLegacyRules);
  const auto& official = server_family_for_url(*Url::parse("https://s1.sfgame.net/"));
  EXPECT_EQ(official.features(), ServerFeatures{});
  EXPECT_EQ(debug(official), "Official");
  EXPECT_EQ(official.features().to_json().substr(0, 20), "{\"expeditions\":true,");
}

// The rules are read before and after learning, so the order matters: learn_endpoint first would
// hide the starting state, in which wheel_of_32 already holds.
TEST(ServerFamilyTest, UnknownServerTakesLegacyRulesOnceItAnsweredOnReqPhp) {
  const auto url = *Url::parse("https://unknown-family.test/");
  const auto& before = server_family_for_url(url);
  EXPECT_TRUE(before.rules().wheel_of_32);
  EXPECT_FALSE(before.features().single_sign_on);
  EXPECT_TRUE(before.features().expeditions);
  learn_endpoint(url, "req.php");
  const auto& after = server_family_for_url(url);
  EXPECT_TRUE(after.rules().one_thing_at_a_time);
  EXPECT_EQ(after.rules().guild_upgrade_cost, GuildUpgradeCost::AlwaysMushrooms);
  EXPECT_EQ(after.rules().unpriced_life_potion_mushrooms, 15u);
  EXPECT_EQ(debug(after).substr(0, 41), "Unknown { rules: ServerRules { one_thing_");
}

TEST(ServerFamilyTest, DomainsComeFromTheSettings) {
  protocol_settings::ProtocolSettings s;
  s.official_domain_word = "gamexy";
  s.private_family_domain = "example.org";
  protocol_settings::set(s);
  EXPECT_TRUE(is_official_host(*Url::parse("https://s1.gamexy.com/")));
  // The configured word replaces the built-in one, so the usual official host no longer matches.
  EXPECT_FALSE(is_official_host(*Url::parse("https://s1.sfgame.net/")));
  EXPECT_TRUE(is_pandorasf_host("s999.example.org"));
  EXPECT_TRUE(is_pandorasf_host("PLAY.example.org"));
  EXPECT_FALSE(is_pandorasf_host("s1000.example.org"));
  // The checks above are all EXPECT, which carry on after a failure, so this reset is reached and
  // later tests see the defaults.
  protocol_settings::reset();
}

}  // namespace
}  // namespace tovik_sf_core::protocol
