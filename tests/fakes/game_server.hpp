#pragma once
// Loopback fakes of the game's outside services: a game server speaking both wire flavours, the
// publisher's sign-on service and the web site's "config.json". `FakeWorld` puts them behind their
// real-looking host names (host mapping plus a test CA), so the code under test runs unchanged.

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/http/http_client.hpp"
#include "tests/fakes/answer_builder.hpp"
#include "tests/support/loopback_server.hpp"
#include "tests/support/test_ca.hpp"

namespace tovik_sf_fake {

// One game request as the fake understood it.
struct GameRequest {
  std::string endpoint;    // "cmd.php" or "req.php"
  std::string command;     // the name before ":"
  std::string arguments;   // the text after ":"
  std::string crypto_id;   // Modern: "sid="; Legacy: the start of "req="
  std::string session_id;  // Legacy: from the decrypted text; Modern: "pg-session"
  std::string counter;     // Legacy: "c="
  std::string authorization;
  std::string pg_session;
  std::string pg_player;
  std::string referer;
  int status = 200;  // what the fake answered
  // How many answers had changed the character's world when this request came.
  std::uint64_t world_changes = 0;
  // How often each part of the world ("backpack", "fortress", ...; "resources" for the resources)
  // had changed when this request came.
  std::map<std::string, std::uint64_t> part_changes;
  std::int64_t at = 0;  // the world's clock (set_now) when it came
};

// A scripted answer for the next request of one command.
struct Scripted {
  std::string body{};
  int status = 200;
  bool stall = false;  // hold the request until the server stops
  // The shop service's JSON, put before the usual answer (resources, mushroom charges) instead of `body`.
  std::string shop_json{};
  // Game parts (tests/fakes/answer_builder), put before the usual answer instead of `body`.
  std::string state{};
  // Sent as the Location header of a `body` answer (a redirect with a 3xx status).
  std::string location{};
};

class FakeGameServer {
 public:
  // Legacy: "cmd.php" answers 404, so a client of an unknown server learns "req.php".
  enum class Flavour { Modern, Legacy };

  static constexpr std::string_view kSessionId = "5e55104d000000000000000000000001";
  static constexpr std::string_view kCryptoId = "0-FakeCrypto0001";
  static constexpr std::string_view kCryptoKey = "FakeServerKey16!";

  FakeGameServer(const tovik_sf_test::TestCa& ca, Flavour flavour, std::vector<std::string> host_names);

  tovik_sf_test::LoopbackServer& http() { return server_; }
  std::uint16_t port() const { return server_.port(); }

  // Answers in turn for the command name ("Poll", "PlayerBeerBuy", ...); then the default answer.
  void script(const std::string& command, Scripted answer);

  // The character's mushrooms, sent as "resources" with the login and every unscripted answer; each
  // request of `command` takes `amount` of them, and an arena fight sent with its mushroom flag one.
  void set_mushrooms(std::uint32_t mushrooms);
  std::uint32_t mushrooms() const;
  // Spends outside the game's own answers (the family's web shop).
  void take_mushrooms(std::uint32_t amount);
  void charge_mushrooms(const std::string& command, std::uint32_t amount);
  // As above, only for the requests whose arguments `when` accepts (the game charges a flagged fight).
  void charge_mushrooms(const std::string& command, std::uint32_t amount,
                        std::function<bool(std::string_view arguments)> when);
  // One more number of "resources" (2 silver, 5 wood, 7 stone, 11 souls, 12-16 fruits).
  void set_resource(std::size_t index, std::int64_t value);

  // Parts the login answer carries besides the session values (an `AnswerBuilder`'s text). They are
  // the character's world: a scripted `state` changes the parts it carries, and an unscripted answer
  // to an action spends from them as the game does, carrying the parts it changed: a dice game (one
  // of the day's games, the next free one ten minutes on), a wash (the bag item washed), a pet duel
  // (the habitat's fight of the day and the free duel), a calendar door (one more
  // day, the next door a day on), a unit upgrade (its silver and souls, one more upgrade), an item
  // move (the item moved, swapped with what the target held, or gone into a shop or a potion slot),
  // a toilet drop (the item gone, mana, one sacrifice less) and flush (the mana spent), an underworld
  // collection (the store to the character), a finished underworld or fortress building collected
  // (one level more, the upgrade gone), an attribute bought (it rises, the silver falls), a
  // city-guard shift started and collected, a dismantle (the item gone for metal, one charge), a
  // fortress building started (an hour's upgrade), units
  // ordered (the training queue grows), the gem search started, stopped and finished (a gem in the
  // bag), a shop's offer bought (its price in silver), a gem extracted (into a free bag slot, one
  // charge) or put into a worn item's socket, an underworld building started (an hour's upgrade), the
  // world boss's daily chests and battle loot opened (their silver) and its
  // catapult built (for the asked hours).
  void set_login_state(std::string parts);
  // The server's clock in stamps (seconds) for what the world spends; the system's when not set.
  void set_now(std::function<std::int64_t()> now);
  // Every answer carries "timestamp" read from `clock` (a server clock that runs); none when empty.
  void stamp_answers(std::function<std::int64_t()> clock);
  // Answers to the commands `which` names cannot be read, and change nothing; none when empty.
  void garble_answers(std::function<bool(std::string_view command)> which);
  // Answers to the commands `which` names are read and accepted, and change nothing; none when empty.
  void leave_unchanged(std::function<bool(std::string_view command)> which);
  // Every answer after the login carries the whole world again, as the game re-sends what it shows.
  void answer_with_world(bool on);

