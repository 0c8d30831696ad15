#include "app/config/bot_config_json.hpp"

#include <cmath>
#include <limits>
#include <type_traits>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "app/config/log.hpp"

namespace tovik_sf_lib::config {

namespace {

using Status = std::expected<void, std::string>;
using OrderedJson = nlohmann::ordered_json;

std::unexpected<std::string> fail(std::string message) { return std::unexpected(std::move(message)); }

// ---------------------------------------------------------------- text of values

void append_escaped(std::string& out, std::string_view text) {
  out += '"';
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    switch (byte) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case 8: out += "\\b"; break;
      case 9: out += "\\t"; break;
      case 10: out += "\\n"; break;
      case 12: out += "\\f"; break;
      case 13: out += "\\r"; break;
      default:
        if (byte < 0x20) {
          out += fmt::format("\\u{:04x}", byte);
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

void newline(std::string& out, bool pretty, int depth) {
  if (!pretty) return;
  out += '\n';
  out.append(static_cast<std::size_t>(depth) * 2, ' ');
}

// Our own values are a few levels deep; recursion is fine here.
template <class J>
void write_value(const J& value, bool pretty, int depth, std::string& out) {
  switch (value.type()) {
    case nlohmann::json::value_t::null: out += "null"; break;
    case nlohmann::json::value_t::boolean: out += value.template get<bool>() ? "true" : "false"; break;
    case nlohmann::json::value_t::number_unsigned:
      out += fmt::format("{}", value.template get<std::uint64_t>());
      break;
    case nlohmann::json::value_t::number_integer:
      out += fmt::format("{}", value.template get<std::int64_t>());
      break;
    case nlohmann::json::value_t::number_float: {
      const double d = value.template get<double>();
      out += std::isfinite(d) ? format_f64(d) : "null";
      break;
    }
    case nlohmann::json::value_t::string: append_escaped(out, value.template get_ref<const std::string&>()); break;
    case nlohmann::json::value_t::array: {
      if (value.empty()) {
        out += "[]";
        break;
      }
      out += '[';
      bool first = true;
      for (const auto& element : value) {
        if (!first) out += ',';
        first = false;
        newline(out, pretty, depth + 1);
        write_value(element, pretty, depth + 1, out);
      }
      newline(out, pretty, depth);
      out += ']';
      break;
    }
    case nlohmann::json::value_t::object: {
      if (value.empty()) {
        out += "{}";
        break;
      }
      out += '{';
      bool first = true;
      for (auto it = value.begin(); it != value.end(); ++it) {
        if (!first) out += ',';
        first = false;
        newline(out, pretty, depth + 1);
        append_escaped(out, it.key());
        out += pretty ? ": " : ":";
        write_value(it.value(), pretty, depth + 1, out);
      }
      newline(out, pretty, depth);
      out += '}';
      break;
    }
    default: out += "null"; break;  // binary and discarded values never reach here
  }
}

// ---------------------------------------------------------------- field values to JSON

template <class J, class T>
J to_json(const T& value) {
  if constexpr (std::is_same_v<T, Bool>) {
    return J(value);
  } else if constexpr (std::is_same_v<T, U8> || std::is_same_v<T, U16> || std::is_same_v<T, U32> ||
                       std::is_same_v<T, U64>) {
    return J(static_cast<std::uint64_t>(value));
  } else if constexpr (std::is_same_v<T, I32>) {
    return value < 0 ? J(static_cast<std::int64_t>(value)) : J(static_cast<std::uint64_t>(value));
  } else if constexpr (std::is_same_v<T, F64>) {
    return std::isfinite(value) ? J(value) : J(nullptr);
  } else if constexpr (std::is_same_v<T, Text>) {
    return J(value);
  } else if constexpr (std::is_same_v<T, TextList>) {
    J out = J::array();
    for (const auto& text : value) out.push_back(J(text));
    return out;
  } else if constexpr (std::is_same_v<T, U32List>) {
    J out = J::array();
    for (const auto number : value) out.push_back(J(static_cast<std::uint64_t>(number)));
    return out;
  } else if constexpr (std::is_same_v<T, U32Map>) {
    J out = J::object();
    for (const auto& [key, number] : value) out[key] = J(static_cast<std::uint64_t>(number));
    return out;
  } else if constexpr (std::is_same_v<T, ScheduleWindowList>) {
    J out = J::array();
    for (const auto& window : value) {
      J days = J::array();
      for (const auto day : window.days) days.push_back(J(static_cast<std::uint64_t>(day)));
      J record = J::object();
      record["days"] = std::move(days);
      record["start_min"] = J(static_cast<std::uint64_t>(window.start_min));
      record["end_min"] = J(static_cast<std::uint64_t>(window.end_min));
      out.push_back(std::move(record));
    }
    return out;
  } else if constexpr (std::is_same_v<T, ActiveWindowList>) {
    J out = J::array();
    for (const auto& window : value) {
      J record = J::object();
      record["start_min"] = J(static_cast<std::uint64_t>(window.start_min));
      record["end_min"] = J(static_cast<std::uint64_t>(window.end_min));
      record["days"] = J(static_cast<std::uint64_t>(window.days));
      out.push_back(std::move(record));
    }
    return out;
  } else if constexpr (std::is_same_v<T, IdleOrderList>) {
    J out = J::array();
    for (const auto& step : value) {
      J record = J::object();
      record["building"] = J(step.building);
      record["level"] = J(static_cast<std::uint64_t>(step.level));
      out.push_back(std::move(record));
    }
    return out;
  } else if constexpr (std::is_same_v<T, WhiteboardLinkList>) {
    J out = J::array();
    for (const auto& link : value) {
      J pair = J::array();
      pair.push_back(J(std::string(module_serde_name(link.from))));
      pair.push_back(J(std::string(module_serde_name(link.to))));
      out.push_back(std::move(pair));
    }
    return out;
  } else if constexpr (std::is_same_v<T, ModuleList>) {
    J out = J::array();
    for (const auto module : value) out.push_back(J(std::string(module_serde_name(module))));
    return out;
  } else {
    static_assert(kIsSettingsEnum<T>);
    return J(std::string(enum_name(value)));
  }
}

template <class J>
J config_to_json(const BotConfig& config) {
  J out = J::object();
#define TSF_FIELD(name, Type, default_value) out[#name] = to_json<J>(config.name);
#include "app/config/fields.def"
#undef TSF_FIELD
  return out;
}

// ---------------------------------------------------------------- readers from values

std::string invalid_type(const Json& value, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe_json(value), expected);
}

template <class T>
constexpr std::string_view int_name() {
  if constexpr (std::is_same_v<T, U8>) return "u8";
  else if constexpr (std::is_same_v<T, U16>) return "u16";
  else if constexpr (std::is_same_v<T, U32>) return "u32";
  else if constexpr (std::is_same_v<T, U64>) return "u64";
  else return "i32";
}

template <class T>
Status read_int(const Json& value, T& out) {
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<T>::max());
  constexpr auto kMin = static_cast<std::int64_t>(std::numeric_limits<T>::min());
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > kMax) return fail(fmt::format("invalid value: integer `{}`, expected {}", number, int_name<T>()));
    out = static_cast<T>(number);
    return {};
  }
  if (value.is_number_integer()) {
    const auto number = value.get<std::int64_t>();
    if (number < kMin || (number > 0 && static_cast<std::uint64_t>(number) > kMax)) {
      return fail(fmt::format("invalid value: integer `{}`, expected {}", number, int_name<T>()));
    }
    out = static_cast<T>(number);
    return {};
  }
  return fail(invalid_type(value, int_name<T>()));
}

