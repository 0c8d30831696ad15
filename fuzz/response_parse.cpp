// Splitting outside answer text: never crashes, and what it gives is consistent with itself.

#include <cstdint>
#include <cstdlib>
#include <string>

#include <spdlog/spdlog.h>

#include "core/log.hpp"
#include "core/response.hpp"

namespace {
void require(bool condition) {
  if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Each odd answer logs a warning: left on, a few minutes of fuzzing write gigabytes.
  static const bool silenced = [] {
    tovik_sf_core::log::set_setup([](spdlog::logger& logger) { logger.set_level(spdlog::level::off); });
    return true;
  }();
  (void)silenced;
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto parsed = tovik_sf_core::Response::parse(text, {});
  if (!parsed) {
    require(!parsed.error().to_string().empty());
    return 0;
  }
  tovik_sf_core::Response r = std::move(*parsed);
  require(r.text() == text);
  std::size_t distinct = 0;
  r.for_each([&](std::string_view key, const tovik_sf_core::ResponseVal& val) {
    ++distinct;
    require(!key.empty());
    const auto found = r.get(key);
    require(found && *found == val);
  });
  require(distinct == r.size());
  require(r.piece_count() >= r.size());
  return 0;
}
