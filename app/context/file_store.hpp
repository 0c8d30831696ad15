#pragma once
// The web interface's files, built into the program: each file is one brotli stream under its key
// ("/index.html", "/assets/index-1a2b3c4d.js"), found by exact comparison. Beside the files the
// store keeps the script hashes that the content security policy lists.

#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tovik_sf_lib::context {

struct StoredFile {
  std::string_view key;
  std::span<const unsigned char> data;  // one brotli stream
};

class FileStore {
 public:
  // `files` must be sorted by key; the store does not own the bytes, which live as long as the
  // program (or the test that made them).
  FileStore(std::vector<StoredFile> files, std::vector<std::string> script_hashes,
            std::map<std::string, std::vector<std::string>, std::less<>> page_hashes = {});

  // The decompressed bytes, or nothing when the key is unknown or its stream is broken.
  std::optional<std::string> get(std::string_view key) const;

  // Every key with its compressed bytes, in key order.
  std::span<const StoredFile> files() const { return files_; }

  // The global script hashes followed by the page's own ones.
  std::vector<std::string> hashes_for_page(std::string_view key) const;

  std::span<const std::string> script_hashes() const { return script_hashes_; }

 private:
  std::vector<StoredFile> files_;
  std::vector<std::string> script_hashes_;
  std::map<std::string, std::vector<std::string>, std::less<>> page_hashes_;
};

// Decompresses one brotli stream in pieces; nothing when it is malformed or ends early.
std::optional<std::string> brotli_decompress(std::span<const unsigned char> stream);

}  // namespace tovik_sf_lib::context
