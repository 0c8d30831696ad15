#pragma once
// One file that many bots update: each update makes its text under the registry's own lock, and
// the file is written after that lock is released, so no bot waits on another's write. One thread
// writes at a time; a text that comes while it writes is written next, and a text older than one
// already taken is dropped, so the file never goes back to an older state.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "app/files/state_file.hpp"

namespace tovik_sf_lib::bot::state_file {

class LatestWrite {
 public:
  struct Due {
    std::uint64_t ticket = 0;
    std::filesystem::path path;
    std::string text;
  };

  // Under the registry's lock, in the order of its updates: the text that is due for the file.
  Due due(std::filesystem::path path, std::string text) {
    return {++tickets_, std::move(path), std::move(text)};
  }

  // Outside the registry's lock. Returns once the text is written, or once the thread that is
  // writing has it (it writes it next), or at once when a newer text came first.
  void write(Due due) {
    std::unique_lock lock(mutex_);
    if (due.ticket <= newest_) return;
    newest_ = due.ticket;
    pending_ = std::move(due);
    if (writing_) return;
    writing_ = true;
    // However the loop ends, the next text finds no writer at work.
    struct Release {
      std::unique_lock<std::mutex>& lock;
      bool& writing;
      ~Release() {
        if (!lock.owns_lock()) lock.lock();
        writing = false;
      }
    } release{lock, writing_};
    while (pending_) {
      Due next = std::move(*pending_);
      pending_.reset();
      lock.unlock();
      (void)state_file::write(next.path, next.text);
      lock.lock();
    }
  }

 private:
  std::uint64_t tickets_ = 0;  // under the registry's lock
  std::mutex mutex_;           // held for no write
  std::uint64_t newest_ = 0;
  std::optional<Due> pending_;
  bool writing_ = false;
};

}  // namespace tovik_sf_lib::bot::state_file
