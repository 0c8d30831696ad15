#pragma once
// The one encoder of file names built from character keys, server addresses or character names.
// Every per-character or per-server file goes through it, so two different names never share a file.

#include <string>
#include <string_view>

namespace tovik_sf_lib::files {

// A file-name stem that names exactly one input: ASCII letters and digits stay, every other byte
// becomes "_" and two upper-case hex digits ("srv|Anna Maria" -> "srv_7CAnna_20Maria"). The empty
// text gives "_". A stem longer than 200 bytes keeps its first part and ends in "~" and the SHA-256
// of the whole input in hex, so it stays within the file-system's name limit.
std::string encode(std::string_view name);

// The stem that earlier versions used: every character that is not an ASCII letter or digit became
// one "_" (one per multi-byte character too), so different names could meet in one file. Only for
// finding such a file once; never for writing.
std::string legacy_encode(std::string_view name);

}  // namespace tovik_sf_lib::files
