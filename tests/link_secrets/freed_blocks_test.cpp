// The link's handshake leaves none of its secrets in memory it gives back. This program replaces the
// global operator new family and OpenSSL's allocation functions, so every block freed while a scan
// is on is searched for the secrets before it goes back to the allocator. Blocks still come from
// malloc, so the sanitizers see and check them as usual.

#include <gtest/gtest.h>

#include <malloc.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "app/link/crypto.hpp"
#include "tests/support/link_test_support.hpp"

namespace {

// The secrets searched for; filled before a scan starts and left alone until it ends.
constexpr std::size_t kMaxNeedles = 24;
constexpr std::size_t kMaxNeedleBytes = 64;
struct Needle {
  std::array<char, kMaxNeedleBytes> bytes{};
  std::size_t size = 0;
  std::array<char, 48> name{};
  std::atomic<int> hits{0};
  std::atomic<std::size_t> block_size{0};
};
std::array<Needle, kMaxNeedles> g_needles;
std::atomic<std::size_t> g_needle_count{0};
std::atomic<bool> g_scanning{false};
std::atomic<long> g_blocks_scanned{0};

void scan(const void* block, std::size_t size) {
  if (block == nullptr || size == 0 || !g_scanning.load(std::memory_order_acquire)) return;
  g_blocks_scanned.fetch_add(1, std::memory_order_relaxed);
  const std::size_t count = g_needle_count.load(std::memory_order_acquire);
  for (std::size_t i = 0; i < count; ++i) {
    Needle& needle = g_needles[i];
    if (memmem(block, size, needle.bytes.data(), needle.size) != nullptr) {
      needle.hits.fetch_add(1, std::memory_order_relaxed);
      needle.block_size.store(size, std::memory_order_relaxed);
    }
  }
}

void scan_and_free(void* block) {
  if (block != nullptr && g_scanning.load(std::memory_order_acquire)) scan(block, malloc_usable_size(block));
  std::free(block);
}

void* allocate_or_throw(std::size_t size, std::size_t alignment) {
  if (size == 0) size = 1;
  void* block = alignment <= __STDCPP_DEFAULT_NEW_ALIGNMENT__
                    ? std::malloc(size)
                    : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void* openssl_malloc(std::size_t size, const char*, int) {
  return std::malloc(size);
}
void* openssl_realloc(void* block, std::size_t size, const char*, int) {
  if (block == nullptr || !g_scanning.load(std::memory_order_acquire)) return std::realloc(block, size);
  // A moved block is freed inside realloc: copy by hand so the old one is searched first.
  void* grown = std::malloc(size);
  if (grown == nullptr && size > 0) return nullptr;
  if (grown != nullptr) std::memcpy(grown, block, std::min(size, malloc_usable_size(block)));
  scan_and_free(block);
  return grown;
}
void openssl_free(void* block, const char*, int) {
  scan_and_free(block);
}

// OpenSSL takes its allocation functions only before its first allocation, so they are set while
// the program starts.
const bool g_openssl_hooked = CRYPTO_set_mem_functions(openssl_malloc, openssl_realloc, openssl_free) == 1;

}  // namespace

void* operator new(std::size_t size) {
  return allocate_or_throw(size, __STDCPP_DEFAULT_NEW_ALIGNMENT__);
}
void* operator new[](std::size_t size) {
  return allocate_or_throw(size, __STDCPP_DEFAULT_NEW_ALIGNMENT__);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate_or_throw(size, __STDCPP_DEFAULT_NEW_ALIGNMENT__);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void* operator new(std::size_t size, std::align_val_t align) {
  return allocate_or_throw(size, static_cast<std::size_t>(align));
}
void* operator new[](std::size_t size, std::align_val_t align) {
  return allocate_or_throw(size, static_cast<std::size_t>(align));
}
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  try {
    return allocate_or_throw(size, static_cast<std::size_t>(align));
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t& tag) noexcept {
  return operator new(size, align, tag);
}
void operator delete(void* block) noexcept {
  scan_and_free(block);
}
void operator delete[](void* block) noexcept {
  scan_and_free(block);
}
void operator delete(void* block, std::size_t) noexcept {
  scan_and_free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
  scan_and_free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
  scan_and_free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
  scan_and_free(block);
}
void operator delete(void* block, std::align_val_t) noexcept {
  scan_and_free(block);
}
void operator delete[](void* block, std::align_val_t) noexcept {
  scan_and_free(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
  scan_and_free(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
  scan_and_free(block);
}
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  scan_and_free(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  scan_and_free(block);
}

namespace {

namespace crypto = tovik_sf_lib::link::crypto;
using tovik_sf_test::link::from_hex;

void add_needle(std::string_view name, std::string_view bytes) {
  const std::size_t i = g_needle_count.load();
  ASSERT_LT(i, kMaxNeedles);
  ASSERT_LE(bytes.size(), kMaxNeedleBytes);
  Needle& needle = g_needles[i];
  std::copy(bytes.begin(), bytes.end(), needle.bytes.begin());
  needle.size = bytes.size();
  const std::size_t shown = std::min(name.size(), needle.name.size() - 1);
  std::copy_n(name.begin(), shown, needle.name.begin());
  needle.name[shown] = '\0';
  g_needle_count.store(i + 1, std::memory_order_release);
}

// A secret is also searched for in reverse: OpenSSL keeps big numbers in native word order.
void add_secret(std::string_view name, std::string_view bytes) {
  add_needle(name, bytes);
  std::string reversed(bytes.rbegin(), bytes.rend());
  add_needle(std::string(name) + " (reversed)", reversed);
}

void start_scan() {
  for (auto& needle : g_needles)
    needle.hits.store(0);
  g_blocks_scanned.store(0);
  g_scanning.store(true, std::memory_order_release);
}

// Ends a scan and reports every secret found in a freed block.
void end_scan() {
  g_scanning.store(false, std::memory_order_release);
  EXPECT_GT(g_blocks_scanned.load(), 0) << "no freed block was searched";
  for (std::size_t i = 0; i < g_needle_count.load(); ++i) {
    EXPECT_EQ(g_needles[i].hits.load(), 0) << g_needles[i].name.data() << " was found in a freed block of "
                                           << g_needles[i].block_size.load() << " bytes";
  }
  g_needle_count.store(0);
}

class LinkSecretsInFreedMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(g_openssl_hooked) << "OpenSSL allocated before its allocation functions could be set";
    const auto v = tovik_sf_test::link::vector();
    const auto& in = v["inputs"];
    const auto& hs = v["handshake"];
    server_scalar = from_hex(in["server_private"]);
    // The code as a user types it, longer than any inline string buffer.
    typed_code = "  " + in["code"].get<std::string>() + "  -  -  -  -  -  -  -  -  ";
    cnonce = from_hex(in["cnonce"]);
    snonce = from_hex(in["snonce"]);
    sid = v["call"]["request"]["sid"];
    client_key = crypto::KeyPair::from_scalar(from_hex(in["client_private"]))->public_key();
    shared = from_hex(hs["shared_secret"]);
    code = hs["normalized_code"];
    prk = from_hex(hs["prk"]);
    c2s_key = from_hex(hs["c2s_key"]);
    s2c_key = from_hex(hs["s2c_key"]);
    confirm_key = from_hex(hs["confirm_key"]);
    client_proof = from_hex(hs["client_proof"]);
    // The server's scalar comes from the random source, as in a hello.
    crypto::testing::set_random_source([this](std::size_t count) {
      std::optional<std::string> bytes(std::in_place, count, 'r');
      if (count == server_scalar.size()) bytes->assign(server_scalar);
      return bytes;
    });
  }
  void TearDown() override {
    g_scanning.store(false);
    crypto::testing::set_random_source({});
  }

  std::string server_scalar, typed_code, cnonce, snonce, sid, client_key;
  std::string shared, code, prk, c2s_key, s2c_key, confirm_key, client_proof;
};

TEST_F(LinkSecretsInFreedMemory, AKeyPairFreesNoBlockHoldingItsScalar) {
  add_secret("the server's scalar", server_scalar);
  start_scan();
  {
    const auto own = crypto::KeyPair::try_generate();
    ASSERT_TRUE(own);
    EXPECT_EQ(own->public_key().size(), 65U);
  }
  end_scan();
}

// The server's side of a hello and one call, as the link server runs it. (OpenSSL's own P-256
// multiplication frees a copy of the scalar it was given, so the scalar is searched for above only.)
TEST_F(LinkSecretsInFreedMemory, TheHandshakeFreesNoBlockHoldingASecret) {
  const auto own = crypto::KeyPair::try_generate();
  ASSERT_TRUE(own);
  add_secret("the shared secret", shared);
  add_needle("the code", code);
  add_secret("the pseudorandom key", prk);
  add_secret("the client-to-server key", c2s_key);
  add_secret("the server-to-client key", s2c_key);
  add_secret("the confirmation key", confirm_key);
  add_needle("the client's proof", client_proof);
  start_scan();
  {
    const auto peer = crypto::decode_point(client_key);
    ASSERT_TRUE(peer);
    const auto secret = own->agree(*peer);
    ASSERT_TRUE(secret);
    const crypto::Keys keys =
        crypto::derive_keys(*secret, crypto::normalize_code(typed_code), cnonce, snonce);
    const crypto::Secret proven = crypto::proof(keys.confirm, "client", client_key, own->public_key());
    const std::string confirm = crypto::proof(keys.confirm, "server", client_key, own->public_key()).str();
    const crypto::Direction sealing = keys.s2c;
    const crypto::Direction opening = keys.c2s;
    const auto call = crypto::seal(keys.c2s, 0, sid, "{\"cmd\":\"ping\"}");
    ASSERT_TRUE(call);
    EXPECT_TRUE(crypto::open(opening, 0, sid, *call));
    EXPECT_TRUE(crypto::seal(sealing, 0, sid, "{}"));
    EXPECT_TRUE(crypto::equal_in_constant_time(proven, client_proof));
    EXPECT_EQ(confirm.size(), 32U);
  }
  end_scan();
}

}  // namespace
