// Large JSON objects: a game answer of many keys read whole by the strict reader into its tree (in
// text order, as a value shown as it came is, and in key order), one built and written, and keys
// looked up in an object read from text.

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/json/dom.hpp"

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

std::vector<std::string> numbered_keys(std::size_t count) {
  std::vector<std::string> keys;
  keys.reserve(count);
  for (std::size_t i = 0; i < count; ++i)
    keys.push_back("key" + std::to_string(i));
  return keys;
}

// The ordered tree looks its keys up member by member: past a few members the reader keeps an index
// of an open object's keys, so this stays linear in the number of keys.
void BM_JsonReadOrderedManyKeys(benchmark::State& state) {
  const std::string text = numbered_object(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(json::parse_tree<nlohmann::ordered_json>(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonReadOrderedManyKeys)->Arg(1'000)->Arg(200'000)->Unit(benchmark::kMillisecond);

// Every key given twice: the second of each finds the first through the reader's index.
void BM_JsonReadOrderedRepeatedKeys(benchmark::State& state) {
  std::string text = numbered_object(static_cast<std::size_t>(state.range(0)));
  text.pop_back();
  for (const auto& key : numbered_keys(static_cast<std::size_t>(state.range(0))))
    text += ",\"" + key + "\":0";
  text += "}";
  for (auto _ : state)
    benchmark::DoNotOptimize(json::parse_tree<nlohmann::ordered_json>(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonReadOrderedRepeatedKeys)->Arg(1'000)->Arg(200'000)->Unit(benchmark::kMillisecond);

void BM_JsonReadSortedManyKeys(benchmark::State& state) {
  const std::string text = numbered_object(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(json::parse_tree(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonReadSortedManyKeys)->Arg(1'000)->Arg(200'000)->Unit(benchmark::kMillisecond);

// An answer of as many keys built from its members in order and written out.
void BM_JsonBuildManyKeys(benchmark::State& state) {
  const auto keys = numbered_keys(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    auto& members = object.get_ref<nlohmann::ordered_json::object_t&>();
    members.reserve(keys.size());
    for (const auto& key : keys)
      members.emplace_back(key, std::uint64_t{1});
    benchmark::DoNotOptimize(json::tree_text(object));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * keys.size()));
}
BENCHMARK(BM_JsonBuildManyKeys)->Arg(1'000)->Arg(200'000)->Unit(benchmark::kMillisecond);

// Look-ups alone, in an object read from text into the key-ordered tree.
void BM_JsonFindManyKeys(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const auto keys = numbered_keys(count);
  const auto object = json::parse_tree(numbered_object(count));
  for (auto _ : state) {
    for (const auto& key : keys)
      benchmark::DoNotOptimize(json::member(*object, key));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
}
BENCHMARK(BM_JsonFindManyKeys)->Arg(8)->Arg(1'000)->Arg(200'000)->Unit(benchmark::kMicrosecond);

}  // namespace
