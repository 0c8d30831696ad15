#include "tests/support/loopback_server.hpp"

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <regex>
#include <stdexcept>

#include "tests/support/wait_for.hpp"

namespace tovik_sf_test {

namespace {

// Serves each accepted connection on a thread of its own at once. cpp-httplib's pool holds a worker
// for the whole life of a kept-alive connection, so with as many connections as workers the next
// one sat accepted and unread until its client gave up; a game server answers every connection.
class ThreadPerConnection final : public httplib::TaskQueue {
 public:
  ~ThreadPerConnection() override { shutdown(); }

  void enqueue(std::function<void()> job) override {
    std::lock_guard lock(mutex_);
    join_finished();
    auto done = std::make_shared<std::atomic<bool>>(false);
    workers_.push_back({std::thread([job = std::move(job), done] {
                          job();
                          done->store(true);
                        }),
                        done});
  }

  void shutdown() override {
    std::vector<Worker> workers;
    {
      std::lock_guard lock(mutex_);
      workers.swap(workers_);
    }
    for (auto& worker : workers)
      worker.thread.join();
  }

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  void join_finished() {
    std::erase_if(workers_, [](Worker& worker) {
      if (!worker.done->load()) return false;
      worker.thread.join();
      return true;
    });
  }

  std::mutex mutex_;
  std::vector<Worker> workers_;
};

}  // namespace

struct LoopbackServer::Route {
  std::string method;
  std::regex pattern;
  Handler handler;
};

std::string RecordedRequest::header(const std::string& name) const {
  // httplib's header map already compares names without case.
  const auto found = headers.find(name);
  return found == headers.end() ? std::string() : found->second;
}

LoopbackServer::LoopbackServer() : server_(std::make_unique<httplib::Server>()) {
  start();
}

LoopbackServer::LoopbackServer(const TestCa& ca, const std::vector<std::string>& host_names) {
  const auto issued = ca.issue(host_names);
  server_ = std::make_unique<httplib::SSLServer>(issued.cert_file.c_str(), issued.key_file.c_str());
  if (!server_->is_valid()) throw std::runtime_error("loopback server: the TLS set-up failed");
  ca_file_ = ca.ca_file();
  start();
}

void LoopbackServer::start() {
  const auto dispatcher = [this](const httplib::Request& request, httplib::Response& response) {
    dispatch(request, response);
  };
  server_->Get(".*", dispatcher);
  server_->Post(".*", dispatcher);
  server_->Put(".*", dispatcher);
  server_->Patch(".*", dispatcher);
  server_->Delete(".*", dispatcher);
  server_->Options(".*", dispatcher);
  server_->new_task_queue = [] { return new ThreadPerConnection; };
  // An idle kept-alive connection keeps its thread until this passes, even through a stop: a short
  // wait keeps the shutdown quick.
  server_->set_keep_alive_timeout(1);
  // Headers and body go out in separate writes: without this, Nagle and the client's delayed ACK
  // add 40 ms to every answer on a kept-alive connection.
  server_->set_tcp_nodelay(true);
  // cpp-httplib closes a connection after 5 requests by default; clients here measure reuse.
  server_->set_keep_alive_max_count(100000);
  const int port = server_->bind_to_any_port("127.0.0.1");
  if (port <= 0) throw std::runtime_error("loopback server: no port to bind");
  port_ = static_cast<std::uint16_t>(port);
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() is ignored until the loop runs, so the fixture must not end before that.
  if (!wait_for([this] { return server_->is_running(); })) {
    thread_.detach();  // a server that never ran has nothing to join; the test fails here
    throw std::runtime_error("loopback server: did not start");
  }
}

LoopbackServer::~LoopbackServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stall_wake_.notify_all();
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string LoopbackServer::base_url() const {
  return tls() ? "https://localhost:" + std::to_string(port_) : "http://127.0.0.1:" + std::to_string(port_);
}

void LoopbackServer::on(const std::string& method, const std::string& path_pattern, Handler handler) {
  auto route = std::make_shared<Route>(Route{method, std::regex(path_pattern), std::move(handler)});
  std::lock_guard lock(mutex_);
  routes_.push_back(std::move(route));
}

void LoopbackServer::dispatch(const httplib::Request& request, httplib::Response& response) {
  std::shared_ptr<Route> chosen;
  {
    std::lock_guard lock(mutex_);
    const auto question = request.target.find('?');
    requests_.push_back(
        RecordedRequest{request.method, request.path,
                        question == std::string::npos ? std::string() : request.target.substr(question + 1),
                        request.headers, request.body});
    ++received_total_;
    if (requests_.size() > request_log_limit_)
      requests_.erase(requests_.begin(),
                      requests_.begin() + static_cast<std::ptrdiff_t>(requests_.size() - request_log_limit_));
    for (const auto& route : routes_) {
      if (route->method == request.method && std::regex_match(request.path, route->pattern)) {
        chosen = route;
        break;
      }
    }
  }
  if (!chosen) {
    response.status = 404;
    response.set_content("no scripted answer", "text/plain");
    return;
  }
  // httplib matched its catch-all pattern: the handler sees the groups of its own pattern instead.
  httplib::Request matched = request;
  std::regex_match(matched.path, matched.matches, chosen->pattern);
  chosen->handler(matched, response);
  // httplib compresses a body, never a content provider of known length.
  if (uncompressed_.load(std::memory_order_relaxed) && !response.body.empty()) {
    auto body = std::make_shared<std::string>(std::move(response.body));
    response.body.clear();
    auto type = response.get_header_value("Content-Type");
    response.headers.erase("Content-Type");
    response.set_content_provider(body->size(), type,
                                  [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                    return sink.write(body->data() + offset, length);
                                  });
  }
}

LoopbackServer::Handler LoopbackServer::stall() {
  return [this](const httplib::Request&, httplib::Response& response) {
    std::unique_lock lock(mutex_);
    const int generation = release_generation_;
    ++stalled_;
    stall_wake_.wait(lock, [&] { return stopping_ || release_generation_ != generation; });
    --stalled_;
    response.status = 503;
  };
}

void LoopbackServer::release_stalled() {
  {
    std::lock_guard lock(mutex_);
    ++release_generation_;
  }
  stall_wake_.notify_all();
}

int LoopbackServer::stalled_count() const {
  std::lock_guard lock(mutex_);
  return stalled_;
}

std::vector<RecordedRequest> LoopbackServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::size_t LoopbackServer::request_count() const {
  std::lock_guard lock(mutex_);
  return requests_.size();
}

void LoopbackServer::limit_request_log(std::size_t most) {
  std::lock_guard lock(mutex_);
  request_log_limit_ = most;
}

std::uint64_t LoopbackServer::received_total() const {
  std::lock_guard lock(mutex_);
  return received_total_;
}

void LoopbackServer::answer_uncompressed() {
  uncompressed_.store(true);
}

void LoopbackServer::keep_idle_connections(std::chrono::seconds idle) {
  server_->set_keep_alive_timeout(static_cast<time_t>(idle.count()));
}

tovik_sf_core::http::HttpClientOptions loopback_client_options(const LoopbackServer& server,
                                                               const std::vector<std::string>& host_ports) {
  tovik_sf_core::http::HttpClientOptions options;
  for (const auto& host_port : host_ports) {
    tovik_sf_core::http::HostMapping mapping;
    const auto colon = host_port.rfind(':');
    if (colon == std::string::npos) {
      mapping.host = host_port;
      mapping.port = server.tls() ? 443 : 80;
    } else {
      mapping.host = host_port.substr(0, colon);
      mapping.port = static_cast<std::uint16_t>(std::stoi(host_port.substr(colon + 1)));
    }
    mapping.to_host = "127.0.0.1";
    mapping.to_port = server.port();
    options.connect_to.push_back(std::move(mapping));
  }
  if (server.ca_file()) {
    options.extra_ca_file = *server.ca_file();
    options.only_extra_ca = true;
  }
  return options;
}

}  // namespace tovik_sf_test
