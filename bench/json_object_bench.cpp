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

std::vector<std::string> numbered_keys(std::size_t count) {
  std::vector<std::string> keys;
  keys.reserve(count);
  for (std::size_t i = 0; i < count; ++i)
    keys.push_back("key" + std::to_string(i));
  return keys;
}

// An object built key by key through `set`, as a page save or a statistics file is, then every key
// looked up once.
void BM_JsonSetAndFindManyKeys(benchmark::State& state) {
  const auto keys = numbered_keys(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    json::Value object(json::Value::Object{});
    for (const auto& key : keys)
      object.set(key, json::Value::unsigned_int(1));
    for (const auto& key : keys)
      benchmark::DoNotOptimize(object.find(key));
    benchmark::DoNotOptimize(object);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * keys.size()));
}
BENCHMARK(BM_JsonSetAndFindManyKeys)->Arg(8)->Arg(1'000)->Arg(200'000)->Unit(benchmark::kMicrosecond);

// Look-ups alone, in an object read from text.
void BM_JsonFindManyKeys(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const auto keys = numbered_keys(count);
  const auto object = json::parse(numbered_object(count));
  for (auto _ : state) {
    for (const auto& key : keys)
      benchmark::DoNotOptimize(object->find(key));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
}
BENCHMARK(BM_JsonFindManyKeys)->Arg(8)->Arg(1'000)->Arg(200'000)->Unit(benchmark::kMicrosecond);

}  // namespace