Status read_text(const Json& value, std::string& out) {
  if (!value.is_string()) return fail(invalid_type(value, "a string"));
  out = value.get_ref<const std::string&>();
  return {};
}

// A choice: a string, or an object with one member whose value is null.
template <class Match>
auto read_choice(const Json& value, Match&& match) -> decltype(match(std::string_view{})) {
  const Json* content = nullptr;
  std::string_view name;
  if (value.is_string()) {
    name = value.get_ref<const std::string&>();
  } else if (value.is_object()) {
    if (value.size() != 1) return fail("invalid value: map, expected map with a single key");
    name = value.begin().key();
    content = &value.begin().value();
  } else {
    return fail(invalid_type(value, "string or map"));
  }
  auto matched = match(name);
  if (!matched) return matched;
  if (content != nullptr && !content->is_null()) return fail(invalid_type(*content, "unit"));
  return matched;
}

template <class Record, class ReadMember>
Status read_list(const Json& value, std::vector<Record>& out, ReadMember&& read_one) {
  if (!value.is_array()) return fail(invalid_type(value, "a sequence"));
  std::vector<Record> list;
  list.reserve(value.size());
  for (const auto& element : value) {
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
  return fmt::format("invalid length {}, expected fewer elements in array", count);
}

Status read_record(const Json& value, ActiveWindow& out) {
  if (value.is_array()) {
    const std::size_t n = value.size();
    if (n > 0) {
      if (auto ok = read_int(value[0], out.start_min); !ok) return ok;
    }
    if (n > 1) {
      if (auto ok = read_int(value[1], out.end_min); !ok) return ok;
    }
    if (n > 2) {
      if (auto ok = read_int(value[2], out.days); !ok) return ok;
    }
    if (n < 3) return fail(fmt::format("invalid length {}, expected struct ActiveWindow with 3 elements", n));
    if (n > 3) return fail(too_many(n));
    return {};
  }
  if (!value.is_object()) return fail(invalid_type(value, "struct ActiveWindow"));
  bool seen[3] = {false, false, false};
  for (auto it = value.begin(); it != value.end(); ++it) {
    Status ok;
    if (it.key() == "start_min") {
      ok = read_int(it.value(), out.start_min), seen[0] = true;
    } else if (it.key() == "end_min") {
      ok = read_int(it.value(), out.end_min), seen[1] = true;
    } else if (it.key() == "days") {
      ok = read_int(it.value(), out.days), seen[2] = true;
    }
    if (!ok) return ok;
  }
  if (!seen[0]) return fail("missing field `start_min`");
  if (!seen[1]) return fail("missing field `end_min`");
  if (!seen[2]) return fail("missing field `days`");
  return {};
}

Status read_record(const Json& value, ScheduleWindow& out) {
  if (value.is_array()) {
    const std::size_t n = value.size();
    if (n > 0) {
      if (auto ok = read_days(value[0], out.days); !ok) return ok;
    }
    if (n > 1) {
      if (auto ok = read_int(value[1], out.start_min); !ok) return ok;
    }
    if (n > 2) {
      if (auto ok = read_int(value[2], out.end_min); !ok) return ok;
    }
    if (n > 3) return fail(too_many(n));
    return {};
  }
  if (!value.is_object()) return fail(invalid_type(value, "struct ScheduleWindow"));
  for (auto it = value.begin(); it != value.end(); ++it) {
    Status ok;
    if (it.key() == "days") {
      ok = read_days(it.value(), out.days);
    } else if (it.key() == "start_min") {
      ok = read_int(it.value(), out.start_min);
    } else if (it.key() == "end_min") {
      ok = read_int(it.value(), out.end_min);
    }
    if (!ok) return ok;
  }
  return {};
}

Status read_record(const Json& value, IdleOrderStep& out) {
  if (value.is_array()) {
    const std::size_t n = value.size();
    if (n > 0) {
      if (auto ok = read_text(value[0], out.building); !ok) return ok;
    }
    if (n > 1) {
      if (auto ok = read_int(value[1], out.level); !ok) return ok;
    }
    if (n < 2) return fail(fmt::format("invalid length {}, expected struct IdleOrderStep with 2 elements", n));
    if (n > 2) return fail(too_many(n));
    return {};
  }
  if (!value.is_object()) return fail(invalid_type(value, "struct IdleOrderStep"));
  bool seen[2] = {false, false};
  for (auto it = value.begin(); it != value.end(); ++it) {
    Status ok;
    if (it.key() == "building") {
      ok = read_text(it.value(), out.building), seen[0] = true;
    } else if (it.key() == "level") {
      ok = read_int(it.value(), out.level), seen[1] = true;
    }
    if (!ok) return ok;
  }
  if (!seen[0]) return fail("missing field `building`");
  if (!seen[1]) return fail("missing field `level`");
  return {};
}

template <class T>
Status read_value(const Json& value, T& out) {
  if constexpr (std::is_same_v<T, Bool>) {
    if (!value.is_boolean()) return fail(invalid_type(value, "a boolean"));
    out = value.get<bool>();
    return {};
  } else if constexpr (std::is_same_v<T, U8> || std::is_same_v<T, U16> || std::is_same_v<T, U32> ||
                       std::is_same_v<T, U64> || std::is_same_v<T, I32>) {
    return read_int(value, out);
  } else if constexpr (std::is_same_v<T, F64>) {
    if (!value.is_number()) return fail(invalid_type(value, "f64"));
    out = value.get<double>();
    return {};
  } else if constexpr (std::is_same_v<T, Text>) {
    return read_text(value, out);
  } else if constexpr (std::is_same_v<T, TextList>) {
    return read_list(value, out, [](const Json& e, std::string& text) { return read_text(e, text); });
  } else if constexpr (std::is_same_v<T, U32List>) {
    return read_list(value, out, [](const Json& e, std::uint32_t& number) { return read_int(e, number); });
  } else if constexpr (std::is_same_v<T, U32Map>) {
    if (!value.is_object()) return fail(invalid_type(value, "a map"));
    U32Map map;
    for (auto it = value.begin(); it != value.end(); ++it) {
      std::uint32_t number = 0;
      if (auto ok = read_int(it.value(), number); !ok) return ok;
      map[it.key()] = number;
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
    auto variant = read_choice(value, [](std::string_view name) { return variant_from_name((T*)nullptr, name); });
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

enum class NumberClass { Unsigned, Negative, Float };

NumberClass number_class(const Json& value) {
  if (value.is_number_float()) return NumberClass::Float;
  if (value.is_number_integer() && value.get<std::int64_t>() < 0) return NumberClass::Negative;
  return NumberClass::Unsigned;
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
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>());
    case Json::value_t::number_unsigned: return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case Json::value_t::number_integer: return fmt::format("integer `{}`", value.get<std::int64_t>());
    case Json::value_t::number_float: return fmt::format("floating point `{}`", format_f64(value.get<double>()));
    case Json::value_t::string: {
      std::string out = "string ";
      append_escaped(out, value.get_ref<const std::string&>());
      return out;
    }
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "null";
  }
}

bool json_equal(const Json& a, const Json& b) {
  if (a.is_number() && b.is_number()) {
    const auto ca = number_class(a);
    if (ca != number_class(b)) return false;
    switch (ca) {
      case NumberClass::Float: return a.get<double>() == b.get<double>();
      case NumberClass::Negative: return a.get<std::int64_t>() == b.get<std::int64_t>();
      case NumberClass::Unsigned: return a.get<std::uint64_t>() == b.get<std::uint64_t>();
    }
  }
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case Json::value_t::array: {
      if (a.size() != b.size()) return false;
      for (std::size_t i = 0; i < a.size(); ++i) {
        if (!json_equal(a[i], b[i])) return false;
      }
      return true;
    }
    case Json::value_t::object: {
      if (a.size() != b.size()) return false;
      for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
        if (ia.key() != ib.key() || !json_equal(ia.value(), ib.value())) return false;
      }
      return true;
    }
    default: return a == b;
  }
}

