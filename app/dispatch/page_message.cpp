#include "app/dispatch/page_message.hpp"

#include <utility>

#include "app/dispatch/bridge.hpp"
#include "app/runtime/process_start.hpp"

namespace tovik_sf_lib::dispatch {
namespace {

// nlohmann's costs on 64-bit glibc, each with its allocation's header, and room for a vector that
// grew to twice its elements.
constexpr std::size_t kValueBytes = 32;   // a value's slot in its array or member
constexpr std::size_t kStringBytes = 48;  // a string's own record
constexpr std::size_t kArrayBytes = 40;
constexpr std::size_t kObjectBytes = 64;
constexpr std::size_t kMemberBytes = 96;  // a map node with its key's record
constexpr std::size_t kShortString = 15;  // held inside the record

std::size_t text_bytes(std::size_t length) {
  return length > kShortString ? length + 17 : 0;
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

std::size_t page_message_tree_bytes(std::string_view text) {
  std::size_t bytes = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"') {
      const std::size_t start = ++i;
      while (i < text.size() && text[i] != '"')
        i += text[i] == '\\' ? 2 : 1;
      const std::size_t length = i - start;  // escapes count as written: never fewer bytes
      ++i;
      std::size_t next = i;
      while (next < text.size() && is_space(text[next]))
        ++next;
      if (next < text.size() && text[next] == ':') {
        bytes += kMemberBytes + text_bytes(length);
      } else {
        bytes += kValueBytes + kStringBytes + text_bytes(length);
      }
      continue;
    }
    if (c == '[') {
      bytes += kValueBytes + kArrayBytes;
    } else if (c == '{') {
      bytes += kValueBytes + kObjectBytes;
    } else if (c == '-' || (c >= '0' && c <= '9') || c == 't' || c == 'f' || c == 'n') {
      bytes += kValueBytes;
      while (i + 1 < text.size() && !is_space(text[i + 1]) && text[i + 1] != ',' && text[i + 1] != ']' &&
             text[i + 1] != '}')
        ++i;
    }
    ++i;
  }
  return bytes;
}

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
    lock.unlock();
    auto result = std::make_shared<Result>(parse_page_message(text));
    std::string().swap(text);
    // The tree is handed over whole; the poster's queue keeps the order of the posts.
    poster_->post([done = std::move(done), result] { done(std::move(*result)); });
    lock.lock();
  }
}

}  // namespace tovik_sf_lib::dispatch
