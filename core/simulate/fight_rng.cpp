/*
 * Gives each thread its own lazily seeded generator and lets callers draw from it, read its raw
 * state or replace it. Setting a state also marks the generator as seeded, so a state set before
 * the first draw is not overwritten by the clock.
 */
#include "core/simulate/fight_rng.hpp"

#include <chrono>
#include <functional>
#include <thread>

namespace tovik_sf_core::simulate {
namespace {

std::uint64_t mix64(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

struct ThreadGenerator {
  FightRng rng;
  bool seeded = false;

  FightRng& get() {
    if (!seeded) {
      const auto now =
          static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
      const auto id = static_cast<std::uint64_t>(std::hash<std::thread::id>{}(std::this_thread::get_id()));
      // mix64 is a bijection, so two threads that read the same tick still start apart whenever
      // their id hashes differ.
      rng.state = mix64(mix64(now) ^ id);
      seeded = true;
    }
    return rng;
  }
};

thread_local ThreadGenerator t_generator;

}  // namespace

std::uint64_t thread_next() {
  return t_generator.get().next();
}

std::uint64_t thread_state() {
  return t_generator.get().state;
}

void set_thread_state(std::uint64_t state) {
  t_generator.rng.state = state;
  t_generator.seeded = true;
}

}  // namespace tovik_sf_core::simulate
