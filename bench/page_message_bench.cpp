// The page's message reader: refusing a message for the memory its tree would take (the peak it
// reaches on the way, against the message's own size; the text is already held when it begins), and
// the time it takes over keys given more than once.

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include <fmt/format.h>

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

// Reads the message once per iteration; a refusal ends the benchmark with its sentence.
void read_each_time(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    const auto read = tovik_sf_lib::dispatch::parse_page_message(text);
    if (!read) {
      state.SkipWithError(read.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(read);
  }
  state.counters["message_kib"] = static_cast<double>(text.size()) / 1024;
}

// A message whose arguments give one key again and again (range(0) repeats), against one of the
// same size without a repeat (range(1) = 0). Each repeat is noted for the record columns, so the
// noting must cost the same at the last repeat as at the first.
void BM_PageMessageRepeatedKeys(benchmark::State& state) {
  const auto repeats = static_cast<std::size_t>(state.range(0));
  const bool repeated = state.range(1) != 0;
  std::string text = "{\"cmd\":\"get_settings\",\"args\":{";
  for (std::size_t i = 0; i <= repeats; ++i) {
    if (i > 0) text += ',';
    // Keys of one length either way; long enough that the tree stays within the reader's budget.
    text += repeated ? std::string("\"repeat\":1") : fmt::format("\"{:06}\":1", i);
  }
  text += "}}";
  read_each_time(state, text);
}
BENCHMARK(BM_PageMessageRepeatedKeys)
    ->ArgsProduct({{80'000, 320'000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Many objects, each with one repeat, side by side in one object: finding where each sits must not
// walk its neighbours.
void BM_PageMessageRepeatsInManyObjects(benchmark::State& state) {
  const auto objects = static_cast<std::size_t>(state.range(0));
  std::string text = "{\"cmd\":\"get_settings\",\"args\":{\"a\":{";
  for (std::size_t i = 0; i < objects; ++i) {
    if (i > 0) text += ',';
    text += fmt::format("\"o{:06}\":{{\"repeated\":1,\"repeated\":2}}", i);
  }
  text += "}}}";
  read_each_time(state, text);
}
BENCHMARK(BM_PageMessageRepeatsInManyObjects)
    ->Arg(80'000)
    ->Arg(320'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
