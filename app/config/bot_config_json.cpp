#include "app/config/bot_config_json.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <type_traits>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "app/config/bot_config_tree.hpp"
#include "app/config/json_numbers.hpp"
#include "app/config/log.hpp"
#include "core/json/append_string.hpp"
#include "core/json/value_tree.hpp"

namespace tovik_sf_lib::config {

namespace {

namespace json = tovik_sf_core::json;
using json::NumberClass;
using Status = std::expected<void, std::string>;

std::unexpected<std::string> fail(std::string message) {
  return std::unexpected(std::move(message));
}

// ---------------------------------------------------------------- text of values

void newline(std::string& out, bool pretty, int depth) {
  if (!pretty) return;
  out += '\n';
  out.append(static_cast<std::size_t>(depth) * 2, ' ');
}

// Our own values are a few levels deep; recursion is fine here.
void write_value(const Json& value, bool pretty, int depth, std::string& out) {
  switch (value.kind()) {
    case Json::Kind::Null:
      out += "null";
      break;
    case Json::Kind::Bool:
      out += *value.as_bool() ? "true" : "false";
      break;
    case Json::Kind::Number: {
      const auto& number = *value.as_number();
      switch (number.cls) {
        case NumberClass::Unsigned:
          out += fmt::format("{}", number.u);
          break;
        case NumberClass::Signed:
          out += fmt::format("{}", number.i);
          break;
        case NumberClass::Float:
          out += std::isfinite(number.f) ? format_f64(number.f) : "null";
          break;
      }
      break;
    }
    case Json::Kind::String:
      tovik_sf_core::json::append_string(out, *value.as_string());
      break;
    case Json::Kind::Array: {
      const auto& items = *value.as_array();
      if (items.empty()) {
        out += "[]";
        break;
      }
      out += '[';
      bool first = true;
      for (const auto& element : items) {
        if (!first) out += ',';
        first = false;
        newline(out, pretty, depth + 1);
        write_value(element, pretty, depth + 1, out);
      }
      newline(out, pretty, depth);
      out += ']';
      break;
    }
    case Json::Kind::Object: {
      const auto& members = *value.as_object();
      if (members.empty()) {
        out += "{}";
        break;
      }
      out += '{';
      bool first = true;
      for (const auto& [key, member] : members) {
        if (!first) out += ',';
        first = false;
        newline(out, pretty, depth + 1);
        tovik_sf_core::json::append_string(out, key);
        out += pretty ? ": " : ":";
        write_value(member, pretty, depth + 1, out);
      }
      newline(out, pretty, depth);
      out += '}';
      break;
    }
  }
}

// ---------------------------------------------------------------- field values to JSON

Json unsigned_value(std::uint64_t number) {
  return Json::unsigned_int(number);
}

Json text_value(std::string_view text) {
  return Json(std::string(text));
}

// `sorted`: members of nested records in key order (the value form) or in declaration order.
template <class T>
Json to_json(const T& value, bool sorted) {
  if constexpr (std::is_same_v<T, Bool>) {
    return Json(value);
  } else if constexpr (std::is_same_v<T, U8> || std::is_same_v<T, U16> || std::is_same_v<T, U32> ||
                       std::is_same_v<T, U64>) {
    return unsigned_value(value);
  } else if constexpr (std::is_same_v<T, I32>) {
    return Json::signed_int(value);
  } else if constexpr (std::is_same_v<T, F64>) {
    return std::isfinite(value) ? Json::floating(value) : Json(nullptr);
  } else if constexpr (std::is_same_v<T, Text>) {
    return text_value(value);
  } else if constexpr (std::is_same_v<T, TextList>) {
    Json::Array out;
    for (const auto& text : value)
      out.push_back(text_value(text));
    return Json(std::move(out));
  } else if constexpr (std::is_same_v<T, U32List>) {
    Json::Array out;
    for (const auto number : value)
      out.push_back(unsigned_value(number));
    return Json(std::move(out));
  } else if constexpr (std::is_same_v<T, U32Map>) {
    Json::Object out;
    for (const auto& [key, number] : value)
      out.emplace_back(key, unsigned_value(number));
    return Json(std::move(out));
  } else if constexpr (std::is_same_v<T, ScheduleWindowList>) {
    Json::Array out;
    for (const auto& window : value) {
      Json::Array days;
      for (const auto day : window.days)
        days.push_back(unsigned_value(day));
      Json::Object record;
      record.emplace_back("days", Json(std::move(days)));
      if (sorted) record.emplace_back("end_min", unsigned_value(window.end_min));
      record.emplace_back("start_min", unsigned_value(window.start_min));
      if (!sorted) record.emplace_back("end_min", unsigned_value(window.end_min));
      out.push_back(Json(std::move(record)));
    }
    return Json(std::move(out));
  } else if constexpr (std::is_same_v<T, ActiveWindowList>) {
    Json::Array out;
    for (const auto& window : value) {
      Json::Object record;
      if (sorted) {
        record.emplace_back("days", unsigned_value(window.days));
        record.emplace_back("end_min", unsigned_value(window.end_min));
        record.emplace_back("start_min", unsigned_value(window.start_min));
      } else {
        record.emplace_back("start_min", unsigned_value(window.start_min));
        record.emplace_back("end_min", unsigned_value(window.end_min));
        record.emplace_back("days", unsigned_value(window.days));
      }
      out.push_back(Json(std::move(record)));
    }
    return Json(std::move(out));
  } else if constexpr (std::is_same_v<T, IdleOrderList>) {
    Json::Array out;
    for (const auto& step : value) {
      Json::Object record;
      record.emplace_back("building", text_value(step.building));
      record.emplace_back("level", unsigned_value(step.level));
      out.push_back(Json(std::move(record)));
    }
    return Json(std::move(out));
  } else if constexpr (std::is_same_v<T, WhiteboardLinkList>) {
    Json::Array out;
    for (const auto& link : value) {
      out.push_back(Json(
          Json::Array{text_value(module_serde_name(link.from)), text_value(module_serde_name(link.to))}));
    }
    return Json(std::move(out));
  } else if constexpr (std::is_same_v<T, ModuleList>) {
    Json::Array out;
    for (const auto module : value)
      out.push_back(text_value(module_serde_name(module)));
    return Json(std::move(out));
  } else {
    static_assert(kIsSettingsEnum<T>);
    return text_value(enum_name(value));
  }
}

Json config_to_json(const BotConfig& config, bool sorted) {
  Json::Object out;
  out.reserve(kFieldCount);
#define TSF_FIELD(name, Type, default_value) out.emplace_back(#name, to_json(config.name, sorted));
#include "app/config/fields.def"
#undef TSF_FIELD
  if (sorted) {
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  }
  return Json(std::move(out));
}

// ---------------------------------------------------------------- readers from values

std::string type_error(const Json& value, std::string_view expected) {
  return json::invalid_type(describe_json(value), expected);
}

template <class T>
Status read_int(const Json& value, T& out) {
  const auto* number = value.as_number();
  if (number == nullptr || number->cls == NumberClass::Float) return fail(type_error(value, int_name<T>()));
  auto fitted = fit_integer<T>(*number);
  if (!fitted) return fail(json::invalid_value(describe_json(value), int_name<T>()));
  out = *fitted;
  return {};
}

Status read_text(const Json& value, std::string& out) {
  const auto* text = value.as_string();
  if (text == nullptr) return fail(type_error(value, "a string"));
  out = *text;
  return {};
}

// A choice: a string, or an object with one member whose value is null.
template <class Match>
auto read_choice(const Json& value, Match&& match) -> decltype(match(std::string_view{})) {
  const Json* content = nullptr;
  std::string_view name;
  if (const auto* text = value.as_string()) {
    name = *text;
  } else if (const auto* members = value.as_object()) {
    if (members->size() != 1) return fail(json::invalid_value("map", "map with a single key"));
    name = members->front().first;
    content = &members->front().second;
  } else {
    return fail(type_error(value, "string or map"));
  }
  auto matched = match(name);
  if (!matched) return matched;
  if (content != nullptr && !content->is_null()) return fail(type_error(*content, "unit"));
  return matched;
}

template <class Record, class ReadOne>
Status read_list(const Json& value, std::vector<Record>& out, ReadOne&& read_one) {
  const auto* items = value.as_array();
  if (items == nullptr) return fail(type_error(value, "a sequence"));
  std::vector<Record> list;
  list.reserve(items->size());
  for (const auto& element : *items) {
    Record record{};
    if (auto ok = read_one(element, record); !ok) return ok;
    list.push_back(std::move(record));
  }
  out = std::move(list);
  return {};
}

Status read_days(const Json& value, std::vector<std::uint8_t>& out) {
  return read_list(value, out, [](const Json& e, std::uint8_t& day) { return read_int(e, day); });
}

std::string too_many(std::size_t count) {
  return json::invalid_length(count, "fewer elements in array");
}

// A field of a nested record, read by its type.
template <class T>
Status read_member(const Json& value, T& out) {
  if constexpr (std::is_same_v<T, std::string>)
    return read_text(value, out);
  else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>)
    return read_days(value, out);
  else
    return read_int(value, out);
}

// Records: the array form by position, the object form by member name (unknown members ignored).
template <class Record>
Status read_record(const Json& value, Record& out) {
  using Rules = RecordTable<Record>;
  constexpr std::size_t kFields = Rules::kNames.size();
  const auto read = [&out](std::size_t field, const Json& v) {
    return read_record_field(out, field, [&v](auto& member) { return read_member(v, member); });
  };
  if (const auto* items = value.as_array()) {
    const std::size_t n = items->size();
    for (std::size_t i = 0; i < kFields && i < n; ++i) {
      if (auto ok = read(i, (*items)[i]); !ok) return ok;
    }
    if (n < kFields && Rules::kRequired) return fail(json::invalid_length(n, Rules::kShort));
    if (n > kFields) return fail(too_many(n));
    return {};
  }
  if (value.as_object() == nullptr) return fail(type_error(value, Rules::kExpected));
  std::array<bool, kFields> seen{};
  for (const auto* member : sorted_members(value)) {
    for (std::size_t i = 0; i < kFields; ++i) {
      if (member->first != Rules::kNames[i]) continue;
      if (auto ok = read(i, member->second); !ok) return ok;
      seen[i] = true;
    }
  }
  if constexpr (Rules::kRequired) {
    for (std::size_t i = 0; i < kFields; ++i) {
      if (!seen[i]) return fail(json::missing_field(Rules::kNames[i]));
    }
  }
  return {};
}

template <class T>
Status read_value(const Json& value, T& out) {
  if constexpr (std::is_same_v<T, Bool>) {
    const auto* flag = value.as_bool();
    if (flag == nullptr) return fail(type_error(value, "a boolean"));
    out = *flag;
    return {};
  } else if constexpr (std::is_same_v<T, U8> || std::is_same_v<T, U16> || std::is_same_v<T, U32> ||
                       std::is_same_v<T, U64> || std::is_same_v<T, I32>) {
    return read_int(value, out);
  } else if constexpr (std::is_same_v<T, F64>) {
    const auto* number = value.as_number();
    if (number == nullptr) return fail(type_error(value, "f64"));
    out = number->as_f64();
    return {};
  } else if constexpr (std::is_same_v<T, Text>) {
    return read_text(value, out);
  } else if constexpr (std::is_same_v<T, TextList>) {
    return read_list(value, out, [](const Json& e, std::string& text) { return read_text(e, text); });
  } else if constexpr (std::is_same_v<T, U32List>) {
    return read_list(value, out, [](const Json& e, std::uint32_t& number) { return read_int(e, number); });
  } else if constexpr (std::is_same_v<T, U32Map>) {
    if (value.as_object() == nullptr) return fail(type_error(value, "a map"));
    U32Map map;
    for (const auto* member : sorted_members(value)) {
      std::uint32_t number = 0;
      if (auto ok = read_int(member->second, number); !ok) return ok;
      map[member->first] = number;
    }
    out = std::move(map);
    return {};
  } else if constexpr (std::is_same_v<T, ScheduleWindowList> || std::is_same_v<T, ActiveWindowList> ||
                       std::is_same_v<T, IdleOrderList>) {
    return read_list(value, out, [](const Json& e, auto& record) { return read_record(e, record); });
  } else if constexpr (std::is_same_v<T, WhiteboardLinkList>) {
    auto links = whiteboard_links_from_value(value);
    if (!links) return fail(std::move(links.error()));
    out = std::move(*links);
    return {};
  } else if constexpr (std::is_same_v<T, ModuleList>) {
    auto modules = module_list_from_value(value);
    if (!modules) return fail(std::move(modules.error()));
    out = std::move(*modules);
    return {};
  } else {
    static_assert(kIsSettingsEnum<T>);
    auto variant =
        read_choice(value, [](std::string_view name) { return variant_from_name((T*)nullptr, name); });
    if (!variant) return fail(std::move(variant.error()));
    out = *variant;
    return {};
  }
}

Status read_field(BotConfig& config, std::size_t index, const Json& value) {
  switch (static_cast<FieldIndex>(index)) {
#define TSF_FIELD(name, Type, default_value) \
  case FieldIndex::name:                     \
    return read_value(value, config.name);
#include "app/config/fields.def"
#undef TSF_FIELD
  }
  return {};
}

}  // namespace

