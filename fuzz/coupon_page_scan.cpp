// A public page of coupon codes: the scan never fails or hangs, keeps at most 25 codes, and each is
// 6 to 25 upper-case letters, digits and dashes with three letters at least, found once.

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>

#include "app/bot/daily/coupon_crawl.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace crawl = tovik_sf_lib::bot::coupon_crawl;
  const auto codes = crawl::scan_coupon_page(std::string_view(reinterpret_cast<const char*>(data), size));
  if (codes.size() > crawl::kMaxPageCodes) std::abort();
  std::set<std::string_view> seen;
  for (const auto& code : codes) {
    if (code.size() < 6 || code.size() > 25 || !seen.insert(code).second) std::abort();
    int letters = 0;
    for (char c : code) {
      if (c >= 'A' && c <= 'Z')
        ++letters;
      else if (!((c >= '0' && c <= '9') || c == '-'))
        std::abort();
    }
    if (letters < 3) std::abort();
  }
  return 0;
}