  // Login commands carrying "Bearer " and this token are refused as a lost session.
  void refuse_bearer(std::string token);

  std::vector<GameRequest> requests() const;
  // The command names of the requests so far.
  std::vector<std::string> commands() const;
  void clear_requests();
  // Keeps only the newest `most` requests (here and in the HTTP server's record) from now on.
  void limit_request_log(std::size_t most);

  // The answer of a login: session values and a character named `name`.
  std::string login_answer(const std::string& name) const;

 private:
  void answer(const httplib::Request& request, httplib::Response& response, bool legacy);
  std::optional<std::string> decrypt(const std::string& req_value, std::string& crypto_id) const;

  Flavour flavour_;
  tovik_sf_test::LoopbackServer server_;
  mutable std::mutex mutex_;
  std::map<std::string, std::deque<Scripted>> scripts_;
  std::vector<GameRequest> requests_;
  std::size_t request_log_limit_ = static_cast<std::size_t>(-1);
  std::optional<std::string> refused_bearer_;
  std::uint32_t mushrooms_ = 50;
  struct Charge {
    std::uint32_t amount = 0;
    std::function<bool(std::string_view arguments)> when;  // every request when empty
  };
  std::map<std::string, Charge> charges_;
  std::map<std::size_t, std::int64_t> resource_fields_;
  std::vector<std::pair<std::string, std::string>> world_;
  std::function<std::int64_t()> now_;
  std::function<std::int64_t()> stamp_clock_;
  std::function<bool(std::string_view)> garbled_;
  std::function<bool(std::string_view)> unchanged_;
  bool with_world_ = false;
  std::map<std::string, std::uint64_t> part_changes_;
  std::uint64_t world_changes_ = 0;
  bool world_moved_ = false;
  std::string resources() const;
  // The world's parts as an answer's "key:value&" pieces when every answer carries them, else none.
  std::string world_text_locked() const;
  static std::string default_save();
  std::string* world_part(std::string_view key);
  void absorb_locked(std::string_view parts);
  // The one writer of a world part and of a resource field: each marks the world moved when the
  // answer would show a different value.
  void put_part_locked(std::string_view key, std::string value);
  void put_resource_locked(std::size_t index, std::int64_t value);
  // The parts an unscripted answer to the request changed, or the game's refusal.
  struct Spent {
    std::vector<std::string> parts;
    std::optional<std::string> refusal;
  };
  Spent spend_locked(const GameRequest& seen);
  std::int64_t now_locked() const;
  std::string stamp_locked() const;
  std::int64_t resource_locked(std::size_t index, std::int64_t otherwise) const;
};

class FakeSignOn {
 public:
  struct Character {
    std::string id;
    std::string name;
    std::int32_t server_id = 0;
  };

  FakeSignOn(const tovik_sf_test::TestCa& ca, std::string username, std::string password);

  tovik_sf_test::LoopbackServer& http() { return server_; }
  void set_characters(std::vector<Character> characters);
  // The next answer on that path ("/json/login", "/json/client/characters", "/config.json").
  void script(const std::string& path, std::string body, int status = 200);
  void set_config_json(std::string body);
  // json/login answers so far, and the token of the latest one.
  int logins() const;
  std::string current_token() const;
  std::string uuid() const { return "acc-uuid-1"; }

 private:
  tovik_sf_test::LoopbackServer server_;
  std::string username_;
  std::string expected_password_;
  mutable std::mutex mutex_;
  std::vector<Character> characters_;
  std::string config_json_;
  int logins_ = 0;
  std::map<std::string, std::deque<std::pair<std::string, int>>> scripts_;
  bool take_script(const std::string& path, httplib::Response& response);
};

// The hosts a test uses, mapped to the fakes through the game HTTP client's test adjustment.
class FakeWorld {
 public:
  static constexpr std::string_view kOfficialHost = "s1.sfgame.net";
  // Hosts of the Legacy fake. The learned endpoints are process-wide and emptied before each
  // test, so within one test each host answers its first 404 once.
  // The private family's domain D (`ProtocolSettings::private_family_domain`): its game world s1.D
  // and its play host play.D are served by `family()`, a Legacy fake.
  static constexpr std::string_view kFamilyDomain = "pandorasf.com";
  static constexpr std::string_view kFamilyHost = "s1.pandorasf.com";
  static constexpr std::string_view kFamilyPlayHost = "play.pandorasf.com";
  static constexpr std::array<std::string_view, 6> kPrivateHosts = {"game.example.org", "g2.example.org",
                                                                    "g3.example.org",   "g4.example.org",
                                                                    "g5.example.org",   "g6.example.org"};

  FakeWorld(std::chrono::milliseconds request_timeout = std::chrono::seconds(30));
  ~FakeWorld();
  FakeWorld(const FakeWorld&) = delete;
  FakeWorld& operator=(const FakeWorld&) = delete;

  tovik_sf_test::TestCa& ca() { return ca_; }
  FakeGameServer& official() { return official_; }  // Modern, "s1.sfgame.net"
  FakeGameServer& legacy() { return legacy_; }      // Legacy, the private hosts
  FakeGameServer& family() { return family_; }      // Legacy, s1.D and play.D
  FakeSignOn& sign_on() { return sign_on_; }        // "sso.playa-games.com" and "sfgame.net"

  static constexpr std::string_view kUser = "tovik";
  static constexpr std::string_view kPassword = "correct horse";

 private:
  tovik_sf_test::TestCa ca_;
  FakeGameServer official_;
  FakeGameServer legacy_;
  FakeGameServer family_;
  FakeSignOn sign_on_;
};

}  // namespace tovik_sf_fake
