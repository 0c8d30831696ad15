#pragma once
// One file that many bots update: each update makes its text under the registry's own lock, and
// the file is written after that lock is released, so no bot waits on another's write. One thread
// writes at a time; a text that comes while it writes is written next, and a text older than one
// already taken is dropped, so the file never goes back to an older state.

#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "app/files/state_file.hpp"

namespace tovik_sf_lib::files {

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
    // However the loop ends, the next text finds no writer at work, and no one waits for a text
    // that will not be written.
    struct Release {
      LatestWrite& self;
      std::unique_lock<std::mutex>& lock;
      ~Release() {
        if (!lock.owns_lock()) lock.lock();
        self.writing_ = false;
        if (self.done_ < self.newest_) {
          self.pending_.reset();
          self.done_ = self.newest_;
          self.done_failure_ = "the write was cut short";
        }
        self.done_changed_.notify_all();
      }
    } release{*this, lock};
    while (pending_) {
      Due next = std::move(*pending_);
      pending_.reset();
      lock.unlock();
      auto written = write_or_failure(next.path, next.text);
      lock.lock();
      done_ = next.ticket;
      done_failure_.reset();
      if (!written) done_failure_ = std::move(written.error().text);
      done_changed_.notify_all();
    }
  }

  // As write, for a caller that reports the outcome: returns once the file holds this text or a
  // newer one, with the failure's sentence when the write that was to put it there failed.
  std::expected<void, std::string> write_and_wait(Due due) {
    const std::uint64_t ticket = due.ticket;
    write(std::move(due));
    std::unique_lock lock(mutex_);
    done_changed_.wait(lock, [&] { return done_ >= ticket; });
    if (done_failure_) return std::unexpected(*done_failure_);
    return {};
  }

 private:
  std::uint64_t tickets_ = 0;  // under the registry's lock
  std::mutex mutex_;           // held for no write
  std::uint64_t newest_ = 0;
  std::optional<Due> pending_;
  bool writing_ = false;
  // The newest text whose write ended, and its failure.
  std::uint64_t done_ = 0;
  std::optional<std::string> done_failure_;
  std::condition_variable done_changed_;
};

}  // namespace tovik_sf_lib::files
