/*
 * Checks how players from a shared index get into the local Hall-of-Fame cache, and how locally
 * known players are offered back. The first tests need no server: they cover the packed item
 * numbers, the strict reading of replies, server names and the merge by age. The fixture then
 * joins a fake clock, a cache registry and the index to a fake web service. A fetch asks page by
 * page and merges each usable page, so its effect shows in the recorded requests and the cache
 * size. A submission goes through `may_submit`, the request itself and `note_submit_outcome`, in
 * that order. Spacing and holds run on the fake clock, so time passes only when a test advances
 * it.
 */
#include "app/bot/arena/scrapbook_index.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include <nlohmann/json.hpp>

#include "tests/fakes/maker_service/maker_service.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace si = tovik_sf_lib::bot::scrapbook_index;
namespace sc = tovik_sf_lib::bot::scrapbook_cache;
using si::SubmitOutcome;

constexpr std::int64_t kIndexTestNow = 1'700'000'000;
// Capitals, port and path are there on purpose: the request must name the server as plain
// `s1.example.net`.
constexpr char kIndexKey[] = "https://S1.Example.net:443/|Hero";

// kind 6 (Hat), model 12, colour 3, no class
constexpr std::uint64_t kIndexHatWire = (6ull << 24) | (12ull << 8) | 3;

std::string index_page(const std::vector<nlohmann::json>& players, bool more) {
  return nlohmann::json{{"players", players}, {"more", more}}.dump();
}

// The one ident matters, because the merge drops a player who has no usable ident.
nlohmann::json index_player(const std::string& name, std::uint64_t level = 100) {
  return {{"name", name}, {"level", level}, {"idents", {kIndexHatWire}}};
}

class ScrapbookIndexTest : public ::testing::Test {
 protected:
  // The proxy variables of the machine are cleared so that they cannot steer requests away from
  // the fake service.
  ScrapbookIndexTest() {
    for (const char* name :
         {"HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy", "ALL_PROXY", "all_proxy"})
      env_.set(name, nullptr);
  }
  std::vector<tovik_sf_test::RecordedRequest> pool_requests() const {
    std::vector<tovik_sf_test::RecordedRequest> out;
    for (auto& request : service_.requests())
      if (request.path == "/api/scrapbook/pool") out.push_back(request);
    return out;
  }
  // Nothing is returned, so tests judge a fetch by `pool_requests()` and `cached()`.
  void fetch(const tovik_sf_lib::config::BotConfig& config = {}, std::uint16_t level = 100) {
    index_.fetch_shared_pool(kIndexKey, config, level, std::string("tok"), &service_.outbound());
  }
  std::size_t cached() { return caches_.hof_cache_len(kIndexKey); }

  tovik_sf_test::ScopedEnv env_;
  tovik_sf_test::TempDir dir_;
  tovik_sf_test::FakeClock clock_{std::chrono::system_clock::time_point(std::chrono::seconds(kIndexTestNow))};
  tovik_sf_lib::bot::log_gate::ThrottledLogGate gate_{clock_};
  sc::HofCacheRegistry caches_{clock_, tovik_sf_lib::files::fixed_data_folder(dir_.path())};
  // The index is built from the clock, the caches and the log gate, so these must be declared
  // before it.
  si::ScrapbookIndex index_{clock_, caches_, gate_};
  tovik_sf_test::TestCa ca_;
  tovik_sf_fake::FakeMakerService service_{ca_};
};

