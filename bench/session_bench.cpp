// One session sending game commands to the loopback fake game server over TLS: the time per
// command and the TLS handshakes (new connections) the client made; a kept-alive connection means
// one handshake for the whole run.

#include <benchmark/benchmark.h>

#include <spdlog/spdlog.h>

#include "core/log.hpp"
#include "core/session.hpp"
#include "tests/fakes/game_server.hpp"
#include "tests/support/fake_clock.hpp"

namespace {

using namespace tovik_sf_core;
using tovik_sf_fake::FakeWorld;

void quiet_session_logs() {
  for (const char* target : {"tovik_sf_core::session", "tovik_sf_core::response", "tovik_sf_core::gamestate",
                             "tovik_sf_core::gamestate::keys_character"}) {
    log::get(target)->set_level(spdlog::level::off);
  }
}

void BM_SessionSendsOverTls(benchmark::State& state) {
  quiet_session_logs();
  FakeWorld world;
  tovik_sf_test::FakeClock clock;
  random::SeededRandom random(3);
  auto opened = session::open_direct_session({}, FakeWorld::kUser, FakeWorld::kPassword,
                                             FakeWorld::kOfficialHost, {&clock, &random});
  if (!opened) {
    state.SkipWithError("the login failed");
    return;
  }
  const command::Command update = command::cmd::Update{};
  const auto commands = static_cast<int>(state.range(0));
  const auto before = opened->http_client->connections_opened();
  std::int64_t sent = 0;
  for (auto _ : state) {
    for (int k = 0; k < commands; ++k) {
      auto answered = opened->send_command(update);
      if (!answered) {
        state.SkipWithError("a command failed");
        return;
      }
      ++sent;
    }
  }
  state.SetItemsProcessed(sent);
  state.counters["tls_handshakes"] =
      benchmark::Counter(static_cast<double>(opened->http_client->connections_opened() - before));
  state.counters["handshakes_incl_login"] =
      benchmark::Counter(static_cast<double>(opened->http_client->connections_opened()));
}
BENCHMARK(BM_SessionSendsOverTls)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
