#include "app/config/methods.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <set>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "app/config/log.hpp"
#include "app/config/migrations.hpp"
#include "app/files/atomic_file.hpp"
#include "app/files/file_read.hpp"
#include "app/files/state_file.hpp"
#include "core/json/dom.hpp"
#include "core/json/reader.hpp"
#include "core/misc.hpp"
#include "core/redact.hpp"
#include "core/wire/command_keys.hpp"

namespace tovik_sf_lib::config::methods {

namespace {

namespace fs = std::filesystem;
namespace json = tovik_sf_core::json;
using files::read_whole_file;
using files::write_file_atomic;

// A settings file is a few kilobytes; the budget only keeps a runaway file from being read whole.
constexpr std::size_t kMaxSettingsFileBytes = std::size_t{16} << 20;

// The notification secrets a configuration holds (webhook address, bot token, ntfy topic, the
// password in an ntfy server address) are secrets like the saved passwords: every log line and
// error report hides them from the moment a configuration that holds them is read or saved.
constexpr std::array<std::string_view, 3> kNotificationSecretKeys = {
    "notify_discord_webhook", "notify_telegram_token", "notify_ntfy_topic"};
constexpr std::string_view kNtfyServerKey = "notify_ntfy_server";

void remember_notification_secret(std::string_view key, std::string_view value) {
  if (key == kNtfyServerKey) {
    tovik_sf_core::redact::remember_address_password(tovik_sf_core::trim_white_space(value));
  } else if (key == "notify_discord_webhook") {
    tovik_sf_core::redact::remember_webhook(tovik_sf_core::trim_white_space(value));
  } else if (std::find(kNotificationSecretKeys.begin(), kNotificationSecretKeys.end(), key) !=
             kNotificationSecretKeys.end()) {
    tovik_sf_core::redact::remember_secret(tovik_sf_core::trim_white_space(value));
  }
}

const BotConfig& remembered(const BotConfig& config) {
  remember_notification_secret("notify_discord_webhook", config.notify_discord_webhook);
  remember_notification_secret("notify_telegram_token", config.notify_telegram_token);
  remember_notification_secret("notify_ntfy_topic", config.notify_ntfy_topic);
  remember_notification_secret(kNtfyServerKey, config.notify_ntfy_server);
  return config;
}

bool is_marker(std::string_view key) {
  return key == kStufenFormatKey || key == kConfigVersionKey;
}

// Keeps an unreadable file aside before anything may overwrite it; a copy of the same bytes is not
// made twice. Gives the writer's failure when no copy could be made.
std::expected<void, std::string> keep_aside(const fs::path& path, std::string_view contents) {
  const fs::path bad = path.string() + ".bad";
  if (auto existing = files::read_file(bad, contents.size(), files::OnUnreadable::Leave);
      existing && *existing == contents)
    return {};
  if (auto kept = write_file_atomic(bad, contents); !kept) return kept;
  methods_logger()->warn("Settings file {} does not read; a copy is kept as {}", path.string(), bad.string());
  return {};
}

// For a reader, which replaces nothing: a copy that cannot be made is only told.
void keep_aside_or_warn(const fs::path& path, std::string_view contents) {
  if (auto kept = keep_aside(path, contents); !kept)
    methods_logger()->warn("Settings file {}: could not keep a copy of it ({})", path.string(), kept.error());
}

// For a writer: a file that does not read and has no copy is not replaced.
std::expected<void, std::string> keep_aside_before_replacing(const fs::path& path,
                                                             std::string_view contents) {
  if (auto kept = keep_aside(path, contents); !kept) {
    return std::unexpected(
        fmt::format("it does not read and no copy of it could be kept ({}): not replaced", kept.error()));
  }
  return {};
}

// A layer file's object: every key with its value; a repeated key keeps its last value. Each value
// is measured first without spending nesting levels, so one value nested past the budget or holding
// a number no double holds is left out alone (its setting falls back to what the layers below give)
// instead of emptying the layer.
std::optional<Layer> parse_layer(std::string_view text) {
  json::Reader reader(text);
  reader.skip_out_of_range_numbers();
  if (reader.peek_ws() != '{') return std::nullopt;
  reader.bump();
  Layer layer;
  bool first = true;
  while (true) {
    auto key = reader.map_next_key(first);
    if (!key) return std::nullopt;
    if (!*key) break;
    std::string owned(**key);
    reader.peek_ws();
    const std::size_t start = reader.offset();
    if (!reader.skip_value()) return std::nullopt;
    auto value = json::parse_tree(text.substr(start, reader.offset() - start));
    if (!value) {
      layer.erase(owned);
      continue;
    }
    layer[std::move(owned)] = std::move(*value);
  }
  if (!reader.finish()) return std::nullopt;
  return layer;
}

// What a reader's message says without the value it quotes: recovery messages must not carry a
// setting's value (a webhook, a token) into the log.
std::string error_kind(std::string_view error) {
  const auto cut = error.find_first_of(":`\"");
  std::string_view kind = error.substr(0, cut);
  while (!kind.empty() && kind.back() == ' ')
    kind.remove_suffix(1);
  return std::string(kind);
}

struct LayerRef {
  std::string label;
  const Layer* layer;
};

// Whether one setting reads alone over the defaults; the reader's message when it does not.
std::optional<std::string> probe(const std::string& key, const Json& value) {
  BotConfig scratch = bot_config_missing();
  auto read = bot_config_read_field(scratch, bot_config_field_index(key), value);
  if (read) return std::nullopt;
  return read.error();
}

struct MergeResult {
  BotConfig config;
  std::set<std::string> bad_layers;  // labels of layers with a value that does not read
};

// The layers applied in order over the defaults, each setting replacing what lower layers gave
// (whole values: nothing below the top level merges). This reads exactly like one object of the
// defaults with every layer's entries put in, without building that object. A value that does not
// read is ignored with a warning: the setting keeps what the layers below (or the defaults) give.
MergeResult merge_layers(const std::vector<LayerRef>& layers) {
  MergeResult result{BotConfig::defaults(), {}};
  for (const auto& layer : layers) {
    for (const auto& [key, value] : *layer.layer) {
      if (is_marker(key)) continue;
      const auto index = bot_config_field_index(key);
      if (index == kNoField) continue;
      if (auto read = bot_config_read_field(result.config, index, value); !read) {
        methods_logger()->warn("Settings file {}: `{}` does not read ({}); it keeps its inherited value",
                               layer.label, key, error_kind(read.error()));
        result.bad_layers.insert(layer.label);
      }
    }
  }
  return result;
}

Layer value_map(const BotConfig& config) {
  return layer_from_value(bot_config_to_value(config));
}

std::string character_name_part(std::string_view name) {
  std::string part(name);
  std::replace(part.begin(), part.end(), '/', '_');
  return part;
}

}  // namespace

// ---------------------------------------------------------------- paths

std::string sanitize_file_name(std::string_view server) {
  std::string out(server);
  for (auto& ch : out) {
    if (ch == '/' || ch == ':' || ch == '.') ch = '_';
  }
  return out;
}

std::optional<fs::path> character_stufe_path(const Storage& storage, std::string_view server,
                                             std::string_view name) {
  if (!storage.data_folder) return std::nullopt;
  return *storage.data_folder / "characters" /
         fmt::format("{}_{}.json", sanitize_file_name(server), character_name_part(name));
}

fs::path server_stufe_path(const Storage& storage, const fs::path& data_folder, std::string_view server) {
  const std::string key =
      storage.server_key ? storage.server_key(server) : tovik_sf_core::wire::server_key(server);
  return data_folder / "stufen" / "server" / (key + ".json");
}

fs::path global_stufe_path(const fs::path& data_folder) {
  return data_folder / "stufen" / "global.json";
}

fs::path character_backup_path(const fs::path& character_file) {
  fs::path backup = character_file;
  backup.replace_extension("v10.json");
  return backup;
}

// ---------------------------------------------------------------- layers

Json layer_to_value(const Layer& layer) {
  Json object = Json::object();
  auto& members = object.get_ref<Json::object_t&>();
  for (const auto& [key, value] : layer)
    members.emplace_hint(members.end(), key, value);
  return object;
}

Layer layer_from_value(const Json& object) {
  Layer layer;
  if (object.is_object()) {
    for (auto member = object.begin(); member != object.end(); ++member)
      layer.emplace_hint(layer.end(), member.key(), *member);
  }
  return layer;
}

Layer read_json_object(const fs::path& path) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return {};
  auto text = read_whole_file(path, kMaxSettingsFileBytes);
  if (!text) return {};
  auto layer = parse_layer(*text);
  if (!layer) {
    keep_aside_or_warn(path, *text);
    return {};
  }
  return std::move(*layer);
}

