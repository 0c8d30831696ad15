#pragma once
// Worker threads that run queued tasks, oldest first. The pool starts with a few and adds one
// whenever a task arrives while every worker is busy (up to kMaxWorkers), so long tasks (a file
// dialog, a login, a simulation) never hold up a short one. Stopping (or destroying) the pool wakes
// every worker at once; tasks not yet started are dropped, each through its own `dropped`
// callback, so a caller waiting on one still hears of it.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace tovik_sf_lib::dispatch {

class WorkerPool {
 public:
  static constexpr std::size_t kMaxWorkers = 64;

  // `threads` start at once; the pool grows to `max_threads` while tasks wait.
  explicit WorkerPool(std::size_t threads, std::size_t max_threads = kMaxWorkers);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues a task; false (and neither callback run) once the pool is stopping.
  bool submit(std::function<void()> task, std::function<void()> dropped = {});

  // Stops the workers and waits for the running tasks to end.
  void stop();

  std::size_t size() const;

 private:
  void run(std::stop_token stop);
  // With the lock held.
  void add_worker();

  mutable std::mutex mutex_;
  std::condition_variable_any wake_;
  struct Task {
    std::function<void()> run;
    std::function<void()> dropped;
  };
  std::deque<Task> tasks_;
  bool stopping_ = false;
  std::size_t idle_ = 0;  // workers waiting for a task
  std::size_t max_threads_;
  std::vector<std::jthread> workers_;
};

}  // namespace tovik_sf_lib::dispatch
