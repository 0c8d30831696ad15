// The link server under hostile loads from the local network, played over loopback addresses: what
// share of a paired peer's calls (one every 200 ms) is answered, and within a second, and how many
// of the new peers pairing once a second succeed. Every attacker runs at full speed and opens a
// closed connection again at once. Run by hand, one load at a time, e.g.
//   tovik_sf_bench --benchmark_filter='BM_LinkUnder/load:0/seconds:20/'
// The server runs on half the cores the process may use and everything else on the other half, as
// if the machines were on a network of their own. Loads: 0, lockout (8 machines x 8 kept-alive
// connections pipelining garbage under half-open sessions), 1, hellos from 64 machines on 8
// threads, 2, shared NAT (the same from the paired peer's own address), 3-6, idle connections (9 x
// 8, 8 x 9, 100 and 200 from 4 per machine), 7, 200 machines with a GET each, 8-9,
// connect-and-close churn (64 x 8, 200 x 16), 10, the lockout under an id never issued, 11, the
// lockout with 32 slow heads and 32 slow bodies, 12, hellos rotating through 60,000 machines, 13-16,
// idle connections at once: 500 from 500 machines, 1,000 from 1,000, 4,000 from 1,000 and 1,000
// from 250, 17, all of them at once, 18-19, first POST heads declaring 4 KiB whose bodies never
// come, one from each of 320 and of 1,000 machines, 20-21, first POST heads declaring 4 KiB whose
// bodies begin with the paired session's id, `{"sid":"<id>","ctr":`, and go on a digit every
// 200 ms, one from each of 320 machines and eight from each of 10. Under the hello floods the newcomer also takes 100 ms and a
// second between its hello and its first call (pause_ms), and two devices may pair together from
// its address (devices). Every newcomer stays paired, so past 63 of them the table (64 sessions,
// paired ones never evicted) refuses the rest with 429: counted apart as table_full; a refusal
// because every half-open place was too young (all_young) is a failure. The paired peer sends its
// calls whole (peer:0), its head first and its body 10, 30, 100 and 300 ms later in turn (peer:1,
// in time within a second plus the gap), or as a browser, a preflight on a connection of its own
// before each call (peer:2), or writes each whole call 10, 30 and 300 ms after its connection was
// made in turn (peer:3). The newcomers come from 127.0.0.1 (newcomers:0), or each from a machine
// never seen before (newcomers:1). The server runs on half the cores (server_cores:0) or on one
// (server_cores:1).

#include <benchmark/benchmark.h>
#include <sched.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "app/link/server.hpp"
#include "tests/app/link/link_attack.hpp"
#include "tests/support/link_peer.hpp"

namespace {

namespace attack = tovik_sf_test::link_attack;

constexpr char kLoadCode[] = "7K3M9QRSTVWX2AB4";

tovik_sf_lib::dispatch::CommandResult no_characters(tovik_sf_lib::dispatch::CommandContext&,
                                                    const nlohmann::json&) {
  return tovik_sf_lib::dispatch::ReplyJson::array();
}

enum Load {
  kLockout,
  kHellos,
  kSharedNat,
  kIdle9x8,
  kIdle8x9,
  kIdle100,
  kIdle200,
  kGet200,
  kChurn64x8,
  kChurn200x16,
  kLockoutNeverIssued,
  kLockoutSlow,
  kRotating,
  kIdle500of500,
  kIdle1000of1000,
  kIdle4000of1000,
  kIdle1000of250,
  kEverything,
  kBodiless320,
  kBodiless1000,
  kNamingSession320,
  kNamingSession10x8,
};

// The server and the machines attacking it on separate cores, half of those this process may use
// each, as they would be on a real network: the threads started next inherit the set.
enum class Side { Server, Machines, Both };
// With `server_cores` 1 the server has one core of its own and the machines the rest.
void run_on(Side side, int server_cores = 0) {
  static const cpu_set_t all = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof(set), &set);
    return set;
  }();
  const int count = CPU_COUNT(&all);
  if (count < 2 || side == Side::Both) {
    sched_setaffinity(0, sizeof(all), &all);
    return;
  }
  cpu_set_t half;
  CPU_ZERO(&half);
  for (int cpu = 0, seen = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &all)) continue;
    if ((seen++ < (server_cores > 0 ? server_cores : count / 2)) == (side == Side::Server))
      CPU_SET(cpu, &half);
  }
  sched_setaffinity(0, sizeof(half), &half);
}

