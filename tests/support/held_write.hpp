#pragma once
// Holds the first whole-file write of the process before its rename until the test lets it go on,
// so a test can show what other threads do meanwhile. One at a time; the hook is removed at the end.

#include <atomic>

#include "app/files/write_hooks.hpp"

namespace tovik_sf_test {

class HeldWrite {
 public:
  HeldWrite() {
    stage() = 0;
    write_count() = 0;
    tovik_sf_lib::files::atomic_file_hooks::before_rename = [] {
      ++write_count();
      int expected = 0;
      if (!stage().compare_exchange_strong(expected, 1)) return;
      stage().notify_all();
      stage().wait(1);
    };
  }
  ~HeldWrite() {
    release();
    tovik_sf_lib::files::atomic_file_hooks::before_rename = nullptr;
  }
  HeldWrite(const HeldWrite&) = delete;
  HeldWrite& operator=(const HeldWrite&) = delete;

  // Returns once the first write waits before its rename.
  void wait_until_held() { stage().wait(0); }
  void release() {
    stage() = 2;
    stage().notify_all();
  }
  // Writes that reached the rename so far, the held one included.
  int writes() const { return write_count().load(); }

 private:
  // 0: no write yet; 1: the first write is held; 2: it may go on.
  static std::atomic<int>& stage() {
    static std::atomic<int> value{0};
    return value;
  }
  static std::atomic<int>& write_count() {
    static std::atomic<int> value{0};
    return value;
  }
};

}  // namespace tovik_sf_test
