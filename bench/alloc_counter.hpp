#pragma once
// The benchmark program's count of heap requests (its global operator new counts each one).

#include <cstdint>

namespace tovik_sf_bench {

std::uint64_t allocations();

}  // namespace tovik_sf_bench