TEST(ScrapbookIndexWire, IdentsAndAnswers) {
  // Colour sits in bits 0 to 7, the model from bit 8, the kind from bit 24 and the class from bit
  // 32. The extra bits start at 40, above all of these, and are gone again after the round trip
  // below.
  auto hat = si::ident_from_wire(kIndexHatWire | (0xABCDull << 40));  // high bits ignored
  ASSERT_TRUE(hat);
  // The wire and the cache number the kinds differently: wire kind 6 becomes `typ` 1, and wire
  // kind 1 becomes `typ` 9.
  EXPECT_EQ(hat->typ, 1);
  EXPECT_EQ(hat->class_, sc::kNoClass);
  EXPECT_EQ(hat->model_id, 12);
  EXPECT_EQ(hat->color, 3);
  EXPECT_EQ(si::ident_to_wire(*hat), kIndexHatWire);
  // Kind 11 and class 14 are out of range, and such a number gives no ident at all instead of a
  // partly filled one.
  EXPECT_FALSE(si::ident_from_wire((11ull << 24) | 1));
  EXPECT_FALSE(si::ident_from_wire((1ull << 24) | (14ull << 32)));
  auto weapon = si::ident_from_wire((1ull << 24) | (3ull << 32));
  ASSERT_TRUE(weapon);
  EXPECT_EQ(weapon->typ, 9);
  // On the wire, class 0 means no class, so real classes are sent one higher: 3 is stored as 2.
  EXPECT_EQ(weapon->class_, 2);

  struct Case {
    const char* text;
    bool usable;
  };
  // Unknown fields, a null guild and a negative age are accepted, and so is an empty object.
  // Repeated keys, a missing name or level, wrong types and trailing text are not. 65536 and
  // 4294967296 are each one past what 16 and 32 bits hold. One bad row makes the whole reply
  // unusable.
  const Case cases[] = {
      {R"({"players":[{"name":"a","level":3,"guild":null,"age_secs":-5,"x":[1]}],"more":true,"y":{}})", true},
      {R"({})", true},
      {R"({"players":[{"name":"a","level":3}],"players":[]})", false},
      {R"({"players":[{"name":"a","name":"b","level":3}]})", false},
      {R"({"players":[{"level":3}]})", false},
      {R"({"players":[{"name":"a"}]})", false},
      {R"({"players":[{"name":"a","level":65536}]})", false},
      {R"({"players":[{"name":"a","level":1,"player_id":4294967296}]})", false},
      {R"({"players":[{"name":"a","level":1,"idents":[-1]}]})", false},
      {R"({"more":"yes"})", false},
      {R"({"players":[]} x)", false},
      {R"([[[[[[[[[[]]]]]]]]]])", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(si::parse_pool_reply(c.text).has_value(), c.usable) << c.text;
  auto reply = si::parse_pool_reply(cases[0].text);
  EXPECT_TRUE(reply->more);
  // The parser keeps the negative age as sent. Raising it to 0 is left to the merge.
  EXPECT_EQ(reply->players.at(0).age_secs, -5);
}

TEST(ScrapbookIndexWire, ServerNamesAndLabels) {
  // Blanks, a doubled scheme, the port and the path are all stripped, and the host is put in lower
  // case.
  EXPECT_EQ(si::pool_server_name(" https://https://S1.Example.net:443/x|Hero"), "s1.example.net");
  EXPECT_EQ(si::pool_server_name("http://a.b"), "a.b");
  EXPECT_EQ(si::pool_server_name(" |Hero"), std::nullopt);
  // The label takes just the first part of the host, and a key without a server gives the bare
  // name.
  EXPECT_EQ(si::character_label("https://s1.example.net/|Hero"), "Hero on s1");
  EXPECT_EQ(si::character_label("Hero"), "Hero");
  EXPECT_EQ(si::character_label("|Hero"), "Hero");
}

TEST(ScrapbookIndexMerge, NewerOnlyAndNamesThatCanBeFought) {
  sc::HofCache cache;
  auto& known = cache.players["Known"];
  known.last_seen = kIndexTestNow - 100;
  known.player_id = 7;
  known.stats = 70;
  known.guild = "G";
  known.beaten_at_stats = 5;
  known.idents = {*si::ident_from_wire(kIndexHatWire)};

  // Id, stats and guild stay unset, which lets the test see whether a merge wipes values that the
  // cache already has.
  auto pooled = [](std::string name, std::int64_t age, std::vector<std::uint64_t> idents = {kIndexHatWire}) {
    si::PoolPlayer p;
    p.name = std::move(name);
    p.level = 50;
    p.age_secs = age;
    p.idents = std::move(idents);
    return p;
  };
  // "Known" was last seen 100 s ago. The row aged 200 s is therefore older and ignored, while the
  // one aged 10 s wins. The last four rows have a usable ident and fail on the name alone: a
  // slash, no text, 61 characters, a tab.
  std::vector<si::PoolPlayer> fetched = {
      pooled("Known", 200),                      // older than ours: nothing
      pooled("Known", 10, {kIndexHatWire + 1}),  // newer, other gear, no id, stats or guild
      pooled("Fresh", -30),                      // a negative age counts as 0
      pooled("Bad", 0, {(11ull << 24)}),         // no usable ident
      pooled("a/b", 0),
      pooled("", 0),
      pooled(std::string(61, 'x'), 0),
      pooled("tab\there", 0),
  };
  const auto counts = si::merge_pool_players(cache, fetched, kIndexTestNow);
  EXPECT_EQ(counts.added, 1u);
  EXPECT_EQ(counts.refreshed, 1u);
  EXPECT_EQ(cache.players.size(), 2u);
  const auto& merged = cache.players.at("Known");
  EXPECT_EQ(merged.last_seen, kIndexTestNow - 10);
  // The newer row brought no id, stats or guild, so the old ones are kept. `beaten_at_stats` still
  // goes back to 0, and level and time are taken from the new row.
  EXPECT_EQ(merged.player_id, 7u);
  EXPECT_EQ(merged.stats, 70u);
  EXPECT_EQ(merged.guild, "G");
  EXPECT_EQ(merged.beaten_at_stats, 0u);
  EXPECT_EQ(merged.level, 50);
  EXPECT_EQ(cache.players.at("Fresh").last_seen, kIndexTestNow);
}

TEST_F(ScrapbookIndexTest, FetchPagesTheBandAndMergesWhatCameBeforeAFailure) {
  // The row on the third page has no name, so that reply cannot be read and the fetch ends there,
  // although it says there is more.
  service_.scrapbook_pool({index_page({index_player("A"), index_player("B")}, true),
                           index_page({index_player("C")}, true),
                           R"({"players":[{"level":3,"idents":[1]}],"more":true})"});
  fetch();
  const auto requests = pool_requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].header("authorization"), "Bearer tok");
  EXPECT_EQ(requests[0].header("content-type"), "application/json");
  EXPECT_EQ(nlohmann::json::parse(requests[0].body), (nlohmann::json{{"server", "s1.example.net"},
                                                                     {"min_level", 50},
                                                                     {"max_level", 120},
                                                                     {"limit", 2000},
                                                                     {"offset", 0}}));
  // The offset grows by the limit, not by the rows received: the third request asks from 2 * 2000,
  // though only three players came before it.
  EXPECT_EQ(nlohmann::json::parse(requests[2].body)["offset"], 4000);
  // A, B and C stay, because each page is merged without waiting for the rest.
  EXPECT_EQ(cached(), 3u);

  // Not due again for 900 s; with nobody found by the album search, 120 s.
  fetch();
  EXPECT_EQ(pool_requests().size(), 3u);
  caches_.with_cache(kIndexKey, [](sc::HofCache& cache) { cache.no_candidates = true; });
  clock_.advance(std::chrono::seconds(120));
  fetch();
  EXPECT_EQ(pool_requests().size(), 6u);
}

