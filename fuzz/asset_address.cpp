// The embedded interface's address resolution on outside addresses: the store key always starts
// with "/", and an answer always comes from a file the store holds.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/context/asset_request.hpp"
#include "app/context/file_store.hpp"

namespace {

// An empty brotli stream: the files decompress to nothing.
constexpr unsigned char kAssetAddressEmptyStream[] = {0x06};

void asset_address_require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace ctx = tovik_sf_lib::context;
  static const ctx::FileStore store({{"/assets/index-abc.js", kAssetAddressEmptyStream},
                                     {"/guide/index.html", kAssetAddressEmptyStream},
                                     {"/index.html", kAssetAddressEmptyStream}},
                                    {"'sha256-A'"});
  constexpr std::string_view origin = "tovik://app";
  const std::string_view uri(reinterpret_cast<const char*>(data), size);
  const std::string key = ctx::request_key(uri, origin);
  asset_address_require(!key.empty() && key.front() == '/');
  (void)ctx::media_type(key, {});
  const auto answer = ctx::serve_asset(store, "default-src 'self'", "GET", uri, origin);
  if (answer) {
    asset_address_require(answer->key == "/assets/index-abc.js" || answer->key == "/guide/index.html" ||
                          answer->key == "/index.html");
  }
  return 0;
}
