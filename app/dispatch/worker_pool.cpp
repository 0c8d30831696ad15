#include "app/dispatch/worker_pool.hpp"

#include <algorithm>

#include "app/runtime/crash_report.hpp"
#include "app/runtime/process_start.hpp"

namespace tovik_sf_lib::dispatch {

WorkerPool::WorkerPool(std::size_t threads, std::size_t max_threads)
    : max_threads_(std::max(std::min(max_threads, kMaxWorkers), threads)) {
  std::lock_guard lock(mutex_);
  // Reserved once: stop() walks the list outside the lock while no worker can be added.
  workers_.reserve(max_threads_);
  for (std::size_t i = 0; i < threads; ++i)
    add_worker();
}

void WorkerPool::add_worker() {
  // A new worker counts as idle from its start, so a burst of tasks does not start one each.
  ++idle_;
  workers_.emplace_back([this](std::stop_token stop) { run(stop); });
}

std::size_t WorkerPool::size() const {
  std::lock_guard lock(mutex_);
  return workers_.size();
}

WorkerPool::~WorkerPool() {
  stop();
}

bool WorkerPool::submit(std::function<void()> task, std::function<void()> dropped) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    tasks_.push_back({std::move(task), std::move(dropped)});
    // More waiting tasks than idle workers: one more worker, so nothing waits behind a long task.
    if (tasks_.size() > idle_ && workers_.size() < max_threads_) add_worker();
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
  process_start::prepare_thread("worker");
  while (true) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      const bool got = wake_.wait(lock, stop, [this] { return !tasks_.empty(); });
      --idle_;
      if (!got) return;
      task = std::move(tasks_.front().run);
      tasks_.pop_front();
    }
    try {
      task();
    } catch (...) {
      // A panicking task ends alone; the worker goes on with the next one.
      crash_report::report_current_exception();
    }
    std::lock_guard lock(mutex_);
    ++idle_;
  }
}

}  // namespace tovik_sf_lib::dispatch