// ---------------------------------------------------------------- public: text helpers

std::string format_f64(double value) {
  std::string text = fmt::format("{}", value);
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
  return text;
}

std::string json_to_text(const Json& value, bool pretty) {
  std::string out;
  write_value(value, pretty, 0, out);
  return out;
}

std::string describe_json(const Json& value) {
  switch (value.kind()) {
    case Json::Kind::Null:
      return "null";
    case Json::Kind::Bool:
      return json::describe_bool(*value.as_bool());
    case Json::Kind::Number: {
      const auto& number = *value.as_number();
      if (number.cls == NumberClass::Float) return fmt::format("floating point `{}`", format_f64(number.f));
      return json::describe_number(number);
    }
    case Json::Kind::String: {
      std::string out = "string ";
      tovik_sf_core::json::append_string(out, *value.as_string());
      return out;
    }
    case Json::Kind::Array:
      return "sequence";
    case Json::Kind::Object:
      return "map";
  }
  return "null";
}

std::vector<const Json::Member*> sorted_members(const Json& object) {
  std::vector<const Json::Member*> members;
  if (const auto* all = object.as_object()) {
    members.reserve(all->size());
    for (const auto& member : *all)
      members.push_back(&member);
    std::sort(members.begin(), members.end(),
              [](const auto* a, const auto* b) { return a->first < b->first; });
  }
  return members;
}

