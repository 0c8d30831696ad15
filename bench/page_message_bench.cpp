// The page's message reader refusing a message for the memory its tree would take: the peak it
// reaches on the way, against the message's own size (the text is already held when it begins).

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "app/dispatch/bridge.hpp"

namespace {

// The process's peak resident size since the last reset, in bytes (Linux: VmHWM).
long peak_bytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6)) * 1024;
  return 0;
}

// Writing 5 to clear_refs sets the peak back to the present size.
void reset_peak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

void BM_RefusedPageMessagePeak(benchmark::State& state) {
  // A message of 31 MiB, within the reader's size limit, made of empty arrays: its tree would take
  // some thirty times its size.
  std::string text = "{\"a\":[";
  while (text.size() < (31u << 20))
    text += "[],";
  text += "[]]}";
  for (auto _ : state) {
    reset_peak();
    const long before = peak_bytes();
    const auto read = tovik_sf_lib::dispatch::parse_page_message(text);
    const long peak = peak_bytes() - before;
    if (read) {
      state.SkipWithError("the message was read, not refused");
      return;
    }
    state.SetLabel(read.error().substr(0, 80));
    state.counters["message_mib"] = static_cast<double>(text.size()) / (1 << 20);
    state.counters["peak_over_message"] = static_cast<double>(peak) / static_cast<double>(text.size());
  }
}
BENCHMARK(BM_RefusedPageMessagePeak)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