BotConfig merge_stufen(const Layer& global, const Layer& server, const Layer& character) {
  return merge_layers({{"global layer", &global}, {"server layer", &server}, {"character layer", &character}})
      .config;
}

namespace {

BotConfig merge_files(const Storage& storage, const fs::path& data_folder, std::string_view server,
                      const Layer& character, const std::string& character_label) {
  const auto global_path = global_stufe_path(data_folder);
  const auto server_path = server_stufe_path(storage, data_folder, server);
  const Layer global = read_json_object(global_path);
  const Layer server_layer = read_json_object(server_path);
  auto merged = merge_layers({{global_path.string(), &global},
                              {server_path.string(), &server_layer},
                              {character_label, &character}});
  for (const auto& label : merged.bad_layers) {
    if (auto text = read_whole_file(label, kMaxSettingsFileBytes)) keep_aside_or_warn(label, *text);
  }
  remembered(merged.config);
  return std::move(merged.config);
}

}  // namespace

BotConfig load_stufen_and_merge(const Storage& storage, const fs::path& data_folder, std::string_view server,
                                const Layer& character) {
  return merge_files(storage, data_folder, server, character, "character layer");
}

Layer stufe_own_values(const BotConfig& config, const BotConfig& inherited) {
  const Json own = bot_config_to_value(config);
  const Json base = bot_config_to_value(inherited);
  Layer out;
  for (auto member = own.begin(); member != own.end(); ++member) {
    if (is_marker(member.key())) continue;
    const Json* inherited_value = json::member(base, member.key());
    if (inherited_value == nullptr || !json::same_value(*inherited_value, *member))
      out.emplace_hint(out.end(), member.key(), *member);
  }
  return out;
}