bool json_equal(const Json& a, const Json& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Json::Kind::Array: {
      const auto& x = *a.as_array();
      const auto& y = *b.as_array();
      if (x.size() != y.size()) return false;
      for (std::size_t i = 0; i < x.size(); ++i) {
        if (!json_equal(x[i], y[i])) return false;
      }
      return true;
    }
    case Json::Kind::Object: {
      const auto x = sorted_members(a);
      const auto y = sorted_members(b);
      if (x.size() != y.size()) return false;
      for (std::size_t i = 0; i < x.size(); ++i) {
        if (x[i]->first != y[i]->first || !json_equal(x[i]->second, y[i]->second)) return false;
      }
      return true;
    }
    default:
      return a == b;  // numbers: equal class and value (1, -1 and 1.0 are three classes)
  }
}

bool json_text_longer_than(const Json& value, std::size_t limit) {
  std::size_t size = 0;
  std::vector<const Json*> pending{&value};
  while (!pending.empty()) {
    const Json* current = pending.back();
    pending.pop_back();
    if (const auto* items = current->as_array()) {
      size += 2 + (items->empty() ? 0 : items->size() - 1);
      for (const auto& element : *items)
        pending.push_back(&element);
    } else if (const auto* members = current->as_object()) {
      size += 2 + (members->empty() ? 0 : members->size() - 1);
      for (const auto& [key, member] : *members) {
        size += key.size() + 3;
        pending.push_back(&member);
      }
    } else if (const auto* text = current->as_string()) {
      size += text->size() + 2;
    } else {
      size += json_to_text(*current, false).size();
    }
    if (size > limit) return true;
  }
  return false;
}

