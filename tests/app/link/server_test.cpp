// The link server against a hostile peer on 127.0.0.1: every refusal, the call window, the proof
// of the first call, the session table's limits and the body rules, and the server still serving.

#include "app/link/server.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "app/commands/session_view.hpp"
#include "app/link/crypto.hpp"
#include "app/views/game_state_view.hpp"
#include "core/base64.hpp"
#include "core/json/dom.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/link_peer.hpp"
#include "tests/support/link_view.hpp"
#include "tests/support/thread_names.hpp"
#include "tests/support/wait_for.hpp"

namespace tovik_sf_lib::link::server {
namespace {

namespace b64 = tovik_sf_core::base64;
using tovik_sf_test::LinkPeer;
using tovik_sf_test::LinkReply;

// Starts link servers on loopback and drives them with test peers and plain HTTP requests. A peer
// says hello, sends a first sealed call that carries its proof of the pairing code, and then makes
// further calls under counters; each step has its refusals here. The fixture's server runs on a
// fake clock, so waits and idle limits of a whole day take no real time. Several refusal tests end
// by pairing a new peer, which shows that the server still serves.
constexpr char kStoredCode[] = "abcd-efgh-jkmn-pqrs";
// The stored code without its dashes and in capitals: abcd-efgh-jkmn-pqrs becomes these 16
// characters. Keys are derived from this form, so both spellings must pair.
constexpr char kTypedCode[] = "ABCDEFGHJKMNPQRS";
// The same text answers a repeated counter, one that is too old and data that does not open, so
// the sender cannot tell these cases apart.
constexpr char kForged[] = "this message did not come from the other end of this link";

dispatch::CommandResult fake_characters(dispatch::CommandContext&, const nlohmann::json&) {
  // The fields go in unsorted, while the pairing test expects them sorted by key in the answer:
  // index, server_url, username.
  dispatch::ReplyJson one;
  one["username"] = "Hero";
  one["server_url"] = "https://s1.example";
  one["index"] = 0;
  return dispatch::ReplyJson::array({one});
}

// The only command the fixture's server can run; a call by another name, even one differing in
// case, comes back as a sealed failure.
const std::vector<dispatch::CommandEntry> kTable = {
    {"get_characters", dispatch::CommandKind::async, fake_characters},
};

class LinkServer : public ::testing::Test {
 protected:
  void SetUp() override {
    // No port is set; tests ask the run for the port it got, so they need no fixed free port.
    StartOptions options;
    options.code = kStoredCode;
    options.bind_address = "127.0.0.1";
    options.clock = &clock_;
    options.table = kTable;
    auto started = start(std::move(options));
    ASSERT_TRUE(started) << started.error();
    run_ = std::move(*started);
  }

  std::uint16_t port() const { return run_->port(); }

  // A peer that said hello with the right code and made its first call.
  LinkPeer paired() {
    LinkPeer peer(port());
    EXPECT_EQ(peer.hello(kTypedCode).status, 200);
    EXPECT_TRUE(peer.server_proven());
    // The first call carries the proof that confirms the session. Until then it is half-open: it
    // can lose its place to newer hellos and is purged after 60 s instead of a day. The checks are
    // EXPECT because the fatal kind cannot be used in a function that returns a value.
    EXPECT_EQ(peer.call("get_characters").status, 200);
    return peer;
  }

  void expect_error(const LinkReply& reply, int status, const std::string& text) {
    EXPECT_EQ(reply.status, status) << reply.body;
    // Compares the whole object, so an extra field beside the error would fail as well.
    EXPECT_EQ(reply.json(), (nlohmann::json{{"error", text}})) << reply.body;
    EXPECT_EQ(reply.content_type, "application/json");
  }

