#pragma once
// Where the game-client core writes its old-server-map log. The process start names the file once;
// naming it creates and removes nothing.

#include <filesystem>
#include <optional>

namespace tovik_sf_core {

// Stores the path (replacing any path stored before). Thread-safe.
void set_old_server_map_log_path(std::filesystem::path path);
// The stored path; none until one was set.
std::optional<std::filesystem::path> old_server_map_log_path();

}  // namespace tovik_sf_core
