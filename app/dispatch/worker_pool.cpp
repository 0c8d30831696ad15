#include "app/dispatch/worker_pool.hpp"

#include "app/crash_report.hpp"
#include "app/process_start.hpp"

namespace tovik_sf_lib::dispatch {

WorkerPool::WorkerPool(std::size_t threads) {
  workers_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) {
    workers_.emplace_back([this](std::stop_token stop) { run(stop); });
  }
}

WorkerPool::~WorkerPool() {
  stop();
}

bool WorkerPool::submit(std::function<void()> task, std::function<void()> dropped) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    tasks_.push_back({std::move(task), std::move(dropped)});
  }
  wake_.notify_one();
  return true;
}

void WorkerPool::stop() {
  std::deque<Task> unstarted;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    unstarted.swap(tasks_);
  }
  // Outside the lock: a callback may post or log without holding up the workers' last tasks.
  for (auto& task : unstarted) {
    if (!task.dropped) continue;
    try {
      task.dropped();
    } catch (...) {
      crash_report::report_current_exception();
    }
  }
  for (auto& worker : workers_)
    worker.request_stop();
  for (auto& worker : workers_) {
    if (worker.joinable()) worker.join();
  }
}

void WorkerPool::run(std::stop_token stop) {
  // A stack overflow in a command still reaches the fatal-signal handler.
  process_start::install_alternate_signal_stack();
  while (true) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      if (!wake_.wait(lock, stop, [this] { return !tasks_.empty(); })) return;
      task = std::move(tasks_.front().run);
      tasks_.pop_front();
    }
    try {
      task();
    } catch (...) {
      // A panicking task ends alone; the worker goes on with the next one.
      crash_report::report_current_exception();
    }
  }
}

}  // namespace tovik_sf_lib::dispatch
