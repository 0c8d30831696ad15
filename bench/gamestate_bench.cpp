#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include "core/gamestate/mod.hpp"
#include "core/log.hpp"
#include "core/response.hpp"
#include "tests/fakes/answer_builder.hpp"

namespace {

using tovik_sf_core::Response;
using tovik_sf_core::gamestate::GameState;

const Response::LocalTime kReceived{std::chrono::seconds(1'714'564'800)};

// The figures are for the work, not for writing log lines.
void quiet() {
  tovik_sf_core::log::set_setup([](spdlog::logger& logger) { logger.set_level(spdlog::level::err); });
}

void BM_FullLoginIntoNewState(benchmark::State& bench) {
  quiet();
  const auto text = tovik_sf_test::full_login_answer(1'714'564'800);
  auto response = Response::parse(text, kReceived);
  for (auto _ : bench) {
    GameState state;
    auto applied = state.apply_response(*response);
    benchmark::DoNotOptimize(applied);
    benchmark::DoNotOptimize(state);
  }
  bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * text.size()));
}
BENCHMARK(BM_FullLoginIntoNewState);

void BM_TwentyKeyUpdate(benchmark::State& bench) {
  quiet();
  auto login = Response::parse(tovik_sf_test::full_login_answer(1'714'564'800), kReceived);
  auto state = GameState::create(std::move(*login));
  const std::string update =
      "timestamp:1714564801&characterstatus:0/0/0/0/0/10/3000/2/4/1714568400/0/0/0/0/0/0/0/0/0/0/1714568400/"
      "1714568400/0&arena:1714568400/7/1/2/3&dice:1714568400/3&wheel:0/1/"
      "1714568400&skipallow:1&wagesperhour:10&"
      "dragongoldbonus:5&inboxcapacity:100&maxrank:5000&maxrankgroup:300&itemlevelshop:200&petsrank:2&"
      "maxpetlevel:100&smith:2/1714568400&gtrank:1/2&gtdailypoints:3&owngrouprank:4&Arenarank:77&"
      "messagetext:hello";
  auto response = Response::parse(update, kReceived);
  for (auto _ : bench) {
    auto applied = state->apply_response(*response);
    benchmark::DoNotOptimize(applied);
  }
}
BENCHMARK(BM_TwentyKeyUpdate);

}  // namespace
