#pragma once
// The program's one command dispatcher: the page bridge (and later the link server) call commands
// by name with JSON arguments; the reply is the value as JSON, a failure text as a JSON string, or
// null for no value.

#include <cstddef>
#include <expected>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/dispatch/command_context.hpp"
#include "app/dispatch/worker_pool.hpp"

namespace tovik_sf_lib::dispatch {

struct CommandReply {
  nlohmann::json value;  // the result, or the failure text as a JSON string
  bool failed = false;

  static CommandReply success(nlohmann::json v) { return {std::move(v), false}; }
  static CommandReply failure(std::string text) { return {nlohmann::json(std::move(text)), true}; }
  std::string error_text() const {
    return failed && value.is_string() ? value.get<std::string>() : std::string();
  }
};

using CommandResult = std::expected<nlohmann::json, std::string>;
using CommandBody = CommandResult (*)(CommandContext&, const nlohmann::json&);

enum class CommandKind { sync, async };

struct CommandEntry {
  std::string_view name;
  CommandKind kind;
  CommandBody body;
};

// "Command <name> not found".
std::string not_found_text(std::string_view name);

class Dispatcher {
 public:
  // Called exactly once per invoke: inline for sync commands and unknown names, on a worker for
  // async ones.
  using Completion = std::function<void(CommandReply)>;

  explicit Dispatcher(std::size_t workers = 4, CommandContext context = {});
  // Tests run a table of their own.
  Dispatcher(std::vector<CommandEntry> table, std::size_t workers, CommandContext context = {});
  ~Dispatcher();

  void invoke(std::string_view name, nlohmann::json args, Completion done);

  bool has(std::string_view name) const { return table_.contains(name); }
  CommandContext& context() { return context_; }

  // Stops the workers. Async commands queued but not started never complete (their page is
  // going away with the program); later async invokes fail at once.
  void shutdown() { pool_.stop(); }

 private:
  CommandReply run(const CommandEntry& entry, const nlohmann::json& args);

  std::map<std::string_view, CommandEntry, std::less<>> table_;
  CommandContext context_;
  WorkerPool pool_;
};

// The built-in table of commands.def.
std::vector<CommandEntry> builtin_commands();

}  // namespace tovik_sf_lib::dispatch
