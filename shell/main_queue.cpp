#include "shell/main_queue.hpp"

#include <exception>

#include <glib.h>
#include <spdlog/spdlog.h>

namespace tovik_sf_shell {

namespace {
constexpr const char* kQueueLogTarget = "tovik_sf_shell::main_queue";

void free_handle(void* handle) {
  delete static_cast<std::weak_ptr<MainThreadQueue>*>(handle);
}
}  // namespace

void MainThreadQueue::post(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  if (closed_) return;
  tasks_.push_back(std::move(task));
  if (scheduled_) return;
  scheduled_ = true;
  // The source holds only a weak handle: a queue that is gone leaves the source nothing to do.
  g_idle_add_full(G_PRIORITY_DEFAULT, &MainThreadQueue::drain,
                  new std::weak_ptr<MainThreadQueue>(weak_from_this()), &free_handle);
}

void MainThreadQueue::close() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(tasks_);
  }
  // `dropped` dies here, outside the lock, on the main thread.
}

int MainThreadQueue::drain(void* handle) {
  auto self = static_cast<std::weak_ptr<MainThreadQueue>*>(handle)->lock();
  if (!self) return G_SOURCE_REMOVE;
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(self->mutex_);
    batch.swap(self->tasks_);
  }
  for (auto& task : batch) {
    if (self->closed_) break;
    try {
      task();
    } catch (const std::exception& e) {
      spdlog::error("{}: a posted task threw: {}", kQueueLogTarget, e.what());
    } catch (...) {
      spdlog::error("{}: a posted task threw", kQueueLogTarget);
    }
  }
  batch.clear();
  std::lock_guard lock(self->mutex_);
  if (self->tasks_.empty() || self->closed_) {
    self->scheduled_ = false;
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace tovik_sf_shell
