#include "app/dispatch/dispatcher.hpp"

#include <exception>
#include <memory>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "app/dispatch/command_bodies.hpp"

namespace tovik_sf_lib::dispatch {

namespace {
constexpr std::string_view kLogTarget = "tovik_sf_lib::dispatch";
constexpr char kShuttingDown[] = "The program is shutting down";
}  // namespace

std::string not_found_text(std::string_view name) {
  return fmt::format("Command {} not found", name);
}

std::vector<CommandEntry> builtin_commands() {
  return {
#define TSF_COMMAND(name, kind, body) CommandEntry{#name, CommandKind::kind, &body},
#include "app/dispatch/commands.def"
#undef TSF_COMMAND
  };
}

Dispatcher::Dispatcher(std::size_t workers, CommandContext context)
    : Dispatcher(builtin_commands(), workers, context) {}

Dispatcher::Dispatcher(std::vector<CommandEntry> table, std::size_t workers, CommandContext context)
    : context_(context), pool_(workers) {
  for (const auto& entry : table)
    table_.emplace(entry.name, entry);
}

Dispatcher::~Dispatcher() {
  pool_.stop();
}

void Dispatcher::invoke(std::string_view name, nlohmann::json args, Completion done) {
  auto it = table_.find(name);
  if (it == table_.end()) {
    done(CommandReply::failure(not_found_text(name)));
    return;
  }
  // Missing arguments count as an empty object.
  if (args.is_null()) args = nlohmann::json::object();
  const CommandEntry& entry = it->second;
  if (entry.kind == CommandKind::sync) {
    done(run(entry, args));
    return;
  }
  // Shared so that a refused submission can still answer: every invoke completes once.
  auto completion = std::make_shared<Completion>(std::move(done));
  const bool queued =
      pool_.submit([this, &entry, args = std::move(args), completion] { (*completion)(run(entry, args)); });
  if (!queued) (*completion)(CommandReply::failure(kShuttingDown));
}

CommandReply Dispatcher::run(const CommandEntry& entry, const nlohmann::json& args) {
  try {
    auto result = entry.body(context_, args);
    if (!result) return CommandReply::failure(std::move(result.error()));
    return CommandReply::success(std::move(*result));
  } catch (const std::exception& e) {
    // A body that throws is a bug; the page still gets an answer.
    spdlog::error("{}: command {} threw: {}", kLogTarget, entry.name, e.what());
    return CommandReply::failure(e.what());
  }
}

}  // namespace tovik_sf_lib::dispatch
