// The maker's shared coupon list: reading never fails or hangs, keeps at most 1,000 codes, and none
// is empty, longer than 64 bytes or holds white space or a control character.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/bot/daily/coupon_crawl.hpp"
#include "core/misc.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace crawl = tovik_sf_lib::bot::coupon_crawl;
  const auto codes = crawl::read_shared_list(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!codes) return 0;
  if (codes->size() > crawl::kMaxSharedCodes) std::abort();
  for (const auto& entry : *codes) {
    const std::string_view code = entry.code;
    if (code.empty() || code.size() > crawl::kMaxSharedCodeBytes) std::abort();
    for (std::size_t i = 0; i < code.size(); ++i)
      if (static_cast<unsigned char>(code[i]) < 0x20 ||
          tovik_sf_core::white_space_at_start(code.substr(i)) != 0)
        std::abort();
  }
  return 0;
}
