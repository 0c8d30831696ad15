// Sealed values and the machine id on outside bytes: a stored text never crashes the opener, a
// "v1:" record that opens was sealed under this key, and any machine id file still gives a key
// under which a value seals and opens back to itself.

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "app/accounts/credentials.hpp"

namespace {

void sealed_values_require(bool condition) {
  if (!condition) std::abort();
}

// The key's salt lives in the data folder: a folder of the harness's own, never the user's.
const std::filesystem::path& scratch() {
  static const std::filesystem::path folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "tsf-fuzz-sealed-XXXXXX").string();
    std::filesystem::path made = ::mkdtemp(pattern.data());
    ::setenv("XDG_CONFIG_HOME", made.c_str(), 1);
    return made;
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace credentials = tovik_sf_lib::credentials;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto machine_id = scratch() / "machine-id";
  {
    std::ofstream out(machine_id, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  credentials::testing::set_machine_id_files({machine_id});
  credentials::testing::reset_key_cell();

  const auto opened = credentials::open_sealed(bytes);
  if (!credentials::is_sealed(bytes)) sealed_values_require(opened && *opened == bytes);
  (void)credentials::reveal(bytes);
  if (const auto sealed = credentials::seal(bytes)) {
    sealed_values_require(credentials::is_sealed(*sealed));
    const auto back = credentials::open_sealed(*sealed);
    sealed_values_require(back && *back == bytes);
  }
  return 0;
}