std::expected<Json, std::string> parse_json_value(std::string_view text) {
  try {
    // "-0" parses as the signed integer 0: it is a floating number here.
    auto keep = [](int, Json::parse_event_t event, Json& parsed) {
      if (event == Json::parse_event_t::value && parsed.is_number_integer() && parsed.get<std::int64_t>() == 0) {
        parsed = -0.0;
      }
      return true;
    };
    return Json::parse(text.begin(), text.end(), keep);
  } catch (const std::exception& error) {
    return fail(error.what());
  }
}

bool json_text_longer_than(const Json& value, std::size_t limit) {
  std::size_t size = 0;
  std::vector<const Json*> pending{&value};
  while (!pending.empty()) {
    const Json* current = pending.back();
    pending.pop_back();
    switch (current->type()) {
      case Json::value_t::array:
        size += 2 + (current->empty() ? 0 : current->size() - 1);
        for (const auto& element : *current) pending.push_back(&element);
        break;
      case Json::value_t::object:
        size += 2 + (current->empty() ? 0 : current->size() - 1);
        for (auto it = current->begin(); it != current->end(); ++it) {
          size += it.key().size() + 3;
          pending.push_back(&it.value());
        }
        break;
      case Json::value_t::string: size += current->get_ref<const std::string&>().size() + 2; break;
      default: size += json_to_text(*current, false).size(); break;
    }
    if (size > limit) return true;
  }
  return false;
}

