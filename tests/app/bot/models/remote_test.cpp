// The shared decision-model bundle: strict reading, the acceptance checks as a table, the summary,
// and the fetch against the maker's TLS fake with its due times on an injected monotonic clock.

#include "app/bot/models/remote.hpp"

#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "tests/fakes/maker_service/maker_service.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/offline_services.hpp"

namespace tovik_sf_lib::bot::models::remote {
namespace {

// A bundle of shape 1 with `part` spliced in after the shape.
std::string with_part(const std::string& part) {
  // An empty part has to drop the comma as well, because `{"shape":1,}` is not valid JSON and
  // would fail in the parser before any check ran.
  return part.empty() ? R"({"shape":1})" : R"({"shape":1,)" + part + "}";
}

const std::string kFit = R"("a":1,"b":2,"samples":5,"brier_before":0.3,"brier_after":0.2)";
// The numbers travel as text so that the exact spelling reaches the parser: "0.0000009" stays just
// under the bound it probes. The defaults describe an acceptable model, wide score 0.2 against
// narrow 0.25, so a case spoils one argument at a time.
std::string wide(const std::string& sd, const std::string& narrow = "0.25",
                 const std::string& wide_score = "0.2", const std::string& column = "level_diff") {
  // Columns, weights, mean and sd hold one entry each and stay equally long whatever the arguments
  // are. The case with mismatched lengths therefore writes its JSON by hand.
  return R"({"on_simulator":1,"columns":[")" + column + R"("],"weights":[0.5],"mean":[0],"sd":[)" + sd +
         R"(],"samples":9,"cv_brier_narrow":)" + narrow + R"(,"cv_brier_wide":)" + wide_score + "}";
}
// Splits "1,2,3,4" at the commas into main, constitution, luck and other, in that order. The
// pieces stay text, so "-0.0" keeps its sign in the JSON. Pass four values: a missing one leaves
// an empty string and the result is no longer valid JSON.
std::string weights(const std::string& four) {
  std::string m, c, l, o;
  std::stringstream in(four);
  std::getline(in, m, ',');
  std::getline(in, c, ',');
  std::getline(in, l, ',');
  std::getline(in, o, ',');
  return R"({"main":)" + m + R"(,"constitution":)" + c + R"(,"luck":)" + l + R"(,"other":)" + o + "}";
}
// Only the setting, standard error, t and periods vary; the effect stays at 2 percent from "a" to
// "b", so a refusal can come only from one of the four arguments.
std::string finding(const std::string& setting, const std::string& stderr_pct, const std::string& t,
                    const std::string& periods) {
  return R"({"setting":")" + setting + R"(","from":"a","to":"b","effect_pct":2,"stderr_pct":)" + stderr_pct +
         R"(,"t":)" + t + R"(,"periods":)" + periods + "}";
}

// Reading and accepting are two stages. Every body here must parse, and only then does
// check_model_bundle decide whether its values may be used; text that fails the first stage
// belongs in UnreadableDocuments.
TEST(ModelBundleTest, ChecksAsATable) {
  struct Case {
    std::string body;
    std::optional<std::string> refusal;  // none: accepted
  };
  // An equal score is refused: the wide model has to be strictly lower than the plain fit, and
  // both numbers are printed with five decimals, so 0.25 shows as 0.25000.
  const std::string wide_text =
      "the wide model scored 0.25000 against the plain fit's 0.25000 on characters it had never seen, so it "
      "has "
      "not earned its place";
  // One refusal covers three causes in the table: an sd below the bound, a column name that is not
  // known, and lists of different lengths.
  const std::string columns_text = "the wide model names columns this build cannot produce";
  // Cases sit in pairs around each bound. A fit takes a=10 and b=-10 but not 10.000001, and needs
  // at least one sample. An sd of 0.000001 passes, 0.0000009 does not. An item weight may be 100
  // but not 100.5 or -1, and the four may not all be zero, with -0.0 counting as zero. A repeated
  // class key keeps its last value, so the zeros under "3" are replaced before the check. A
  // finding passes with t=-3.76 over 10 periods, but not with t=3.75, 9 periods, a zero standard
  // error or an empty setting.
  const Case cases[] = {
      {"{}", "it is shape 0, and this build speaks shape 1"},
      {R"({"shape":2})", "it is shape 2, and this build speaks shape 1"},
      {R"({"shape":1,"version":7})", std::nullopt},
      {with_part(R"("arena":{"a":10,"b":-10,"samples":1,"brier_before":0,"brier_after":0})"), std::nullopt},
      {with_part(R"("arena":{"a":10.000001,"b":0,"samples":1,"brier_before":0,"brier_after":0})"),
       "the arena fit is not a fit this build would use"},
      {with_part(R"("dungeon":{"a":1,"b":0,"samples":0,"brier_before":0,"brier_after":0})"),
       "the dungeon fit is not a fit this build would use"},
      {with_part(R"("arena":null)"), std::nullopt},
      {with_part(R"("wide":)" + wide("0.000001")), std::nullopt},
      {with_part(R"("wide":)" + wide("0.0000009")), columns_text},
      {with_part(R"("wide":)" + wide("1", "0.25", "0.2", "no_such_feature")), columns_text},
      {with_part(R"("wide":)" + wide("1", "0.25", "0.2", "our_class=")), columns_text},
      {with_part(R"("wide":)" + wide("1", "0.25", "0.2", "their_class=+12")), std::nullopt},
      {with_part(R"("wide":)" + wide("1", "0.25", "0.25")), wide_text},
      {with_part(R"("arena_wide":)" + wide("1", "0.25", "0.25")), "arena_wide: " + wide_text},
      {with_part(R"("wide":{"on_simulator":1,"columns":["level_diff"],"weights":[],"mean":[0],"sd":[1],)"
                 R"("samples":1,"cv_brier_narrow":1,"cv_brier_wide":0})"),
       columns_text},
      {with_part(R"("item":)" + weights("0,0,0,100")), std::nullopt},
      {with_part(R"("item":)" + weights("-0.0,0,0,1")), std::nullopt},
      {with_part(R"("item":)" + weights("0,0,0,0")), "the item weights are not weights"},
      {with_part(R"("item":)" + weights("-0.0,0,0,0")), "the item weights are not weights"},
      {with_part(R"("item":)" + weights("100.5,0,0,0")), "the item weights are not weights"},
      {with_part(R"("item":)" + weights("-1,2,0,0")), "the item weights are not weights"},
      {with_part(R"("item_by_class":{"3":)" + weights("0,0,0,0") + R"(,"3":)" + weights("1,1,1,1") + "}"),
       std::nullopt},
      {with_part(R"("item_by_class":{"2":)" + weights("1,1,1,1") + R"(,"10":)" + weights("0,0,0,0") + "}"),
       "the item weights for 10 are not weights"},
      {with_part(R"("settings":[)" + finding("x", "1", "-3.76", "10") + "]"), std::nullopt},
      {with_part(R"("settings":[)" + finding("x", "1", "3.75", "10") + "]"),
       "the finding about x is not a measurement this build would repeat"},
      {with_part(R"("settings":[)" + finding("y", "1", "4", "9") + "]"),
       "the finding about y is not a measurement this build would repeat"},
      {with_part(R"("settings":[)" + finding("z", "0", "4", "10") + "]"),
       "the finding about z is not a measurement this build would repeat"},
      {with_part(R"("settings":[)" + finding("", "1", "4", "10") + "]"),
       "the finding about  is not a measurement this build would repeat"},
  };
  for (const auto& c : cases) {
    const auto bundle = parse_model_bundle(c.body);
    // Must stop the test, since the next line dereferences the bundle and a failed parse holds an
    // error instead.
    ASSERT_TRUE(bundle.has_value()) << c.body << ": " << bundle.error();
    // Compares two optionals, so an accepted bundle matches only std::nullopt and a refusal must
    // match word for word.
    EXPECT_EQ(check_model_bundle(*bundle), c.refusal) << c.body;
  }
}

// Each body must fail in the parser itself. Unknown members are skipped when read, yet a key
// repeated inside one still spoils the document, unlike a repeated class key in item_by_class.
TEST(ModelBundleTest, UnreadableDocuments) {
  // Besides broken syntax and wrong types, the list holds a fit without its samples and a shape of
  // 4294967296, one more than 32 unsigned bits can hold.
  const std::string cases[] = {
      R"({"shape":1,"shape":1})",
      R"({"shape":1,"extra":{"k":1,"k":2}})",
      R"({"shape":1} x)",
      R"({"shape":1,"arena":{"a":1,"b":2,"brier_before":0,"brier_after":0}})",
      R"({"shape":-1})",
      R"({"shape":1.5})",
      R"({"version":"7"})",
      R"({"shape":4294967296})",
      R"({"settings":{}})",
      R"({"item":{"main":1,"constitution":1,"luck":1,"other":"1"}})",
      R"([])",
      "",
  };
  for (const auto& body : cases)
    EXPECT_FALSE(parse_model_bundle(body).has_value()) << body;
}

// Members may come in any order, here version before shape, and unknown ones are skipped at the
// top level and inside a fit, however deeply they nest.
TEST(ModelBundleTest, ReadsFieldsSkipsUnknownAndSummarises) {
  const auto bundle = parse_model_bundle(
      R"({"version":12,"shape":1,"future":{"deep":[{"x":1}]},"arena":{"a":1,"b":2,"samples":4000,)"
      R"("brier_before":0.3,"brier_after":0.2,"unknown":[1]},"item":)" +
      weights("1,2,3,4") + R"(,"settings":[)" + finding("a", "1", "4", "10") + "," +
      finding("b", "1", "4", "10") + "," + finding("c", "1", "4", "10") + "]}");
  ASSERT_TRUE(bundle.has_value()) << bundle.error();
  // The arena fit in the body has no bias, which therefore reads as 0; leaving out samples would
  // make the document unreadable instead.
  EXPECT_EQ(bundle->arena->bias, 0);
  EXPECT_EQ(bundle->item->other, 4);
  // The summary gives the sample count for the arena fit but only the number of findings, without
  // judging either.
  EXPECT_EQ(model_bundle_summary(*bundle),
            "bundle 12 with arena from 4000 fights, item weights, 3 measured setting(s)");

  // null reads as empty, as for the members that may be absent.
  const auto nulls = parse_model_bundle(R"({"shape":1,"item":null,"item_by_class":null,"settings":null})");
  ASSERT_TRUE(nulls.has_value()) << nulls.error();
  EXPECT_FALSE(nulls->item);
  EXPECT_TRUE(nulls->item_by_class.empty());
  EXPECT_TRUE(nulls->settings.empty());

  // A version alone is not a model, so the summary says that the raw rules apply.
  Bundle empty;
  empty.version = 7;
  EXPECT_EQ(model_bundle_summary(empty), "bundle 7 holds no model; the raw rules stay in force");
  // Filled by hand and never checked: the summary only counts columns and classes, so the empty
  // weights under the three classes do not matter. The version was not set and shows as 0.
  Bundle full;
  full.arena_wide.emplace();
  full.arena_wide->columns = {"a", "b"};
  full.item_by_class = {{"1", {}}, {"2", {}}, {"3", {}}};
  EXPECT_EQ(model_bundle_summary(full),
            "bundle 0 with 2 column arena model for the current simulator, item weights for 3 class(es)");
}

// REMOTE_MODELS is shared by the whole process, so the fixture resets it before and after each
// test. Fetches go to the fake service, and their due times follow now_, which moves only when a
// test adds to it.
class ModelFetchTest : public ::testing::Test {
 protected:
  ModelFetchTest() {
    REMOTE_MODELS.reset();
    REMOTE_MODELS.set_clock([this] { return now_; });
    // Runs on the client options when a fetch builds them, so a test can still change timeout_
    // after construction. The timeout is set last so that it wins over whatever adjust_http put
    // there.
    testing::set_fetch_adjustment([this](tovik_sf_core::http::HttpClientOptions& o) {
      service_.outbound().adjust_http(o);
      o.request_timeout = timeout_;
    });
  }
  ~ModelFetchTest() override {
    tovik_sf_test::keep_outbound_offline();
    // The clock function holds `this`; left in the shared store, it would read now_ from a
    // destroyed fixture.
    REMOTE_MODELS.set_clock({});
    REMOTE_MODELS.reset();
  }

