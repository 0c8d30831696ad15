/*
 * Answers the log page from the in-memory ring and from today's log file. The ring commands differ
 * in which entries they select and share one conversion to a JSON array, while the file is read as
 * a tail of limited size. Everything on disk starts from the same logs directory, and each command
 * decides for itself whether a directory that cannot be resolved is an error or just an empty
 * reply.
 */
#include "app/commands/log_commands.hpp"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "app/dispatch/args.hpp"
#include "app/files/file_read.hpp"
#include "app/files/paths.hpp"
#include "app/files/state_file.hpp"
#include "app/runtime/logging.hpp"
#include "app/shell.hpp"
#include "core/utf8.hpp"

namespace tovik_sf_lib::commands {

namespace {

dispatch::ReplyJson entries_json(const std::vector<logging::LogEntry>& entries) {
  dispatch::ReplyJson list = dispatch::ReplyJson::array();
  for (const auto& entry : entries)
    list.push_back(logging::to_json(entry));
  return list;
}

}  // namespace

std::string read_today_log_tail(std::uint64_t max_bytes) {
  const auto logs = files::logs_dir();
  if (!logs) return {};
  const auto path = *logs / fmt::format("tovik-sf_{}.log", files::today_text());
  // Never blocks on a FIFO in the log's place, and reads only the tail asked for.
  auto bytes = files::read_tail(path, static_cast<std::size_t>(std::min<std::uint64_t>(max_bytes, SIZE_MAX)));
  if (!bytes) return {};
  // A tail counted in bytes can begin in the middle of a multi-byte character, so the stray bytes
  // at the cut are replaced instead of making the whole reply invalid text.
  return tovik_sf_core::utf8::lossy_utf8(*bytes);
}

Result get_logs(dispatch::CommandContext&, const dispatch::args::get_logs&) {
  return entries_json(logging::ring_entries());
}

Result get_logs_since(dispatch::CommandContext&, const dispatch::args::get_logs_since& args) {
  return entries_json(logging::ring_entries_after(args.after));
}

Result clear_logs(dispatch::CommandContext&, const dispatch::args::clear_logs&) {
  logging::ring_clear();
  return nullptr;
}

Result get_error_logs(dispatch::CommandContext&, const dispatch::args::get_error_logs&) {
  return entries_json(logging::ring_entries_warn_error());
}

Result read_full_log(dispatch::CommandContext&, const dispatch::args::read_full_log& args) {
  return read_today_log_tail(args.max_bytes.value_or(kDefaultLogReadBytes));
}

Result get_log_dir(dispatch::CommandContext&, const dispatch::args::get_log_dir&) {
  const auto logs = files::logs_dir();
  // An unresolved directory gives an empty string here, while open_logs_folder reports the same
  // case as an error.
  return logs ? tovik_sf_core::utf8::lossy_utf8(logs->native()) : std::string();
}

Result open_logs_folder(dispatch::CommandContext& call, const dispatch::args::open_logs_folder&) {
  const auto logs = files::logs_dir();
  if (!logs) return std::unexpected("Cannot resolve log directory");
  // The folder is created before the shell is checked, so it can exist afterwards even when the
  // call fails for lack of a desktop shell.
  files::make_private_dirs(*logs);
  if (call.shell == nullptr) return std::unexpected("Failed to open log folder: no desktop shell");
  if (auto opened = call.shell->open_path(*logs); !opened)
    return std::unexpected(fmt::format("Failed to open log folder: {}", opened.error()));
  return nullptr;
}

}  // namespace tovik_sf_lib::commands
