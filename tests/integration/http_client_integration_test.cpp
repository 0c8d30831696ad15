/*
 * Runs a real HttpClient against a server in the same process and checks both ends: the answer or
 * error the client returns, and the requests the server recorded. Each test registers its handlers
 * on its own LoopbackServer, and most adjust the options from loopback_client_options before they
 * build a client, since a changed option needs a new client. Handlers run on the server's threads
 * while the test waits in send, so data shared with them needs care. Failures in transport come
 * back as an error with a kind, whereas an HTTP error status is an ordinary answer.
 */
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/http/http_client.hpp"
#include "tests/support/loopback_server.hpp"
#include "tests/support/test_ca.hpp"
#include "tests/support/wait_for.hpp"

namespace {

using namespace std::chrono_literals;
using namespace tovik_sf_core::http;
using tovik_sf_test::loopback_client_options;
using tovik_sf_test::LoopbackServer;
using tovik_sf_test::TestCa;
using tovik_sf_test::wait_for;

using Answer = std::expected<HttpResponse, HttpError>;

TEST(HttpClientIntegration, GetSendsTheHeadersAndReadsTheAnswer) {
  LoopbackServer server;
  // The handler puts the query value into the body, so the answer also proves that the query
  // arrived intact.
  server.on("GET", "/hello", [](const httplib::Request& request, httplib::Response& response) {
    response.set_header("X-Answer", "42");
    response.set_content("hi " + request.get_param_value("name"), "text/plain");
  });
  auto options = loopback_client_options(server);
  options.user_agent = "TestAgent/1.0";
  // The request below sets the same header as X-Default. Names are compared without regard to
  // case, so its value replaces this one and a single header is sent.
  options.default_headers = {{"accept-language", "en;q=0.7"}, {"x-default", "from the client"}};
  HttpClient client(options);

  const auto answer = client.send(
      {Method::Get, server.base_url() + "/hello?name=Ann", {{"X-Default", "from the request"}}, {}});
  ASSERT_TRUE(answer) << answer.error().message;
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->body, "hi Ann");
  // The server wrote X-Answer; the lookup finds it under the lower-case name.
  EXPECT_EQ(find_header(answer->headers, "x-answer"), "42");
  EXPECT_EQ(answer->effective_url, server.base_url() + "/hello?name=Ann");

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& seen = requests[0];
  EXPECT_EQ(seen.method, "GET");
  EXPECT_EQ(seen.path, "/hello");
  EXPECT_EQ(seen.query, "name=Ann");
  EXPECT_EQ(seen.header("User-Agent"), "TestAgent/1.0");
  EXPECT_EQ(seen.header("Accept-Language"), "en;q=0.7");
  EXPECT_EQ(seen.headers.count("x-default"), 1u);
  EXPECT_EQ(seen.header("x-default"), "from the request");
  // The client offers gzip by itself, without the caller asking for it.
  EXPECT_NE(seen.header("Accept-Encoding").find("gzip"), std::string::npos);
  EXPECT_FALSE(seen.headers.count("Expect"));
}

TEST(HttpClientIntegration, EveryMethodCarriesItsBody) {
  LoopbackServer server;
  // One handler serves all four methods and returns the method and the body it received, so a lost
  // or altered body shows in the answer.
  for (const char* method : {"POST", "PUT", "PATCH", "DELETE"}) {
    server.on(method, "/item", [](const httplib::Request& request, httplib::Response& response) {
      response.set_content(request.method + ":" + request.body, "text/plain");
    });
  }
  HttpClient client(loopback_client_options(server));
  const std::string url = server.base_url() + "/item";

  // Form values have to be encoded: the space becomes a plus and the ampersand %26. Left as it is,
  // the ampersand in p&ss would begin a new field.
  const auto form = client.send(form_post(url, {{"username", "Ann Lee"}, {"password", "p&ss"}}));
  ASSERT_TRUE(form) << form.error().message;
  EXPECT_EQ(form->body, "POST:username=Ann+Lee&password=p%26ss");
  EXPECT_EQ(server.requests().back().header("Content-Type"), "application/x-www-form-urlencoded");

  const std::string big(200000, 'x');  // well past any size where libcurl would ask for 100-continue
  struct Case {
    Method method;
    std::string body;
    std::string expected;
  };
  // DELETE appears twice because its body is optional: once it is empty and once it carries text.
  const Case cases[] = {{Method::Post, big, "POST:" + big},
                        {Method::Put, R"({"a":1})", R"(PUT:{"a":1})"},
                        {Method::Patch, R"({"b":2})", R"(PATCH:{"b":2})"},
                        {Method::Delete, "", "DELETE:"},
                        {Method::Delete, "gone", "DELETE:gone"}};
  for (const auto& c : cases) {
    // The caller's content type applies to every case, the DELETE without a body included.
    const auto answer = client.send({c.method, url, {{"content-type", "application/json"}}, c.body});
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body, c.expected);
  }
}

