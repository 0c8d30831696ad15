// Splitting answers: one large answer of several thousand values (beside a copy of its bytes, the
// yardstick, and the bare search for its separators), and a thousand short ones.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench/quiet_logs.hpp"
#include "core/byte_scan.hpp"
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

// The least any split of the answer does: find every "&" and the first ":" after it, keeping only
// their offsets (no pieces, no hashes, no index). What the split costs beyond the copy starts here.
void BM_FindLargeAnswerSeparators(benchmark::State& state) {
  namespace byte_scan = tovik_sf_core::byte_scan;
  const auto text = large_answer();
  static constexpr byte_scan::Needles kNeedles{'&', {':', ':', ':'}};
  const auto level = byte_scan::best_level();
  std::vector<byte_scan::BlockMasks> marks(text.size() / byte_scan::kBlock);
  std::vector<std::uint32_t> amps(text.size() / 2 + 1);
  std::vector<std::uint32_t> colons(text.size() / 2 + 1);
  std::size_t found = 0;
  for (auto _ : state) {
    byte_scan::mark(level, text.data(), marks.size(), kNeedles, marks.data());
    std::size_t n = 0;
    std::size_t c = 0;
    for (std::size_t b = 0; b < marks.size(); ++b) {
      std::uint64_t amp = marks[b].first;
      std::uint64_t colon = marks[b].other;
      const auto base = static_cast<std::uint32_t>(b * byte_scan::kBlock);
      while (true) {
        if (c < n) {  // a piece waits for its colon; later amps in the block come after it
          colon &= ~0ull << (amps[n - 1] >= base ? amps[n - 1] - base : 0);
          if (colon == 0) break;
          colons[c++] = base + static_cast<std::uint32_t>(__builtin_ctzll(colon));
          amp &= ~0ull << (colons[c - 1] - base);
        }
        if (amp == 0) break;
        amps[n++] = base + static_cast<std::uint32_t>(__builtin_ctzll(amp));
        amp &= amp - 1;
      }
    }
    found = c;
    benchmark::DoNotOptimize(amps.data());
    benchmark::DoNotOptimize(colons.data());
    benchmark::ClobberMemory();
  }
  state.counters["pieces"] = static_cast<double>(found);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_FindLargeAnswerSeparators)->Unit(benchmark::kMicrosecond);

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