std::vector<std::string> stufe_differing_keys(const Layer& a, const Layer& b) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : a) {
    if (is_marker(key)) continue;
    const auto it = b.find(key);
    if (it == b.end() || !json::same_value(it->second, value)) keys.push_back(key);
  }
  return keys;
}

std::expected<void, std::string> write_stufe_file(const fs::path& path, Layer layer) {
  // What is about to be replaced but does not read is kept aside first.
  if (auto old = read_whole_file(path, kMaxSettingsFileBytes); old && !parse_layer(*old)) {
    if (auto kept = keep_aside_before_replacing(path, *old); !kept) return kept;
  }
  layer[std::string(kStufenFormatKey)] = Json(std::uint64_t{1});
  layer[std::string(kConfigVersionKey)] = Json(std::uint64_t{kCurrentConfigVersion});
  // The file error's own text: the callers' lines name the file or the character.
  return files::write_file_atomic_reason(path, json_to_text(layer_to_value(layer), true));
}

std::expected<void, std::string> save_stufe(const fs::path& path, Layer values) {
  Layer stored;
  for (const auto& [key, value] : values) {
    if (is_marker(key) || bot_config_field_index(key) == kNoField) continue;
    if (const auto* text = json::text_of(value)) remember_notification_secret(key, *text);
    Json with_default = bot_config_default_value();
    with_default[key] = value;
    auto read = bot_config_from_value(with_default);
    if (!read) return std::unexpected(fmt::format("{}: kein gültiger Wert ({})", key, read.error()));
    const Json written = bot_config_to_value(*read);
    if (const Json* normalised = json::member(written, key)) stored[key] = *normalised;
  }
  auto written = write_stufe_file(path, std::move(stored));
  if (!written)
    methods_logger()->warn("Settings file {}: could not be saved ({})", path.string(), written.error());
  return written;
}

// ---------------------------------------------------------------- whole configurations

namespace {

// The tree the setting-by-setting recovery reads. A number no double holds (1e-400) is refused by
// the reader, so a text holding one never reads whole: then each top-level value is read alone, and
// one that does not read is left to its default (an object's member left out, an array's element
// given its default), with a warning, as a value of the wrong type is.
std::optional<Json> recovery_tree(std::string_view text, std::string_view file) {
  auto whole = json::parse_tree(text);
  if (whole) return std::move(*whole);
  json::Reader reader(text);
  reader.skip_out_of_range_numbers();
  const auto open = reader.peek_ws();
  if (open != '{' && open != '[') return std::nullopt;
  reader.bump();
  // The next value alone: nothing when the text goes wrong around it, else its tree or its error.
  const auto next_value = [&]() -> std::optional<json::Result<Json>> {
    reader.peek_ws();
    const std::size_t start = reader.offset();
    if (!reader.skip_value()) return std::nullopt;
    return json::parse_tree(text.substr(start, reader.offset() - start));
  };
  const auto log = methods_logger();
  bool first = true;
  if (open == '{') {
    Json object = Json::object();
    while (true) {
      auto key = reader.map_next_key(first);
      if (!key) return std::nullopt;
      if (!*key) break;
      std::string owned(**key);
      auto value = next_value();
      if (!value) return std::nullopt;
      if (!*value) {
        object.erase(owned);
        if (bot_config_field_index(owned) != kNoField)
          log->warn("Settings file {}: `{}` does not read ({}); its default is used", file, owned,
                    error_kind(value->error().message));
        continue;
      }
      object[std::move(owned)] = std::move(**value);
    }
    if (!reader.finish()) return std::nullopt;
    return object;
  }
  Json array = Json::array();
  const auto& names = bot_config_field_names();
  while (true) {
    auto more = reader.seq_has_next(first);
    if (!more) return std::nullopt;
    if (!*more) break;
    auto value = next_value();
    if (!value) return std::nullopt;
    const std::size_t at = array.size();
    if (!*value && at < kFieldCount) {
      log->warn("Settings file {}: the value at position {} (`{}`) does not read ({}); its default is used",
                file, at, names[at], error_kind(value->error().message));
      array.push_back(*json::member(bot_config_default_value(), names[at]));
      continue;
    }
    array.push_back(*value ? std::move(**value) : Json(nullptr));
  }
  if (!reader.finish()) return std::nullopt;
  return array;
}

}  // namespace