TEST_F(ScrapbookIndexTest, FetchStopsAtFourPagesAndAtRefusals) {
  // Every page claims that more follows, so it is the fetch's own limit of four that keeps E from
  // being asked for.
  service_.scrapbook_pool({index_page({index_player("A")}, true), index_page({index_player("B")}, true),
                           index_page({index_player("C")}, true), index_page({index_player("D")}, true),
                           index_page({index_player("E")}, true)});
  tovik_sf_lib::config::BotConfig config;
  fetch(config, 100);
  EXPECT_EQ(pool_requests().size(), 4u);
  EXPECT_EQ(cached(), 4u);

  config.scrapbook_shared_index = false;
  // An hour is well past the 900 s between fetches, so the silence that follows comes from the
  // switch and the absent token, not from the spacing.
  clock_.advance(std::chrono::seconds(3600));
  fetch(config);
  EXPECT_EQ(pool_requests().size(), 4u);
  index_.fetch_shared_pool(kIndexKey, {}, 100, std::nullopt, &service_.outbound());  // no token
  EXPECT_EQ(pool_requests().size(), 4u);
}

// The web service's client follows redirects by its rule: never from https to http (the fetch
// fails and the plain host hears nothing), on the service's own host with the bearer.
TEST_F(ScrapbookIndexTest, RedirectsFollowTheWebClientsRule) {
  tovik_sf_test::LoopbackServer elsewhere;
  elsewhere.on("POST", ".*", [](const httplib::Request&, httplib::Response& r) {
    r.set_content("{}", "application/json");
  });
  service_.http().on("POST", "/api/scrapbook/pool", [&](const httplib::Request&, httplib::Response& r) {
    // Status 307 keeps the method and body, so a client that followed it would repeat the POST at
    // the new place.
    r.status = 307;
    r.set_header("Location", elsewhere.base_url() + "/api/scrapbook/pool");
  });
  service_.http().on("POST", "/api/scrapbook/submit", [](const httplib::Request&, httplib::Response& r) {
    r.status = 307;
    r.set_header("Location", "https://tovik-sf.app/api/scrapbook/moved");
  });
  fetch();
  EXPECT_EQ(pool_requests().size(), 1u);
  EXPECT_EQ(cached(), 0u);
  // The plain host would answer `{}`, which reads as a valid empty page. An empty cache alone
  // would not show that the redirect was refused, but this count does.
  EXPECT_EQ(elsewhere.request_count(), 0u);

  si::SubmitPlayer player{"A", 1, 0, 0, {}, std::nullopt};
  auto outcome = index_.submit_to_shared_pool({player}, "tok", "s1", &service_.outbound());
  EXPECT_EQ(outcome.kind, SubmitOutcome::Kind::Refused);
  // The redirect was followed on the service's own host, and the 404 comes from the new path,
  // which has no handler here.
  EXPECT_EQ(outcome.status, 404);
  EXPECT_EQ(si::failure_text(outcome), "the index refused it (404): no reason given");
  const auto requests = service_.requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().path, "/api/scrapbook/moved");
  EXPECT_EQ(requests.back().header("Authorization"), "Bearer tok");
}

