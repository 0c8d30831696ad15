// The real link server on 127.0.0.1 and a free port for the interface's link client in Chromium,
// over a small table of fake characters, a fake game state and a fake bot. Prints the port, then
// serves until standard input closes.
//   tsf_link_test_server CODE

#include <atomic>
#include <cstdio>
#include <iostream>
#include <string>

#include "app/config/bot_config.hpp"
#include "app/config/bot_config_json.hpp"
#include "app/link/server.hpp"

namespace {

namespace dispatch = tovik_sf_lib::dispatch;

// This is the fake bot's entire state: start sets it, stop clears it and status reads it. It is
// atomic because the main thread sits blocked on standard input, so the handlers run on other
// threads.
std::atomic<bool> g_running = false;

dispatch::CommandResult characters(dispatch::CommandContext&, const nlohmann::json&) {
  dispatch::ReplyJson list = dispatch::ReplyJson::array();
  for (const auto& [index, name] : {std::pair{0, "Hero"}, std::pair{1, "Sidekick"}})
    list.push_back({{"index", index}, {"server_url", "https://s1.example"}, {"username", name}});
  return list;
}

dispatch::CommandResult game_state(dispatch::CommandContext&, const nlohmann::json& args) {
  // A missing index reads as 99 and gets null, as does 2 or above. Indexes 0 and 1, the two listed
  // characters, share the one prewritten state. The arguments must be a JSON object, because
  // value() throws on other types.
  if (args.value("index", 99) > 1) return nullptr;
  return dispatch::ReplyValue::prewritten(R"({"character":{"name":"Hero","level":12},"bag_slots":5})");
}

dispatch::CommandResult bot_config(dispatch::CommandContext&, const nlohmann::json&) {
  return dispatch::ReplyValue::prewritten(
      tovik_sf_lib::config::bot_config_serialise(tovik_sf_lib::config::BotConfig::defaults()));
}

dispatch::CommandResult start(dispatch::CommandContext&, const nlohmann::json&) {
  g_running = true;
  return nullptr;
}

dispatch::CommandResult stop(dispatch::CommandContext&, const nlohmann::json&) {
  g_running = false;
  return nullptr;
}

dispatch::CommandResult status(dispatch::CommandContext&, const nlohmann::json&) {
  return dispatch::ReplyJson(g_running ? "Running" : "Stopped");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tsf_link_test_server CODE\n");
    return 2;
  }
  tovik_sf_lib::link::server::StartOptions options;
  options.code = argv[1];
  options.bind_address = "127.0.0.1";
  options.table = {
      {"get_characters", dispatch::CommandKind::async, characters},
      {"get_game_state", dispatch::CommandKind::async, game_state},
      {"get_bot_config", dispatch::CommandKind::async, bot_config},
      {"start_bot", dispatch::CommandKind::async, start},
      {"stop_bot", dispatch::CommandKind::async, stop},
      {"get_bot_status", dispatch::CommandKind::async, status},
  };
  auto run = tovik_sf_lib::link::server::start(std::move(options));
  // Exit code 1 means the server did not start, 2 a wrong command line.
  if (!run) {
    std::fprintf(stderr, "tsf_link_test_server: %s\n", run.error().c_str());
    return 1;
  }
  std::printf("%u\n", static_cast<unsigned>((*run)->port()));
  // Output to a pipe is held in a buffer, so without the flush the test could wait for a port that
  // never arrives while this process waits for input.
  std::fflush(stdout);
  std::string ignored;
  // Lines are read and dropped. The loop is here to keep run in scope until input ends.
  while (std::getline(std::cin, ignored)) {
  }
  return 0;
}
