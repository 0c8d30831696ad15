// The bot engine's own cost: one cycle over a module pass whose modules do nothing (the update
// answered at once, every wait passing at once), and 50 and 200 bots cycling against loopback fake game
// servers (CPU per cycle, memory per bot).

#include <benchmark/benchmark.h>

#include <spdlog/spdlog.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "app/bot/engine/engine.hpp"
#include "app/bot/registries/registries.hpp"
#include "bench/quiet_logs.hpp"
#include "core/http/game_client.hpp"
#include "tests/fakes/game_server.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_ca.hpp"

namespace {

using namespace tovik_sf_lib::bot;
namespace files = tovik_sf_lib::files;
using tovik_sf_core::GameError;

using tsf_bench::quiet_logs;

// Sleeps pass at once (a stop still ends them); `real` adds a real pause per sleep.
class BenchClock final : public tovik_sf_core::clock::Clock {
 public:
  explicit BenchClock(std::chrono::microseconds real = {}) : real_(real) {}
  SystemTime system_now() const override { return inner_.system_now(); }
  SteadyTime steady_now() const override { return inner_.steady_now(); }
  bool sleep_for(Duration duration, std::stop_token stop) override {
    if (stop.stop_requested()) return false;
    if (real_.count() > 0) std::this_thread::sleep_for(real_);
    inner_.advance(duration);
    return !stop.stop_requested();
  }
  bool sleep_until(SteadyTime deadline, std::stop_token stop) override {
    return sleep_for(deadline - steady_now(), stop);
  }

