// Splitting answers: one large answer of several thousand values (beside a copy of its bytes, the
// yardstick), and a thousand short ones.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/quiet_logs.hpp"
#include "core/response.hpp"

namespace {

std::string large_answer() {
  std::string out = "serverversion:2022&timestamp:1700000000";
  int k = 0;
  while (out.size() < 300 * 1024) {
    out += fmt::format("&key{}.{}:", k, k % 7);
    for (int j = 0; j < 12; ++j)
      out += fmt::format("{}/", 1000000 + k * 31 + j);
    ++k;
  }
  return out;
}

std::vector<std::string> short_answers() {
  std::vector<std::string> out;
  for (int k = 0; k < 1000; ++k) {
    out.push_back(fmt::format("timestamp:{}&gold:{}&mushrooms:{}&fight(1):{}/2/3&sessionid:abc{}",
                              1700000000 + k, k * 10, k % 50, k, k));
  }
  return out;
}

void BM_ParseLargeAnswer(benchmark::State& state) {
  tsf_bench::quiet_logs();
  const auto text = large_answer();
  const auto at = tovik_sf_core::local_now();
  std::size_t values = 0;
  for (auto _ : state) {
    // The answer body is moved into the split, as the request road does; its copy is not measured.
    state.PauseTiming();
    std::string body = text;
    state.ResumeTiming();
    auto r = tovik_sf_core::Response::parse(std::move(body), at);
    values = r->size();
    benchmark::DoNotOptimize(r);
  }
  state.counters["values"] = static_cast<double>(values);
  state.counters["bytes"] = static_cast<double>(text.size());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseLargeAnswer)->Unit(benchmark::kMicrosecond);

// A memcpy of the same bytes into a buffer that is already there.
void BM_CopyLargeAnswer(benchmark::State& state) {
  const auto text = large_answer();
  std::string copy(text.size(), '\0');
  for (auto _ : state) {
    std::memcpy(copy.data(), text.data(), text.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CopyLargeAnswer)->Unit(benchmark::kMicrosecond);

void BM_ParseThousandShortAnswers(benchmark::State& state) {
  tsf_bench::quiet_logs();
  const auto texts = short_answers();
  for (auto _ : state) {
    for (const auto& t : texts) {
      auto r = tovik_sf_core::Response::parse(t);
      benchmark::DoNotOptimize(r);
    }
  }
}
BENCHMARK(BM_ParseThousandShortAnswers)->Unit(benchmark::kMicrosecond);

}  // namespace
