#include "app/commands/storage.hpp"

#include <fmt/format.h>

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "app/accounts/app_settings.hpp"
#include "app/accounts/backup.hpp"
#include "app/bot/engine/engine.hpp"
#include "app/commands/text_args.hpp"
#include "app/dispatch/args.hpp"
#include "app/runtime/retention.hpp"
#include "app/runtime/runtime_limits.hpp"
#include "app/shell.hpp"
#include "app/state.hpp"

namespace tovik_sf_lib::commands {

namespace {

using dispatch::ReplyJson;

const std::vector<FileFilter>& json_filter() {
  static const std::vector<FileFilter> filters = {{"JSON", {"json"}}};
  return filters;
}

// The skip list as the page last read it, with the file it came from. The page keeps its copy of
// the settings while its login list changes skips behind it, so a save applies only the page's own
// changes against what it read: a skip made since stays, a restored backup's list is taken whole.
struct ShownSkips {
  std::mutex mutex;
  std::optional<std::filesystem::path> file;
  std::vector<std::string> list;
};

ShownSkips& shown_skips() {
  static ShownSkips shown;
  return shown;
}

void remember_shown_skips(const std::vector<std::string>& list) {
  auto& shown = shown_skips();
  std::lock_guard hold(shown.mutex);
  shown.file = app_settings::path();
  shown.list = list;
}

// The page's list over the stored one. When the page's reading is unknown (none since the start, or
// one of another data folder), its list is taken as it is.
std::vector<std::string> saved_skips(const std::vector<std::string>& stored,
                                     const std::vector<std::string>& page) {
  auto& shown = shown_skips();
  std::lock_guard hold(shown.mutex);
  if (!shown.file || shown.file != app_settings::path()) return page;
  const std::set<std::string_view> read(shown.list.begin(), shown.list.end());
  const std::set<std::string_view> sent(page.begin(), page.end());
  std::vector<std::string> out;
  std::set<std::string_view> kept;
  for (const auto& key : stored) {
    // Dropped by the page since it read the list: an un-skip made there.
    if (read.contains(key) && !sent.contains(key)) continue;
    if (kept.insert(key).second) out.push_back(key);
  }
  for (const auto& key : page) {
    // Only what the page added; a key it read and that is gone now was un-skipped since.
    if (read.contains(key)) continue;
    if (kept.insert(key).second) out.push_back(key);
  }
  return out;
}

}  // namespace

CommandResult get_app_settings(CommandContext&, const dispatch::args::get_app_settings&) {
  const auto settings = app_settings::AppSettings::load();
  remember_shown_skips(settings.skipped_characters);
  return app_settings::to_json_tree(settings);
}

CommandResult save_app_settings(CommandContext& call, const dispatch::args::save_app_settings& args) {
  const auto settings = app_settings::from_tree(*args.given);
  if (!settings)
    return std::unexpected(dispatch::invalid_args_text("settings", call.command, settings.error()));
  // The address check only ever asks an https address; nothing else is stored for it.
  if (const std::string_view check = settings->proxy_check_url; !check.empty()) {
    if (auto fits = check_text_arg(call, "settings", check, kMaxAddressArgBytes); !fits)
      return std::unexpected(fits.error());
    if (!check.starts_with("https://"))
      return std::unexpected(
          dispatch::invalid_args_text("settings", call.command, "proxy_check_url must be an https address"));
  }
  // One load-change-save under the file's lock, so a skip at the same moment is not lost.
  if (auto saved = app_settings::update([&](app_settings::AppSettings& stored) {
        auto skipped = saved_skips(stored.skipped_characters, settings->skipped_characters);
        stored = *settings;
        stored.skipped_characters = std::move(skipped);
      });
      !saved)
    return std::unexpected(saved.error());
  remember_shown_skips(settings->skipped_characters);
  runtime_limits::apply_app_limits(settings->limit_settings());
  retention::retention_sweep_now();
  return nullptr;
}

CommandResult set_character_skipped(CommandContext& call, const dispatch::args::set_character_skipped& args) {
  if (auto fits = check_text_arg(call, "key", args.key, kMaxCharacterKeyArgBytes, Blank::Refused); !fits)
    return std::unexpected(fits.error());
  // One load-change-save under the file's lock, so a settings save at the same time is not lost.
  if (auto saved = app_settings::update(
          [&](app_settings::AppSettings& s) { s.set_character_skipped(args.key, args.skipped); });
      !saved)
    return std::unexpected(saved.error());
  return nullptr;
}

CommandResult set_auto_start_windows(CommandContext&, const dispatch::args::set_auto_start_windows&) {
  return nullptr;
}

CommandResult export_backup(CommandContext& call, const dispatch::args::export_backup& args) {
  if (call.shell == nullptr) return std::unexpected("Invalid path: no shell");
  const auto chosen =
      call.shell->save_file_dialog(json_filter(), args.name.value_or(backup::kDefaultFileName));
  if (!chosen) return std::unexpected(fmt::format("Invalid path: {}", chosen.error()));
  if (!*chosen) return nullptr;
  if (auto written = backup::write_backup(**chosen, args.text.text); !written)
    return std::unexpected(written.error());
  // Bytes that are no UTF-8 become U+FFFD when the reply is written.
  return ReplyJson((*chosen)->string());
}

CommandResult import_backup(CommandContext& call, const dispatch::args::import_backup&) {
  if (call.shell == nullptr) return std::unexpected("Invalid path: no shell");
  const auto chosen = call.shell->open_file_dialog(json_filter());
  if (!chosen) return std::unexpected(fmt::format("Invalid path: {}", chosen.error()));
  if (!*chosen) return nullptr;
  auto text = backup::read_backup(**chosen);
  if (!text) return std::unexpected(text.error());
  return ReplyJson(std::move(*text));
}

CommandResult get_current_task(CommandContext& call, const dispatch::args::get_current_task& args) {
  std::shared_lock lock(call.state->bots->lock);
  const auto it = call.state->bots->bots.find(args.index);
  if (it == call.state->bots->bots.end() || !it->second) return ReplyJson("Stopped");
  return ReplyJson(it->second->current_task());
}

CommandResult get_all_current_tasks(CommandContext& call, const dispatch::args::get_all_current_tasks&) {
  ReplyJson out = ReplyJson::object();
  std::shared_lock lock(call.state->bots->lock);
  for (const auto& [index, handle] : call.state->bots->bots) {
    if (handle) out[fmt::format("{}", index)] = handle->current_task();
  }
  return out;
}

}  // namespace tovik_sf_lib::commands
