/*
 * Maps the log's disk budget to the size at which a file is rotated.
 */
#include "app/runtime/limit_values.hpp"

#include <algorithm>

namespace tovik_sf_lib::runtime_limits {

std::uint64_t rotation_size_bytes(std::uint32_t max_disk_mb) {
  constexpr std::uint64_t kMin = 4ull << 20;
  constexpr std::uint64_t kMax = 256ull << 20;
  // Widened before multiplying, so large budgets cannot overflow 32 bits; 1024 gives 64 MiB, 0 the
  // lower bound.
  return std::clamp<std::uint64_t>(std::uint64_t{max_disk_mb} * 65536, kMin, kMax);
}

}  // namespace tovik_sf_lib::runtime_limits
