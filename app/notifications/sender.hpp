#pragma once
// The remote half of a notice: one background sender with a bounded queue (a full queue drops the
// notice with a warning, so no bot ever waits), three tries per channel, and the waits a rate-limiting
// service asks for up to 20 seconds. Log lines never hold a webhook, token or topic.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "app/notifications/delivery.hpp"
#include "core/http/http_client.hpp"

namespace tovik_sf_lib::notifications {

inline constexpr std::chrono::milliseconds kRemoteTimeout = std::chrono::seconds(8);
inline constexpr std::size_t kRemoteQueueLimit = 256;

// Settings of the remote sends: the services' public origins, the sleep (tests count it) and a change
// to the client options (host mappings to loopback fakes in tests).
struct RemoteSettings {
  std::string telegram_origin = "https://api.telegram.org";
  std::string ntfy_origin = "https://ntfy.sh";
  std::function<bool(std::chrono::milliseconds, std::stop_token)> sleep;
  std::function<void(tovik_sf_core::http::HttpClientOptions&)> adjust_http;
};

// Up to three tries of one POST; ends having logged what went wrong.
void send_with_retry(const tovik_sf_core::http::HttpClient& client, std::string_view label,
                     const std::string& address, std::string_view secret, const std::string& body,
                     const RemoteSettings& settings, std::stop_token stop = {});
// Discord, then Telegram, then ntfy, for the channels whose texts are set.
void send_remote_notifications(const std::string& title, const std::string& body, const ChannelTexts& texts,
                               const RemoteSettings& settings, std::stop_token stop = {});

class RemoteSender {
 public:
  explicit RemoteSender(RemoteSettings settings = {});
  ~RemoteSender();
  RemoteSender(const RemoteSender&) = delete;
  RemoteSender& operator=(const RemoteSender&) = delete;

  // Queues one notice; false (and a warning) when the queue is full.
  bool post(std::string title, std::string body, ChannelTexts texts);
  // Blocks until the queue is empty and no send is running (tests, shutdown).
  void drain();

 private:
  struct Job {
    std::string title;
    std::string body;
    ChannelTexts texts;
  };
  void run(std::stop_token stop);

  RemoteSettings settings_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::condition_variable idle_;
  std::deque<Job> queue_;
  bool busy_ = false;
  std::jthread thread_;
};

}  // namespace tovik_sf_lib::notifications
