// The bot engine's own cost: one cycle over a module pass whose modules do nothing (the update
// answered at once, every wait passing at once), and 50 and 200 bots cycling against loopback fake game
// servers (CPU per cycle, the bots' threads apart from the fakes', after a warm-up; memory per bot;
// the longest pause of any bot; the fewest requests a bot had answered against the median bot's).
//
// The game servers are other machines. With TSF_FAKE_CPUS (a list such as "2,3") the fakes' threads
// run on those CPUs, so `TSF_FAKE_CPUS=2,3 taskset -c 0,1` measures the bots on two cores of their
// own; without it the fakes share the bots' cores (they take about a third of them).
//
// The bots' files go to a folder under TMPDIR. At 200 bots the bots' clocks run about 60 times as
// fast as real time (the counter bot_time_over_real), so each bot saves its statistics (due every
// 30 s of its time) about twice a second, 60 times as often as in real use: the disk's flushes
// and the kernel's queue for the statistics folder show in the pauses. `TMPDIR=/dev/shm` keeps
// the files in memory, leaving the bots' own work; the counter files_in_memory says which ran.

#include <benchmark/benchmark.h>

#include <fmt/format.h>
#include <linux/magic.h>
#include <pthread.h>
#include <sched.h>
#include <spdlog/spdlog.h>
#include <sys/resource.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#include "app/bot/engine/engine.hpp"
#include "app/bot/registries/registries.hpp"
#include "bench/quiet_logs.hpp"
#include "bench/still_clock.hpp"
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

// Sleeps pass at once (a stop still ends them); `real` adds a real pause per sleep. Once measuring,
// it keeps the longest real time its bot went between two sleeps (a bot sleeps several times a
// cycle, so a long gap is a bot held up).
class BenchClock final : public tovik_sf_core::clock::Clock {
 public:
  explicit BenchClock(std::chrono::microseconds real = {}) : real_(real) {}
  SystemTime system_now() const override { return inner_.system_now(); }
  SteadyTime steady_now() const override { return inner_.steady_now(); }
  bool sleep_for(Duration duration, std::stop_token stop) override {
    note_gap(real_now());
    if (stop.stop_requested()) return false;
    if (real_.count() > 0) std::this_thread::sleep_for(real_);
    inner_.advance(duration);
    advanced_.fetch_add(std::chrono::duration_cast<std::chrono::nanoseconds>(duration).count());
    last_sleep_.store(real_now());
    sleeps_.fetch_add(1);
    return !stop.stop_requested();
  }
  bool sleep_until(SteadyTime deadline, std::stop_token stop) override {
    return sleep_for(deadline - steady_now(), stop);
  }

  std::uint64_t sleeps() const { return sleeps_.load(); }
  // The bot time its sleeps have passed.
  std::chrono::nanoseconds advanced() const { return std::chrono::nanoseconds(advanced_.load()); }
  // From now on gaps count, each from this moment at the earliest.
  void measure_from_now() {
    longest_gap_.store(0);
    from_.store(real_now());
  }
  // The longest gap since `measure_from_now`, the one still open included.
  std::chrono::nanoseconds longest_gap() {
    note_gap(real_now());
    return std::chrono::nanoseconds(longest_gap_.load());
  }

 private:
  static std::int64_t real_now() { return std::chrono::steady_clock::now().time_since_epoch().count(); }
  void note_gap(std::int64_t now) {
    const auto from = from_.load();
    if (from == 0) return;
    const auto gap = now - std::max(from, last_sleep_.load());
    auto longest = longest_gap_.load();
    while (gap > longest && !longest_gap_.compare_exchange_weak(longest, gap)) {
    }
  }

  tovik_sf_test::FakeClock inner_;
  std::chrono::microseconds real_;
  std::atomic<std::int64_t> last_sleep_{0};
  std::atomic<std::int64_t> from_{0};
  std::atomic<std::int64_t> longest_gap_{0};
  std::atomic<std::uint64_t> sleeps_{0};
  std::atomic<std::int64_t> advanced_{0};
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

// The CPU time the bots' own threads have used so far, the fake servers' threads left out.
double bots_cpu_seconds(const std::vector<std::shared_ptr<BotHandle>>& bots) {
  double total = 0;
  for (const auto& bot : bots) {
    std::lock_guard lock(bot->task_lock);
    clockid_t clock{};
    timespec used{};
    if (bot->task && pthread_getcpuclockid(bot->task->native_handle(), &clock) == 0 &&
        clock_gettime(clock, &used) == 0)
      total += static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
  }
  return total;
}

// The CPUs named in TSF_FAKE_CPUS, or nothing.
std::optional<cpu_set_t> fake_cpus() {
  const char* listed = std::getenv("TSF_FAKE_CPUS");
  if (listed == nullptr) return std::nullopt;
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  for (std::string_view rest = listed; !rest.empty();) {
    const auto comma = rest.find(',');
    const auto item = rest.substr(0, comma);
    int cpu = -1;
    const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), cpu);
    if (error == std::errc{} && end == item.data() + item.size() && cpu >= 0 && cpu < CPU_SETSIZE)
      CPU_SET(cpu, &cpus);
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
  }
  if (CPU_COUNT(&cpus) == 0) return std::nullopt;
  return cpus;
}

// Every thread but the bots' and this one onto `cpus`: the fake servers' listeners and their
// connections' threads (a connection made later starts from its listener and stays there).
void move_fakes_to(const cpu_set_t& cpus) {
  const pid_t self = ::gettid();
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    pid_t tid = 0;
    const auto file = task.path().filename().string();
    std::from_chars(file.data(), file.data() + file.size(), tid);
    if (name == "bot" || tid == self || tid == 0) continue;
    ::sched_setaffinity(tid, sizeof cpus, &cpus);
  }
}

