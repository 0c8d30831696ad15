#pragma once
// Randomness as a dependency: bot decisions draw from a `Random` that tests replace with a seeded
// one, so a run can be repeated exactly. Key material never comes from here but from
// `secure_random_bytes`.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>

namespace tovik_sf_core::random {

class Random {
 public:
  virtual ~Random() = default;
  // Uniform in [low, high], both ends included; low when high < low.
  virtual std::int64_t uniform_int(std::int64_t low, std::int64_t high) = 0;
  // Uniform in [0, 1).
  virtual double unit() = 0;
};

// A 64-bit Mersenne Twister behind a lock: safe to share between threads.
class EngineRandom : public Random {
 public:
  explicit EngineRandom(std::uint64_t seed);
  std::int64_t uniform_int(std::int64_t low, std::int64_t high) override;
  double unit() override;

 protected:
  explicit EngineRandom(const std::array<std::uint32_t, 8>& seed_words);

 private:
  std::mutex mutex_;
  std::mt19937_64 engine_;
};

// The same draws from a fixed seed: tests and repeatable runs.
class SeededRandom final : public EngineRandom {
 public:
  explicit SeededRandom(std::uint64_t seed) : EngineRandom(seed) {}
};

// Seeded from the system's secure source once, at construction.
class SystemRandom final : public EngineRandom {
 public:
  SystemRandom();
};

// One shared real source for production wiring.
Random& system_random();

// `count` bytes from OpenSSL's secure generator; nothing when the generator fails.
std::optional<std::string> secure_random_bytes(std::size_t count);

}  // namespace tovik_sf_core::random
