#include "core/random.hpp"

#include <limits>

#include <openssl/rand.h>

namespace tovik_sf_core::random {
namespace {

std::array<std::uint32_t, 8> secure_seed_words() {
  std::array<std::uint32_t, 8> words{};
  if (RAND_bytes(reinterpret_cast<unsigned char*>(words.data()), sizeof(words)) != 1) {
    // Without OpenSSL's generator the seed still differs from run to run.
    std::random_device device;
    for (auto& word : words)
      word = device();
  }
  return words;
}

}  // namespace

EngineRandom::EngineRandom(std::uint64_t seed) : engine_(seed) {}

EngineRandom::EngineRandom(const std::array<std::uint32_t, 8>& seed_words) {
  std::seed_seq seed(seed_words.begin(), seed_words.end());
  engine_.seed(seed);
}

std::int64_t EngineRandom::uniform_int(std::int64_t low, std::int64_t high) {
  if (high <= low) return low;
  std::uniform_int_distribution<std::int64_t> distribution(low, high);
  std::lock_guard lock(mutex_);
  return distribution(engine_);
}

double EngineRandom::unit() {
  std::lock_guard lock(mutex_);
  // 53 random bits scaled into [0, 1): exact, never 1.0 (generate_canonical can round up to 1).
  return static_cast<double>(engine_() >> 11) * 0x1.0p-53;
}

SystemRandom::SystemRandom() : EngineRandom(secure_seed_words()) {}

Random& system_random() {
  static SystemRandom random;
  return random;
}

std::optional<std::string> secure_random_bytes(std::size_t count) {
  std::string bytes(count, '\0');
  if (count > static_cast<std::size_t>(std::numeric_limits<int>::max())) return std::nullopt;
  if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1) {
    return std::nullopt;
  }
  return bytes;
}

}  // namespace tovik_sf_core::random