// ---------------------------------------------------------------- public: writers

std::string bot_config_serialise(const BotConfig& config) {
  return json_to_text(config_to_json<OrderedJson>(config) /* declaration order */, false);
}

std::string bot_config_to_pretty_json(const BotConfig& config) {
  std::string out;
  write_value(config_to_json<OrderedJson>(config), true, 0, out);
  return out;
}

Json bot_config_to_value(const BotConfig& config) { return config_to_json<Json>(config); }

const Json& bot_config_default_value() {
  static const Json value = bot_config_to_value(BotConfig::defaults());
  return value;
}

// ---------------------------------------------------------------- public: readers from values

std::expected<BotConfig, std::string> bot_config_from_value_map(const Json& object) {
  BotConfig config = bot_config_missing();
  for (auto it = object.begin(); it != object.end(); ++it) {
    const auto index = bot_config_field_index(it.key());
    if (index == kNoField) continue;
    if (auto ok = read_field(config, index, it.value()); !ok) return fail(std::move(ok.error()));
  }
  return config;
}

std::expected<BotConfig, std::string> bot_config_from_value_seq(const Json& array, std::size_t& cursor) {
  BotConfig config = bot_config_missing();
  for (std::size_t index = 0; index < kFieldCount && cursor < array.size(); ++index, ++cursor) {
    if (auto ok = read_field(config, index, array[cursor]); !ok) return fail(std::move(ok.error()));
  }
  return config;
}

