#include "app/dispatch/dispatcher.hpp"

#include <exception>
#include <memory>
#include <stdexcept>

#include <fmt/format.h>
#include "app/dispatch/command_bodies.hpp"
#include "app/runtime/crash_report.hpp"
#include "core/utf8.hpp"

namespace tovik_sf_lib::dispatch {

namespace {
constexpr char kShuttingDown[] = "The program is shutting down";
}  // namespace

std::string not_found_text(std::string_view name) {
  return fmt::format("Command {} not found", tovik_sf_core::utf8::quoted(name));
}

std::vector<CommandEntry> builtin_commands() {
  return {
#define TSF_COMMAND(name, kind, body, link, columns) CommandEntry{#name, CommandKind::kind, &body},
#include "app/dispatch/commands.def"
#undef TSF_COMMAND
  };
}

Dispatcher::Dispatcher(std::size_t workers, CommandContext context)
    : Dispatcher(builtin_commands(), workers, context) {}

Dispatcher::Dispatcher(std::vector<CommandEntry> table, std::size_t workers, CommandContext context,
                       std::size_t max_workers)
    : context_(context), pool_(workers, max_workers) {
  for (const auto& entry : table) {
    // A name outside the length range or a second row of one name is a bug in the table.
    if (entry.name.size() < kMinName || entry.name.size() > kMaxName || find(entry.name) != nullptr) {
      throw std::logic_error(fmt::format("bad command table row {}", entry.name));
    }
    by_length_[entry.name.size()].push_back(entry);
  }
}

const CommandEntry* Dispatcher::find(std::string_view name) const {
  if (name.size() < kMinName || name.size() > kMaxName) return nullptr;
  for (const auto& entry : by_length_[name.size()]) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

Dispatcher::~Dispatcher() {
  pool_.stop();
}

void Dispatcher::invoke(std::string_view name, nlohmann::json args, Completion done) {
  const CommandEntry* found = find(name);
  if (found == nullptr) {
    done(CommandReply::failure(not_found_text(name)));
    return;
  }
  // Missing arguments count as an empty object.
  if (args.is_null()) args = nlohmann::json::object();
  const CommandEntry& entry = *found;
  if (entry.kind == CommandKind::sync) {
    done(run(entry, args));
    return;
  }
  // Shared so that a refused submission can still answer: every invoke completes once.
  auto completion = std::make_shared<Completion>(std::move(done));
  // A call still queued when the workers stop is answered as refused rather than left open.
  const bool queued =
      pool_.submit([this, &entry, args = std::move(args), completion] { (*completion)(run(entry, args)); },
                   [completion] { (*completion)(CommandReply::failure(kShuttingDown)); });
  if (!queued) (*completion)(CommandReply::failure(kShuttingDown));
}

CommandReply Dispatcher::run(const CommandEntry& entry, const nlohmann::json& args) {
  try {
    CommandContext call = context_;
    call.command = entry.name;
    auto result = entry.body(call, args);
    if (!result) return CommandReply::failure(std::move(result.error()));
    return CommandReply::success(std::move(*result));
  } catch (const std::exception& e) {
    // A body that throws is a bug: reported like every panic; the page still gets an answer.
    crash_report::report_current_exception();
    return CommandReply::failure(e.what());
  } catch (...) {
    // Whatever else is thrown: a sync body runs inside a GTK callback, which no exception may cross.
    crash_report::report_current_exception();
    return CommandReply::failure("The command failed unexpectedly");
  }
}

}  // namespace tovik_sf_lib::dispatch