  // The handler runs after serve has returned, so it owns the body instead of referring to the
  // argument.
  void serve(std::string body, int status = 200) {
    service_.http().on("POST", "/api/models",
                       [this, body = std::move(body), status](const httplib::Request&, httplib::Response& r) {
                         r.status = status;
                         r.set_content(body, "application/json");
                       });
  }
  // Counts every request the fake recorded, so a redirected fetch counts twice.
  std::size_t fetches() const { return service_.requests().size(); }
  bool installed() const { return REMOTE_MODELS.state() == ModelStore::State::Installed; }

  std::chrono::steady_clock::time_point now_ =
      std::chrono::steady_clock::time_point(std::chrono::hours(1000));
  // Starts at the limit fetch_model_bundle normally uses; only the test with the late head
  // shortens it.
  std::chrono::milliseconds timeout_ = kFetchTimeout;
  // Must stay above service_, which is built from it: members are initialised in the order they
  // are declared.
  tovik_sf_test::TestCa ca_;
  tovik_sf_fake::FakeMakerService service_{ca_};
  tovik_sf_test::LogCapture log_{{"tovik_sf_lib::bot::models::remote"}};
};

// An installed bundle is good for six hours, 21,600 seconds. Calling fetch_model_bundle earlier
// sends nothing, so callers need not keep track of the time.
TEST_F(ModelFetchTest, InstallsAndRefetchesWhenDue) {
  serve(R"({"shape":1,"item_by_class":{"1":)" + weights("1,2,3,4") + R"(},"item":)" + weights("9,9,9,9") +
        "}");
  fetch_model_bundle();
  ASSERT_TRUE(installed());
  EXPECT_TRUE(log_.contains("Models fetched: bundle 0 with item weights, item weights for 1 class(es)"));
  // Class 1 has weights of its own and gets luck 3; class 2 has none and falls back to the general
  // item weights with luck 9.
  EXPECT_EQ(REMOTE_MODELS.item_weights(1)->luck, 3);
  EXPECT_EQ(REMOTE_MODELS.item_weights(2)->luck, 9);

  const auto request = service_.requests().at(0);
  EXPECT_EQ(request.body, "{}");
  EXPECT_EQ(request.header("Content-Type"), "application/json");
  // Neither a client name nor credentials go out with the request.
  EXPECT_EQ(request.header("User-Agent"), "");
  EXPECT_EQ(request.header("Authorization"), "");

  // One second short of six hours the call returns without a request; the next second brings the
  // age to exactly 21,600 s, which is already due.
  now_ += std::chrono::seconds(21'599);
  fetch_model_bundle();
  EXPECT_EQ(fetches(), 1u);
  now_ += std::chrono::seconds(1);
  fetch_model_bundle();
  EXPECT_EQ(fetches(), 2u);
}

// A moved bundle is fetched where the service sends it (a 308 keeps the POST and its body).
TEST_F(ModelFetchTest, FollowsARedirect) {
  service_.http().on("POST", "/api/models", [](const httplib::Request&, httplib::Response& r) {
    r.status = 308;
    r.set_header("Location", "/api/models/v2");
  });
  service_.http().on("POST", "/api/models/v2", [](const httplib::Request&, httplib::Response& r) {
    r.set_content(R"({"shape":1,"item":)" + weights("9,9,9,9") + "}", "application/json");
  });
  fetch_model_bundle();
  EXPECT_TRUE(installed());
  // Both hops reach the same fake, so two requests are recorded. The count has to hold before the
  // second one is indexed.
  ASSERT_EQ(fetches(), 2u);
  EXPECT_EQ(service_.requests().at(1).body, "{}");
}

// Whatever goes wrong, the bundle held before is given up, the reason is logged once due, and the
// next attempt waits 900 seconds.
TEST_F(ModelFetchTest, FailuresDropTheBundleAndRetryAfterFifteenMinutes) {
  struct Case {
    std::string body;
    int status;
    std::string line;
  };
  // A string under "error" is quoted in the log; an empty body, HTML or a number there gives "no
  // reason given". With status 200 the log tells a body that did not parse from one that parsed
  // and was refused. The lines are matched as parts of the log, so they may stop before variable
  // text.
  const Case cases[] = {
      {R"({"error":"maintenance"})", 500,
       "The models could not be fetched: 500 Internal Server Error: maintenance. The raw rules stay in "
       "force."},
      {"", 503, "The models could not be fetched: 503 Service Unavailable: no reason given."},
      {"<html></html>", 500, "500 Internal Server Error: no reason given"},
      {R"({"error":5})", 500, "500 Internal Server Error: no reason given"},
      // A refusal whose body is over the cap is still a refusal.
      {std::string(kMaxBundleBytes + 1, ' '), 503,
       "The models could not be fetched: 503 Service Unavailable: no reason given."},
      {R"({"shape":1,"shape":1})", 200, "The models could not be fetched: the bundle did not parse: "},
      {R"({"shape":2})", 200,
       "The models arrived and were refused: it is shape 2, and this build speaks shape 1. The raw rules "
       "stay in "
       "force."},
  };
  for (const auto& c : cases) {
    // Something has to be installed first, or the change to Unavailable would not show that a
    // bundle was dropped. Moving the clock by kInstalledFor then makes the fetch due.
    Bundle old;
    old.shape = 1;
    REMOTE_MODELS.install(old, "old");
    now_ += kInstalledFor;
    // A fresh service for each case starts its request count at zero, which the checks on 1 and 2
    // requests below rely on.
    tovik_sf_test::TestCa ca;
    tovik_sf_fake::FakeMakerService service(ca);
    // Takes the place of the fixture's adjustment, so the request goes to this case's service and
    // timeout_ is not applied.
    testing::set_fetch_adjustment(
        [&](tovik_sf_core::http::HttpClientOptions& o) { service.outbound().adjust_http(o); });
    service.answer_text("POST", "/api/models", c.body, c.status);
    tovik_sf_test::LogCapture log({"tovik_sf_lib::bot::models::remote"});
    fetch_model_bundle();
    EXPECT_EQ(REMOTE_MODELS.state(), ModelStore::State::Unavailable) << c.body;
    EXPECT_FALSE(REMOTE_MODELS.item_weights(1).has_value());
    EXPECT_TRUE(log.contains(c.line)) << c.body << " / " << (log.lines().empty() ? "" : log.lines().back());

    // 899 seconds after the failure nothing is sent; at 900 the second request goes out.
    now_ += std::chrono::seconds(899);
    fetch_model_bundle();
    EXPECT_EQ(service.requests().size(), 1u);
    now_ += std::chrono::seconds(1);
    fetch_model_bundle();
    EXPECT_EQ(service.requests().size(), 2u);
  }
}

// The same time limit ends in two different messages: no response head means that the server was
// not reached, while a body that stops halfway counts as a bundle that did not parse.
TEST_F(ModelFetchTest, ALateHeadIsUnreachableALateBodyDidNotParse) {
  // The fake's own clock cannot be faked, so the 20-second limit is scaled down for this test.
  timeout_ = std::chrono::milliseconds(400);
  service_.http().on("POST", "/api/models", service_.http().stall());
  fetch_model_bundle();
  service_.http().release_stalled();
  EXPECT_TRUE(log_.contains("The models could not be fetched: the server could not be reached: "));

  tovik_sf_test::TestCa ca;
  tovik_sf_test::LoopbackServer slow_body(ca, {"tovik-sf.app"});
  slow_body.on("POST", "/api/models", [](const httplib::Request&, httplib::Response& r) {
    r.set_chunked_content_provider("application/json", [](std::size_t offset, httplib::DataSink& sink) {
      // The first call sends the nine bytes of `{"shape":`. Later calls send nothing and never
      // finish the response, so the client has its head and waits for the rest until its limit.
      if (offset == 0) {
        sink.write(R"({"shape":)", 9);
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      // Turns false once the client has hung up, which ends the handler; the sleep before it keeps
      // the wait from spinning.
      return sink.is_writable();
    });
  });
  // Long enough for the handshake and the head on a loaded machine; the body never completes.
  testing::set_fetch_adjustment([&](tovik_sf_core::http::HttpClientOptions& o) {
    o.connect_to = tovik_sf_test::loopback_client_options(slow_body, {"tovik-sf.app"}).connect_to;
    // A proxy would take the connection away from the loopback server.
    o.proxy.reset();
    o.extra_ca_file = *slow_body.ca_file();
    o.only_extra_ca = true;
    o.request_timeout = std::chrono::seconds(3);
  });
  // The first failure left the store Unavailable, so without this step the second fetch would not
  // be due and slow_body would never be asked.
  now_ += kUnavailableFor;
  fetch_model_bundle();
  EXPECT_TRUE(log_.contains("The models could not be fetched: the bundle did not parse: "))
      << log_.lines().back();
  EXPECT_EQ(REMOTE_MODELS.state(), ModelStore::State::Unavailable);
}

// A stop requested beforehand is not a failure: the state stays Empty instead of becoming
// Unavailable, and nothing is logged.
TEST_F(ModelFetchTest, AStoppedFetchChangesNothing) {
  std::stop_source stop;
  stop.request_stop();
  fetch_model_bundle(stop.get_token());
  EXPECT_EQ(REMOTE_MODELS.state(), ModelStore::State::Empty);
  EXPECT_TRUE(log_.lines().empty());
}

}  // namespace
}  // namespace tovik_sf_lib::bot::models::remote
