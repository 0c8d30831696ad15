#pragma once
// The limits' values as their readers (the logger, retention, statistics) see them, apart from
// their setter, which closes the log file and so needs the logger.

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace tovik_sf_lib::runtime_limits {

inline std::atomic<bool> log_to_disk{true};
inline std::atomic<std::uint32_t> log_max_disk_mb{1024};
inline std::atomic<std::size_t> log_memory_lines{5000};
inline std::atomic<bool> keep_history{true};
inline std::atomic<std::uint32_t> retention_days{10};
inline std::atomic<std::uint32_t> analytics_full_resolution_hours{24};
inline std::atomic<std::uint32_t> analytics_max_snapshots{20000};
inline std::atomic<bool> analytics_keep_session{false};

// Size at which the daily log file is rotated: log_max_disk_mb x 64 KiB, within 4 MiB .. 256 MiB.
std::uint64_t rotation_size_bytes(std::uint32_t max_disk_mb);

}  // namespace tovik_sf_lib::runtime_limits