// ---------------------------------------------------------------- public: writers

std::string bot_config_serialise(const BotConfig& config) {
  return json_to_text(config_to_json(config, false), false);
}

std::string bot_config_to_pretty_json(const BotConfig& config) {
  return json_to_text(config_to_json(config, false), true);
}

Json bot_config_to_value(const BotConfig& config) {
  return config_to_json(config, true);
}

const Json& bot_config_default_value() {
  static const Json value = bot_config_to_value(BotConfig::defaults());
  return value;
}

// ---------------------------------------------------------------- public: readers from values

std::expected<void, std::string> bot_config_read_field(BotConfig& config, std::size_t index,
                                                       const Json& value) {
  return read_field(config, index, value);
}

std::expected<BotConfig, std::string> bot_config_from_value_map(const Json& object) {
  BotConfig config = bot_config_missing();
  for (const auto* member : sorted_members(object)) {
    const auto index = bot_config_field_index(member->first);
    if (index == kNoField) continue;
    if (auto ok = read_field(config, index, member->second); !ok) return fail(std::move(ok.error()));
  }
  return config;
}

std::expected<BotConfig, std::string> bot_config_from_value_seq(const Json& array, std::size_t& cursor) {
  BotConfig config = bot_config_missing();
  const auto* items = array.as_array();
  if (items == nullptr) return config;
  for (std::size_t index = 0; index < kFieldCount && cursor < items->size(); ++index, ++cursor) {
    if (auto ok = read_field(config, index, (*items)[cursor]); !ok) return fail(std::move(ok.error()));
  }
  return config;
}

