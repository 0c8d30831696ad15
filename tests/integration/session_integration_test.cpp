#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "core/base64.hpp"
#include "core/password.hpp"
#include "core/session.hpp"
#include "core/sso.hpp"
#include "core/wire/command_keys.hpp"
#include "tests/fakes/game_server.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/log_capture.hpp"

namespace {

using namespace std::chrono_literals;
using namespace tovik_sf_core;
using session::Session;
using tovik_sf_fake::FakeGameServer;
using tovik_sf_fake::FakeSignOn;
using tovik_sf_fake::FakeWorld;
using tovik_sf_fake::GameRequest;
using tovik_sf_fake::Scripted;

const command::Command kUpdate = command::cmd::Update{};

// The fixture of every scenario: the fakes, a fake clock (the pause after a login passes at once)
// and a seeded random source.
struct World {
  explicit World(std::chrono::milliseconds request_timeout = 30s) : fakes(request_timeout) {}

  session::Environment env() { return {&clock, &random}; }

  Session direct(std::string_view host) {
    auto opened = session::open_direct_session({}, FakeWorld::kUser, FakeWorld::kPassword, host, env());
    EXPECT_TRUE(opened) << (opened ? "" : opened.error().to_string());
    return std::move(*opened);
  }

  std::vector<Session> sign_on(const std::vector<FakeSignOn::Character>& characters, std::string config) {
    fakes.sign_on().set_characters(characters);
    fakes.sign_on().set_config_json(std::move(config));
    auto sessions = sso::login_sso_account(FakeWorld::kUser, FakeWorld::kPassword, {}, clock);
    EXPECT_TRUE(sessions) << (sessions ? "" : sessions.error().to_string());
    if (!sessions) return {};
    for (auto& made : *sessions) made.env = env();
    return std::move(*sessions);
  }

  FakeWorld fakes;
  tovik_sf_test::FakeClock clock;
  random::SeededRandom random{7};
};

std::vector<std::string> names_of(const std::vector<GameRequest>& requests) {
  std::vector<std::string> names;
  for (const auto& seen : requests) names.push_back(seen.endpoint + " " + seen.command);
  return names;
}

using Names = std::vector<std::string>;

TEST(SessionIntegration, DirectLoginOnModern) {
  World world;
  Session opened = world.direct(FakeWorld::kOfficialHost);
  const auto& server = world.fakes.official();
  ASSERT_EQ(names_of(server.requests()), (Names{"cmd.php AccountLogin"}));
  const auto login = server.requests()[0];
  EXPECT_TRUE(login.arguments.starts_with("tovik/" + sha1_hex(hash_password(FakeWorld::kPassword) + "1") + "/1/"));
  EXPECT_EQ(login.pg_session, "");  // all "0": no header
  EXPECT_EQ(login.pg_player, "0");
  EXPECT_EQ(login.crypto_id, session::kDefaultCryptoId);
  EXPECT_EQ(login.referer, "https://s1.sfgame.net/");
  EXPECT_EQ(login.authorization, "");
  ASSERT_TRUE(opened.game_state);
  EXPECT_EQ(opened.game_state->character.name, "tovik");
  EXPECT_EQ(opened.login_count, 3u);
  EXPECT_EQ(opened.player_id, 4711u);
  EXPECT_EQ(world.clock.sleep_count(), 1);
  EXPECT_GE(world.clock.total_slept(), 1s);
  EXPECT_LT(world.clock.total_slept(), 2s);

  ASSERT_TRUE(opened.send_command(kUpdate));
  const auto poll = server.requests().at(1);
  EXPECT_EQ(poll.command, "Poll");
  EXPECT_EQ(poll.pg_session, FakeGameServer::kSessionId);
  EXPECT_EQ(poll.crypto_id, FakeGameServer::kCryptoId);
  EXPECT_EQ(poll.pg_player, "4711");
  EXPECT_EQ(opened.answered_requests, 2u);
}

TEST(SessionIntegration, LegacyAfterTheNotFoundAndTheKeySwitch) {
  World world;
  const auto host = FakeWorld::kPrivateHosts[1];
  Session opened = world.direct(host);
  const auto& server = world.fakes.legacy();
  ASSERT_EQ(names_of(server.requests()), (Names{"cmd.php AccountLogin", "req.php AccountLogin"}));
  const auto login = server.requests()[1];
  EXPECT_EQ(login.crypto_id, session::kDefaultCryptoId);  // decrypted with the default key
  EXPECT_EQ(login.session_id, session::kDefaultSessionId);
  EXPECT_EQ(login.counter, "2");
  EXPECT_EQ(opened.crypto_key, FakeGameServer::kCryptoKey);

  ASSERT_TRUE(opened.send_command(kUpdate));
  ASSERT_EQ(names_of(server.requests()), (Names{"cmd.php AccountLogin", "req.php AccountLogin", "req.php Poll"}));
  const auto poll = server.requests()[2];
  EXPECT_EQ(poll.crypto_id, FakeGameServer::kCryptoId);  // decrypted with the server's own key
  EXPECT_EQ(poll.session_id, FakeGameServer::kSessionId);
  EXPECT_EQ(poll.counter, "3");
}

}  // namespace