std::optional<BotConfig> read_config_per_key(const Json& value, std::string_view file) {
  if (auto read = bot_config_from_value(value)) return std::move(*read);
  const auto log = methods_logger();
  if (value.is_object()) {
    Json kept = Json::object();
    for (auto member = value.begin(); member != value.end(); ++member) {
      const std::string& key = member.key();
      if (bot_config_field_index(key) != kNoField) {
        if (auto error = probe(key, *member)) {
          log->warn("Settings file {}: `{}` does not read ({}); its default is used", file, key,
                    error_kind(*error));
          continue;
        }
      }
      kept[key] = *member;
    }
    if (auto read = bot_config_from_value(kept)) return std::move(*read);
    return BotConfig::defaults();
  }
  if (value.is_array()) {
    const auto& names = bot_config_field_names();
    Json kept = Json::array();
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (i >= kFieldCount) {
        log->warn("Settings file {}: {} value(s) past the last setting are ignored", file,
                  value.size() - kFieldCount);
        break;
      }
      const std::string key(names[i]);
      if (auto error = probe(key, value[i])) {
        log->warn("Settings file {}: the value at position {} (`{}`) does not read ({}); its default is used",
                  file, i, key, error_kind(*error));
        kept.push_back(*json::member(bot_config_default_value(), key));
        continue;
      }
      kept.push_back(value[i]);
    }
    if (auto read = bot_config_from_value(kept)) return std::move(*read);
    return BotConfig::defaults();
  }
  return std::nullopt;
}

std::optional<BotConfig> load_for_character(const Storage& storage, std::string_view server,
                                            std::string_view name) {
  const auto path = character_stufe_path(storage, server, name);
  if (!path) return std::nullopt;
  auto text = read_whole_file(*path, kMaxSettingsFileBytes);
  if (!text) return std::nullopt;
  const auto log = methods_logger();

  // The whole text as a value: strict, but an unknown key may be nested at any depth.
  auto parsed = parse_layer(*text);
  if (!parsed) {
    keep_aside_or_warn(*path, *text);
    return std::nullopt;
  }
  const Layer& file = *parsed;
  if (const auto it = file.find(std::string(kStufenFormatKey)); it != file.end()) {
    const auto number = json::number_of(it->second);
    if (number && number->cls == json::NumberClass::Unsigned && number->u == 1) {
      return merge_files(storage, *storage.data_folder, server, file, path->string());
    }
  }

  // An older whole-configuration file.
  auto read = bot_config_from_value(layer_to_value(file));
  BotConfig config;
  if (read) {
    config = std::move(*read);
  } else {
    keep_aside_or_warn(*path, *text);
    config = *read_config_per_key(layer_to_value(file), path->string());
  }
  migrate_config(config);

  const fs::path& data = *storage.data_folder;
  const Layer global = read_json_object(global_stufe_path(data));
  const Layer server_layer = read_json_object(server_stufe_path(storage, data, server));
  const BotConfig inherited = merge_stufen(global, server_layer, {});
  Layer own = stufe_own_values(config, inherited);
  const BotConfig remerged = merge_stufen(global, server_layer, own);
  const auto differences = stufe_differing_keys(value_map(config), value_map(remerged));
  if (!differences.empty()) {
    std::string joined;
    for (const auto& key : differences)
      joined += (joined.empty() ? "" : ", ") + key;
    log->warn("Settings for {}: kept as a full file, because as layers these would read differently: {}",
              name, joined);
    return remembered(config);
  }
  const auto backup = character_backup_path(*path);
  std::error_code ec;
  if (!fs::exists(backup, ec)) {
    if (auto copied = write_file_atomic(backup, *text); !copied) {
      log->warn("Settings for {}: could not store as layers ({}); unchanged", name, copied.error());
      return remembered(config);
    }
  }
  const std::size_t own_count = own.size();
  if (auto written = write_stufe_file(*path, std::move(own)); !written) {
    log->warn("Settings for {}: could not store as layers ({}); unchanged", name, written.error());
    return remembered(config);
  }
  log->info(
      "Settings for {}: stored as layers now, {} setting(s) of their own; the full file is kept beside it "
      "(.v10.json)",
      name, own_count);
  return remembered(config);
}

