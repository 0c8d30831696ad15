#pragma once
// A fixed set of worker threads that run queued tasks, oldest first. Stopping (or destroying) the
// pool wakes every worker at once; tasks not yet started are dropped, each through its own
// `dropped` callback, so a caller waiting on one still hears of it.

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
  explicit WorkerPool(std::size_t threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues a task; false (and neither callback run) once the pool is stopping.
  bool submit(std::function<void()> task, std::function<void()> dropped = {});

  // Stops the workers and waits for the running tasks to end.
  void stop();

  std::size_t size() const { return workers_.size(); }

 private:
  void run(std::stop_token stop);

  std::mutex mutex_;
  std::condition_variable_any wake_;
  struct Task {
    std::function<void()> run;
    std::function<void()> dropped;
  };
  std::deque<Task> tasks_;
  bool stopping_ = false;
  std::vector<std::jthread> workers_;
};

}  // namespace tovik_sf_lib::dispatch
