// The store the build embedded: every file of the interface's build is there and decompresses, and
// the script hashes are the SHA-256 of the scripts' bytes, in key order.

#include <openssl/evp.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/context/asset_request.hpp"
#include "app/context/embedded_ui.hpp"

namespace tovik_sf_lib::context {
namespace {

std::string sha256_source(const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
  unsigned char b64[64];
  const int n = EVP_EncodeBlock(b64, digest, static_cast<int>(length));
  return "'sha256-" + std::string(reinterpret_cast<char*>(b64), static_cast<std::size_t>(n)) + "'";
}

TEST(EmbeddedStore, HoldsTheBuiltInterfaceWithItsScriptHashes) {
  const FileStore store = embedded_file_store();
  ASSERT_FALSE(store.files().empty());
  std::vector<std::string> expected_hashes;
  std::size_t scripts = 0;
  for (const StoredFile& file : store.files()) {
    SCOPED_TRACE(std::string(file.key));
    const auto bytes = store.get(file.key);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_FALSE(bytes->empty());
    if (file.key.ends_with(".js")) {
      ++scripts;
      expected_hashes.push_back(sha256_source(*bytes));
    }
  }
  EXPECT_GE(scripts, 1u);
  const auto hashes = store.script_hashes();
  EXPECT_EQ(std::vector<std::string>(hashes.begin(), hashes.end()), expected_hashes);
  for (const auto& h : expected_hashes)
    EXPECT_EQ(h.size(), 53u);

  const auto page = store.get("/index.html");
  ASSERT_TRUE(page.has_value());
  EXPECT_NE(page->find("<div id=\"root\">"), std::string::npos);
  // The page names only files of the store: no inline script for the policy to refuse.
  EXPECT_EQ(page->find("<script>"), std::string::npos);
  const auto served = serve_asset(store, "script-src 'self'", "GET", "tovik://app/", "tovik://app");
  ASSERT_TRUE(served.has_value());
  // Every script of the store, the pages' chunks included, is named by its hash.
  std::string policy = "script-src 'self'";
  for (const auto& h : expected_hashes)
    policy += " " + h;
  EXPECT_EQ(served->headers.front().second, policy);
}

}  // namespace
}  // namespace tovik_sf_lib::context