TEST_F(ScrapbookIndexTest, SubmitCapsAndBacksOff) {
  service_.scrapbook_submit(R"({"accepted":498})");
  std::vector<si::SubmitPlayer> players;
  for (int i = 0; i < 600; ++i)
    players.push_back({"P" + std::to_string(i), 10, 0, 0, {*si::ident_from_wire(kIndexHatWire)}, "G"});
  auto outcome = index_.submit_to_shared_pool(players, "tok", "s1.example.net", &service_.outbound());
  EXPECT_EQ(outcome.kind, SubmitOutcome::Kind::Sent);
  // `sent` counts the rows that went out after the cut from 600 to 500, while `accepted` is the
  // service's own figure.
  EXPECT_EQ(outcome.sent, 500u);
  EXPECT_EQ(outcome.accepted, 498u);
  const auto body = nlohmann::json::parse(service_.requests().back().body);
  EXPECT_EQ(body["players"].size(), 500u);
  EXPECT_EQ(body["players"][0], (nlohmann::json{{"name", "P0"},
                                                {"level", 10},
                                                {"player_id", 0},
                                                {"stats", 0},
                                                {"idents", {kIndexHatWire}},
                                                {"guild", "G"}}));
  EXPECT_EQ(service_.requests().back().header("authorization"), "Bearer tok");
  EXPECT_EQ(index_.submit_to_shared_pool({}, "tok", "s1", &service_.outbound()).sent, 0u);

  struct Case {
    std::uint16_t status;
    int hold_seconds;  // 0: only the two-minute spacing
  };
  const Case cases[] = {{401, 1800}, {403, 1800}, {429, 900}, {500, 0}};
  int n = 0;
  for (const auto& c : cases) {
    // A key of its own for each status keeps the hold of one case from reaching the next.
    const std::string key = "srv|K" + std::to_string(n++);
    EXPECT_TRUE(index_.may_submit(key));
    // A granted `may_submit` already starts the spacing, even if nothing is sent afterwards, so it
    // is not a mere query.
    EXPECT_FALSE(index_.may_submit(key)) << "two-minute spacing";
    service_.scrapbook_submit(R"({"error":"no"})", c.status);
    const auto refused = index_.submit_to_shared_pool(players, "tok", "s1", &service_.outbound());
    EXPECT_EQ(refused.kind, SubmitOutcome::Kind::Refused) << c.status;
    EXPECT_EQ(refused.status, c.status);
    // The submission is never given the key, so a hold for this character starts only when the
    // outcome is noted here.
    index_.note_submit_outcome(key, refused);
    clock_.advance(std::chrono::seconds(120));
    // The two-minute spacing is just over, so a refusal now can come only from the hold. A 500
    // sets none and may be tried again at once.
    EXPECT_EQ(index_.may_submit(key), c.hold_seconds == 0) << c.status;
    if (c.hold_seconds != 0) {
      // Together with the 120 s above this reaches the hold exactly, for example 120 + 780 = 900 s
      // for a 429, and the end of the hold already counts as free.
      clock_.advance(std::chrono::seconds(c.hold_seconds - 120));
      EXPECT_TRUE(index_.may_submit(key)) << c.status;
    }
  }
  // An answer whose body breaks off still counts by its status: a refusal backs off as one.
  service_.answer_cut("POST", "/api/scrapbook/submit", 401);
  const auto cut_refusal = index_.submit_to_shared_pool(players, "tok", "s1", &service_.outbound());
  EXPECT_EQ(cut_refusal.kind, SubmitOutcome::Kind::Refused);
  EXPECT_EQ(cut_refusal.status, 401);
  service_.answer_cut("POST", "/api/scrapbook/submit", 200);
  EXPECT_EQ(index_.submit_to_shared_pool(players, "tok", "s1", &service_.outbound()).kind,
            SubmitOutcome::Kind::Sent);
  // A submission that arrived still gets a failure text when none of its rows was kept.
  EXPECT_EQ(si::failure_text({SubmitOutcome::Kind::Sent, 0, 7, 0, {}}),
            "the index read the submission and kept none of the 7 row(s): every one was refused as unusable");
  EXPECT_EQ(si::failure_text({SubmitOutcome::Kind::Unreachable, 0, 0, 0, "no HTTP client"}),
            "the index could not be reached: no HTTP client");
}

