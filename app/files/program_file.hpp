#pragma once
// The one writer for the program's own file (an update). The body is the one writer's, in
// state_file.cpp; the name stands apart so the installer alone includes it.

#include <expected>
#include <filesystem>
#include <string_view>

#include "app/files/state_file.hpp"

namespace tovik_sf_lib::files {

// `replace` for the running program: the file gets the old program's permission bits (0755 when
// there is none) before its first byte, and its folder, which is there already, is left as it is. The temporary file
// (".<name>.tmp-XXXXXX" beside it) is what `remove_stale_temporaries_of` removes.
std::expected<void, WriteFailure> replace_program(const std::filesystem::path& path,
                                                  std::string_view contents);

}  // namespace tovik_sf_lib::files