  // Declared before the run, so it is destroyed after it: the server holds a pointer to this clock
  // for as long as it runs.
  tovik_sf_test::FakeClock clock_;
  std::unique_ptr<server::Run> run_;
};

std::string hello_body(const std::string& cpub, const std::string& cnonce, int v = 1) {
  // Takes the fields as they are, so tests can send keys, nonces and versions that a proper peer
  // never would.
  return nlohmann::json{{"v", v}, {"cpub", cpub}, {"cnonce", cnonce}}.dump();
}

TEST_F(LinkServer, PairsAndRunsCallsWithTheNormalisedCode) {
  LinkPeer peer = paired();
  ASSERT_TRUE(peer.answer);
  EXPECT_EQ(peer.answer->dump(),
            R"({"data":[{"index":0,"server_url":"https://s1.example","username":"Hero"}],"ok":true})");
  // The id is 16 bytes in base64: 15 bytes give 20 characters, and the last byte gives two more
  // and the padding "==", 24 in all.
  EXPECT_EQ(peer.sid().size(), 24u);
  EXPECT_TRUE(peer.sid().ends_with("=="));

  // Later calls go without the proof; a refused name is a sealed failure, not an HTTP error.
  ASSERT_EQ(peer.call("Get_characters").status, 200);
  EXPECT_EQ((*peer.answer)["ok"], false);
  EXPECT_TRUE((*peer.answer)["error"].get<std::string>().starts_with(
      "\"Get_characters\" cannot be done over a direct link yet. "));
}

using tovik_sf_test::link::view_answer;
using tovik_sf_test::link::view_clock;
using tovik_sf_test::link::view_state;

// The view's answer is the view's text put inside {"data":...,"ok":true}: the bytes nlohmann wrote
// of the page's text read into a sorted tree.
TEST(LinkServerView, AnswersTheViewWithTheSortedTreesBytes) {
  StartOptions options;
  options.code = kStoredCode;
  options.bind_address = "127.0.0.1";
  options.table = {{"get_game_state", dispatch::CommandKind::async, view_answer}};
  auto run = start(std::move(options));
  ASSERT_TRUE(run) << run.error();
  LinkPeer peer((*run)->port());
  ASSERT_EQ(peer.hello(kTypedCode).status, 200);
  ASSERT_EQ(peer.call("get_game_state", {{"index", 0}}).status, 200);

  // Built from the same state and clock as the served answer, so the two texts can be compared
  // byte for byte.
  const auto page = view::view_to_json(view::GameStateView::from_state(view_state(), true, view_clock()));
  const auto sorted = tovik_sf_core::json::parse_tree(page);
  ASSERT_TRUE(sorted);
  const nlohmann::json before{{"data", *sorted}, {"ok", true}};
  // The dump has no indentation, and invalid UTF-8 is replaced rather than thrown on.
  EXPECT_EQ(peer.answer_text, before.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

TEST_F(LinkServer, RefusesHellosInTheOrderOfItsChecks) {
  const auto key = crypto::KeyPair::generate();
  // The uncompressed form, 65 bytes: a lead byte, 32 bytes of x and 32 of y. Byte 64 is thus the
  // last of y, and its low bit tells whether y is odd.
  const std::string full = key.public_key();
  const std::string good_key = b64::encode(full);
  const std::string good_nonce = b64::encode(std::string(16, 'n'));
  std::string unpadded_key = good_key;
  // 65 bytes encode to 88 characters ending in one "=", so this removes exactly the padding and
  // leaves the key's data whole.
  unpadded_key.pop_back();
  // The hybrid form holds the same valid point, with a lead byte of 6 or 7 that matches the parity
  // of y. It must be refused for its form alone.
  const std::string hybrid = std::string(1, (full[64] & 1) ? '\x07' : '\x06') + full.substr(1);
  // Flipping the lowest bit of y keeps the length and lead byte right, but the point no longer
  // satisfies the curve's equation.
  const std::string off_curve = full.substr(0, 64) + static_cast<char>(full[64] ^ 1);
  // The first case is wrong in version, key and nonce, yet gets the version text, so the version
  // is checked first. The nonce cases cover 15 and 17 bytes, either side of the required 16. The
  // key cases are a lone zero byte, a key without its lead byte, the hybrid form and a point off
  // the curve.
  const struct {
    std::string body;
    std::string text;
  } cases[] = {
      {hello_body("??", "??", 2),
       "this client and this server speak different versions of the link; update both"},
      {hello_body(unpadded_key, good_nonce), "cpub is not base64"},
      {hello_body(good_key, "bm5ubm5ubm5ubm5ubm5ubg"), "cnonce is not base64"},  // 16 bytes, unpadded
      {hello_body(good_key, b64::encode(std::string(15, 'n'))), "cnonce must be 16 bytes"},
      {hello_body(good_key, b64::encode(std::string(17, 'n'))), "cnonce must be 16 bytes"},
      {hello_body(b64::encode(std::string(1, '\0')), good_nonce),
       "the client sent something that is not a public key"},
      {hello_body(b64::encode(full.substr(1)), good_nonce),
       "the client sent something that is not a public key"},
      {hello_body(b64::encode(hybrid), good_nonce), "the client sent something that is not a public key"},
      {hello_body(b64::encode(off_curve), good_nonce), "the client sent something that is not a public key"},
  };
  LinkPeer peer(port());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    expect_error(peer.post("/link/hello", c.body), 400, c.text);
  }
  paired();  // the server serves afterwards
}

TEST_F(LinkServer, ARandomSourceFailureEndsThatHelloAloneWithoutAnAnswer) {
  // Built before the random source is replaced, since making a key pair draws from it too.
  const std::string body =
      hello_body(b64::encode(crypto::KeyPair::generate().public_key()), b64::encode(std::string(16, 'n')));
  // The hello draws three times: the key pair, its nonce and the session id.
  for (int failing = 1; failing <= 3; ++failing) {
    SCOPED_TRACE(failing);
    // Atomic because the server draws on its own threads while the test reads the count.
    std::atomic<int> draws = 0;
    crypto::testing::set_random_source([&](std::size_t count) -> std::optional<std::string> {
      if (++draws == failing) return std::nullopt;
      return std::string(count, '\x2a');
    });
    LinkPeer peer(port());
    const auto reply = peer.post("/link/hello", body);
    // Restored before anything else needs randomness: the pairing below makes keys, and the
    // replacement refers to a counter that ends with this pass of the loop.
    crypto::testing::set_random_source({});
    // Status 0 means that no HTTP answer came at all.
    EXPECT_EQ(reply.status, 0) << reply.body;
    // Equal counts show that the hello gave up at the failed draw: with the second failing, there
    // is no third.
    EXPECT_EQ(draws, failing);
    paired();  // the server goes on serving
  }
}

TEST_F(LinkServer, ProofsCoverTheCompressedKeyAsSent) {
  const auto key = crypto::KeyPair::generate();
  const std::string full = key.public_key();
  const std::string x = full.substr(1, 32);
  const std::string cnonce(16, 'c');
  // 0x05 names the smaller root; the agreement's x coordinate is the same for either root.
  for (const std::string& sent : {std::string(1, (full[64] & 1) ? '\x03' : '\x02') + x, "\x05" + x}) {
    LinkPeer peer(port());
    const auto reply = peer.post("/link/hello", hello_body(b64::encode(sent), b64::encode(cnonce)));
    ASSERT_EQ(reply.status, 200) << reply.body;
    const auto body = reply.json();
    const std::string spub = *b64::decode(body["spub"].get<std::string>(), b64::Alphabet::Standard);
    // The client's side of the agreement, worked out here from the private key, the code and both
    // nonces, so the server's proof is checked against an independent result.
    const auto keys =
        crypto::derive_keys(*key.agree(spub), kTypedCode, cnonce,
                            *b64::decode(body["snonce"].get<std::string>(), b64::Alphabet::Standard));
    // The proof covers the 33 bytes that were sent. Had the server expanded the key to 65 bytes
    // before proving, this value would differ.
    EXPECT_EQ(body["confirm"], b64::encode(crypto::proof(keys.confirm, "server", sent, spub)));
  }
}

TEST_F(LinkServer, ReplayedAndStaleCountersAreRefusedAndTheSessionGoesOn) {
  LinkPeer peer = paired();
  const std::string call = R"({"cmd":"get_characters"})";
  // Sealed now but sent after counter 6, to show that calls may overtake each other; its second
  // sending is a replay.
  const std::string first = peer.seal_request(call, 5);
  EXPECT_EQ(peer.send_rpc(peer.seal_request(call, 6)).status, 200);
  EXPECT_EQ(peer.send_rpc(first).status, 200);  // 5 after 6 is served
  expect_error(peer.send_rpc(first), 401, kForged);
  EXPECT_EQ(peer.send_rpc(peer.seal_request(call, 200)).status, 200);
  expect_error(peer.send_rpc(peer.seal_request(call, 136)), 401, kForged);  // 64 below the highest
  // 200 - 137 = 63, so this is the oldest counter still accepted: after 200 the window runs from
  // 137 to 200.
  EXPECT_EQ(peer.send_rpc(peer.seal_request(call, 137)).status, 200);
  // Sealed under counter 7, sent as 8: it does not open.
  auto moved = nlohmann::json::parse(peer.seal_request(call, 7));
  // The counter travels in the clear but is bound to the sealed data, so changing it outside makes
  // the message unreadable.
  moved["ctr"] = 8;
  expect_error(peer.send_rpc(moved.dump()), 401, kForged);
  // Text that cannot be decoded is a malformed request, hence 400; the 401 is for data that
  // decodes but does not open.
  expect_error(peer.send_rpc(nlohmann::json{{"sid", peer.sid()}, {"ctr", 9}, {"data", "a!=="}}.dump()), 400,
               "data is not base64");
  // This and the next message open properly under fresh counters, so the refusal concerns the
  // content: an array instead of an object, then a key given twice.
  expect_error(peer.send_rpc(peer.seal_request("[1]", 201)), 400, "the sealed payload is not a call");
  expect_error(peer.send_rpc(peer.seal_request(R"({"cmd":"a","cmd":"b"})", 202)), 400,
               "the sealed payload is not a call");
  EXPECT_EQ(peer.call("get_characters").status, 200);
  EXPECT_EQ((*peer.answer)["ok"], true);
}

TEST_F(LinkServer, AWrongFirstProofEndsTheSessionAfterTheWait) {
  // In turn: no proof at all, text that is not base64, a proof one byte short, and one of the
  // right length with wrong bytes. They must all get the same answer and the same wait.
  const std::string wrong_confirms[] = {"", "x", b64::encode(std::string(31, 'p')),
                                        b64::encode(std::string(32, 'p'))};
  for (const auto& confirm : wrong_confirms) {
    SCOPED_TRACE(confirm);
    LinkPeer peer(port());
    ASSERT_EQ(peer.hello(kTypedCode).status, 200);
    nlohmann::json call = {{"cmd", "get_characters"}};
    // An empty entry leaves the field out of the call.
    if (!confirm.empty()) call["confirm"] = confirm;
    const auto slept = clock_.total_slept();
    expect_error(peer.send_rpc(peer.seal_request(call.dump())), 401, "wrong pairing code");
    // The fake clock adds up the sleeps asked of it. The sum is read once the reply is in, so the
    // second was spent before answering.
    EXPECT_EQ(clock_.total_slept() - slept, std::chrono::seconds(1));
    // The session is gone, so a peer gets one try at the proof for each hello, even if its next
    // call is right.
    expect_error(peer.call("get_characters"), 401, "no such session; say hello again");
  }
  // A wrong code pairs, but its keys differ: the server's proof does not match, nor do its calls open.
  LinkPeer stranger(port());
  // Differs from the right code in the last character only, T for S. The hello still succeeds,
  // since it sends no proof of the code.
  ASSERT_EQ(stranger.hello("ABCDEFGHJKMNPQRT").status, 200);
  EXPECT_FALSE(stranger.server_proven());
  // Its calls do not open; each refusal waits as a wrong proof does, and the session stays.
  for (int i = 0; i < 2; ++i) {
    const auto slept = clock_.total_slept();
    expect_error(stranger.call("get_characters"), 401, kForged);
    EXPECT_EQ(clock_.total_slept() - slept, std::chrono::seconds(1));
  }
}

TEST_F(LinkServer, AFloodOfHellosNeverLocksOutThePairedPeer) {
  LinkPeer confirmed = paired();
  LinkPeer flood(port());
  int refused = 0;
  // Far more hellos than the 64 places, each leaving a half-open session that is never confirmed.
  for (int i = 0; i < 200; ++i) {
    const int status = flood.hello("ZZZZZZZZZZZZZZZZ").status;
    ASSERT_TRUE(status == 200 || status == 429) << status;
    refused += status == 429;
  }
  // Once the table is full the flooding address's oldest half-open session gives way to its
  // newest: the flood takes its own places, and a newcomer from the same address pairs at once.
  EXPECT_EQ(refused, 0);
  // Paired before the flood and still served: a confirmed session is not among those that give
  // way.
  EXPECT_EQ(confirmed.call("get_characters").status, 200);
  paired();
}

TEST_F(LinkServer, SixtyFourConfirmedSessionsFillTheTable) {
  std::vector<LinkPeer> peers;
  // Leaves exactly one of the 64 places open for the flood below.
  for (int i = 0; i < 63; ++i)
    peers.push_back(paired());
  // The last place, taken over and over by one address, stays with the last hello for its first
  // moments once the address says hello faster than the place could last.
  LinkPeer flood(port());
  LinkReply said;
  // Stops at the first refusal. If none came within 100 hellos, the last reply would still be a
  // 200 and the check below would fail.
  for (int i = 0; i < 100 && (said = flood.hello("ZZZZZZZZZZZZZZZZ")).status == 200; ++i) {
  }
  expect_error(said, 429,
               "too many open sessions: devices on this network keep saying hello without pairing; "
               "try again in a few seconds");
  // Posts through the HTTP client directly, because the tests below need the Retry-After header.
  const auto hello_again = [&] {
    return flood.http().Post(
        "/link/hello",
        hello_body(b64::encode(crypto::KeyPair::generate().public_key()), b64::encode(std::string(16, 'n'))),
        "application/json");
  };
  // Trying again helps once the newest places are past their first moments; with every place
  // paired it does not.
  const auto young = hello_again();
  ASSERT_TRUE(young);
  EXPECT_EQ(young->status, 429);
  EXPECT_EQ(young->get_header_value("Retry-After"), "3");
  // Moves the flood's last half-open session past its protected first moments. The pairing that
  // follows takes its place and becomes the 64th confirmed session.
  clock_.advance(std::chrono::seconds(2));
  peers.push_back(paired());
  LinkPeer late(port());
  // The status is 429 as before, but the text differs: waiting no longer helps when all places are
  // paired.
  expect_error(late.post("/link/hello", hello_body(b64::encode(crypto::KeyPair::generate().public_key()),
                                                   b64::encode(std::string(16, 'n')))),
               429,
               "every place on this link is taken by a paired device; stopping and starting the link on the "
               "other installation unpairs them all");
  const auto full = hello_again();
  ASSERT_TRUE(full);
  EXPECT_FALSE(full->has_header("Retry-After"));
  // The oldest paired session kept its place through the flood and the refusals.
  EXPECT_EQ(peers.front().call("get_characters").status, 200);
}

TEST_F(LinkServer, HandshakesPurgeIdleSessions) {
  LinkPeer unconfirmed(port());
  ASSERT_EQ(unconfirmed.hello(kTypedCode).status, 200);
  LinkPeer confirmed = paired();
  // Sessions are purged when a hello arrives, so each advance of the clock is followed by one from
  // another peer. At 59 s the first session is still within its limit.
  clock_.advance(std::chrono::seconds(59));
  LinkPeer other(port());
  ASSERT_EQ(other.hello(kTypedCode).status, 200);
  clock_.advance(std::chrono::seconds(1));
  ASSERT_EQ(other.hello(kTypedCode).status, 200);  // purges the first, 60 s idle
  expect_error(unconfirmed.call("get_characters"), 401, "no such session; say hello again");

  // This call renews the idle time. The next check comes 86,459 s after pairing, more than a day,
  // but only 86,399 s after this call, and the session is still there.
  EXPECT_EQ(confirmed.call("get_characters").status, 200);
  clock_.advance(std::chrono::seconds(86'399));
  ASSERT_EQ(other.hello(kTypedCode).status, 200);
  EXPECT_EQ(confirmed.call("get_characters").status, 200);  // survived at 86,399 s
  // Exactly one day after the last call, the limit itself, is already too long.
  clock_.advance(std::chrono::seconds(86'400));
  ASSERT_EQ(other.hello(kTypedCode).status, 200);
  expect_error(confirmed.call("get_characters"), 401, "no such session; say hello again");
}

TEST_F(LinkServer, BodyRulesRoutesAndCorsHeaders) {
  httplib::Client http("127.0.0.1", port());
  // Applied to successes, errors and preflights alike: without these headers a browser page from
  // another origin could not read the answer. Retry-After must be exposed by name, as scripts do
  // not see it by default.
  const auto cors = [](const httplib::Result& r) {
    ASSERT_TRUE(r);
    EXPECT_EQ(r->get_header_value("Access-Control-Allow-Origin"), "*");
    EXPECT_EQ(r->get_header_value("Access-Control-Allow-Methods"), "GET, POST, OPTIONS");
    EXPECT_EQ(r->get_header_value("Access-Control-Allow-Headers"), "content-type");
    EXPECT_EQ(r->get_header_value("Access-Control-Expose-Headers"), "Retry-After");
  };
  const auto info = http.Get("/link/info");
  cors(info);
  EXPECT_EQ(info->status, 200);
  EXPECT_EQ(info->body, R"({"app":"tovik-sf","link":1})");

  // A preflight is answered for any path, even one without a route. Max-Age lets a browser reuse
  // the answer for 600 s, or ten minutes.
  const auto preflight = http.Options("/anything");
  cors(preflight);
  EXPECT_EQ(preflight->status, 204);
  EXPECT_EQ(preflight->body, "");
  EXPECT_EQ(preflight->get_header_value("Access-Control-Max-Age"), "600");

  const auto unknown = http.Get("/unknown");
  cors(unknown);
  EXPECT_EQ(unknown->status, 404);
  EXPECT_EQ(unknown->body, R"({"error":"No such route"})");
  // A known route asked with the wrong method gives 405, while an unknown path gives 404.
  const auto get_rpc = http.Get("/link/rpc");
  cors(get_rpc);
  EXPECT_EQ(get_rpc->status, 405);
  const auto post_info = http.Post("/link/info", "{}", "application/json");
  cors(post_info);
  EXPECT_EQ(post_info->status, 405);

  const std::string key = b64::encode(crypto::KeyPair::generate().public_key());
  const std::string nonce = b64::encode(std::string(16, 'n'));
  // Each status marks a different stage: 415 for a type that is not JSON even though the body is a
  // good hello, 400 for broken syntax, 422 for valid JSON of the wrong shape, and 413 for a body
  // one byte over the limit.
  const struct {
    std::string body;
    std::string type;
    int status;
    std::string text_start;
  } cases[] = {
      {hello_body(key, nonce), "text/plain", 415, "Expected request with `Content-Type: application/json`"},
      {"{\"v\":1,", "application/json", 400, "Failed to parse the request body as JSON: "},
      {R"({"v":1,"v":1,"cpub":"","cnonce":""})", "application/json", 422,
       "Failed to deserialize the JSON body into the target type: duplicate field `v`"},
      {R"({"v":1,"cpub":""})", "application/json", 422,
       "Failed to deserialize the JSON body into the target type: missing field `cnonce`"},
      {R"({"v":-1,"cpub":"","cnonce":""})", "application/json", 422,
       "Failed to deserialize the JSON body into the target type: "},
      {std::string(kMaxBodyBytes + 1, ' '), "application/json", 413, "Failed to buffer the request body: "},
  };
  for (const auto& c : cases) {
    // Cut to 40 characters so that the oversized body does not fill the failure output.
    SCOPED_TRACE(c.body.substr(0, 40));
    const auto r = http.Post("/link/hello", c.body, c.type.c_str());
    cors(r);
    EXPECT_EQ(r->status, c.status);
    // With exceptions off, a body that is not JSON becomes a discarded value, which the next check
    // reports together with the text.
    const auto body = nlohmann::json::parse(r->body, nullptr, false);
    ASSERT_TRUE(body.is_object() && body.contains("error") && body["error"].is_string()) << r->body;
    // Only the beginning is compared, so the details after it may vary.
    EXPECT_TRUE(body["error"].get<std::string>().starts_with(c.text_start)) << r->body;
    EXPECT_EQ(r->get_header_value("Content-Type"), "application/json");
  }
  // Parameters and +json types are JSON too; the rest of the rules still apply.
  for (const char* type : {"application/json; charset=utf-8", "application/link+json", "Application/JSON"})
    EXPECT_EQ(http.Post("/link/hello", hello_body(key, nonce), type)->status, 200) << type;
  // Only the headers matter here: a refused call must carry them too.
  cors(http.Post("/link/rpc", R"({"sid":"x","ctr":0,"data":""})", "application/json"));
  paired();
}

// A command that answers only once the test opens the gate.
struct Gate {
  // Guards the three flags below, which the command sets on a server thread and the test reads on
  // its own.
  std::mutex mutex;
  // Serves both directions: the command announces that it has entered, and the test announces that
  // the gate is open.
  std::condition_variable cv;
  bool entered = false;
  bool open = false;
  bool left = false;
};
Gate& gate() {
  // One gate for the whole process, since the command gets nothing from the test through its
  // arguments. That is why it has to be closed again before each use.
  static Gate g;
  return g;
}
// Each run of a test begins with the gate closed and nothing seen.
void close_gate() {
  auto& g = gate();
  std::lock_guard lock(g.mutex);
  g.entered = g.open = g.left = false;
}
dispatch::CommandResult gated_status(dispatch::CommandContext&, const nlohmann::json&) {
  auto& g = gate();
  std::unique_lock lock(g.mutex);
  g.entered = true;
  g.cv.notify_all();
  // Releases the mutex while waiting, so the test can look at the flags. The 20 s limit ends the
  // command even if the gate is never opened.
  g.cv.wait_for(lock, std::chrono::seconds(20), [&] { return g.open; });
  g.left = true;
  return "Running";
}

TEST(LinkServerCalls, ASlowCommandHoldsUpNoOtherPeer) {
  close_gate();
  StartOptions options;
  options.bind_address = "127.0.0.1";
  options.code = kStoredCode;
  options.table = {{"get_characters", dispatch::CommandKind::async, fake_characters},
                   {"get_bot_status", dispatch::CommandKind::async, gated_status}};
  auto running = start(std::move(options));
  ASSERT_TRUE(running) << running.error();
  const auto port = (*running)->port();
  LinkPeer slow(port), quick(port);
  ASSERT_EQ(slow.hello(kTypedCode).status, 200);
  ASSERT_EQ(quick.hello(kTypedCode).status, 200);
  LinkReply slow_reply;
  // The call blocks until the gate opens, so it needs a thread of its own. Its reply is read only
  // after the join.
  std::thread waiting([&] { slow_reply = slow.call("get_bot_status", {{"index", 0}}); });
  {
    std::unique_lock lock(gate().mutex);
    // Goes on only once the command is really running; otherwise the other peer might be served
    // before the slow call had begun. The condition also holds if the command entered before this
    // wait.
    ASSERT_TRUE(gate().cv.wait_for(lock, std::chrono::seconds(10), [] { return gate().entered; }));
  }
  // The other peer pairs and is answered while the first one's command still runs.
  EXPECT_EQ(quick.call("get_characters").status, 200);
  {
    std::lock_guard lock(gate().mutex);
    // Proves the overlap: had the quick answer come only after the command gave up waiting, this
    // flag would already be set.
    EXPECT_FALSE(gate().left);
    gate().open = true;
  }
  // Sent after the lock is released, so the woken command can take the mutex at once.
  gate().cv.notify_all();
  waiting.join();
  EXPECT_EQ(slow_reply.status, 200);
  ASSERT_TRUE(slow.answer);
  EXPECT_EQ(slow.answer->dump(), R"({"data":"Running","ok":true})");
  // The first call's proof confirmed the session: the next call needs none.
  EXPECT_EQ(slow.call("get_characters").status, 200);
}

TEST(LinkServerStart, ABoundPortIsRefusedWithItsNumber) {
  StartOptions first;
  first.bind_address = "127.0.0.1";
  first.code = kStoredCode;
  first.table = kTable;
  auto running = start(first);
  ASSERT_TRUE(running);
  // The same options apart from the port, so the occupied port is the only reason for a refusal.
  StartOptions second = first;
  second.port = (*running)->port();
  const auto refused = start(second);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("could not listen on port " + std::to_string(second.port) + ": "))
      << refused.error();
  // After a stop the port is free again once the run has ended.
  running->reset();
  auto again = start(second);
  EXPECT_TRUE(again) << (again ? "" : again.error());
}

TEST(LinkServerStart, TheListenerRunsOnANamedThreadOfItsOwn) {
  StartOptions options;
  options.bind_address = "127.0.0.1";
  options.code = kStoredCode;
  options.table = kTable;
  auto running = start(options);
  ASSERT_TRUE(running);
  // Polls, because the new thread may not have taken its name yet when the start returns.
  EXPECT_TRUE(tovik_sf_test::wait_for([] { return tovik_sf_test::thread_named("link-listener"); }));
  running->reset();
}

}  // namespace
}  // namespace tovik_sf_lib::link::server
