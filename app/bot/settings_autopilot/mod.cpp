#include "app/bot/settings_autopilot/mod.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>

#include "app/accounts/character_key.hpp"
#include "app/config/bot_config_json.hpp"
#include "app/files/file_names.hpp"
#include "app/files/paths.hpp"
#include "app/files/state_file.hpp"
#include "core/json/dom.hpp"
#include "core/keyed_shards.hpp"
#include "core/log.hpp"
#include "core/wire/command_keys.hpp"

namespace tovik_sf_lib::bot::settings_autopilot {

namespace {

const std::shared_ptr<spdlog::logger>& ap_log() {
  static const auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::settings_autopilot");
  return logger;
}

}  // namespace

const std::string_view GRUNDLINIE =
    R"({"combat_calibration_enabled":false,"legendary_dungeon_trace":true,"auto_legendary_dungeon":true,)"
    R"("legendary_dungeon_max_actions":60,"humanize_enabled":false,"use_mushrooms_legendary":true,)"
    R"("min_mushrooms":100,"legendary_dungeon_revive_mushroom_budget":45})";

const std::vector<std::string>& managed_fields() {
  static const std::vector<std::string> fields = [] {
    std::vector<std::string> out;
    for (const auto& regel : regeln())
      for (const auto feld : regel.felder)
        out.emplace_back(feld);
    for (const char* feld : {"auto_legendary_dungeon", "legendary_dungeon_max_actions", "min_mushrooms"})
      out.emplace_back(feld);
    for (const auto& kandidat : KANDIDATEN)
      out.emplace_back(kandidat.feld);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  }();
  return fields;
}

// ---------------------------------------------------------------- the pass

namespace {

const std::vector<std::pair<std::string, Json>>& ap_baseline_pairs() {
  static const auto pairs = [] {
    auto parsed = tovik_sf_core::json::parse_tree(GRUNDLINIE);
    return parsed && parsed->is_object() ? strip_personal_fields(*parsed)
                                         : std::vector<std::pair<std::string, Json>>{};
  }();
  return pairs;
}

Json ap_user_value(const Json& user_map, std::string_view feld) {
  const auto* value = map_value(user_map, feld);
  return value ? *value : Json();
}

std::string_view ap_refusal_text(Permission verdict) {
  switch (verdict) {
    case Permission::NotManaged:
      return "Feld ist fuer den Autopiloten nicht freigegeben";
    case Permission::NeverTouched:
      return "Feld fasst der Autopilot nie an";
    case Permission::Locked:
      return "vom Nutzer gesperrt";
    case Permission::UserDecided:
      return "der Nutzer hat das Feld selbst geaendert";
    case Permission::SpendsMore:
      return "wuerde mehr Pilze ausgeben als der Nutzer erlaubt";
    default:
      return "Wert passt nicht in die Konfiguration";
  }
}

constexpr std::string_view kApSwitchedOff = "Einstellungs-Autopilot ausgeschaltet";

}  // namespace

config::BotConfig evaluate(const config::BotConfig& config,
                           const tovik_sf_core::gamestate::GameState& game_state, std::string_view server,
                           Instant now, std::span<const StatSnapshot> snapshots, Zustand& state) {
  if (!config.settings_autopilot) {
    for (const auto& [key, entry] : state.eintraege)
      push_zeile(state, Zeile{now, ZeileKind::aufgehoben, entry.feld, entry.wert, entry.nutzerwert,
                              entry.regel, std::string(kApSwitchedOff)});
    state.eintraege.clear();
    abort_trial(state, now, std::string(kApSwitchedOff));
    return config.clone();
  }

  // 1. Server key, user map, defaults map.
  const bool official = tovik_sf_core::wire::server_key(server) == "official";
  Json user_map = config::bot_config_to_value(config);
  if (!user_map.is_object()) user_map = Json::object();
  const Json& defaults = config::bot_config_default_value();
  const auto& managed = managed_fields();
  const auto& locked = config.settings_autopilot_locked;
  const Date today = std::chrono::floor<std::chrono::days>(now);

  // 2. The bag.
  const auto& bag = game_state.character.backpack;
  if (!bag.empty()) {
    const bool room = std::any_of(bag.begin(), bag.end(), [](const auto& slot) { return !slot.has_value(); });
    auto& memory = state.gedaechtnis;
    if (room) {
      if (!memory.tasche_frei_seit) memory.tasche_frei_seit = now;
      memory.tasche_voll_seit.reset();
    } else {
      if (!memory.tasche_voll_seit) memory.tasche_voll_seit = now;
      memory.tasche_frei_seit.reset();
    }
  }

  // 3. The fields the user changed since the autopilot set them.
  for (auto& changed : user_changed_entries(state.eintraege, user_map)) {
    // A file may hold an entry under another key than its field.
    if (!take_eintrag(state.eintraege, changed.feld))
      std::erase_if(state.eintraege, [&](const auto& held) { return held.second.feld == changed.feld; });
    state.nutzer_entschieden.insert(changed.feld);
    push_zeile(state,
               Zeile{now, ZeileKind::nutzer_hat_entschieden, changed.feld, changed.wert,
                     ap_user_value(user_map, changed.feld), changed.regel,
                     "der Nutzer hat das Feld selbst umgestellt; der Autopilot fasst es nicht mehr an"});
  }

  // 4. The guard rules.
  std::vector<Befund> proposals;
  const RegelKontext ctx{config, game_state, state.gedaechtnis, state.eintraege, now};
  for (const auto& regel : regeln()) {
    if (regel.nur_offiziell && !official) continue;
    for (auto& befund : regel.pruefung(ctx))
      proposals.push_back(std::move(befund));
  }

  // 5. The baseline overlay, where the user kept the default and no rule wants the field.
  if (official) {
    const std::size_t rule_count = proposals.size();
    for (const auto& [key, value] : ap_baseline_pairs()) {
      const auto* user = map_value(user_map, key);
      const auto* standard = map_value(defaults, key);
      if (user == nullptr || standard == nullptr || !value_eq(*user, *standard) || value_eq(*user, value))
        continue;
      const bool ruled =
          std::any_of(proposals.begin(), proposals.begin() + static_cast<std::ptrdiff_t>(rule_count),
                      [&](const Befund& b) { return b.feld == key; });
      if (ruled) continue;
      proposals.push_back(Befund{key, std::string(GRUNDLINIE_ID),
                                 fmt::format("auf der Vorgabe {}, Vemriks Konfiguration hat {} (Abgleich mit "
                                             "Vemriks Konfiguration, 20.10.2026)",
                                             compact(*standard), compact(value)),
                                 value, Quelle::grundlinie});
    }
  }

  // 6. The permission; each refusal is logged once per field, rule and value.
  std::vector<Befund> accepted;
  for (auto& befund : proposals) {
    const auto verdict =
        field_permission(befund.feld, befund.wert, locked, user_map, managed, state.nutzer_entschieden);
    if (verdict == Permission::Allowed) {
      accepted.push_back(std::move(befund));
      continue;
    }
    auto key = fmt::format("{}|{}|{}", befund.feld, befund.regel, compact(befund.wert));
    if (state.abgelehnt_gemeldet.insert(std::move(key)).second)
      push_zeile(state, Zeile{now, ZeileKind::abgelehnt, befund.feld, ap_user_value(user_map, befund.feld),
                              befund.wert, befund.regel,
                              fmt::format("{} ({})", ap_refusal_text(verdict), befund.grund)});
  }

  // 7. and 8. The switch trials and the results kept earlier.
  if (config.settings_autopilot_experiments)
    trial_step(state, accepted, user_map, managed, locked, official, today, now, snapshots);
  else
    abort_trial(state, now, "Wechselversuche ausgeschaltet");
  kept_trial_befunde(state.versuche_fertig, accepted, user_map, locked, managed, state.nutzer_entschieden);

  // 9. and 10. The first twelve, keyed by field; a later one of a field wins.
  if (accepted.size() > MAX_BEFUNDE) accepted.resize(MAX_BEFUNDE);
  std::map<std::string, const Befund*> by_field;
  for (const auto& befund : accepted)
    by_field[befund.feld] = &befund;

  // 11. Lift what is no longer proposed, or proposed with another value.
  std::vector<std::string> lift;
  for (const auto& [key, entry] : state.eintraege) {
    const auto it = by_field.find(entry.feld);
    if (it == by_field.end() || !value_eq(it->second->wert, entry.wert)) lift.push_back(key);
  }
  for (const auto& key : lift) {
    auto entry = take_eintrag(state.eintraege, key);
    if (entry && !by_field.contains(entry->feld))
      push_zeile(state, Zeile{now, ZeileKind::aufgehoben, entry->feld, entry->wert, entry->nutzerwert,
                              entry->regel, "die Bedingung gilt nicht mehr"});
  }

  // 12. Set what is new.
  for (const auto& [feld, befund] : by_field) {
    if (state.eintraege.contains(feld)) continue;
    Json user = ap_user_value(user_map, feld);
    push_zeile(state, Zeile{now, ZeileKind::gesetzt, feld, user, befund->wert, befund->regel, befund->grund});
    state.eintraege.emplace(feld, Eintrag{feld, befund->wert, std::move(user), befund->regel, befund->grund,
                                          befund->quelle, now});
  }

  // 13. Lay the held values over a copy of the user's configuration.
  if (state.eintraege.empty()) return config.clone();
  Json laid = std::move(user_map);
  for (const auto& [key, entry] : state.eintraege)
    laid[entry.feld] = entry.wert;
  auto result = config::bot_config_from_value(laid);
  if (!result) {
    ap_log()->warn(
        "Einstellungs-Autopilot: Ueberlagerung passt nicht in die Konfiguration ({}); ohne gespielt",
        result.error());
    return config.clone();
  }
  return std::move(*result);
}

// ---------------------------------------------------------------- files

std::optional<std::filesystem::path> settings_autopilot_path(std::string_view server, std::string_view name) {
  const auto data = files::data_dir();
  if (!data) return std::nullopt;
  return *data / "settings-autopilot" / (files::encode(account::character_key(server, name)) + ".json");
}

std::optional<std::filesystem::path> settings_autopilot_legacy_path(std::string_view server,
                                                                    std::string_view name) {
  const auto data = files::data_dir();
  if (!data) return std::nullopt;
  auto file = fmt::format("{}_{}.json", server, name);
  std::replace_if(
      file.begin(), file.end() - 5, [](char c) { return c == '/' || c == ':' || c == '.'; }, '_');
  return *data / "settings-autopilot" / file;
}

namespace {

std::optional<std::string> ap_read_capped(const std::filesystem::path& path, bool& too_large) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  too_large = !error && size > kMaxStateFileBytes;
  if (error || too_large) return std::nullopt;
  return files::read(path);
}

// The character's state from its file, else from a file of the old name that belongs to it, else
// the empty state. With `keep_bad`, a file that does not read is kept aside as <name>.bad.
Zustand ap_load(std::string_view server, std::string_view name, const std::string& key, bool keep_bad) {
  const auto path = settings_autopilot_path(server, name);
  if (!path) return {};
  bool too_large = false;
  if (auto text = ap_read_capped(*path, too_large)) {
    auto read = zustand_from_json(*text);
    if (read) return std::move(*read);
    if (keep_bad) {
      ap_log()->warn("Einstellungs-Autopilot: {} nicht lesbar ({}); als .bad beiseitegelegt", path->string(),
                     read.error());
      files::keep_aside(*path);
    }
    return {};
  }
  if (too_large) {
    if (keep_bad) {
      ap_log()->warn("Einstellungs-Autopilot: {} ist groesser als {} Bytes; als .bad beiseitegelegt",
                     path->string(), kMaxStateFileBytes);
      files::keep_aside(*path);
    }
    return {};
  }
  // An old-named file may belong to another character whose name differs only in "." and "_".
  const auto legacy = settings_autopilot_legacy_path(server, name);
  if (!legacy || *legacy == *path) return {};
  if (auto text = ap_read_capped(*legacy, too_large)) {
    auto read = zustand_from_json(*text);
    if (read && (read->konto.empty() || read->konto == key)) return std::move(*read);
  }
  return {};
}

using ApSteady = std::chrono::steady_clock::time_point;

// Writes of one character's file in the order their states were taken; an older state never
// replaces a newer one.
struct SlotWriter {
  std::mutex mutex;
  std::uint64_t written = 0;
};

struct ZustandSlot {
  Zustand current;
  // The copy last handed to the writer (or loaded); shared with a write under way.
  std::shared_ptr<const Zustand> saved;
  ApSteady saved_at{};
  std::optional<ApSteady> failed_at;
  bool unsaved = false;  // the last write failed: the file lags `saved`
  std::uint64_t next_write = 0;
  std::shared_ptr<SlotWriter> writer = std::make_shared<SlotWriter>();
};

// Every character's state, in shards by the character's key, each behind its own lock: every bot
// runs the autopilot each cycle, and one lock held across each character's pass had every bot wait
// for all the others. `poisoned` is set when a call ends by an exception while it holds a lock:
// that state may be half changed, so from then on no call touches any state again.
struct ZustandCache {
  std::atomic<bool> poisoned{false};
  tovik_sf_core::KeyedShards<ZustandSlot> slots;
};

ZustandCache& ap_cache() {
  static ZustandCache cache;
  return cache;
}

struct ApPendingWrite {
  std::filesystem::path path;
  std::shared_ptr<const Zustand> state;
  std::uint64_t number = 0;
  std::shared_ptr<SlotWriter> writer;
};

// Under the cache's lock: whether the state is to be written now, and the copy to write. The text
// is built and written after the lock is released, so other characters do not wait for the disk.
std::optional<ApPendingWrite> ap_plan_write(ZustandSlot& slot, std::string_view server, std::string_view name,
                                            ApSteady steady) {
  if (!slot.unsaved && zustand_eq(slot.current, *slot.saved)) return std::nullopt;
  if (slot.failed_at && steady < *slot.failed_at + kWriteEvery) return std::nullopt;
  const bool due = slot.unsaved || steady >= slot.saved_at + kWriteEvery;
  if (!due && !significant_change(slot.current, *slot.saved)) return std::nullopt;
  slot.saved = std::make_shared<const Zustand>(slot.current.clone());
  slot.saved_at = steady;
  const auto path = settings_autopilot_path(server, name);
  if (!path) {
    // Without a data folder the state lives in memory only.
    slot.unsaved = false;
    slot.failed_at.reset();
    return std::nullopt;
  }
  return ApPendingWrite{*path, slot.saved, ++slot.next_write, slot.writer};
}

void ap_write(const ApPendingWrite& write, const std::string& key, ApSteady steady) {
  std::lock_guard order(write.writer->mutex);
  if (write.number <= write.writer->written) return;
  write.writer->written = write.number;
  const auto written = files::replace(write.path, zustand_to_pretty_json(*write.state));
  // The line names the file once; the reason is the system's text alone.
  if (!written)
    ap_log()->warn("Einstellungs-Autopilot: {} nicht geschrieben: {}", write.path.string(),
                   std::error_code(written.error().error, std::generic_category()).message());
  auto& cache = ap_cache();
  auto& shard = cache.slots.of(key);
  std::lock_guard lock(shard.mutex);
  const auto it = shard.map.find(key);
  if (cache.poisoned || it == shard.map.end()) return;
  if (!written) {
    it->second.unsaved = true;
    it->second.failed_at = steady;
  } else if (it->second.next_write == write.number) {
    it->second.unsaved = false;
    it->second.failed_at.reset();
  }
}

}  // namespace