TEST(HttpClientIntegration, ErrorStatusIsAnAnswerAndRedirectsAreFollowed) {
  LoopbackServer server;
  server.on("GET", "/old", [](const httplib::Request&, httplib::Response& response) {
    response.set_header("X-Old", "1");
    response.set_redirect("/new");
  });
  server.on("GET", "/new", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("moved here", "text/plain");
  });
  HttpClient client(loopback_client_options(server));

  // No handler is registered for this path. The 404 still arrives as a value, so callers must look
  // at the status and not only at whether there is an answer.
  const auto missing = client.send({Method::Get, server.base_url() + "/nothing", {}, {}});
  ASSERT_TRUE(missing) << missing.error().message;
  EXPECT_EQ(missing->status, 404);

  const auto moved = client.send({Method::Get, server.base_url() + "/old", {}, {}});
  ASSERT_TRUE(moved) << moved.error().message;
  EXPECT_EQ(moved->status, 200);
  EXPECT_EQ(moved->body, "moved here");
  // After a redirect this is the address that finally answered, not the one that was asked for.
  EXPECT_EQ(moved->effective_url, server.base_url() + "/new");
  EXPECT_EQ(find_header(moved->headers, "x-old"), std::nullopt);  // only the final answer's headers
}

TEST(HttpClientIntegration, CompressedBodiesArriveDecoded) {
  LoopbackServer server;
  // Long and repetitive text, so that the server has something worth compressing.
  std::string text;
  for (int i = 0; i < 2000; ++i)
    text += "line " + std::to_string(i) + "\n";
  server.on("GET", "/text", [&text](const httplib::Request&, httplib::Response& response) {
    response.set_content(text, "text/plain");
  });
  HttpClient client(loopback_client_options(server));
  const auto answer = client.send({Method::Get, server.base_url() + "/text", {}, {}});
  ASSERT_TRUE(answer) << answer.error().message;
  // The header still names the encoding although the body is already decoded. A caller must not
  // decode the body again on the strength of it.
  EXPECT_TRUE(find_header(answer->headers, "content-encoding").has_value());
  EXPECT_EQ(answer->body, text);
}