TEST_F(ScrapbookIndexTest, SharedNamesAndCandidates) {
  sc::HofCache cache;
  cache.players["A"].idents = {*si::ident_from_wire(kIndexHatWire)};
  cache.players["B"].idents = {*si::ident_from_wire(kIndexHatWire)};
  cache.players["C"];  // no idents: never offered
  const std::vector<std::string> names = {"A"};
  index_.mark_shared("k", names);
  EXPECT_TRUE(index_.is_shared("k", "A"));
  EXPECT_FALSE(index_.is_shared("other", "A"));
  // A is left out because it was already shared and C because it has no idents, so only B remains.
  const auto offered = index_.share_candidates(cache, "k", 500);
  ASSERT_EQ(offered.size(), 1u);
  EXPECT_EQ(offered[0].name, "B");

  std::vector<std::string> many;
  // The `<=` makes one name more than the maximum.
  for (std::size_t i = 0; i <= si::kMaxSharedNames; ++i)
    many.push_back(std::to_string(i));
  index_.mark_shared("k", many);
  // The size is checked before new names go in, not after. The call that overfills the set thus
  // leaves A in place, and the next call drops the old names before it adds Z.
  EXPECT_TRUE(index_.is_shared("k", "A"));
  index_.mark_shared("k", std::vector<std::string>{"Z"});
  EXPECT_FALSE(index_.is_shared("k", "A"));
  EXPECT_TRUE(index_.is_shared("k", "Z"));
}

}  // namespace
