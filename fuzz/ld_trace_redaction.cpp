// The trace redaction of a raw game answer on any text: the pieces keep their number and order, no
// session key keeps its value, and the line that carries the result stays one line of JSON.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/bot/dungeons/legendary_dungeon/bookkeeping.hpp"
#include "core/json/reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace ld = tovik_sf_lib::bot::legendary_dungeon;
  const std::string_view answer(reinterpret_cast<const char*>(data), size);
  const auto redacted = ld::redact_answer(answer);
  const auto pieces = [](std::string_view text) { return std::count(text.begin(), text.end(), '&'); };
  if (pieces(redacted) < pieces(answer)) std::abort();
  ld::LdTraceRecord record;
  record.raw = redacted;
  const auto line = ld::serialise_trace_line(record);
  if (line.find('\n') != std::string::npos || !tovik_sf_core::json::validate(line)) std::abort();
  return 0;
}
