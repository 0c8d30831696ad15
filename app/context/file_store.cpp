/*
 * Looks up embedded files by key and unpacks them on demand. `get` runs a binary search and
 * decompresses the match afresh on each call, so no unpacked copy is kept and the store is not
 * changed by reading.
 */
#include "app/context/file_store.hpp"

#include <algorithm>
#include <cassert>

#include <brotli/decode.h>

namespace tovik_sf_lib::context {

namespace {
constexpr std::size_t kPieceBytes = 4096;
}

FileStore::FileStore(std::vector<StoredFile> files, std::vector<std::string> script_hashes,
                     std::map<std::string, std::vector<std::string>, std::less<>> page_hashes)
    : files_(std::move(files)),
      script_hashes_(std::move(script_hashes)),
      page_hashes_(std::move(page_hashes)) {
  // The binary search in `get` relies on this order; in an unsorted list it could miss keys that
  // are present. The check disappears in builds that define NDEBUG.
  assert(std::is_sorted(files_.begin(), files_.end(),
                        [](const StoredFile& a, const StoredFile& b) { return a.key < b.key; }));
}

std::optional<std::string> FileStore::get(std::string_view key) const {
  auto it = std::lower_bound(files_.begin(), files_.end(), key,
                             [](const StoredFile& f, std::string_view k) { return f.key < k; });
  if (it == files_.end() || it->key != key) return std::nullopt;
  return brotli_decompress(it->data);
}

// A page without an entry of its own still gets the global hashes.
std::vector<std::string> FileStore::hashes_for_page(std::string_view key) const {
  std::vector<std::string> out = script_hashes_;
  if (auto it = page_hashes_.find(key); it != page_hashes_.end()) {
    out.insert(out.end(), it->second.begin(), it->second.end());
  }
  return out;
}

// Success requires both a finished stream and no input left over, so extra bytes behind a valid
// stream also give nothing.
std::optional<std::string> brotli_decompress(std::span<const unsigned char> stream) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr) return std::nullopt;
  std::string out;
  out.reserve(stream.size());
  const uint8_t* next_in = stream.data();
  std::size_t avail_in = stream.size();
  uint8_t piece[kPieceBytes];
  // Starting with this value makes the loop run at least once.
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    uint8_t* next_out = piece;
    std::size_t avail_out = sizeof piece;
    result = BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, &next_out, nullptr);
    // `avail_out` is the unused rest of the piece: with 96 bytes left, 4000 are appended.
    out.append(reinterpret_cast<const char*>(piece), sizeof piece - avail_out);
  }
  // NEEDS_MORE_INPUT with every byte consumed means the stream ended early.
  const bool ok = result == BROTLI_DECODER_RESULT_SUCCESS && avail_in == 0;
  // Released before the result is tested, so both ways out free the decoder.
  BrotliDecoderDestroyInstance(state);
  if (!ok) return std::nullopt;
  return out;
}

}  // namespace tovik_sf_lib::context
