#pragma once
// One file that many bots update: each update makes its text under the registry's own lock, and
// the file is written after that lock is released. One thread writes at a time; a text that comes
// while it writes is written next, and a text older than one already taken is dropped, so the file
// never goes back to an older state. The thread at work writes its own text and one more: a text
// that comes while it writes that last one waits for it, and its own thread writes it. So no bot
// waits for more than the write under way, and none writes the others' texts for long.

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
  // writing has it (it writes it next), or at once when a newer text came first. When that thread
  // is on its last text, this one waits for that write and then writes itself.
  void write(Due due) {
    std::unique_lock lock(mutex_);
    const std::uint64_t ticket = due.ticket;
    if (!hand_in(std::move(due))) return;
    // The thread at work takes it next; or it writes its last text, and this one waits for that.
    done_changed_.wait(lock, [&] { return !writing_ || rounds_left_ > 0 || done_ >= ticket; });
    if (done_ < ticket && !writing_ && pending_) write_pending(lock);
  }

  // As write, for a caller that reports the outcome: returns once the file holds this text or a
  // newer one, with the failure's sentence when the write that was to put it there failed.
  std::expected<void, std::string> write_and_wait(Due due) {
    std::unique_lock lock(mutex_);
    const std::uint64_t ticket = due.ticket;
    hand_in(std::move(due));
    while (done_ < ticket) {
      if (!writing_ && pending_)
        write_pending(lock);
      else
        done_changed_.wait(lock);
    }
    if (done_failure_) return std::unexpected(*done_failure_);
    return {};
  }

 private:
  static constexpr int kRounds = 2;

  // Under the lock: false when a newer text came first (its thread sees it written).
  bool hand_in(Due due) {
    if (due.ticket <= newest_) return false;
    newest_ = due.ticket;
    pending_ = std::move(due);
    return true;
  }

  // Under the lock, with a text pending and no thread at work: writes it and what comes meanwhile,
  // at most kRounds texts.
  void write_pending(std::unique_lock<std::mutex>& lock) {
    writing_ = true;
    rounds_left_ = kRounds - 1;
    // However the loop ends, the next text finds no writer at work, and no one waits for a text
    // that will not be written.
    struct Release {
      LatestWrite& self;
      std::unique_lock<std::mutex>& lock;
      bool ended = false;  // the loop ran to its end, not cut short by a throw
      ~Release() {
        if (!lock.owns_lock()) lock.lock();
        self.writing_ = false;
        self.rounds_left_ = 0;
        if (!ended && self.done_ < self.newest_) {
          self.pending_.reset();
          self.done_ = self.newest_;
          self.done_failure_ = "the write was cut short";
        }
        self.done_changed_.notify_all();
      }
    } release{*this, lock};
    while (true) {
      Due next = std::move(*pending_);
      pending_.reset();
      lock.unlock();
      auto written = write_or_failure(next.path, next.text);
      lock.lock();
      done_ = next.ticket;
      done_failure_.reset();
      if (!written) done_failure_ = std::move(written.error().text);
      if (!pending_ || rounds_left_ == 0) break;
      --rounds_left_;
      done_changed_.notify_all();
    }
    release.ended = true;
  }

  std::uint64_t tickets_ = 0;  // under the registry's lock
  std::mutex mutex_;           // held for no write
  std::uint64_t newest_ = 0;
  std::optional<Due> pending_;
  bool writing_ = false;
  // Texts the thread at work takes after the one it writes; at 0, a new text waits to be written
  // by its own thread.
  int rounds_left_ = 0;
  // The newest text whose write ended, and its failure.
  std::uint64_t done_ = 0;
  std::optional<std::string> done_failure_;
  std::condition_variable done_changed_;
};

}  // namespace tovik_sf_lib::files
