#include <string>

#include <benchmark/benchmark.h>

#include "core/base64.hpp"

namespace {

namespace base64 = tovik_sf_core::base64;

std::string bytes_of(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>(i * 131 + 7);
  return bytes;
}

void BM_Base64Decode(benchmark::State& state) {
  const std::string text =
      base64::encode(bytes_of(static_cast<std::size_t>(state.range(0))), base64::Alphabet::UrlSafe);
  for (auto _ : state)
    benchmark::DoNotOptimize(base64::decode_any(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
// A scrapbook-sized album and a large blob.
BENCHMARK(BM_Base64Decode)->Arg(600)->Arg(64 << 10);

void BM_Base64Encode(benchmark::State& state) {
  const std::string bytes = bytes_of(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(base64::encode(bytes, base64::Alphabet::UrlSafe));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_Base64Encode)->Arg(600)->Arg(64 << 10);

}  // namespace
