#pragma once
// The one road from worker threads to GTK: closures go into a locked queue that a single
// g_idle_add_full source drains on the main thread. (g_main_context_invoke from a worker would run
// the closure on the worker itself while the main loop is not running.)

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "app/shell.hpp"

namespace tovik_sf_shell {

class MainThreadQueue final : public tovik_sf_lib::Poster,
                              public std::enable_shared_from_this<MainThreadQueue> {
 public:
  static std::shared_ptr<MainThreadQueue> create() {
    return std::shared_ptr<MainThreadQueue>(new MainThreadQueue);
  }

  // Any thread.
  void post(std::function<void()> task) override;

  // Main thread: drops every waiting closure; later posts are dropped too.
  void close();

 private:
  MainThreadQueue() = default;
  static int drain(void* self);

  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  bool scheduled_ = false;
  std::atomic<bool> closed_ = false;
};

}  // namespace tovik_sf_shell
