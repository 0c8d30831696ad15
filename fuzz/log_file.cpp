// The log page's reader of today's log file on outside bytes: never crashes, and the tail it gives is
// UTF-8 of the last bytes asked for (each byte at most one replacement character).

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "app/commands/log_commands.hpp"
#include "app/files/paths.hpp"
#include "core/utf8.hpp"

namespace {

// Today's log in a data folder of the harness's own, never the user's.
std::filesystem::path todays_log() {
  static const bool made = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "tsf-fuzz-logs-XXXXXX").string();
    ::setenv("XDG_CONFIG_HOME", ::mkdtemp(pattern.data()), 1);
    return true;
  }();
  (void)made;
  namespace files = tovik_sf_lib::files;
  std::filesystem::create_directories(*files::logs_dir());
  return *files::logs_dir() / fmt::format("tovik-sf_{}.log", files::today_text());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks how much of the rest is asked for.
  const std::uint64_t max_bytes = data[0];
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  {
    std::ofstream out(todays_log(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  const std::string tail = tovik_sf_lib::commands::read_today_log_tail(max_bytes);
  if (!tovik_sf_core::utf8::is_valid(tail) ||
      tail.size() > 3 * std::min<std::uint64_t>(max_bytes, bytes.size()))
    std::abort();
  return 0;
}
