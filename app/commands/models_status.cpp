/*
 * Answers two read-only commands, and neither looks at its context or its arguments. The first
 * copies what it needs out of the shared model store into a local struct, then builds the reply
 * from that copy together with the calibration switch from the stored config and a snapshot of the
 * decision tally. The second hands on findings that the autopilot code has already written as
 * JSON.
 */
#include "app/commands/models_status.hpp"

#include <optional>

#include "app/bot/models/remote.hpp"
#include "app/bot/registries/decision_tally.hpp"
#include "app/bot/registries/registries.hpp"
#include "app/bot/settings_autopilot/findings.hpp"
#include "app/commands/character.hpp"
#include "app/config/methods.hpp"

namespace tovik_sf_lib::commands {

namespace {

// For arena, dungeon and wide an empty optional means the part is not held, so a held model with 0
// samples still differs from a missing one. The item models carry no sample count here, only the
// flag.
struct ModelsHeld {
  std::optional<std::uint64_t> version;
  std::optional<std::uint64_t> arena, dungeon, wide;  // samples of what is held
  bool item = false;
};

// An empty optional is written as null rather than left out, so each entry has the same four keys
// and a reader can tell "does not apply" from 0 or false.
dispatch::ReplyJson models_status_entry(const char* id, bool held, std::optional<std::uint64_t> samples,
                                        std::optional<bool> switched_on) {
  dispatch::ReplyJson entry = dispatch::ReplyJson::object();
  entry["id"] = id;
  entry["held"] = held;
  entry["samples"] = samples ? dispatch::ReplyJson(*samples) : dispatch::ReplyJson(nullptr);
  entry["switched_on"] = switched_on ? dispatch::ReplyJson(*switched_on) : dispatch::ReplyJson(nullptr);
  return entry;
}

}  // namespace

dispatch::CommandResult models_status(dispatch::CommandContext&, const dispatch::args::models_status&) {
  const bool calibration = config::methods::load_bot_config(config_storage()).combat_calibration_enabled;
  // Every fact in one hold of the store's lock, so they all describe the same bundle.
  ModelsHeld held;
  tovik_sf_lib::bot::models::remote::REMOTE_MODELS.read(
      [&](const tovik_sf_lib::bot::models::remote::Bundle* bundle) {
        // With no bundle the struct keeps its defaults: the reply then has a null "bundle" and
        // each model is marked as not held, while the calibration switch is still reported.
        if (!bundle) return;
        held.version = bundle->version;
        if (bundle->arena) held.arena = bundle->arena->samples;
        if (bundle->dungeon) held.dungeon = bundle->dungeon->samples;
        if (bundle->wide) held.wide = bundle->wide->samples;
        // Either kind is enough: models split by class, or the single general one.
        held.item = !bundle->item_by_class.empty() || bundle->item.has_value();
      });

  dispatch::ReplyJson models = dispatch::ReplyJson::array();
  // The three fight models share one switch, so they show the same "switched_on" even when only
  // some of them are held.
  models.push_back(models_status_entry("arena", held.arena.has_value(), held.arena, calibration));
  models.push_back(models_status_entry("dungeon", held.dungeon.has_value(), held.dungeon, calibration));
  models.push_back(models_status_entry("wide", held.wide.has_value(), held.wide, calibration));
  models.push_back(models_status_entry("item", held.item, std::nullopt, std::nullopt));
  models.push_back(models_status_entry("settings", false, std::nullopt, std::nullopt));

  const auto tally = tovik_sf_lib::bot::process_registries().decision_tally.decision_tally_snapshot();
  // An outcome that was never tallied has no entry in the snapshot and counts as 0.
  const auto count = [&](const char* outcome) -> std::uint64_t {
    const auto it = tally.find(std::string("item_model.") + outcome);
    return it == tally.end() ? 0 : it->second;
  };
  // "sim_overruled" joins two outcomes: 3 of "sim_chose_another" and 2 of
  // "sim_kept_what_weights_would_swap" give 5.
  const std::pair<const char*, std::uint64_t> counts[] = {
      {"agreed", count("weights_agreed")},
      {"disagreed", count("weights_disagreed")},
      {"too_close", count("too_close_to_call")},
      {"sim_agreed", count("sim_agreed_with_weights")},
      {"sim_overruled", count("sim_chose_another") + count("sim_kept_what_weights_would_swap")},
      {"sim_kept", count("sim_kept")},
      {"sim_no_signal", count("sim_no_signal")},
  };
  // Stays null until some count is above zero. After that all seven keys are written, zeros
  // included, so a single agreed decision gives "agreed" 1 and six zeros.
  dispatch::ReplyJson agreement = nullptr;
  for (const auto& [key, value] : counts)
    if (value != 0) agreement = dispatch::ReplyJson::object();
  if (!agreement.is_null())
    for (const auto& [key, value] : counts)
      agreement[key] = value;

  dispatch::ReplyJson reply = dispatch::ReplyJson::object();
  reply["bundle"] = held.version ? dispatch::ReplyJson(*held.version) : dispatch::ReplyJson(nullptr);
  reply["models"] = std::move(models);
  reply["gear_agreement"] = std::move(agreement);
  return reply;
}

dispatch::CommandResult setting_findings(dispatch::CommandContext&, const dispatch::args::setting_findings&) {
  namespace autopilot = tovik_sf_lib::bot::settings_autopilot;
  return dispatch::ReplyValue::prewritten(
      autopilot::setting_findings_json(autopilot::setting_finding_rows()));
}

}  // namespace tovik_sf_lib::commands
