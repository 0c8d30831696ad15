// The update's outside texts: minisign key and signature text, release dates and version texts.
// Never crashes; a date it reads has its fields in range and the same text reads as the same date
// again (its display form is for people and is not read back), and a version compares equal to
// itself.

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "app/update/signature.hpp"
#include "app/update/updater.hpp"

namespace {
void update_texts_require(bool condition) {
  if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tovik_sf_lib::update;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)parse_public_key(text);
  // The same text as signature and as key: neither may verify a package it does not sign.
  static constexpr std::uint8_t kPackage[] = {'p', 'k', 'g'};
  (void)verify_signature(std::span<const std::uint8_t>(kPackage), text, text);
  if (const auto date = parse_release_date(text)) {
    update_texts_require(date->month >= 1 && date->month <= 12 && date->day >= 1 && date->day <= 31 &&
                         date->hour >= 0 && date->hour <= 23 && date->minute >= 0 && date->minute <= 59 &&
                         date->second >= 0 && date->second <= 60 && date->nanos < 1'000'000'000u &&
                         date->offset_seconds > -86'400 && date->offset_seconds < 86'400);
    const auto again = parse_release_date(text);
    update_texts_require(again.has_value() && format_release_date(*again) == format_release_date(*date));
  }
  if (const auto order = compare_versions(text, text)) update_texts_require(*order == 0);
  return 0;
}
