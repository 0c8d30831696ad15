#pragma once
// Page messages read off the main thread: a message of tens of MiB is read on a worker of its own,
// while the window goes on, and every result comes back through the poster in the order the
// messages came.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/shell.hpp"

namespace tovik_sf_lib::dispatch {

// What reading a message may take beyond its own bytes: this many bytes of tree per byte of text (as
// tovik_sf_core::json::TreeCosts counts them), plus a fixed allowance, so even a message of only
// empty arrays stays a small multiple of its size.
inline constexpr std::size_t kPageMessageTreeBytesPerByte = 16;
inline constexpr std::size_t kPageMessageTreeAllowance = 4u << 20;

class PageMessageReader {
 public:
  using Result = std::expected<nlohmann::json, std::string>;
  using Done = std::function<void(Result)>;

  explicit PageMessageReader(std::shared_ptr<Poster> poster);
  // Waits for the message being read; those not yet begun are dropped.
  ~PageMessageReader();
  PageMessageReader(const PageMessageReader&) = delete;
  PageMessageReader& operator=(const PageMessageReader&) = delete;

  // Any thread: reads `text` as `parse_page_message` does and posts `done` with the result.
  void read(std::string text, Done done);

 private:
  void work();

  std::shared_ptr<Poster> poster_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::pair<std::string, Done>> waiting_;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace tovik_sf_lib::dispatch
