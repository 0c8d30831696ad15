// tsf_page_server: serves the embedded interface on 127.0.0.1 with the shell's own resolver and
// headers, so the browser tests load exactly the pages the window loads. Prints its base address
// on the first line of standard output and serves until standard input closes (the test ended).
//
//   tsf_page_server [--connect-src ORIGIN]...
//
// Each --connect-src adds one source to the policy's connect-src (a loopback fake's origin).

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <httplib.h>

#include "app/context/app_context.hpp"
#include "app/context/asset_request.hpp"
#include "app/context/content_security_policy.hpp"
#include "app/context/embedded_ui.hpp"

namespace {

namespace ctx = tovik_sf_lib::context;

std::string page_server_policy(const std::vector<std::string>& connect_sources) {
  auto directives = ctx::default_csp_directives();
  for (auto& directive : directives) {
    if (directive.name != "connect-src") continue;
    directive.sources.insert(directive.sources.end(), connect_sources.begin(), connect_sources.end());
  }
  return ctx::csp_text(directives);
}

void page_server_answer(const ctx::AppContext& context, const std::string& policy, const std::string& origin,
                        const httplib::Request& request, httplib::Response& response) {
  std::string uri = origin + request.path;
  if (!request.params.empty()) {
    // httplib has split the query already; the resolver drops it anyway, so any marker will do.
    uri += "?q";
  }
  auto answer = ctx::serve_asset(context.store, policy, request.method, uri, origin);
  if (!answer) {
    response.status = request.method == "GET" ? 404 : 405;
    response.set_content(answer.error(), "text/plain; charset=utf-8");
    return;
  }
  for (const auto& [name, value] : answer->headers)
    response.set_header(name, value);
  response.set_content(std::move(answer->body), answer->content_type);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> connect_sources;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument(argv[i]);
    if (argument == "--connect-src" && i + 1 < argc) {
      connect_sources.emplace_back(argv[++i]);
    } else {
      std::fprintf(stderr, "tsf_page_server: unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  const ctx::AppContext context = ctx::generate_context(ctx::embedded_file_store());
  const std::string policy = page_server_policy(connect_sources);

  httplib::Server server;
  std::string origin;
  // Every method reaches the resolver, which refuses all but GET in the shell's own words.
  server.set_pre_routing_handler([&](const httplib::Request& request, httplib::Response& response) {
    page_server_answer(context, policy, origin, request, response);
    return httplib::Server::HandlerResponse::Handled;
  });
  server.set_keep_alive_timeout(1);
  // A reader on a loaded machine (the whole suite on two busy cores) may not take the next part of an
  // answer for many seconds: httplib's 5 s then cut the answer short (a script half loaded). The
  // limit only guards against a reader that is gone.
  server.set_read_timeout(std::chrono::minutes(3));
  server.set_write_timeout(std::chrono::minutes(3));
  const int port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0) {
    std::fprintf(stderr, "tsf_page_server: no port to bind on 127.0.0.1\n");
    return 1;
  }
  origin = fmt::format("http://127.0.0.1:{}", port);
  std::thread stdin_watch([&server] {
    std::string ignored;
    while (std::getline(std::cin, ignored)) {
    }
    // stop() is ignored until the loop runs.
    while (!server.is_running())
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    server.stop();
  });
  std::printf("%s\n", origin.c_str());
  std::fflush(stdout);
  const bool served = server.listen_after_bind();
  // The watcher may still be reading standard input when the loop failed.
  stdin_watch.detach();
  return served ? 0 : 1;
}
