/*
 * Serves POSTs to the chat hosts from per-path answer queues, and a default Answer (200 with "{}")
 * goes to a path without a script. Tests fill the queues with script, point a client here with
 * adjust, and count tries from the server's own request log. The mutex covers only the queues,
 * which a request handler reads while a test may be writing them.
 */
#include "tests/fakes/chat_services.hpp"

namespace tovik_sf_fake {
namespace {
const std::vector<std::string> kChatHosts = {"discord.com", "api.telegram.org", "ntfy.sh"};
}  // namespace

FakeChatServices::FakeChatServices(const tovik_sf_test::TestCa& ca) : server_(ca, kChatHosts) {
  server_.on("POST", ".*", [this](const httplib::Request& request, httplib::Response& response) {
    Answer answer;
    {
      std::lock_guard lock(mutex_);
      auto it = answers_.find(request.path);
      if (it != answers_.end() && !it->second.empty()) {
        answer = it->second.front();
        // The last answer stays queued: with 429 then 200 scripted, the first try gets 429 and
        // each later one 200.
        if (it->second.size() > 1) it->second.pop_front();
      }
    }
    response.status = answer.status;
    if (answer.retry_after) response.set_header("Retry-After", *answer.retry_after);
    if (!answer.cut) {
      response.set_content(answer.body, "application/json");
      return;
    }
    // Promising 100 bytes more than the body holds makes the client see a transfer cut short.
    response.set_content_provider(answer.body.size() + 100, "application/json",
                                  [body = answer.body](std::size_t, std::size_t, httplib::DataSink& sink) {
                                    sink.write(body.data(), body.size());
                                    return false;  // the connection ends before the promised length
                                  });
  });
}

void FakeChatServices::script(const std::string& path, std::deque<Answer> answers) {
  std::lock_guard lock(mutex_);
  answers_[path] = std::move(answers);
}

std::size_t FakeChatServices::tries(const std::string& path) const {
  std::size_t count = 0;
  for (const auto& request : server_.requests())
    count += request.path == path ? 1 : 0;
  return count;
}

void FakeChatServices::adjust(tovik_sf_core::http::HttpClientOptions& options) const {
  const auto mapped = tovik_sf_test::loopback_client_options(server_, kChatHosts);
  options.connect_to = mapped.connect_to;
  options.extra_ca_file = mapped.extra_ca_file;
  options.only_extra_ca = mapped.only_extra_ca;
  // Cleared so that no configured proxy stands between the client and the loopback server.
  options.proxy.reset();
}

}  // namespace tovik_sf_fake