std::expected<BotConfig, std::string> bot_config_from_value(const Json& value) {
  if (value.as_object() != nullptr) return bot_config_from_value_map(value);
  if (const auto* items = value.as_array()) {
    std::size_t cursor = 0;
    auto config = bot_config_from_value_seq(value, cursor);
    if (config && cursor < items->size()) return fail(too_many(items->size()));
    return config;
  }
  return fail(type_error(value, bot_config_expecting));
}

std::expected<BotConfig, std::string> bot_config_deserialise(const Json& config) {
  return bot_config_from_value(config);
}

namespace {

// The "config" argument of a command, or null when it was not sent, with every failure worded as the
// command's.
std::expected<BotConfig, std::string> config_argument_value(std::string_view command, const Json* config) {
  const auto wrap = [&](std::string_view message) {
    return fail(fmt::format("invalid args `config` for command `{}`: {}", command, message));
  };
  if (config == nullptr) return wrap(fmt::format("command {} missing required key config", command));
  auto read = bot_config_deserialise(*config);
  if (!read) return wrap(read.error());
  return read;
}

}  // namespace

std::expected<BotConfig, std::string> bot_config_from_command_args(std::string_view command,
                                                                   const Json& args) {
  return config_argument_value(command, args.find("config"));
}

std::expected<BotConfig, std::string> bot_config_from_tree(const nlohmann::json& config) {
  return bot_config_deserialise(json::from_tree(config));
}

std::expected<BotConfig, std::string> bot_config_from_config_arg(std::string_view command,
                                                                 const nlohmann::json* config) {
  if (config == nullptr) return config_argument_value(command, nullptr);
  const Json value = json::from_tree(*config);
  return config_argument_value(command, &value);
}

std::expected<BotConfig, std::string> bot_config_from_command_args(std::string_view command,
                                                                   const nlohmann::json& args) {
  const auto it = args.is_object() ? args.find("config") : args.end();
  return bot_config_from_config_arg(command, it != args.end() ? &*it : nullptr);
}

std::string bot_config_bytes_payload_error(std::string_view command) {
  return fmt::format(
      "invalid args `config` for command `{0}`: command {0} expected a value for key config but the IPC call "
      "used a "
      "bytes payload",
      command);
}

// ---------------------------------------------------------------- public: nested values

std::expected<ModuleId, std::string> module_id_from_value(const Json& value) {
  return read_choice(value, [](std::string_view name) { return module_id_variant(name); });
}

ModuleId module_id_if_valid(const Json& value) {
  auto module = module_id_from_value(value);
  return module ? *module : ModuleId::None;
}

ModuleList module_ids_from_values(const std::vector<Json>& values) {
  ModuleList modules;
  for (const auto& value : values) {
    if (const auto module = module_id_if_valid(value); module != ModuleId::None) modules.push_back(module);
  }
  return modules;
}

std::expected<ModuleList, std::string> module_list_from_value(const Json& value) {
  const auto* items = value.as_array();
  if (items == nullptr) return fail(type_error(value, "a sequence"));
  return module_ids_from_values(*items);
}

bool WhiteboardLinkCollector::admit() {
  return seen_++ < kMaxWhiteboardLinks;
}

