#pragma once
// The program's one command dispatcher: the page bridge (and later the link server) call commands
// by name with JSON arguments; the reply is the value as JSON, a failure text as a JSON string, or
// null for no value.

#include <array>
#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/dispatch/command_context.hpp"
#include "app/dispatch/worker_pool.hpp"

namespace tovik_sf_lib::dispatch {

struct CommandReply {
  ReplyValue value;  // the result, or the failure text as a JSON string
  bool failed = false;

  static CommandReply success(ReplyValue v) { return {std::move(v), false}; }
  static CommandReply failure(std::string text) { return {ReplyValue(ReplyJson(std::move(text))), true}; }
  std::string error_text() const {
    return failed && value.json().is_string() ? value.json().get<std::string>() : std::string();
  }
};

using CommandBody = CommandResult (*)(CommandContext&, const nlohmann::json&);

enum class CommandKind { sync, async };

struct CommandEntry {
  std::string_view name;
  CommandKind kind;
  CommandBody body;
};

// "Command <name> not found", a long name cut as an error quotes it (`utf8::quoted`).
std::string not_found_text(std::string_view name);

class Dispatcher {
 public:
  // Called exactly once per invoke: inline for sync commands and unknown names, on a worker for
  // async ones.
  using Completion = std::function<void(CommandReply)>;

  explicit Dispatcher(std::size_t workers = 4, CommandContext context = {});
  // Tests run a table of their own.
  Dispatcher(std::vector<CommandEntry> table, std::size_t workers, CommandContext context = {},
             std::size_t max_workers = WorkerPool::kMaxWorkers);
  ~Dispatcher();

  void invoke(std::string_view name, nlohmann::json args, Completion done);

  bool has(std::string_view name) const { return find(name) != nullptr; }
  // The entry of exactly this name, or null.
  const CommandEntry* find(std::string_view name) const;
  CommandContext& context() { return context_; }

  // Stops the workers. Async commands queued but not started never complete (their page is
  // going away with the program); later async invokes fail at once.
  void shutdown() { pool_.stop(); }

 private:
  CommandReply run(const CommandEntry& entry, const nlohmann::json& args);

  // Names are 4 to 30 bytes long: a lookup compares only the names of the same length.
  static constexpr std::size_t kMinName = 4;
  static constexpr std::size_t kMaxName = 30;
  std::array<std::vector<CommandEntry>, kMaxName + 1> by_length_;
  CommandContext context_;
  WorkerPool pool_;
};

// The built-in table of commands.def.
std::vector<CommandEntry> builtin_commands();

}  // namespace tovik_sf_lib::dispatch
