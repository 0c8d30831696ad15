// Large JSON objects: a game answer of many keys read whole, and one built and written.

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/json/value.hpp"

namespace {

namespace json = tovik_sf_core::json;

std::string numbered_object(std::size_t count) {
  std::string text = "{";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += ',';
    text += "\"key" + std::to_string(i) + "\":" + std::to_string(i);
  }
  return text + "}";
}

void BM_JsonParseManyKeys(benchmark::State& state) {
  const std::string text = numbered_object(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(json::parse(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonParseManyKeys)->Arg(1'000)->Arg(200'000)->Unit(benchmark::kMillisecond);

// An answer of as many keys built from its members and written out.
void BM_JsonBuildManyKeys(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < count; ++i)
    keys.push_back("key" + std::to_string(i));
  for (auto _ : state) {
    json::Value::Object members;
    members.reserve(count);
    for (const auto& key : keys)
      members.emplace_back(key, json::Value::unsigned_int(1));
    benchmark::DoNotOptimize(json::to_text(json::Value(std::move(members))));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
}
BENCHMARK(BM_JsonBuildManyKeys)->Arg(1'000)->Arg(200'000)->Unit(benchmark::kMillisecond);

}  // namespace