config::BotConfig run(const config::BotConfig& config, const tovik_sf_core::gamestate::GameState& game_state,
                      std::string_view server, std::string_view name, std::span<const StatSnapshot> snapshots,
                      const tovik_sf_core::clock::Clock& clock) {
  const std::string key = account::character_key(server, name);
  auto& cache = ap_cache();
  std::optional<ApPendingWrite> pending;
  std::optional<config::BotConfig> result;
  const ApSteady steady = clock.steady_now();
  {
    auto& shard = cache.slots.of(key);
    std::lock_guard lock(shard.mutex);
    if (cache.poisoned) return config.clone();
    try {
      auto it = shard.map.find(key);
      if (it == shard.map.end()) {
        Zustand loaded = ap_load(server, name, key, true);
        ZustandSlot slot;
        slot.current = loaded.clone();
        slot.saved = std::make_shared<const Zustand>(std::move(loaded));
        slot.saved_at = steady;
        it = shard.map.emplace(key, std::move(slot)).first;
      }
      auto& slot = it->second;
      if (!config.settings_autopilot && slot.current.eintraege.empty() && !slot.current.versuch)
        return config.clone();
      if (slot.current.konto.empty()) slot.current.konto = key;
      const Instant now = std::chrono::time_point_cast<std::chrono::nanoseconds>(clock.system_now());
      result = evaluate(config, game_state, server, now, snapshots, slot.current);
      if (during_pass_for_testing) during_pass_for_testing();
      pending = ap_plan_write(slot, server, name, steady);
    } catch (...) {
      cache.poisoned = true;
      ap_log()->error(
          "Einstellungs-Autopilot: ein Durchlauf ist abgebrochen; bis zum Neustart bleibt die Konfiguration "
          "unveraendert");
      throw;
    }
  }
  if (pending) ap_write(*pending, key, steady);
  return std::move(*result);
}

config::BotConfig run(const config::BotConfig& config, const tovik_sf_core::gamestate::GameState& game_state,
                      std::string_view server, std::string_view name,
                      std::span<const StatSnapshot> snapshots) {
  static const tovik_sf_core::clock::SystemClock system_clock{};
  return run(config, game_state, server, name, snapshots, system_clock);
}

std::string settings_autopilot_state_json(std::string_view server, std::string_view name) {
  const std::string key = account::character_key(server, name);
  std::optional<Zustand> state;
  {
    auto& cache = ap_cache();
    auto& shard = cache.slots.of(key);
    std::lock_guard lock(shard.mutex);
    if (!cache.poisoned) {
      if (const auto it = shard.map.find(key); it != shard.map.end()) state = it->second.current.clone();
    }
  }
  if (!state) state = ap_load(server, name, key, false);
  return zustand_to_json(*state);
}

std::function<void()> during_pass_for_testing;

void forget_states_for_testing() {
  auto& cache = ap_cache();
  cache.slots.each([](auto& map) { map.clear(); });
  cache.poisoned = false;
}

}  // namespace tovik_sf_lib::bot::settings_autopilot
