// The backup import's file reader on outside bytes: never crashes, and a file it accepts comes back
// byte for byte.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "app/accounts/backup.hpp"

namespace {

const std::filesystem::path& backup_file() {
  static const std::filesystem::path file = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "tsf-fuzz-backup-XXXXXX").string();
    return std::filesystem::path(::mkdtemp(pattern.data())) / "backup.json";
  }();
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(backup_file(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  const auto text = tovik_sf_lib::backup::read_backup(backup_file());
  if (text && *text != bytes) std::abort();
  if (!text && text.error().empty()) std::abort();
  return 0;
}