TEST(HttpClientIntegration, TheBodyCapCountsDecodedBytes) {
  LoopbackServer server;
  // Compresses to far less than the cap; decoded it is twice the cap.
  const std::string text(2000, 'a');
  server.on("GET", "/big", [&text](const httplib::Request&, httplib::Response& response) {
    response.set_content(text, "text/plain");
  });
  auto options = loopback_client_options(server);
  // Half of the decoded 2,000 bytes. A cap on the bytes sent over the wire would let this answer
  // through.
  options.max_body_bytes = 1000;
  HttpClient capped(options);
  const auto refused = capped.send({Method::Get, server.base_url() + "/big", {}, {}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "the answer is larger than 1000 bytes");
  // The head had arrived before the cap was passed, so the caller can tell that the server did
  // answer the request.
  EXPECT_TRUE(refused.error().head_received);
  // The limit is inclusive: a body of exactly 2,000 bytes passes. The change takes effect because
  // a new client is built from the options.
  options.max_body_bytes = 2000;
  EXPECT_EQ(HttpClient(options).send({Method::Get, server.base_url() + "/big", {}, {}})->body, text);
}

// A body that breaks off after the head: an error for `send`, an answer for `send_answer`, with
// its status and what came of the body.
TEST(HttpClientIntegration, ABodyCutAfterTheHeadIsAnAnswerOnlyWhenAskedFor) {
  LoopbackServer server;
  server.on("GET", "/cut", [](const httplib::Request&, httplib::Response& response) {
    response.status = 503;
    response.set_header("Retry-After", "7");
    // Promises 100 bytes, writes 3 and then gives up, so the client sees a valid head and a body
    // that ends too early.
    response.set_content_provider(100, "text/plain", [](std::size_t, std::size_t, httplib::DataSink& sink) {
      sink.write("par", 3);
      return false;  // the connection ends before the promised length
    });
  });
  const std::string text(2000, 'a');
  server.on("GET", "/big", [&text](const httplib::Request&, httplib::Response& response) {
    response.set_content(text, "text/plain");
  });
  auto options = loopback_client_options(server);
  options.max_body_bytes = 1000;
  HttpClient client(options);

  // For send the broken body makes the whole call an error, yet the status of 503 is kept in it.
  const auto whole = client.send({Method::Get, server.base_url() + "/cut", {}, {}});
  ASSERT_FALSE(whole);
  EXPECT_TRUE(whole.error().head_received);
  EXPECT_EQ(whole.error().status, 503);

  // With send_answer the caller keeps the status, the Retry-After header and the three bytes that
  // came. body_error is the sign that the body is incomplete, so it has to be checked before the
  // body is used.
  const auto cut = client.send_answer({Method::Get, server.base_url() + "/cut", {}, {}});
  ASSERT_TRUE(cut) << cut.error().message;
  EXPECT_EQ(cut->status, 503);
  EXPECT_EQ(find_header(cut->headers, "retry-after"), "7");
  EXPECT_EQ(cut->body, "par");
  ASSERT_TRUE(cut->body_error.has_value());
  EXPECT_FALSE(cut->body_error->message.empty());

  // A body over the cap is treated in the same way as one that breaks off: the answer stands with
  // its status of 200, and the reason is in body_error.
  const auto big = client.send_answer({Method::Get, server.base_url() + "/big", {}, {}});
  ASSERT_TRUE(big) << big.error().message;
  EXPECT_EQ(big->status, 200);
  ASSERT_TRUE(big->body_error.has_value());
  EXPECT_EQ(big->body_error->message, "the answer is larger than 1000 bytes");

  // A complete answer leaves body_error empty even when its status is an error.
  const auto fine = client.send_answer({Method::Get, server.base_url() + "/nothing", {}, {}});
  ASSERT_TRUE(fine);
  EXPECT_EQ(fine->status, 404);
  EXPECT_FALSE(fine->body_error.has_value());
}

TEST(HttpClientIntegration, RefusedConnectionIsAConnectError) {
  std::uint16_t port = 0;
  {
    // The server lives only long enough to be given a free port. Once the block ends nobody
    // listens there, so the connection is refused.
    LoopbackServer gone;
    port = gone.port();
  }
  HttpClient client;
  // The port comes from the server that has gone, and a refused connection has to be reported
  // apart from time-outs and TLS errors.
  const auto answer = client.send({Method::Get, "http://127.0.0.1:" + std::to_string(port) + "/", {}, {}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().kind, HttpErrorKind::Connect) << answer.error().message;
}

TEST(HttpClientIntegration, HeaderWithALineBreakIsRefusedUnsent) {
  LoopbackServer server;
  auto options = loopback_client_options(server);
  HttpClient client(options);
  // The value contains a line break that would start a second header on the wire. The client has
  // to reject it before it sends anything.
  const auto answer =
      client.send({Method::Get, server.base_url() + "/", {{"x-note", "a\r\nx-injected: 1"}}, {}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().kind, HttpErrorKind::Other);
  // The message must not repeat the rejected value, because header values can hold secrets and
  // errors end up in logs.
  EXPECT_EQ(answer.error().message.find("injected"), std::string::npos);

  // The user agent is an option and not a request header, yet it goes out as a header too, so the
  // same rule holds for it.
  options.user_agent = "Agent\n";
  const auto bad_agent = HttpClient(options).send({Method::Get, server.base_url() + "/", {}, {}});
  ASSERT_FALSE(bad_agent);
  // Neither attempt reached the server, which shows that the check comes before the sending.
  EXPECT_EQ(server.request_count(), 0u);
}

// Again and again on one client, so a wake-up left from one stop can neither be lost for the next
// nor spoil the request after it.
TEST(HttpClientIntegration, StopRequestCutsAStalledTransferAtOnce) {
  LoopbackServer server;
  server.on("GET", "/stall", server.stall());
  server.on("GET", "/ok", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("ok", "text/plain");
  });
  HttpClient client(loopback_client_options(server));  // the 30 s request time-out stays
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    std::stop_source stop;
    // Written by the sender thread and read here only once done is true. The atomic flag makes the
    // finished answer visible to this thread.
    std::optional<Answer> answer;
    std::atomic<bool> done = false;
    // Declared after the values it uses, so it is joined before they are destroyed, also when an
    // assertion leaves the test early.
    std::jthread sender([&] {
      answer = client.send({Method::Get, server.base_url() + "/stall", {}, {}}, stop.get_token());
      done = true;
    });
    // The stop has to hit a transfer that is under way. Without this wait it could come before the
    // request was even sent.
    ASSERT_TRUE(wait_for([&] { return server.stalled_count() == 1; }));
    stop.request_stop();
    // Far below the request time-out, and below libcurl's own one-second progress interval.
    ASSERT_TRUE(wait_for([&] { return done.load(); }, 900ms));
    ASSERT_FALSE(*answer);
    EXPECT_EQ(answer->error().kind, HttpErrorKind::Cancelled) << answer->error().message;
    // The client has left, but the handler still waits on the server. It must be gone before the
    // next round, or a count of 1 could mean the old request.
    server.release_stalled();
    ASSERT_TRUE(wait_for([&] { return server.stalled_count() == 0; }));
    // The same client must work straight after a stop, with no leftover cancellation in it.
    const auto next = client.send({Method::Get, server.base_url() + "/ok", {}, {}});
    ASSERT_TRUE(next) << next.error().message;
    EXPECT_EQ(next->body, "ok");
  }
}

// The sockets of this process, by inode.
std::set<std::string> open_sockets() {
  std::set<std::string> sockets;
  // This directory exists on Linux and holds one link for each open descriptor.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    // A descriptor can be closed between the listing and this read, as happens to the one used for
    // the listing itself. Such an error just skips the entry.
    const auto target = std::filesystem::read_symlink(entry.path(), error).string();
    // The link text of a socket contains its inode, so a new socket that takes over an old
    // descriptor number still counts as a different one.
    if (!error && target.starts_with("socket:")) sockets.insert(target);
  }
  return sockets;
}

