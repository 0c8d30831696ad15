// Against the loopback fakes: 100 notices handed over at once from ten threads (how long the callers
// wait, how many remote requests follow, and whether the notice file holds every line), and ten
// marketplace calls, each with its own client as the commands build them (TLS handshakes per call).

#include <benchmark/benchmark.h>

#include <spdlog/spdlog.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "app/commands/marketplace.hpp"
#include "app/notifications/notify.hpp"
#include "app/state.hpp"
#include "core/log.hpp"
#include "tests/fakes/chat_services.hpp"
#include "tests/fakes/maker_service/maker_service.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace notifications = tovik_sf_lib::notifications;

void BM_HundredNoticesAtOnce(benchmark::State& state) {
  // Keeps the cost of writing log lines out of the callers' times.
  tovik_sf_core::log::get("tovik_sf_lib::notifications")->set_level(spdlog::level::off);
  tovik_sf_test::TempDataFolder data;
  tovik_sf_test::TestCa ca;
  tovik_sf_fake::FakeChatServices chat(ca);
  chat.script("/api/webhooks/1/bench", {{204, ""}});
  notifications::RemoteSettings settings;
  // Returns at once as if the full time had passed, so pauses of the sender add nothing to the
  // run.
  settings.sleep = [](std::chrono::milliseconds, std::stop_token) { return true; };
  settings.adjust_http = [&chat](tovik_sf_core::http::HttpClientOptions& o) { chat.adjust(o); };
  notifications::configure_remote_sender(settings);
  tovik_sf_lib::AppState app;
  app.channel_texts->texts.discord_webhook = "https://discord.com/api/webhooks/1/bench";
  const auto notifier = app.notifier();

  double slowest_caller_us = 0;
  std::size_t handed = 0;
  for (auto _ : state) {
    // Sized before the threads start: each thread writes only its own element, so no lock is
    // needed, and the values are read after all threads are joined.
    std::vector<double> caller_us(10);
    std::vector<std::thread> callers;
    for (std::size_t t = 0; t < 10; ++t) {
      callers.emplace_back([&, t] {
        const auto start = std::chrono::steady_clock::now();
        for (int k = 0; k < 10; ++k)
          notifications::notify(notifier, "Level Up!", "Anna reached level 12", {.discord = true});
        caller_us[t] =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
      });
    }
    for (auto& caller : callers)
      caller.join();
    handed += 100;
    // A thread's time covers ten calls, so the figure kept is the highest mean of a thread, not
    // the slowest single call: 500 microseconds for ten calls count as 50.
    for (const double us : caller_us)
      slowest_caller_us = std::max(slowest_caller_us, us / 10);
    // The remote sending is drained with the clock stopped, so the timed part is the handing over
    // alone and a round leaves no notices behind for the next.
    state.PauseTiming();
    notifications::remote_sender()->drain();
    state.ResumeTiming();
  }
  // Counts the lines of the notice file that contain the title, to be set against the number of
  // notices handed over.
  std::size_t lines = 0;
  if (const auto file = notifications::notice_file_path()) {
    std::ifstream in(*file);
    for (std::string line; std::getline(in, line);)
      lines += line.find("Level Up!") != std::string::npos;
  }
  state.counters["slowest_notify_us"] = slowest_caller_us;
  // Scaled to a hundred notices: three rounds hand over 300, so 6 requests would show as 2.
  state.counters["requests_per_100"] =
      static_cast<double>(chat.tries("/api/webhooks/1/bench")) * 100.0 / static_cast<double>(handed);
  state.counters["file_lines_per_100"] = static_cast<double>(lines) * 100.0 / static_cast<double>(handed);
  // The settings hold a reference to `chat`, so they are replaced before it is destroyed at the
  // end of this function.
  notifications::configure_remote_sender({});
}
// Real time, because the work is done in other threads while the measuring thread mostly waits in
// join() and uses little processor time itself.
BENCHMARK(BM_HundredNoticesAtOnce)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TenMarketplaceCalls(benchmark::State& state) {
  tovik_sf_test::TestCa ca;
  tovik_sf_fake::FakeMakerService service(ca);
  service.answer("GET", "/api/marketplace/list", {{"entries", nlohmann::json::array()}});
  std::uint64_t handshakes = 0;
  std::uint64_t calls = 0;
  for (auto _ : state) {
    for (int k = 0; k < 10; ++k) {
      // A new client for each call, so no connection can be carried over from the call before.
      auto client = tovik_sf_lib::commands::marketplace_client(&service.outbound());
      if (!client) {
        // SkipWithError only marks the run; the return leaves the loop, and also passes over the
        // division below, where `calls` may still be 0.
        state.SkipWithError("no client");
        return;
      }
      tovik_sf_core::http::HttpRequest request;
      request.url = tovik_sf_lib::commands::marketplace_base() + "/list?sort=popular";
      if (!client->send(request)) {
        state.SkipWithError("the call failed");
        return;
      }
      // Read while the client still exists, as its count goes away with it.
      handshakes += client->connections_opened();
      ++calls;
    }
  }
  // 30 calls that open 30 connections give 10; a lower figure would mean that calls shared
  // connections.
  state.counters["tls_handshakes_per_10_calls"] =
      static_cast<double>(handshakes) * 10.0 / static_cast<double>(calls);
}
BENCHMARK(BM_TenMarketplaceCalls)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