std::expected<void, std::string> save_for_character(const Storage& storage, const BotConfig& config,
                                                    std::string_view server, std::string_view name) {
  const auto path = character_stufe_path(storage, server, name);
  if (!path || !storage.data_folder)
    return std::unexpected(fmt::format("Settings for {}: could not be saved (no data folder)", name));
  remembered(config);
  const fs::path& data = *storage.data_folder;
  const BotConfig inherited = merge_stufen(read_json_object(global_stufe_path(data)),
                                           read_json_object(server_stufe_path(storage, data, server)), {});
  auto written = write_stufe_file(*path, stufe_own_values(config, inherited));
  if (!written) {
    methods_logger()->warn("Settings for {}: could not be saved ({})", name, written.error());
    return std::unexpected(fmt::format("Settings for {}: could not be saved ({})", name, written.error()));
  }
  return {};
}

// ---------------------------------------------------------------- bot_config.json

std::optional<fs::path> bot_config_path(const Storage& storage) {
  if (!storage.data_folder) return std::nullopt;
  return *storage.data_folder / "bot_config.json";
}

namespace {

// bot_config.json files migrated by this process, by path, with the text they were migrated from:
// while the file still holds that text (its save failed), a read gives the migrated settings again
// without migrating, noting and saving once more.
struct MigratedFile {
  std::string text;
  BotConfig config;
};
std::mutex g_migrated_lock;
std::map<std::string, MigratedFile, std::less<>> g_migrated;

std::optional<BotConfig> migrated_before(const fs::path& path, std::string_view text) {
  const std::lock_guard lock(g_migrated_lock);
  const auto it = g_migrated.find(path.string());
  if (it == g_migrated.end() || it->second.text != text) return std::nullopt;
  return it->second.config.clone();
}

void note_migrated(const fs::path& path, std::string text, const BotConfig& config) {
  const std::lock_guard lock(g_migrated_lock);
  g_migrated.insert_or_assign(path.string(), MigratedFile{std::move(text), config.clone()});
}

}  // namespace

BotConfig load_bot_config(const Storage& storage) {
  const auto path = bot_config_path(storage);
  if (!path) return BotConfig::defaults();
  auto text = read_whole_file(*path, kMaxSettingsFileBytes);
  if (!text) return BotConfig::defaults();
  if (auto again = migrated_before(*path, *text)) return remembered(*again);

  auto read = bot_config_from_text(*text);
  BotConfig config;
  if (read) {
    config = std::move(*read);
  } else {
    // Keep the file aside, then save what still reads, setting by setting.
    keep_aside_or_warn(*path, *text);
    const auto value = recovery_tree(*text, path->string());
    std::optional<BotConfig> lenient;
    if (value) lenient = read_config_per_key(*value, path->string());
    if (!lenient) {
      // The reader's message may quote a value, and a value may be a secret.
      methods_logger()->warn("Settings file {} does not read; the defaults are used", path->string());
      return BotConfig::defaults();
    }
    config = std::move(*lenient);
  }
  // A failed write is logged by the save itself.
  if (migrate_config(config)) {
    note_migrated(*path, std::move(*text), config);
    (void)save_bot_config(storage, config);
  }
  return remembered(config);
}

std::expected<void, std::string> save_bot_config(const Storage& storage, const BotConfig& config) {
  const auto path = bot_config_path(storage);
  if (!path) return std::unexpected("no data folder");
  remembered(config);
  std::expected<void, std::string> written;
  if (auto old = read_whole_file(*path, kMaxSettingsFileBytes); old && !bot_config_from_text(*old))
    written = keep_aside_before_replacing(*path, *old);
  BotConfig copy = config.clone();
  copy.config_version = kCurrentConfigVersion;
  // The file error's own text: the line names the file.
  if (written) written = files::write_file_atomic_reason(*path, bot_config_to_pretty_json(copy));
  if (!written)
    methods_logger()->warn("Settings file {}: could not be saved ({})", path->string(), written.error());
  return written;
}

}  // namespace tovik_sf_lib::config::methods
