#pragma once
// The configuration files of the data folder: the layers ("stufen": global, per server, per
// character), their merge into one character's configuration, the one-time conversion of an older
// whole-configuration character file, and bot_config.json.

#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/config/bot_config.hpp"
#include "app/config/bot_config_json.hpp"

namespace tovik_sf_lib::config::methods {

// One layer: setting name to value, in ascending key order.
using Layer = std::map<std::string, Json>;

// Where the files live: the data folder (nothing when there is none), injected by the caller, and
// the file-name key of a server address (the game client's `server_key` unless replaced).
struct Storage {
  std::optional<std::filesystem::path> data_folder;
  std::function<std::string(std::string_view server)> server_key;
};

inline constexpr std::string_view kStufenFormatKey = "stufen_format";
inline constexpr std::string_view kConfigVersionKey = "config_version";

// A server address made safe for a file name: every "/", ":" and "." becomes "_".
std::string sanitize_file_name(std::string_view server);

std::optional<std::filesystem::path> character_stufe_path(const Storage& storage, std::string_view server,
                                                          std::string_view name);
std::filesystem::path server_stufe_path(const Storage& storage, const std::filesystem::path& data_folder,
                                        std::string_view server);
std::filesystem::path global_stufe_path(const std::filesystem::path& data_folder);
// The character file's name with its last extension replaced by "v10.json".
std::filesystem::path character_backup_path(const std::filesystem::path& character_file);

// The file's top-level object; an empty layer when the file is missing, unreadable, not JSON or no
// object. A file that exists but does not read is kept aside as "<name>.bad" first.
Layer read_json_object(const std::filesystem::path& path);

// Merges defaults < global < server < character. A value that does not read falls back to its
// default with a warning naming the layer and the key; every other setting is kept.
BotConfig merge_stufen(const Layer& global, const Layer& server, const Layer& character);
BotConfig load_stufen_and_merge(const Storage& storage, const std::filesystem::path& data_folder,
                                std::string_view server, const Layer& character);

// The settings of `config` that differ from `inherited` (markers never count).
Layer stufe_own_values(const BotConfig& config, const BotConfig& inherited);
// A's keys whose value B lacks or holds differently, in key order (markers never count).
std::vector<std::string> stufe_differing_keys(const Layer& a, const Layer& b);

// The layer with both markers, pretty, keys ascending, written atomically (0600).
std::expected<void, std::string> write_stufe_file(const std::filesystem::path& path, Layer layer);
// Validates each setting alone against the defaults, then writes the layer.
std::expected<void, std::string> save_stufe(const std::filesystem::path& path, Layer values);

// A character's configuration, or nothing when it has no usable file.
std::optional<BotConfig> load_for_character(const Storage& storage, std::string_view server,
                                            std::string_view name);
// Stores what differs from the global and server layers as the character's layer.
std::expected<void, std::string> save_for_character(const Storage& storage, const BotConfig& config,
                                                    std::string_view server, std::string_view name);

// Reads a whole configuration leniently: a setting that does not read falls back to its default with
// a warning naming `file` and the key (the position, for the array form). Nothing when the value is
// neither an object nor an array.
std::optional<BotConfig> read_config_per_key(const Json& value, std::string_view file);

// bot_config.json.
std::optional<std::filesystem::path> bot_config_path(const Storage& storage);
BotConfig load_bot_config(const Storage& storage);
std::expected<void, std::string> save_bot_config(const Storage& storage, const BotConfig& config);

// Layer <-> JSON object value.
Json layer_to_value(const Layer& layer);
Layer layer_from_value(const Json& object);

}  // namespace tovik_sf_lib::config::methods