// Run at 50 and 200 bots: the CPU per cycle should barely grow with the number of bots.
void BM_EngineBotsAgainstTheFakeServers(benchmark::State& state) {
  quiet_logs();
  const auto kBots = static_cast<int>(state.range(0));
  // A server for every four bots, each of its connections served on a thread of its own.
  constexpr int kBotsPerServer = 4;
  tovik_sf_test::TestCa ca;
  std::vector<std::unique_ptr<tovik_sf_fake::FakeGameServer>> servers;
  tovik_sf_test::FakeClock login_clock;
  tovik_sf_core::random::SeededRandom random(5);
  tovik_sf_test::TempDir dir;
  // The program's registries read the system clock, which takes no lock; a test clock shared by
  // every bot's registry calls would make its mutex the one they all wait for.
  tsf_bench::StillClock registries_clock(tovik_sf_test::FakeClock::default_start(), {});
  Registries regs(registries_clock, files::fixed_data_folder(dir.path()));
  std::vector<std::shared_ptr<tovik_sf_lib::SessionSlot>> slots;
  for (int i = 0; i < kBots; ++i) {
    if (i % kBotsPerServer == 0) {
      servers.push_back(std::make_unique<tovik_sf_fake::FakeGameServer>(
          ca, tovik_sf_fake::FakeGameServer::Flavour::Modern,
          std::vector<std::string>{std::string(tovik_sf_fake::FakeWorld::kOfficialHost)}));
      // Each request is recorded; a few suffice, and the log must not grow with the run.
      servers.back()->limit_request_log(16);
      // As a game server: a bot that waited for the CPU finds its connection (and TLS session) still there.
      servers.back()->http().keep_idle_connections(std::chrono::seconds(60));
      // A remote server's compression is no work of the bots' machine.
      servers.back()->http().answer_uncompressed();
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
    // A character of its own, as every bot of the program has: bots of one character would share
    // its files (statistics, fight history) and wait for each other's saves.
    const std::string user = fmt::format("{}{}", tovik_sf_fake::FakeWorld::kUser, i);
    auto opened = tovik_sf_core::session::open_direct_session({}, user, tovik_sf_fake::FakeWorld::kPassword,
                                                              tovik_sf_fake::FakeWorld::kOfficialHost,
                                                              {&login_clock, &random});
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
  // Each bot's answered requests, to see whether some bots get far fewer turns than the others.
  std::map<const tovik_sf_core::session::Session*, std::atomic<std::uint64_t>> answered_by_bot;
  for (const auto& slot : slots)
    answered_by_bot[slot->session.get()];
  engine::hooks().send = [&answered_by_bot](tovik_sf_core::session::Session& session,
                                            const tovik_sf_core::command::Command& command,
                                            std::stop_token stop) -> std::expected<void, GameError> {
    auto sent = session.send_command(command, stop);
    if (!sent) return std::unexpected(sent.error());
    answered_by_bot.at(&session).fetch_add(1, std::memory_order_relaxed);
    return {};
  };
  const auto answered_each = [&answered_by_bot] {
    std::vector<std::uint64_t> counts;
    for (const auto& [session, count] : answered_by_bot)
      counts.push_back(count.load());
    return counts;
  };
  const auto requests_answered = [&servers] {
    std::uint64_t total = 0;
    for (const auto& server : servers)
      total += server->http().received_total();
    return total;
  };
  for (auto _ : state) {
    std::vector<std::unique_ptr<BenchClock>> clocks;
    std::vector<std::shared_ptr<BotHandle>> bots;
    const long rss_before = rss_kib();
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
    // Warm-up: each bot's first pass does far more than a cycle; the window starts after it, once
    // every bot has reached its first sleep (on a loaded machine that can take longer).
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    const auto warm_by = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < warm_by &&
           !std::all_of(clocks.begin(), clocks.end(), [](const auto& clock) { return clock->sleeps() > 0; }))
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto fakes_apart = fake_cpus();
    if (fakes_apart) move_fakes_to(*fakes_apart);
    const double cpu_before = cpu_seconds();
    const double bots_cpu_before = bots_cpu_seconds(bots);
    const std::uint64_t requests_before = requests_answered();
    const auto each_before = answered_each();
    std::chrono::nanoseconds bot_time_before{0};
    for (auto& clock : clocks) {
      clock->measure_from_now();
      bot_time_before += clock->advanced();
    }
    const auto window_start = std::chrono::steady_clock::now();
    // Long enough for many saves of the shared registries (the module habits save every 200 runs).
    std::this_thread::sleep_for(std::chrono::seconds(6));
    const auto window = std::chrono::steady_clock::now() - window_start;
    std::chrono::nanoseconds bot_time{0};
    for (auto& clock : clocks)
      bot_time += clock->advanced();
    bot_time -= bot_time_before;
    const double cpu = cpu_seconds() - cpu_before;
    const double bots_cpu = bots_cpu_seconds(bots) - bots_cpu_before;
    const auto cycles = static_cast<double>(requests_answered() - requests_before);
    auto each = answered_each();
    for (std::size_t i = 0; i < each.size(); ++i)
      each[i] -= each_before[i];
    std::chrono::nanoseconds longest_pause{0};
    for (auto& clock : clocks)
      longest_pause = std::max(longest_pause, clock->longest_gap());
    for (auto& bot : bots)
      bot->cancel.request_stop();
    for (auto& bot : bots)
      engine::stop(*bot);
    const auto per_cycle = [cycles](double seconds) { return cycles > 0 ? seconds * 1e6 / cycles : 0; };
    state.counters["cycles"] = cycles;
    state.counters["fakes_apart"] = fakes_apart ? 1 : 0;
    // How much faster than real time the bots' clocks ran, on average.
    state.counters["bot_time_over_real"] =
        static_cast<double>(bot_time.count()) / static_cast<double>(window.count()) / kBots;
    struct statfs where {};
    state.counters["files_in_memory"] =
        ::statfs(dir.path().c_str(), &where) == 0 && where.f_type == TMPFS_MAGIC ? 1 : 0;
    // The whole process; then the bots' threads alone, and the rest (the fake servers' threads).
    state.counters["cpu_us_per_cycle"] = per_cycle(cpu);
    state.counters["bot_cpu_us_per_cycle"] = per_cycle(bots_cpu);
    state.counters["fake_cpu_us_per_cycle"] = per_cycle(cpu - bots_cpu);
    state.counters["kib_per_bot"] = static_cast<double>(rss_running - rss_before) / kBots;
    // The longest real time any bot went without reaching its next sleep (goal: under 1 s).
    state.counters["longest_pause_ms"] = std::chrono::duration<double, std::milli>(longest_pause).count();
    // The bot with the fewest answered requests against the median bot (goal: at least 0.8).
    std::sort(each.begin(), each.end());
    const double median = each.empty() ? 0 : static_cast<double>(each[each.size() / 2]);
    state.counters["weakest_over_median"] = median > 0 ? static_cast<double>(each.front()) / median : 0;
  }
  engine::hooks() = {};
  tovik_sf_core::http::set_test_adjustment({});
}
BENCHMARK(BM_EngineBotsAgainstTheFakeServers)
    ->Arg(50)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace
