// The link server over loopback: one hello (key agreement and key schedule on both ends, one HTTP
// round trip), and a paired session's 100 sequential sealed calls of a command that does no work.

#include <benchmark/benchmark.h>

#include "app/link/server.hpp"
#include "tests/support/link_peer.hpp"

namespace {

namespace link = tovik_sf_lib::link;
namespace dispatch = tovik_sf_lib::dispatch;

constexpr char kCode[] = "7K3M9QRSTVWX2AB4";

dispatch::CommandResult nothing(dispatch::CommandContext&, const nlohmann::json&) {
  return dispatch::ReplyJson::array();
}

std::unique_ptr<link::server::Run> start_server() {
  link::server::StartOptions options;
  options.code = kCode;
  options.bind_address = "127.0.0.1";
  options.table = {{"get_characters", dispatch::CommandKind::async, nothing}};
  return std::move(*link::server::start(std::move(options)));
}

void BM_LinkHello(benchmark::State& state) {
  const auto run = start_server();
  tovik_sf_test::LinkPeer peer(run->port(), true);
  for (auto _ : state) {
    // Sessions pile up unconfirmed: at the peer's limit its own oldest gives way to each new one.
    if (peer.hello(kCode).status != 200) state.SkipWithError("hello refused");
  }
}
BENCHMARK(BM_LinkHello)->Unit(benchmark::kMicrosecond);

void BM_Link100SequentialCalls(benchmark::State& state) {
  const auto run = start_server();
  tovik_sf_test::LinkPeer peer(run->port(), true);
  if (peer.hello(kCode).status != 200) state.SkipWithError("hello refused");
  for (auto _ : state) {
    for (int i = 0; i < 100; ++i) {
      if (peer.call("get_characters").status != 200) state.SkipWithError("call refused");
    }
  }
}
BENCHMARK(BM_Link100SequentialCalls)->Unit(benchmark::kMillisecond);

}  // namespace