std::expected<BotConfig, std::string> bot_config_from_value(const Json& value) {
  if (value.is_object()) return bot_config_from_value_map(value);
  if (value.is_array()) {
    std::size_t cursor = 0;
    auto config = bot_config_from_value_seq(value, cursor);
    if (config && cursor < value.size()) return fail(too_many(value.size()));
    return config;
  }
  return fail(invalid_type(value, bot_config_expecting));
}

std::expected<BotConfig, std::string> bot_config_deserialise(const Json& config) {
  return bot_config_from_value(config);
}

std::expected<BotConfig, std::string> bot_config_from_command_args(std::string_view command, const Json& args) {
  const auto wrap = [&](std::string_view message) {
    return fail(fmt::format("invalid args `config` for command `{}`: {}", command, message));
  };
  if (!args.is_object() || !args.contains("config")) {
    return wrap(fmt::format("command {} missing required key config", command));
  }
  auto config = bot_config_deserialise(args["config"]);
  if (!config) return wrap(config.error());
  return config;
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
  if (!value.is_array()) return fail(invalid_type(value, "a sequence"));
  ModuleList modules;
  for (const auto& element : value) {
    if (const auto module = module_id_if_valid(element); module != ModuleId::None) modules.push_back(module);
  }
  return modules;
}

bool WhiteboardLinkCollector::admit() { return seen_++ < kMaxWhiteboardLinks; }

void WhiteboardLinkCollector::add(const Json& from, const Json& to) {
  // Measure before copying: a hostile value may be deep.
  if (json_text_longer_than(from, kMaxWhiteboardLinkTextBytes) ||
      json_text_longer_than(to, kMaxWhiteboardLinkTextBytes)) {
    ++too_long_;
    return;
  }
  Json pair = Json::array({from, to});
  if (json_text_longer_than(pair, kMaxWhiteboardLinkTextBytes)) {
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
  if (!value.is_array()) return fail(invalid_type(value, "a sequence"));
  WhiteboardLinkCollector collector;
  for (const auto& element : value) {
    if (!element.is_array()) return fail(invalid_type(element, "a tuple of size 2"));
    if (element.size() < 2) {
      return fail(fmt::format("invalid length {}, expected a tuple of size 2", element.size()));
    }
    if (element.size() > 2) return fail(too_many(element.size()));
    if (collector.admit()) collector.add(element[0], element[1]);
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
    std::vector<std::size_t> into;
    std::vector<std::size_t> out_of;
    for (std::size_t i = 0; i < links.size(); ++i) {
      if (json_equal(links[i].second, unknown)) into.push_back(i);
      if (json_equal(links[i].first, unknown)) out_of.push_back(i);
    }
    const auto touches = [&](const RawLink& link) {
      return json_equal(link.first, unknown) || json_equal(link.second, unknown);
    };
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
  for (const auto& [from, to] : links) result.push_back({module_id_if_valid(from), module_id_if_valid(to)});
  return result;
}

}  // namespace tovik_sf_lib::config
