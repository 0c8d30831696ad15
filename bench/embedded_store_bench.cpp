// The embedded interface: the time the scheme handler spends decoding each of the largest stored
// files (the frame's script chunk among them), with their stored and decoded sizes.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/context/embedded_ui.hpp"

namespace {

using tovik_sf_lib::context::StoredFile;

constexpr std::size_t kLargest = 4;

const tovik_sf_lib::context::FileStore& store() {
  static const auto files = tovik_sf_lib::context::embedded_file_store();
  return files;
}

void BM_DecodeStoredFile(benchmark::State& state, const StoredFile* file) {
  std::size_t decoded = 0;
  for (auto _ : state) {
    const auto text = tovik_sf_lib::context::brotli_decompress(file->data);
    if (!text) {
      state.SkipWithError("a broken stream");
      return;
    }
    decoded = text->size();
    benchmark::DoNotOptimize(text->data());
  }
  state.counters["stored_KiB"] = static_cast<double>(file->data.size()) / 1024.0;
  state.counters["decoded_KiB"] = static_cast<double>(decoded) / 1024.0;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * decoded));
}

const bool kRegistered = [] {
  std::vector<const StoredFile*> files;
  for (const auto& file : store().files())
    files.push_back(&file);
  std::sort(files.begin(), files.end(),
            [](const StoredFile* a, const StoredFile* b) { return a->data.size() > b->data.size(); });
  files.resize(std::min(files.size(), kLargest));
  for (const StoredFile* file : files)
    benchmark::RegisterBenchmark(("BM_DecodeStoredFile" + std::string(file->key)).c_str(),
                                 BM_DecodeStoredFile, file)
        ->Unit(benchmark::kMicrosecond);
  return true;
}();

}  // namespace
