/*
 * Delivers queued notices to the remote services from one background thread. post() adds a job
 * under the mutex and wakes run(), which takes jobs in order and sends each one with the lock
 * released. A job gets its own HTTP client and visits its channels one after another, each with
 * its own retries, so a slow service delays the later channels and jobs. busy_ and the queue
 * together tell drain() when nothing is left.
 */
#include "app/notifications/sender.hpp"

#include <cmath>

#include <fmt/format.h>

#include "app/accounts/account.hpp"
#include "app/notifications/delivery.hpp"
#include "app/runtime/process_start.hpp"
#include "core/log.hpp"

namespace tovik_sf_lib::notifications {
namespace {

namespace http = tovik_sf_core::http;

const std::shared_ptr<spdlog::logger>& sender_logger() {
  static const auto logger = tovik_sf_core::log::get("tovik_sf_lib::notifications");
  return logger;
}

bool sender_sleep(const RemoteSettings& settings, std::chrono::milliseconds wait, std::stop_token stop) {
  if (settings.sleep) return settings.sleep(wait, stop);
  // Nothing notifies this local condition and its predicate is never true, so the wait ends only
  // when the time is up or a stop is requested.
  std::mutex mutex;
  std::condition_variable_any cv;
  std::unique_lock lock(mutex);
  return !cv.wait_for(lock, stop, wait, [] { return false; });
}

}  // namespace

void send_with_retry(const http::HttpClient& client, std::string_view label, const std::string& address,
                     std::string_view secret, const std::string& body, const RemoteSettings& settings,
                     std::stop_token stop) {
  http::HttpRequest request;
  request.method = http::Method::Post;
  request.url = address;
  request.headers.push_back({"content-type", "application/json"});
  request.body = body;
  for (int attempt = 1; attempt <= 3; ++attempt) {
    // A head that came is an answer, whatever became of its body: a notice the service took is not
    // posted again.
    auto answer = client.send_answer(request, stop);
    if (!answer) {
      if (answer.error().kind == http::HttpErrorKind::Cancelled) return;
      // The error text may quote the address, and Telegram's address contains the token, so it is
      // redacted before either log line uses it.
      const auto why = redact_telegram_token(answer.error().message, secret);
      if (attempt == 3) {
        sender_logger()->warn("{} could not be reached for the notification: {}", label, why);
        return;
      }
      sender_logger()->debug("{} unreachable ({}), trying again", label, why);
      // The pause grows with the attempt: 500 ms after the first failure, 1000 ms after the
      // second.
      if (!sender_sleep(settings, std::chrono::milliseconds(500 * attempt), stop)) return;
      continue;
    }
    const int status = answer->status;
    if (answer->body_error) answer->body.clear();  // a body that did not come whole reads as empty
    if (status >= 200 && status <= 299) return;
    if (status == 429 || (status >= 500 && status <= 599)) {
      const double wait = retry_wait_seconds(http::find_header(answer->headers, "retry-after"), answer->body);
      // Exactly 20 seconds is still waited for; 30 drops the notice at once. The third attempt
      // also drops it, however short the wait. An answer that names no wait counts as 1 second.
      if (wait <= static_cast<double>(kLongestRetryWait.count()) && attempt < 3) {
        sender_logger()->debug("{} asked to wait {:.1f}s", label, wait);
        if (!sender_sleep(settings,
                          std::chrono::milliseconds(static_cast<std::int64_t>(std::llround(wait * 1000))),
                          stop))
          return;
        continue;
      }
      sender_logger()->warn("{} is rate limiting and asked for {:.0f}s; the notification was dropped", label,
                            wait);
      return;
    }
    // Any other status is final and not tried again. Redirects are not followed, so a 302 also
    // ends here as a refusal.
    const auto trimmed = account::trim_white_space(answer->body);
    const auto refusal = trimmed.empty() ? fmt::format("HTTP {}", status)
                                         : fmt::format("HTTP {}: {}", status, first_chars(trimmed, 200));
    sender_logger()->warn("{} refused the notification ({})", label, redact_telegram_token(refusal, secret));
    return;
  }
}

void send_remote_notifications(const std::string& title, const std::string& body, const ChannelTexts& texts,
                               const RemoteSettings& settings, std::stop_token stop) {
  http::HttpClientOptions options;
  options.request_timeout = kRemoteTimeout;
  options.connect_timeout = kRemoteTimeout;
  options.follow_redirects = false;
  options.max_body_bytes = std::size_t{1} << 20;
  // Applied last, so the hook can override each of the options set above.
  if (settings.adjust_http) settings.adjust_http(options);
  std::optional<http::HttpClient> client;
  try {
    client.emplace(std::move(options));
  } catch (...) {
    // Without a client the job ends here; an exception leaving the thread's function would
    // terminate the process.
    return;
  }
  // The webhook address is itself the secret, so it is passed in both places.
  if (!texts.discord_webhook.empty())
    send_with_retry(*client, "Discord", texts.discord_webhook, texts.discord_webhook,
                    discord_body(title, body), settings, stop);
  if (!texts.telegram_token.empty() && !texts.telegram_chat.empty())
    send_with_retry(*client, "Telegram",
                    fmt::format("{}/bot{}/sendMessage", settings.telegram_origin, texts.telegram_token),
                    texts.telegram_token, telegram_body(texts.telegram_chat, title, body), settings, stop);
  // The topic travels in the JSON body and not in the address.
  if (!texts.ntfy_topic.empty())
    send_with_retry(*client, "ntfy", ntfy_base_address(texts.ntfy_server, settings.ntfy_origin),
                    texts.ntfy_topic, ntfy_body(texts.ntfy_topic, title, body), settings, stop);
}

// thread_ is the last member, so the settings, mutex, conditions and queue exist before run()
// starts. It is also destroyed first, and its join ends the thread while they are still alive.
// Keep it last.
RemoteSender::RemoteSender(RemoteSettings settings)
    : settings_(std::move(settings)), thread_([this](std::stop_token stop) {
        // Its own name in the log and an alternate stack, so an overflow here still leaves a report.
        process_start::prepare_thread("notify-sender");
        run(stop);
      }) {}

RemoteSender::~RemoteSender() {
  thread_.request_stop();
  wake_.notify_all();
}

bool RemoteSender::post(std::string title, std::string body, ChannelTexts texts) {
  {
    std::lock_guard lock(mutex_);
    // Checked under the same lock as the push, so the queue cannot pass 256. The job being sent
    // has already left the queue and does not count.
    if (queue_.size() >= kRemoteQueueLimit) {
      sender_logger()->warn("Too many notifications waiting; \"{}\" was not sent to the remote channels",
                            title);
      return false;
    }
    queue_.push_back({std::move(title), std::move(body), std::move(texts)});
  }
  wake_.notify_one();
  return true;
}

void RemoteSender::drain() {
  std::unique_lock lock(mutex_);
  // An empty queue is not enough: the job in progress has been taken out of it, and busy_ stands
  // for that one. Jobs posted meanwhile prolong the wait.
  idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

void RemoteSender::run(std::stop_token stop) {
  while (true) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      // Cleared under the lock on each pass, so drain() sees the end of a job and the state of the
      // queue together.
      busy_ = false;
      idle_.notify_all();
      // The wait returns whether the queue has jobs, even after a stop. Jobs still queued are
      // therefore taken and run with the stopped token, and the thread ends once the queue is
      // empty.
      if (!wake_.wait(lock, stop, [this] { return !queue_.empty(); })) return;
      job = std::move(queue_.front());
      queue_.pop_front();
      busy_ = true;
    }
    send_remote_notifications(job.title, job.body, job.texts, settings_, stop);
  }
}

}  // namespace tovik_sf_lib::notifications
