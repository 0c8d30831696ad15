#pragma once
// The one writer under the name the locked writers use. Its own pair so the lock needs nothing of
// the writer, which takes the lock itself.

#include <filesystem>
#include <string_view>

namespace tovik_sf_lib::files {

// The one writer (`replace`) under this name: a reader, or a crash, sees either the old
// or the new contents (0600). The caller holds the path's FileLock. False on any failure; the
// target is then unchanged.
bool replace_file(const std::filesystem::path& path, std::string_view contents);

}  // namespace tovik_sf_lib::files
