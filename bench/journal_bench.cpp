// The wire journal switched off: every exchange asks whether it is on, from every session's thread at
// once, and the answer must cost no more than a flag test.

#include <benchmark/benchmark.h>

#include "core/wire/journal.hpp"

namespace {

void BM_JournalOffTest(benchmark::State& state) {
  if (state.thread_index() == 0) tovik_sf_core::wire::configure_journal_for_tests({}, std::nullopt);
  for (auto _ : state)
    benchmark::DoNotOptimize(tovik_sf_core::wire::journal_enabled());
}
BENCHMARK(BM_JournalOffTest)->Threads(1)->Threads(8);

}  // namespace
