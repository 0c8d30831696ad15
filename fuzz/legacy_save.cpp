// The old-layout conversion of outside answers: never crashes, only appends to the answer, and keeps
// the session's memory a valid old save (empty or at least 45 numbers).

#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/protocol/flavour.hpp"
#include "core/protocol/legacy_save.hpp"

namespace {
void require(bool condition) {
  if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tovik_sf_core::protocol;
  const std::string text(reinterpret_cast<const char*>(data), size);
  OldSaveMemory memory;
  // The first byte chooses whether the session already has a full save for partial ones to change.
  if (size > 0 && (data[0] & 1)) memory.assign(650, 7);
  const auto converted = convert_legacy_save(text, memory);
  require(converted.compare(0, text.size(), text) == 0);
  require(memory.empty() || memory.size() >= 45);
  // The legacy decoder's boolean rewrite only shortens words, then the conversion appends.
  const auto decoded = make_legacy(default_legacy_record())->decode_response(text, memory);
  require(memory.empty() || memory.size() >= 45);
  (void)decoded;
  return 0;
}
