/*
 * Runs update checks and installs on request and shows the two update notices. Both check_update
 * and install_update build a new Updater from the configuration through updater_for and then ask
 * it for a release, so nothing is carried over from an earlier check. check_update only describes
 * what it found, while install_update goes on to download, install and restart. The notices touch
 * neither the updater nor the configuration.
 */
#include "app/commands/update_commands.hpp"

#include <fmt/format.h>

#include "app/context/app_context.hpp"
#include "app/dispatch/args.hpp"
#include "app/shell.hpp"
#include "app/version.hpp"
#include "core/http/game_client.hpp"

namespace tovik_sf_lib::commands {

namespace {

// Needs the application context for the endpoints and the public key. The HTTP options start at
// their defaults and must be adjusted before create, which takes the options over by move.
std::expected<update::Updater, std::string> updater_for(const dispatch::CommandContext& call) {
  if (call.app_context == nullptr) return std::unexpected("the application context is missing");
  const auto& config = call.app_context->config.updater;
  update::UpdaterOptions options{.endpoints = config.endpoints,
                                 .pubkey = config.pubkey,
                                 .current_version = std::string(version::kVersion),
                                 .install_path = update::running_executable(),
                                 .http = {}};
  tovik_sf_core::http::apply_service_test_adjustment(options.http);
  // Runs after the service adjustment, so the caller's hook has the last word on the HTTP options.
  if (call.outbound != nullptr && call.outbound->adjust_http) call.outbound->adjust_http(options.http);
  return update::Updater::create(std::move(options));
}

}  // namespace

// notes and date are always present as keys, null when the release has none, so the page need not
// test for missing fields.
nlohmann::ordered_json update_info(const update::Release& release) {
  nlohmann::ordered_json info;
  info["version"] = release.version;
  info["current_version"] = release.current_version;
  info["notes"] = release.notes ? nlohmann::ordered_json(*release.notes) : nlohmann::ordered_json(nullptr);
  info["date"] = release.date ? nlohmann::ordered_json(update::format_release_date(*release.date))
                              : nlohmann::ordered_json(nullptr);
  return info;
}

dispatch::CommandResult check_update(dispatch::CommandContext& call, const dispatch::args::check_update&) {
  auto updater = updater_for(call);
  if (!updater) return std::unexpected(fmt::format("Failed to get updater: {}", updater.error()));
  auto release = updater->check();
  if (!release) return std::unexpected(fmt::format("Update check failed: {}", release.error()));
  // The outer value says whether the check worked, the inner one whether a release was found; no
  // release is a normal answer and gives null.
  if (!*release) return nullptr;
  return update_info(**release);
}

dispatch::CommandResult install_update(dispatch::CommandContext& call,
                                       const dispatch::args::install_update&) {
  // Checks again rather than taking a release from the page, so what gets installed is what the
  // endpoints offer now. No path here replies with success: a working restart does not return, and
  // the remaining paths end in a text.
  auto updater = updater_for(call);
  if (!updater) return std::unexpected(fmt::format("Failed to get updater: {}", updater.error()));
  auto release = updater->check();
  if (!release) return std::unexpected(fmt::format("Update check failed: {}", release.error()));
  if (!*release) return std::unexpected("No update available.");
  if (auto installed = updater->download_and_install(**release); !installed)
    return std::unexpected(fmt::format("Update install failed: {}", installed.error()));
  // The update is already in place at this point; only the restart is left to the user, which is
  // why the text says so.
  if (call.shell == nullptr) return std::unexpected("Update installed; restart the program to use it.");
  // Returns only when the new start could not be made.
  const std::string why = call.shell->restart();
  return std::unexpected(fmt::format("Update installed, but the restart failed: {}", why));
}

dispatch::CommandResult notify_update(dispatch::CommandContext& call,
                                      const dispatch::args::notify_update& args) {
  if (call.shell != nullptr)
    call.shell->notify("Tovik SF update available",
                       fmt::format("Version {} is ready to install.", args.version), NoticeKind::Info);
  return nullptr;
}

dispatch::CommandResult notify_update_check_failed(dispatch::CommandContext& call,
                                                   const dispatch::args::notify_update_check_failed& args) {
  if (call.shell != nullptr)
    call.shell->notify(
        "Tovik SF cannot check for updates",
        fmt::format("The last few checks did not get through: {}. You can check by hand under Settings.",
                    args.reason),
        NoticeKind::Error);
  return nullptr;
}

}  // namespace tovik_sf_lib::commands
