#include "app/commands/link.hpp"

#include <memory>
#include <mutex>
#include <vector>

#include "app/link/crypto.hpp"
#include "app/link/server.hpp"
#include "app/link/settings.hpp"

namespace tovik_sf_lib::commands {
namespace {

// At most one server runs in the process. Stopped runs drain (their open connections finish) while
// the commands go on; they are reaped by later commands, and joined when the program ends.
class LinkServerCell {
 public:
  std::mutex mutex;
  std::unique_ptr<link::server::Run> running;

  void retire() {
    if (!running) return;
    running->stop();
    draining_.push_back(std::move(running));
    std::erase_if(draining_, [](const auto& run) { return run->ended(); });
  }

 private:
  std::vector<std::unique_ptr<link::server::Run>> draining_;
};

std::mutex g_bind_mutex;
std::string g_bind_address = "0.0.0.0";

LinkServerCell& cell() {
  static LinkServerCell instance;
  return instance;
}

bool is_running() {
  std::lock_guard lock(cell().mutex);
  return cell().running != nullptr;
}

void stop_running() {
  std::lock_guard lock(cell().mutex);
  cell().retire();
}

}  // namespace

std::string link_bind_address() {
  std::lock_guard lock(g_bind_mutex);
  return g_bind_address;
}

void set_link_bind_address(std::string address) {
  std::lock_guard lock(g_bind_mutex);
  g_bind_address = std::move(address);
}

CommandResult link_status(CommandContext&, const nlohmann::json&) {
  const auto saved = link::Saved::load();
  return link::link_status(saved, is_running());
}

CommandResult link_start(CommandContext& call, const nlohmann::json&) {
  auto saved = link::Saved::load();
  saved.save();
  std::lock_guard lock(cell().mutex);
  if (cell().running) return link::link_status(saved, true);
  link::server::StartOptions options;
  options.context = call;
  options.context.command = {};
  options.code = saved.code;
  options.port = saved.port;
  options.bind_address = link_bind_address();
  auto run = link::server::start(std::move(options));
  if (!run) return std::unexpected(run.error());
  saved.port = (*run)->port();
  cell().running = std::move(*run);
  saved.save();
  return link::link_status(saved, true);
}

CommandResult link_stop(CommandContext&, const nlohmann::json&) {
  const auto saved = link::Saved::load();
  stop_running();
  return link::link_status(saved, false);
}

CommandResult link_new_code(CommandContext&, const nlohmann::json&) {
  auto saved = link::Saved::load();
  saved.code = link::crypto::new_pairing_code();
  saved.save();
  stop_running();
  return link::link_status(saved, false);
}

}  // namespace tovik_sf_lib::commands