void WhiteboardLinkCollector::add(const Json& from, const Json& to) {
  // Measured before copying: a hostile value may be deep.
  const Json* sides[] = {&from, &to};
  std::size_t budget = kMaxWhiteboardLinkTextBytes;
  for (const Json* side : sides) {
    if (json_text_longer_than(*side, budget)) {
      ++too_long_;
      return;
    }
  }
  if (json_to_text(from, false).size() + json_to_text(to, false).size() + 3 > kMaxWhiteboardLinkTextBytes) {
    ++too_long_;
    return;
  }
  links_.emplace_back(from, to);
}

WhiteboardLinkList WhiteboardLinkCollector::finish() {
  if (seen_ > kMaxWhiteboardLinks) {
    config_logger()->warn("Whiteboard: {} link(s) past the first {} dropped", seen_ - kMaxWhiteboardLinks,
                          kMaxWhiteboardLinks);
  }
  if (too_long_ > 0) {
    config_logger()->warn("Whiteboard: {} link(s) longer than {} bytes dropped as invalid", too_long_,
                          kMaxWhiteboardLinkTextBytes);
  }
  return repair_whiteboard_links(std::move(links_));
}

std::expected<WhiteboardLinkList, std::string> whiteboard_links_from_value(const Json& value) {
  const auto* items = value.as_array();
  if (items == nullptr) return fail(type_error(value, "a sequence"));
  WhiteboardLinkCollector collector;
  for (const auto& element : *items) {
    const auto* pair = element.as_array();
    if (pair == nullptr) return fail(type_error(element, "a tuple of size 2"));
    if (pair->size() < 2) return fail(json::invalid_length(pair->size(), "a tuple of size 2"));
    if (pair->size() > 2) return fail(too_many(pair->size()));
    if (collector.admit()) collector.add((*pair)[0], (*pair)[1]);
  }
  return collector.finish();
}

std::expected<ActiveWindowList, std::string> active_windows_from_value(const Json& value) {
  ActiveWindowList out;
  if (auto ok = read_value(value, out); !ok) return fail(std::move(ok.error()));
  return out;
}

std::expected<ScheduleWindowList, std::string> schedule_windows_from_value(const Json& value) {
  ScheduleWindowList out;
  if (auto ok = read_value(value, out); !ok) return fail(std::move(ok.error()));
  return out;
}

std::expected<IdleOrderList, std::string> idle_order_from_value(const Json& value) {
  IdleOrderList out;
  if (auto ok = read_value(value, out); !ok) return fail(std::move(ok.error()));
  return out;
}

WhiteboardLinkList repair_whiteboard_links(std::vector<RawLink> links) {
  while (true) {
    const Json* bad = nullptr;
    for (const auto& [from, to] : links) {
      if (module_id_if_valid(from) == ModuleId::None) {
        bad = &from;
        break;
      }
      if (module_id_if_valid(to) == ModuleId::None) {
        bad = &to;
        break;
      }
    }
    if (bad == nullptr) break;
    const Json unknown = *bad;
    const auto touches = [&](const RawLink& link) {
      return json_equal(link.first, unknown) || json_equal(link.second, unknown);
    };
    std::vector<std::size_t> into;
    std::vector<std::size_t> out_of;
    for (std::size_t i = 0; i < links.size(); ++i) {
      if (json_equal(links[i].second, unknown)) into.push_back(i);
      if (json_equal(links[i].first, unknown)) out_of.push_back(i);
    }
    std::optional<RawLink> bridge;
    std::size_t place = 0;
    if (into.size() == 1 && out_of.size() == 1) {
      const Json& a = links[into[0]].first;
      const Json& b = links[out_of[0]].second;
      if (!json_equal(a, unknown) && !json_equal(b, unknown) && !json_equal(a, b)) {
        bridge.emplace(a, b);
        for (std::size_t i = 0; i < into[0]; ++i) {
          if (!touches(links[i])) ++place;
        }
      }
    }
    std::vector<RawLink> kept;
    kept.reserve(links.size());
    for (auto& link : links) {
      if (!touches(link)) kept.push_back(std::move(link));
    }
    if (bridge) kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(place), std::move(*bridge));
    links = std::move(kept);
  }
  WhiteboardLinkList result;
  result.reserve(links.size());
  for (const auto& [from, to] : links)
    result.push_back({module_id_if_valid(from), module_id_if_valid(to)});
  return result;
}

}  // namespace tovik_sf_lib::config