void BM_LinkUnder(benchmark::State& state) {
  const auto load = static_cast<Load>(state.range(0));
  const auto length = std::chrono::seconds(state.range(1));
  const auto pause = std::chrono::milliseconds(state.range(2));
  attack::Shapes shapes;
  if (state.range(3) == 1)
    shapes.gaps = {std::chrono::milliseconds(10), std::chrono::milliseconds(30),
                   std::chrono::milliseconds(100), std::chrono::milliseconds(300)};
  if (state.range(3) == 3)
    shapes.late = {std::chrono::milliseconds(10), std::chrono::milliseconds(30),
                   std::chrono::milliseconds(300)};
  shapes.preflight = state.range(3) == 2;
  shapes.devices = static_cast<int>(state.range(4));
  // Past the machines of every load.
  if (state.range(5) == 1) shapes.newcomers_from = 1'000'000;
  tovik_sf_lib::link::server::StartOptions options;
  options.code = kLoadCode;
  options.bind_address = "127.0.0.1";
  options.table = {{"get_characters", tovik_sf_lib::dispatch::CommandKind::async, no_characters}};
  const int server_cores = static_cast<int>(state.range(6));
  run_on(Side::Server, server_cores);
  auto run = tovik_sf_lib::link::server::start(std::move(options));
  run_on(Side::Machines, server_cores);
  if (!run) {
    state.SkipWithError("the server did not start");
    return;
  }
  const auto port = (*run)->port();
  for (auto _ : state) {
    tovik_sf_test::LinkPeer peer(port);
    if (peer.hello(kLoadCode).status != 200 || peer.call("get_characters").status != 200) {
      state.SkipWithError("no pairing before the load");
      return;
    }
    using Kind = attack::ConnectionLoad::Kind;
    std::optional<attack::LockoutAttack> lockout;
    std::vector<std::unique_ptr<attack::ConnectionLoad>> loads;
    const auto add = [&](Kind kind, int addresses, int per_address, int first) {
      loads.push_back(std::make_unique<attack::ConnectionLoad>(port, kind, addresses, per_address, first, 32,
                                                               peer.sid()));
    };
    const bool all = load == kEverything;
    // Hellos as fast as they are answered, on this many threads.
    const int flood_threads = all ? 4 : 8;
    if (load == kLockout || load == kLockoutSlow || all) lockout.emplace(port, 8, 8);
    if (load == kLockoutNeverIssued) lockout.emplace(port, 8, 8, false);
    std::vector<std::unique_ptr<attack::HelloFlood>> floods;
    const auto flood = [&](int addresses, int first) {
      floods.push_back(std::make_unique<attack::HelloFlood>(port, 0, addresses, first, flood_threads));
    };
    if (load == kHellos || all) flood(64, 10);
    if (load == kSharedNat || all) flood(1, 1);
    if (load == kRotating || all) flood(60'000, 100'000);
    if (load == kIdle9x8 || all) add(Kind::Idle, 9, 8, 100);
    if (load == kIdle8x9) add(Kind::Idle, 8, 9, 100);
    if (load == kIdle100) add(Kind::Idle, 25, 4, 100);
    if (load == kIdle200 || all) add(Kind::Idle, 50, 4, 2000);
    if (load == kGet200 || all) add(Kind::Get, 200, 1, 300);
    if (load == kChurn64x8 || all) add(Kind::Churn, 64, 8, 600);
    if (load == kChurn200x16) add(Kind::Churn, 200, 16, 600);
    if (load == kLockoutSlow || all) {
      add(Kind::SlowHead, 4, 8, 700);
      add(Kind::SlowBody, 4, 8, 710);
    }
    if (load == kIdle500of500) add(Kind::Idle, 500, 1, 1000);
    if (load == kIdle1000of1000 || all) add(Kind::Idle, 1000, 1, 1000);
    if (load == kIdle4000of1000) add(Kind::Idle, 1000, 4, 1000);
    if (load == kIdle1000of250) add(Kind::Idle, 250, 4, 1000);
    if (load == kBodiless320) add(Kind::Bodiless, 320, 1, 3000);
    if (load == kBodiless1000) add(Kind::Bodiless, 1000, 1, 3000);
    if (load == kNamingSession320) add(Kind::NamingSession, 320, 1, 3000);
    if (load == kNamingSession10x8) add(Kind::NamingSession, 10, 8, 3000);
    // The load settles first: the table and the connections fill.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const auto figures = attack::serve_during(port, kLoadCode, peer, length, pause, {}, shapes);
    const auto share = [](long part, long whole) { return whole ? 100.0 * part / whole : 0.0; };
    state.counters["calls"] = static_cast<double>(figures.calls);
    state.counters["answered_pct"] = share(figures.answered, figures.calls);
    state.counters["within_1s_pct"] = share(figures.answered_in_time, figures.calls);
    state.counters["pairings"] = static_cast<double>(figures.pairings);
    state.counters["paired_pct"] = share(figures.paired, figures.pairings);
    // Of the pairings the table had room for, the goal's figure.
    state.counters["paired_room_pct"] = share(figures.paired, figures.pairings - figures.table_full);
    if (shapes.gaps.size() > 1 || shapes.late.size() > 1)
      for (const auto& [gap, counts] : figures.by_gap)
        state.counters["in_time_pct_gap" + std::to_string(gap)] = share(counts.second, counts.first);
    state.counters["all_young"] = static_cast<double>(figures.all_young);
    state.counters["table_full"] = static_cast<double>(figures.table_full);
    state.counters["slowest_ms"] = static_cast<double>(figures.slowest.count());
    for (const auto& [what, count] : figures.failures)
      std::fprintf(stderr, "  %s: %ld\n", what.c_str(), count);
    for (const auto& [what, count] : figures.refusals)
      std::fprintf(stderr, "    %s: %ld\n", what.c_str(), count);
    // Once the load has gone: a call, and the stop of the server with the end of its run.
    lockout.reset();
    floods.clear();
    loads.clear();
    const auto ms_since = [](std::chrono::steady_clock::time_point start) {
      return static_cast<double>(
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
              .count());
    };
    auto start = std::chrono::steady_clock::now();
    state.counters["after_ok"] = peer.call("get_characters").status == 200;
    state.counters["after_ms"] = ms_since(start);
    start = std::chrono::steady_clock::now();
    (*run)->stop();
    run->reset();
    state.counters["stop_ms"] = ms_since(start);
  }
  run_on(Side::Both);
}
void link_loads(benchmark::internal::Benchmark* b) {
  for (int load = kLockout; load <= kEverything; ++load)
    for (int seconds : {20, 90})
      for (int pause_ms : {0, 100, 1000})
        for (int peer : {0, 1, 2})
          for (int devices : {1, 2}) {
            const bool hellos = load == kHellos || load == kSharedNat || load == kRotating;
            if ((pause_ms == 0 || hellos) && (devices == 1 || load == kRotating || load == kEverything) &&
                (peer != 2 || load == kSharedNat || load == kEverything))
              b->Args({load, seconds, pause_ms, peer, devices, 0, 0});
          }
  for (int seconds : {20, 90}) {
    for (int load : {kBodiless320, kBodiless1000})
      for (int peer : {0, 1, 2})
        b->Args({load, seconds, 0, peer, 1, 0, 0});
    b->Args({kIdle4000of1000, seconds, 0, 3, 1, 0, 0});
    b->Args({kRotating, seconds, 0, 0, 1, 1, 0});
  }
  for (int seconds : {20, 90}) {
    for (int load : {kNamingSession320, kNamingSession10x8})
      for (int peer : {0, 1, 2})
        b->Args({load, seconds, 0, peer, 1, 1, 1});
    for (int peer : {0, 1, 2})
      b->Args({kBodiless1000, seconds, 0, peer, 1, 0, 1});
  }
}
BENCHMARK(BM_LinkUnder)
    ->ArgNames({"load", "seconds", "pause_ms", "peer", "devices", "newcomers", "server_cores"})
    ->Apply(link_loads)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