 private:
  tovik_sf_test::FakeClock inner_;
  std::chrono::microseconds real_;
};

std::shared_ptr<tovik_sf_lib::SessionSlot> bench_slot() {
  auto slot = std::make_shared<tovik_sf_lib::SessionSlot>();
  auto session = std::make_shared<tovik_sf_core::session::Session>();
  session->server_url = *tovik_sf_core::Url::parse("https://s1.sfgame.net/");
  session->login_data = tovik_sf_core::session::DirectLogin{"Anna", ""};
  session->game_state.emplace();
  slot->session = std::move(session);
  return slot;
}

void BM_EngineCycleOverAnEmptyPass(benchmark::State& state) {
  quiet_logs();
  BenchClock clock;
  tovik_sf_test::TempDir dir;
  Registries regs(clock, files::fixed_data_folder(dir.path()));
  BotConfig config;
  config.humanize_enabled = false;
  const int cycles = 1000;
  std::int64_t total = 0;
  std::chrono::nanoseconds spent{0};
  for (auto _ : state) {
    std::stop_source stop;
    int left = cycles + 1;  // the start-up's update too
    // Every send of the bot, the modules' too, is answered at once; the updates count the cycles.
    engine::hooks().send = [&](auto&, const tovik_sf_core::command::Command& command,
                               std::stop_token) -> std::expected<void, GameError> {
      if (command.kind() != tovik_sf_core::command::CommandKind::Update) return {};
      if (--left < 0) {
        stop.request_stop();
        return std::unexpected(GameError::cancelled());
      }
      return {};
    };
    BotCells cells{std::make_shared<Cell<BotConfig>>(config),
                   std::make_shared<Cell<BotStatus>>(BotStatus::running()),
                   std::make_shared<Cell<std::string>>(""), std::make_shared<Cell<std::uint8_t>>(kNoModule)};
    tovik_sf_lib::AppState app;
    engine::BotInputs inputs{"Anna@s1.sfgame.net", bench_slot(), cells, app.notifier(),
                             EngineEnv{&clock, &regs, files::fixed_data_folder(dir.path()), nullptr}};
    const auto begin = std::chrono::steady_clock::now();
    engine::run_loop(stop.get_token(), inputs);
    spent += std::chrono::steady_clock::now() - begin;
    total += cycles;
  }
  engine::hooks() = {};
  state.SetItemsProcessed(total);
  // Wall time of the loop alone, in microseconds (an inverted rate would give seconds).
  state.counters["us_per_cycle"] =
      total > 0 ? std::chrono::duration<double, std::micro>(spent).count() / static_cast<double>(total) : 0;
}
BENCHMARK(BM_EngineCycleOverAnEmptyPass)->Unit(benchmark::kMillisecond);

long rss_kib() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Run at 50 and 200 bots: the CPU per cycle should barely grow with the number of bots.
void BM_EngineBotsAgainstTheFakeServers(benchmark::State& state) {
  quiet_logs();
  const auto kBots = static_cast<int>(state.range(0));
  // A fake server's HTTP workers each hold one kept-alive connection, so one server answers about
  // as many bots as it has workers (8): a server for every four bots keeps the bots from queueing.
  constexpr int kBotsPerServer = 4;
  tovik_sf_test::TestCa ca;
  std::vector<std::unique_ptr<tovik_sf_fake::FakeGameServer>> servers;
  tovik_sf_test::FakeClock login_clock;
  tovik_sf_core::random::SeededRandom random(5);
  tovik_sf_test::TempDir dir;
  Registries regs(login_clock, files::fixed_data_folder(dir.path()));
  std::vector<std::shared_ptr<tovik_sf_lib::SessionSlot>> slots;
  for (int i = 0; i < kBots; ++i) {
    if (i % kBotsPerServer == 0) {
      servers.push_back(std::make_unique<tovik_sf_fake::FakeGameServer>(
          ca, tovik_sf_fake::FakeGameServer::Flavour::Modern,
          std::vector<std::string>{std::string(tovik_sf_fake::FakeWorld::kOfficialHost)}));
      // Each request is recorded; a few suffice, and the log must not grow with the run.
      servers.back()->limit_request_log(16);
      // A session's client takes the mapping in force when it is made: the next bots' sessions
      // reach the new server.
      const auto mapped = tovik_sf_test::loopback_client_options(
          servers.back()->http(), {std::string(tovik_sf_fake::FakeWorld::kOfficialHost)});
      tovik_sf_core::http::set_test_adjustment([mapped](tovik_sf_core::http::HttpClientOptions& options) {
        options.connect_to = mapped.connect_to;
        options.extra_ca_file = mapped.extra_ca_file;
        options.only_extra_ca = true;
      });
    }
    auto opened = tovik_sf_core::session::open_direct_session(
        {}, tovik_sf_fake::FakeWorld::kUser, tovik_sf_fake::FakeWorld::kPassword,
        tovik_sf_fake::FakeWorld::kOfficialHost, {&login_clock, &random});
    if (!opened) {
      state.SkipWithError("a login failed");
      return;
    }
    auto slot = std::make_shared<tovik_sf_lib::SessionSlot>();
    slot->session = std::make_shared<tovik_sf_core::session::Session>(std::move(*opened));
    slots.push_back(std::move(slot));
  }
  BotConfig config;
  config.humanize_enabled = false;
  tovik_sf_lib::AppState app;
  for (auto _ : state) {
    std::vector<std::unique_ptr<BenchClock>> clocks;
    std::vector<std::shared_ptr<BotHandle>> bots;
    const std::uint64_t before_requests = tovik_sf_core::session::requests_sent();
    const long rss_before = rss_kib();
    const double cpu_before = cpu_seconds();
    for (auto& slot : slots) {
      // Each cycle waits 5 s of bot time in 1 s slices; 1 ms of real time per slice.
      clocks.push_back(std::make_unique<BenchClock>(std::chrono::milliseconds(1)));
      slot->session->env.clock = clocks.back().get();
      bots.push_back(engine::start(
          config, slot, app.notifier(),
          EngineEnv{clocks.back().get(), &regs, files::fixed_data_folder(dir.path()), nullptr}));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const long rss_running = rss_kib();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    for (auto& bot : bots)
      bot->cancel.request_stop();
    for (auto& bot : bots)
      engine::stop(*bot);
    const double cpu = cpu_seconds() - cpu_before;
    const std::uint64_t after_requests = tovik_sf_core::session::requests_sent();
    const double cycles = static_cast<double>(after_requests - before_requests);
    state.counters["cycles"] = cycles;
    state.counters["cpu_us_per_cycle"] = cycles > 0 ? cpu * 1e6 / cycles : 0;
    state.counters["kib_per_bot"] = static_cast<double>(rss_running - rss_before) / kBots;
  }
  tovik_sf_core::http::set_test_adjustment({});
}
BENCHMARK(BM_EngineBotsAgainstTheFakeServers)
    ->Arg(50)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace
