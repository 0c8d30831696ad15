// Start-up and idle memory of the program next to a bare WebKitGTK window: the time from the
// process start to the page reporting ready, and the memory of the process with its web
// processes (PSS, so shared libraries count once) a while after; and the time until the login
// screen is drawn, seen through WebKitWebDriver as a user would see it. Needs a display (run it
// under xvfb-run); each run uses a fresh data folder.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/process_tree.hpp"
#include "tests/support/webdriver.hpp"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kIdleWait = std::chrono::seconds(3);
constexpr auto kReadyLimit = std::chrono::seconds(60);

struct Child {
  pid_t pid = -1;
  int out = -1;
};

Child spawn(const std::string& program, const std::filesystem::path& config_home) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("XDG_CONFIG_HOME", config_home.c_str(), 1);
    ::setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
    ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    ::setenv("NO_AT_BRIDGE", "1", 0);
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

double pss_mib(const std::set<pid_t>& pids) {
  double kib = 0;
  for (pid_t pid : pids)
    kib += static_cast<double>(tovik_sf_test::proc_number(pid, "smaps_rollup", "Pss:").value_or(0));
  return kib / 1024.0;
}

void run_start(benchmark::State& state, const std::string& program, const std::string& marker) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("needs a display (run under xvfb-run)");
    return;
  }
  double ready_ms = 0, memory = 0;
  int runs = 0;
  for (auto _ : state) {
    const auto home = std::filesystem::temp_directory_path() / ("tsf-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    const auto started = Clock::now();
    Child child = spawn(program, home);
    const bool ready = wait_for_line(child.out, marker);
    const auto elapsed = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    state.PauseTiming();
    if (ready) {
      std::this_thread::sleep_for(kIdleWait);
      memory += pss_mib(tree(child.pid));
      ready_ms += elapsed;
      ++runs;
    }
    const auto members = tree(child.pid);
    for (pid_t pid : members)
      ::kill(pid, SIGKILL);
    ::waitpid(child.pid, nullptr, 0);
    ::close(child.out);
    std::filesystem::remove_all(home);
    state.ResumeTiming();
    if (!ready) {
      state.SkipWithError("the page never reported ready");
      return;
    }
  }
  state.counters["ready_ms"] = ready_ms / runs;
  state.counters["idle_pss_MiB"] = memory / runs;
}

void BM_StartToPageReady_TovikSf(benchmark::State& state) {
  run_start(state, TSF_PROGRAM_PATH, "The page reported ready");
}
void BM_StartToPageReady_BareWebKitWindow(benchmark::State& state) {
  run_start(state, TSF_BARE_WINDOW_PATH, "page ready");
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
      auto session = driver.start_session(TSF_PROGRAM_PATH, {"--automation"});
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

}  // namespace
