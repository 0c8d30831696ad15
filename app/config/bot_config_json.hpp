#pragma once
// The one JSON form of a bot configuration: its three writers and its readers from JSON values
// and from the configuration argument of the bot commands.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json/reader.hpp"

#include "app/config/bot_config.hpp"

namespace tovik_sf_lib::config {

// A JSON value in the strict reader's tree, with its number classes: objects keep their members in
// ascending byte order of their keys at every level, and readers visit them in that order.
using Json = nlohmann::json;

// ---- writers (object form, every field) ----

// Compact text in declaration order.
std::string bot_config_serialise(const BotConfig& config);
// Pretty text (two blanks per level) in declaration order.
std::string bot_config_to_pretty_json(const BotConfig& config);
// The tree of the compact text, in declaration order (a reply that is sent as the page reads it).
nlohmann::ordered_json bot_config_to_ordered(const BotConfig& config);
// A JSON object value; its members (at every level) in ascending key order.
Json bot_config_to_value(const BotConfig& config);
// bot_config_to_value of the defaults.
const Json& bot_config_default_value();

// Text of a JSON value: compact, or pretty with two blanks per level. Integral floating values keep
// ".0", non-finite ones are null; only the quote, the backslash and control bytes are escaped.
template <class Tree>
std::string json_to_text(const Tree& value, bool pretty);
extern template std::string json_to_text<nlohmann::json>(const nlohmann::json&, bool);
extern template std::string json_to_text<nlohmann::ordered_json>(const nlohmann::ordered_json&, bool);
// The same text appended to `out` for a value that sits `depth` levels deep in a pretty text.
void json_append_text(std::string& out, const Json& value, bool pretty, int depth);
// Shortest text of a double that reads back as the same double, with ".0" on integral values.
std::string format_f64(double value);
// The same, or null for a non-finite value, appended: a figure as every writer of ours gives it.
void append_figure(std::string& out, double value);

// ---- readers from a JSON value ----

// The expected kind at the top level.
inline constexpr std::string_view bot_config_expecting = "struct BotConfig";

// Object by key, array by position; missing fields take their missing value.
std::expected<BotConfig, std::string> bot_config_from_value(const Json& value);
std::expected<BotConfig, std::string> bot_config_from_value_map(const Json& object);
// Reads up to kFieldCount elements from `cursor` on; leaves `cursor` after the last one read.
std::expected<BotConfig, std::string> bot_config_from_value_seq(const Json& array, std::size_t& cursor);

// Reads one setting's value into `config` by the rules of its kind (index below kFieldCount).
std::expected<void, std::string> bot_config_read_field(BotConfig& config, std::size_t index,
                                                       const Json& value);

// ---- readers from JSON text (the whole text: one object or array, then only whitespace) ----

std::expected<BotConfig, std::string> bot_config_from_text(std::string_view text);
// The object form after its opening brace (through the closing one) and the array form after its
// opening bracket (through the closing one); errors are placed in the text.
tovik_sf_core::json::Result<BotConfig> bot_config_from_text_map(tovik_sf_core::json::Reader& reader);
tovik_sf_core::json::Result<BotConfig> bot_config_from_text_seq(tovik_sf_core::json::Reader& reader);

// The whole argument check of a bot command: finds "config" in `args` and words every failure as
// "invalid args `config` for command `{}`: {}".
std::expected<BotConfig, std::string> bot_config_from_command_args(std::string_view command,
                                                                   const Json& args);
// The same for the "config" argument alone: null when the call did not send one.
std::expected<BotConfig, std::string> bot_config_from_config_arg(std::string_view command,
                                                                 const Json* config);
// The argument error of a bot command whose call carried raw bytes instead of arguments.
std::string bot_config_bytes_payload_error(std::string_view command);

// ---- nested values ----

using RawLink = std::pair<Json, Json>;

std::expected<ModuleId, std::string> module_id_from_value(const Json& value);
// The module a value names, or None.
ModuleId module_id_if_valid(const Json& value);
std::expected<ModuleList, std::string> module_list_from_value(const Json& value);
std::expected<WhiteboardLinkList, std::string> whiteboard_links_from_value(const Json& value);
std::expected<ActiveWindowList, std::string> active_windows_from_value(const Json& value);
std::expected<ScheduleWindowList, std::string> schedule_windows_from_value(const Json& value);
std::expected<IdleOrderList, std::string> idle_order_from_value(const Json& value);

// Links that touch a value naming no module are removed; a lone link in and out is bridged.
WhiteboardLinkList repair_whiteboard_links(std::vector<RawLink> links);

// Bounds on a module chain from outside, applied before the repair.
inline constexpr std::size_t kMaxWhiteboardLinks = 1000;
inline constexpr std::size_t kMaxWhiteboardLinkTextBytes = 256;

// Gathers the raw links of one chain read, drops those past kMaxWhiteboardLinks and those whose
// compact text is longer than kMaxWhiteboardLinkTextBytes (with a warning), then repairs.
class WhiteboardLinkCollector {
 public:
  // Counts one link; true when it is within the count bound (the caller then calls add()).
  bool admit();
  void add(const Json& from, const Json& to);
  // The pair was measured by the caller (text input) and is too long.
  void drop_too_long() { ++too_long_; }
  WhiteboardLinkList finish();

 private:
  std::vector<RawLink> links_;
  std::size_t seen_ = 0;
  std::size_t too_long_ = 0;
};

// Whether the compact text of `value` is longer than `limit` bytes (walks without recursion).
bool json_text_longer_than(const Json& value, std::size_t limit);

// "invalid type: {}, expected {}" and the description of a found value.
std::string describe_json(const Json& value);

}  // namespace tovik_sf_lib::config
