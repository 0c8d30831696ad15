// Start-up and idle memory of the program next to a bare WebKitGTK window: the time from the
// process start to the page reporting ready, and the memory of the process with its web
// processes (PSS, so shared libraries count once, and the private pages alone) a while after; and
// the time until the login screen is drawn, seen through WebKitWebDriver as a user would see it.
// Needs a display (run it under xvfb-run); each run uses a fresh data folder.
//
// The comparison starts the two in turn, pinned to the same processors, and reports the median and
// the range of each figure. TSF_BENCH_ROUNDS sets the number of rounds (7), TSF_BENCH_CPUS the
// processors ("2-5" or "2,3,4"; the first four this process may use), TSF_BENCH_PROGRAM another
// build of the program to measure (an older one, to compare before and after), TSF_BENCH_SEED a
// configuration home each start begins from instead of an empty one.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/process_tree.hpp"
#include "tests/support/webdriver.hpp"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kIdleWait = std::chrono::seconds(3);
constexpr auto kReadyLimit = std::chrono::seconds(60);
constexpr const char* kProgramReady = "The page reported ready";
constexpr const char* kBareReady = "page ready";

const char* program_path() {
  const char* other = std::getenv("TSF_BENCH_PROGRAM");
  return other != nullptr && *other != 0 ? other : TSF_PROGRAM_PATH;
}

// "2-5", "2,3,4" or a mix; empty when the text names none.
std::vector<int> parse_cpus(std::string_view text) {
  std::vector<int> cpus;
  while (!text.empty()) {
    const auto comma = text.find(',');
    const std::string part(text.substr(0, comma));
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    int first = 0, last = 0;
    const int matched = std::sscanf(part.c_str(), "%d-%d", &first, &last);
    if (matched != 1 && matched != 2) continue;
    if (matched == 1) last = first;
    for (int cpu = first; cpu <= last && cpu < CPU_SETSIZE; ++cpu)
      if (cpu >= 0) cpus.push_back(cpu);
  }
  return cpus;
}

// The processors every start is pinned to, so the two programs get the same share of the machine.
cpu_set_t pinned_cpus() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ::sched_getaffinity(0, sizeof allowed, &allowed);
  std::vector<int> wanted;
  if (const char* named = std::getenv("TSF_BENCH_CPUS")) wanted = parse_cpus(named);
  if (wanted.empty()) {
    for (int cpu = 0; cpu < CPU_SETSIZE && wanted.size() < 4; ++cpu)
      if (CPU_ISSET(cpu, &allowed)) wanted.push_back(cpu);
  }
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int cpu : wanted)
    CPU_SET(cpu, &set);
  return set;
}

std::string describe(const cpu_set_t& set) {
  std::string text;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &set)) continue;
    if (!text.empty()) text += ',';
    text += std::to_string(cpu);
  }
  return text;
}

struct Child {
  pid_t pid = -1;
  int out = -1;
};

Child spawn(const std::string& program, const std::filesystem::path& config_home, const cpu_set_t& cpus) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The web processes inherit the pinning.
    ::sched_setaffinity(0, sizeof cpus, &cpus);
    ::setenv("XDG_CONFIG_HOME", config_home.c_str(), 1);
    ::setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
    ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    ::setenv("NO_AT_BRIDGE", "1", 0);
    // Whatever the program asks of the network at start fails at once, on every machine alike.
    ::setenv("HTTPS_PROXY", "http://127.0.0.1:1", 0);
    ::dup2(pipe_fds[1], 1);
    const int null_fd = ::open("/dev/null", O_WRONLY);
    ::dup2(null_fd, 2);
    ::close(pipe_fds[0]);
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  return {pid, pipe_fds[0]};
}

// Reads the child's output until a line holds `marker`.
bool wait_for_line(int fd, const std::string& marker) {
  std::string seen;
  char buffer[4096];
  const auto deadline = Clock::now() + kReadyLimit;
  while (Clock::now() < deadline) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    seen.append(buffer, static_cast<std::size_t>(n));
    if (seen.find(marker) != std::string::npos) return true;
  }
  return false;
}

// The process and every process below it.
std::set<pid_t> tree(pid_t root) {
  auto members = tovik_sf_test::processes_below(root);
  members.insert(root);
  return members;
}

double sum_mib(const std::set<pid_t>& pids, std::initializer_list<std::string_view> lines) {
  double kib = 0;
  for (pid_t pid : pids)
    for (std::string_view line : lines)
      kib += static_cast<double>(tovik_sf_test::proc_number(pid, "smaps_rollup", line).value_or(0));
  return kib / 1024.0;
}

struct Sample {
  double ready_ms = 0;
  double pss_mib = 0;
  double private_mib = 0;
};

// One start: the time to the ready line, then the tree's memory once it has been idle a while.
std::optional<Sample> start_once(const std::string& program, const std::string& marker,
                                 const cpu_set_t& cpus) {
  const auto home = std::filesystem::temp_directory_path() / ("tsf-bench-" + std::to_string(::getpid()));
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home);
  // A configuration home to start from (a data folder with a large history, say), copied fresh for
  // every start.
  if (const char* seed = std::getenv("TSF_BENCH_SEED"); seed != nullptr && *seed != 0)
    std::filesystem::copy(seed, home, std::filesystem::copy_options::recursive);
  const auto started = Clock::now();
  Child child = spawn(program, home, cpus);
  const bool ready = wait_for_line(child.out, marker);
  Sample sample;
  sample.ready_ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
  if (ready) {
    std::this_thread::sleep_for(kIdleWait);
    const auto members = tree(child.pid);
    sample.pss_mib = sum_mib(members, {"Pss:"});
    sample.private_mib = sum_mib(members, {"Private_Clean:", "Private_Dirty:"});
  }
  for (pid_t pid : tree(child.pid))
    ::kill(pid, SIGKILL);
  ::waitpid(child.pid, nullptr, 0);
  ::close(child.out);
  std::filesystem::remove_all(home);
  if (!ready) return std::nullopt;
  return sample;
}

void run_start(benchmark::State& state, const std::string& program, const std::string& marker) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("needs a display (run under xvfb-run)");
    return;
  }
  const cpu_set_t cpus = pinned_cpus();
  double ready_ms = 0, memory = 0, private_memory = 0;
  int runs = 0;
  for (auto _ : state) {
    const auto sample = start_once(program, marker, cpus);
    if (!sample) {
      state.SkipWithError("the page never reported ready");
      return;
    }
    ready_ms += sample->ready_ms;
    memory += sample->pss_mib;
    private_memory += sample->private_mib;
    ++runs;
  }
  state.counters["ready_ms"] = ready_ms / runs;
  state.counters["idle_pss_MiB"] = memory / runs;
  state.counters["idle_private_MiB"] = private_memory / runs;
}

void BM_StartToPageReady_TovikSf(benchmark::State& state) {
  run_start(state, program_path(), kProgramReady);
}
void BM_StartToPageReady_BareWebKitWindow(benchmark::State& state) {
  run_start(state, TSF_BARE_WINDOW_PATH, kBareReady);
}

struct Spread {
  double median = 0, low = 0, high = 0;
};

Spread spread(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  const double median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return {median, values.front(), values.back()};
}

// The program and the bare window in turn (the order swaps every round, so neither always starts
// on a machine the other just warmed), then the medians, ranges and the program's share of the bare
// window's median.
void BM_StartSideBySide(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("needs a display (run under xvfb-run)");
    return;
  }
  int rounds = 7;
  if (const char* named = std::getenv("TSF_BENCH_ROUNDS")) rounds = std::max(1, std::atoi(named));
  const cpu_set_t cpus = pinned_cpus();
  state.SetLabel("cpus " + describe(cpus) + ", " + std::to_string(rounds) + " rounds");
  std::map<std::string, std::vector<double>> figures;
  for (auto _ : state) {
    for (int round = 0; round < rounds; ++round) {
      for (int turn = 0; turn < 2; ++turn) {
        const bool bare = (round + turn) % 2 == 0;
        const auto sample = bare ? start_once(TSF_BARE_WINDOW_PATH, kBareReady, cpus)
                                 : start_once(program_path(), kProgramReady, cpus);
        if (!sample) {
          state.SkipWithError(bare ? "the bare window never reported ready"
                                   : "the page never reported ready");
          return;
        }
        const std::string who = bare ? "bare_" : "tsf_";
        figures[who + "ready_ms"].push_back(sample->ready_ms);
        figures[who + "pss_MiB"].push_back(sample->pss_mib);
        figures[who + "private_MiB"].push_back(sample->private_mib);
      }
    }
  }
  for (const auto& [name, values] : figures) {
    const Spread s = spread(values);
    state.counters[name] = s.median;
    state.counters[name + "_min"] = s.low;
    state.counters[name + "_max"] = s.high;
  }
  for (const char* figure : {"ready_ms", "pss_MiB", "private_MiB"}) {
    const double bare = state.counters[std::string("bare_") + figure];
    if (bare > 0)
      state.counters[std::string("ratio_") + figure] = state.counters[std::string("tsf_") + figure] / bare;
  }
}

#ifdef TSF_BENCH_AUTOMATION
// From the driver's request for a window (which starts the program) to the login screen's first
// drawn frame. It drives the window through WebKitWebDriver, which only the test build's program
// accepts; the start command's build measures the other two.
void BM_StartToLoginScreenDrawn_TovikSf(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("needs a display (run under xvfb-run)");
    return;
  }
  double drawn_ms = 0;
  int runs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const auto home =
        std::filesystem::temp_directory_path() / ("tsf-bench-drawn-" + std::to_string(::getpid()));
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    std::optional<std::string> failed;
    {
      tovik_sf_test::WebDriver driver({{"XDG_CONFIG_HOME", home.string()},
                                       {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"},
                                       {"LIBGL_ALWAYS_SOFTWARE", "1"},
                                       {"NO_AT_BRIDGE", "1"},
                                       {"ASAN_OPTIONS", "detect_leaks=0"},
                                       {"HTTPS_PROXY", "http://127.0.0.1:1"}});
      state.ResumeTiming();
      const auto started = Clock::now();
      auto session = driver.start_session(program_path(), {"--automation"});
      auto screen = session ? driver.wait_for_element(".login-screen", kReadyLimit)
                            : std::expected<std::string, std::string>(std::unexpected(session.error()));
      auto drawn = screen ? driver.execute(
                                "return new Promise((done) => requestAnimationFrame(() => "
                                "requestAnimationFrame(() => done(true))));")
                          : std::expected<nlohmann::json, std::string>(std::unexpected(screen.error()));
      const auto elapsed = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
      state.PauseTiming();
      if (drawn) {
        drawn_ms += elapsed;
        ++runs;
      } else {
        failed = drawn.error();
      }
    }
    std::filesystem::remove_all(home);
    state.ResumeTiming();
    if (failed) {
      state.SkipWithError(failed->c_str());
      return;
    }
  }
  state.counters["login_screen_drawn_ms"] = drawn_ms / runs;
}

BENCHMARK(BM_StartToLoginScreenDrawn_TovikSf)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif
BENCHMARK(BM_StartToPageReady_BareWebKitWindow)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StartToPageReady_TovikSf)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StartSideBySide)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