// Requests one after another on a kept-alive connection make no socket of their own: the client's
// transfer machinery (and its wake-up pair for a stop) outlives each request.
TEST(HttpClientIntegration, RequestsInARowOpenNoNewSockets) {
  LoopbackServer server;
  // The handler fills the list on a server thread while the test reads it on its own, so both take
  // this lock.
  std::mutex mutex;
  std::vector<std::set<std::string>> seen;
  server.on("GET", "/look", [&](const httplib::Request&, httplib::Response& response) {
    auto sockets = open_sockets();  // while the client waits for this answer
    std::lock_guard lock(mutex);
    seen.push_back(std::move(sockets));
    response.set_content("ok", "text/plain");
  });
  HttpClient client(loopback_client_options(server));
  for (int i = 0; i < 10; ++i) {
    const auto answer = client.send({Method::Get, server.base_url() + "/look", {}, {}});
    ASSERT_TRUE(answer) << answer.error().message;
  }
  // Ten requests over one connection: each one after the first reuses it.
  EXPECT_EQ(client.connections_opened(), 1u);
  std::lock_guard lock(mutex);
  ASSERT_EQ(seen.size(), 10u);
  // Client and server share this process, so each set holds the sockets of both ends. They are
  // compared with the first set and not with a fixed number, which would depend on the test
  // program.
  for (std::size_t i = 1; i < seen.size(); ++i)
    EXPECT_EQ(seen[i], seen[0]) << "request " << i + 1;
}

TEST(HttpClientIntegration, ShortRequestTimeOutEndsAStalledTransfer) {
  LoopbackServer server;
  server.on("GET", "/stall", server.stall());
  auto options = loopback_client_options(server);
  // Replaces the long default, so the stalled handler is given up after a fifth of a second. This
  // end is reported as Timeout, apart from the Cancelled of a stop request.
  options.request_timeout = 200ms;
  HttpClient client(options);
  const auto answer = client.send({Method::Get, server.base_url() + "/stall", {}, {}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().kind, HttpErrorKind::Timeout) << answer.error().message;
}

TEST(HttpClientIntegration, OneClientServesManyThreads) {
  LoopbackServer server;
  // Sends back the number from the path, so each answer shows which request it belongs to.
  server.on("GET", R"(/n/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
    response.set_content(request.matches[1].str(), "text/plain");
  });
  HttpClient client(loopback_client_options(server));
  std::atomic<int> right = 0;
  {
    // The inner block ends by joining the threads, so the total is read only when they have all
    // finished.
    std::vector<std::jthread> threads;
    for (int t = 0; t < 6; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < 15; ++i) {
          // The numbers do not overlap between threads: thread 2 in round 7 asks for 207, and no
          // other request does. An answer handed to the wrong thread would fail the comparison.
          const std::string n = std::to_string(t * 100 + i);
          const auto answer = client.send({Method::Get, server.base_url() + "/n/" + n, {}, {}});
          if (answer && answer->status == 200 && answer->body == n) ++right;
        }
      });
    }
  }
  // Six threads with 15 requests each make 90, so one failed or mixed-up answer is enough to miss
  // it.
  EXPECT_EQ(right.load(), 90);
}

// The loopback fake keeps connections open as a game server does, and answers a new one however
// many are kept open beside it (more here than cpp-httplib's own pool has workers).
TEST(HttpClientIntegration, TheFakeAnswersEveryConnectionBesideKeptAliveOnes) {
  LoopbackServer server;
  // Idle connections stay open far longer than the loop should take, so the earlier ones are still
  // there when the last client arrives.
  server.keep_idle_connections(30s);
  server.on("GET", "/ok", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("ok", "text/plain");
  });
  auto options = loopback_client_options(server);
  // Short enough that a connection left waiting fails the test soon, and still well below the 30
  // seconds of idle time.
  options.request_timeout = 5s;
  // The clients are kept until the end because destroying one would close its connection. Each
  // client has connections of its own, so every round adds another.
  std::vector<std::unique_ptr<HttpClient>> clients;
  // The number of hardware threads can be reported as 0 when it is unknown; eight clients remain
  // even then.
  const unsigned many = std::thread::hardware_concurrency() + 8;
  for (unsigned i = 0; i < many; ++i) {
    clients.push_back(std::make_unique<HttpClient>(options));
    const auto answer = clients.back()->send({Method::Get, server.base_url() + "/ok", {}, {}});
    ASSERT_TRUE(answer) << "client " << i + 1 << ": " << answer.error().message;
  }
}

// HTTPS under a real-looking host name: the mapping sends it to the loopback server, and the
// certificate check runs against the test CA as it would against a public one.
TEST(HttpClientIntegration, RedirectsNeverDowngradeNorCarryCredentialsToAnotherHost) {
  TestCa ca;
  // One certificate covers both names, so a redirect between them cannot fail in TLS and only the
  // rules for redirects decide.
  LoopbackServer server(ca, {"a.example.test", "b.example.test"});
  // Makes a handler that redirects to the given target. The target is copied into it because the
  // handler is used long after this call has returned.
  const auto to = [](std::string target) {
    return [target](const httplib::Request&, httplib::Response& response) { response.set_redirect(target); };
  };
  server.on("GET", "/to-other", to("https://b.example.test/land"));
  server.on("GET", "/to-plain", to("http://a.example.test/land"));
  server.on("GET", "/same", to("/land"));
  server.on("GET", "/loop", to("/loop"));
  server.on("GET", "/land", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("landed", "text/plain");
  });
  auto options = loopback_client_options(server, {"a.example.test:443", "b.example.test:443"});
  // A header from the client's options has to follow the same rule as those given with a single
  // request.
  options.default_headers = {{"authorization", "Bearer abc"}};
  HttpClient client(options);
  const Headers credentials = {
      {"pg-session", "s3ss"}, {"Cookie", "sid=1"}, {"referer", "https://a.example.test"}};

  const auto other = client.send({Method::Get, "https://a.example.test/to-other", credentials, {}});
  ASSERT_TRUE(other) << other.error().message;
  EXPECT_EQ(other->body, "landed");
  // The last request recorded is the one after the redirect, so these checks look at what the
  // second host was given.
  auto seen = server.requests().back();
  EXPECT_EQ(seen.header("Host"), "b.example.test");
  EXPECT_EQ(seen.header("pg-session"), "");
  EXPECT_EQ(seen.header("Cookie"), "");
  EXPECT_EQ(seen.header("Authorization"), "");
  // The referer is no credential, so it goes along to the other host.
  EXPECT_EQ(seen.header("referer"), "https://a.example.test");

  // The redirect stays on the host, so the credentials are still sent with the second request.
  const auto same = client.send({Method::Get, "https://a.example.test/same", credentials, {}});
  ASSERT_TRUE(same) << same.error().message;
  seen = server.requests().back();
  EXPECT_EQ(seen.header("pg-session"), "s3ss");
  EXPECT_EQ(seen.header("Authorization"), "Bearer abc");

  const std::size_t before = server.request_count();
  const auto plain = client.send({Method::Get, "https://a.example.test/to-plain", credentials, {}});
  ASSERT_FALSE(plain);
  EXPECT_EQ(plain.error().message, "a redirect from https to http was refused");
  // Only the first request arrived. The refusal comes from the client, before it connects to the
  // plain address.
  EXPECT_EQ(server.request_count(), before + 1);

  // The handler points to itself, so only the client's limit of ten ends the chain.
  const auto loop = client.send({Method::Get, "https://a.example.test/loop", {}, {}});
  ASSERT_FALSE(loop);
  EXPECT_EQ(loop.error().message, "more than 10 redirects");

  // A request kept on its host gets the redirect to another host as its answer; the same host's
  // redirect is still followed.
  HttpRequest kept{Method::Get, "https://a.example.test/to-other", credentials, {}};
  kept.same_host_redirects_only = true;
  const std::size_t asked = server.request_count();
  const auto stayed = client.send(kept);
  ASSERT_TRUE(stayed) << stayed.error().message;
  // The redirect itself is the answer and not an error: the caller gets the 302 with its location
  // and decides what to do. The count below shows that no second request was made.
  EXPECT_EQ(stayed->status, 302);
  EXPECT_EQ(find_header(stayed->headers, "location"), "https://b.example.test/land");
  EXPECT_EQ(server.request_count(), asked + 1);
  EXPECT_EQ(server.requests().back().header("Host"), "a.example.test");
  // The same request object with only its address changed: the switch limits the host and does not
  // turn redirects off.
  kept.url = "https://a.example.test/same";
  const auto followed = client.send(kept);
  ASSERT_TRUE(followed) << followed.error().message;
  EXPECT_EQ(followed->body, "landed");
}

