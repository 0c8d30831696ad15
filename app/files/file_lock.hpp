#pragma once
// One lock per file, shared by every writer of the fight-history and statistics files and by the
// retention sweep, so a record added while a sweep rewrites the file is not lost.

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "app/files/replace_file.hpp"

namespace tovik_sf_lib::files {

// Holds the lock of one path for its lifetime. Paths are compared after lexical normalisation, so
// "a/./b.json" and "a/b.json" share a lock.
class FileLock {
 public:
  explicit FileLock(const std::filesystem::path& path);
  FileLock(FileLock&&) noexcept = default;
  FileLock& operator=(FileLock&&) noexcept = default;

 private:
  std::shared_ptr<std::mutex> mutex_;
  std::unique_lock<std::mutex> lock_;
};

// Tests only: called with the path when a FileLock finds it held and is about to wait, so a test can
// see that a writer waits for a reader without sleeping.
namespace file_lock_hooks {
extern void (*contended)(const std::filesystem::path& path);
}

}  // namespace tovik_sf_lib::files
