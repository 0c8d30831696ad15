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
  link::Saved serving;  // the code and port of the running server

  void retire() {
    if (!running) return;
    running->stop();
    draining_.push_back(std::move(running));
    std::erase_if(draining_, [](const auto& run) { return run->ended(); });
  }

 private:
  std::vector<std::unique_ptr<link::server::Run>> draining_;
};

LinkServerCell& cell() {
  static LinkServerCell instance;
  return instance;
}

// What a reply shows: the stored values, but while a server runs and link.json cannot be read (a
// folder in its place, say) the code it serves rather than a freshly drawn one nobody can pair with.
std::pair<link::Saved, bool> shown(const std::optional<link::Saved>& stored) {
  std::lock_guard lock(cell().mutex);
  const bool running = cell().running != nullptr;
  if (stored) return {*stored, running};
  if (running) return {cell().serving, true};
  return {link::Saved::load(std::nullopt), false};
}

void stop_running() {
  std::lock_guard lock(cell().mutex);
  cell().retire();
}

}  // namespace

CommandResult link_status(CommandContext&, const dispatch::args::link_status&) {
  const auto [saved, running] = shown(link::Saved::stored());
  return link::link_status(saved, running);
}

CommandResult link_start(CommandContext& call, const dispatch::args::link_start&) {
  const auto stored = link::Saved::stored();
  auto saved = stored ? *stored : link::Saved::load(std::nullopt);
  saved.save();
  std::lock_guard lock(cell().mutex);
  if (cell().running) return link::link_status(stored ? saved : cell().serving, true);
  link::server::StartOptions options;
  options.context = call;
  options.context.command = {};
  options.code = saved.code;
  options.port = saved.port;
  options.bind_address =
      call.outbound ? call.outbound->link_bind_address : dispatch::Outbound{}.link_bind_address;
  auto run = link::server::start(std::move(options));
  if (!run) return std::unexpected(run.error());
  saved.port = (*run)->port();
  cell().running = std::move(*run);
  cell().serving = saved;
  saved.save();
  return link::link_status(saved, true);
}

CommandResult link_stop(CommandContext&, const dispatch::args::link_stop&) {
  const auto saved = link::Saved::load();
  stop_running();
  return link::link_status(saved, false);
}

CommandResult link_new_code(CommandContext&, const dispatch::args::link_new_code&) {
  auto saved = link::Saved::load();
  saved.code = link::crypto::new_pairing_code();
  saved.save();
  stop_running();
  return link::link_status(saved, false);
}

}  // namespace tovik_sf_lib::commands