TEST(HttpClientIntegration, MappedHostSpeaksTlsWithTheTestCa) {
  TestCa ca;
  LoopbackServer server(ca, {"game.example.test"});
  server.on("GET", "/cmd", [](const httplib::Request& request, httplib::Response& response) {
    response.set_content("host=" + request.get_header_value("Host"), "text/plain");
  });
  for (const bool only_extra_ca : {true, false}) {
    SCOPED_TRACE(only_extra_ca);
    // The mapping changes only where the connection goes. The certificate check and the Host
    // header still use the name from the address.
    auto options = loopback_client_options(server, {"game.example.test:443"});
    options.only_extra_ca = only_extra_ca;  // false: the test CA next to the system's store
    HttpClient client(options);
    const auto answer = client.send({Method::Get, "https://game.example.test/cmd", {}, {}});
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(answer->status, 200);
    // The port is missing from the header because 443 is the default for https; the server's real
    // port does not show either.
    EXPECT_EQ(answer->body, "host=game.example.test");
  }
}

TEST(HttpClientIntegration, TlsFailsForAnUntrustedCaOrAForeignName) {
  TestCa ca;
  LoopbackServer server(ca, {"game.example.test"});
  server.on("GET", "/", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("ok", "text/plain");
  });

  // The server's certificate fits the name here, but without the test CA the client has no reason
  // to trust who signed it.
  auto untrusted = loopback_client_options(server, {"game.example.test:443"});
  untrusted.extra_ca_file.reset();
  // The opposite case: the CA is known, but the certificate was made for game.example.test and not
  // for the name being asked for.
  auto foreign_name = loopback_client_options(server, {"other.example.test:443"});
  const std::pair<HttpClientOptions, std::string> cases[] = {
      {untrusted, "https://game.example.test/"},
      {foreign_name, "https://other.example.test/"},
  };
  for (const auto& [options, url] : cases) {
    SCOPED_TRACE(url);
    const auto answer = HttpClient(options).send({Method::Get, url, {}, {}});
    ASSERT_FALSE(answer);
    // Both causes are reported as Tls, so a caller can tell them from a server that cannot be
    // reached.
    EXPECT_EQ(answer.error().kind, HttpErrorKind::Tls) << answer.error().message;
  }
}

}  // namespace
