/*
 * One worker thread parses queued page texts, and each result goes back through the poster. `read`
 * appends under the mutex and wakes the thread, which loops in `work` until the destructor sets
 * the stop flag and joins it.
 */
#include "app/dispatch/page_message.hpp"

#include <utility>

#include "app/dispatch/bridge.hpp"
#include "app/runtime/process_start.hpp"

namespace tovik_sf_lib::dispatch {
PageMessageReader::PageMessageReader(std::shared_ptr<Poster> poster)
    : poster_(std::move(poster)), worker_([this] {
        process_start::prepare_thread("page-messages");
        work();
      }) {}

PageMessageReader::~PageMessageReader() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    waiting_.clear();
  }
  wake_.notify_all();
  worker_.join();
}

void PageMessageReader::read(std::string text, Done done) {
  {
    std::lock_guard lock(mutex_);
    waiting_.emplace_back(std::move(text), std::move(done));
  }
  wake_.notify_one();
}

void PageMessageReader::work() {
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
    if (stopping_) return;
    auto [text, done] = std::move(waiting_.front());
    waiting_.pop_front();
    // Parsing runs unlocked, so `read` can queue further texts meanwhile.
    lock.unlock();
    auto result = std::make_shared<Result>(parse_page_message(text));
    // Gives the text's buffer back before posting; `clear()` could keep its capacity until the end
    // of this pass.
    std::string().swap(text);
    // The tree is handed over whole; the poster's queue keeps the order of the posts.
    poster_->post([done = std::move(done), result] { done(std::move(*result)); });
    lock.lock();
  }
}

}  // namespace tovik_sf_lib::dispatch
