/*
 * Converts BotConfig to JSON and back, with one branch per field type in each direction and
 * fields.def supplying the list of fields. Writing builds a tree first and then turns it into
 * text. Reading starts from bot_config_missing, overwrites the fields that are present and stops
 * at the first value that does not fit, so a caller gets a complete configuration or an error
 * message. Lists of modules and whiteboard links are more lenient: entries naming unknown modules
 * are dropped or bridged instead of failing the read. The nested value readers use the same code
 * as the fields, so both accept the same input.
 */
#include "app/config/bot_config_json.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <type_traits>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "app/config/json_numbers.hpp"
#include "app/config/log.hpp"
#include "core/json/append_string.hpp"
#include "core/json/dom.hpp"
#include "core/utf8.hpp"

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
  // Compact text gets no breaks at all; pretty text indents by two spaces a level, so depth 2
  // gives four.
  if (!pretty) return;
  out += '\n';
  out.append(static_cast<std::size_t>(depth) * 2, ' ');
}

// Our own values are a few levels deep; recursion is fine here.
template <class Tree>
void write_value(const Tree& value, bool pretty, int depth, std::string& out) {
  switch (value.type()) {
    case nlohmann::json::value_t::boolean:
      out += value.template get<bool>() ? "true" : "false";
      break;
    case nlohmann::json::value_t::number_unsigned:
      out += fmt::format("{}", value.template get<std::uint64_t>());
      break;
    case nlohmann::json::value_t::number_integer:
      out += fmt::format("{}", value.template get<std::int64_t>());
      break;
    case nlohmann::json::value_t::number_float:
      // Goes through append_figure so that a whole number such as 3.0 keeps its fraction in the
      // text and does not turn into the integer 3.
      append_figure(out, value.template get<double>());
      break;
    case nlohmann::json::value_t::string:
      tovik_sf_core::json::append_string(out, value.template get_ref<const std::string&>());
      break;
    case nlohmann::json::value_t::array: {
      // Empty arrays and objects stay on one line even in pretty text, because the general path
      // would put a line break between the brackets.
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
        tovik_sf_core::json::append_string(out, it.key());
        out += pretty ? ": " : ":";
        write_value(*it, pretty, depth + 1, out);
      }
      newline(out, pretty, depth);
      out += '}';
      break;
    }
    default:  // null, and the binary and discarded kinds no reader makes
      out += "null";
      break;
  }
}

// ---------------------------------------------------------------- field values to JSON

// The reader's number classes: a non-negative integer is unsigned, a negative one signed.
template <class Tree>
Tree unsigned_value(std::uint64_t number) {
  return Tree(number);
}

template <class Tree>
Tree signed_value(std::int64_t number) {
  // An I32 of 5 becomes an unsigned 5, while -5 stays signed.
  return number >= 0 ? Tree(static_cast<std::uint64_t>(number)) : Tree(number);
}

template <class Tree>
Tree text_value(std::string_view text) {
  return Tree(std::string(text));
}

// The tree decides the order of a record's members: nlohmann::json (the value form) sorts them,
// ordered_json keeps declaration order.
template <class Tree, class T>
Tree to_json(const T& value) {
  if constexpr (std::is_same_v<T, Bool>) {
    return Tree(value);
  } else if constexpr (std::is_same_v<T, U8> || std::is_same_v<T, U16> || std::is_same_v<T, U32> ||
                       std::is_same_v<T, U64>) {
    return unsigned_value<Tree>(value);
  } else if constexpr (std::is_same_v<T, I32>) {
    return signed_value<Tree>(value);
  } else if constexpr (std::is_same_v<T, F64>) {
    // JSON has no notation for infinity or NaN, so both are written as null.
    return std::isfinite(value) ? Tree(value) : Tree(nullptr);
  } else if constexpr (std::is_same_v<T, Text>) {
    return text_value<Tree>(value);
  } else if constexpr (std::is_same_v<T, TextList>) {
    Tree out = Tree::array();
    for (const auto& text : value)
      out.push_back(text_value<Tree>(text));
    return out;
  } else if constexpr (std::is_same_v<T, U32List>) {
    Tree out = Tree::array();
    for (const auto number : value)
      out.push_back(unsigned_value<Tree>(number));
    return out;
  } else if constexpr (std::is_same_v<T, U32Map>) {
    Tree out = Tree::object();
    for (const auto& [key, number] : value)
      out[key] = unsigned_value<Tree>(number);
    return out;
  } else if constexpr (std::is_same_v<T, ScheduleWindowList>) {
    Tree out = Tree::array();
    for (const auto& window : value) {
      Tree days = Tree::array();
      for (const auto day : window.days)
        days.push_back(unsigned_value<Tree>(day));
      Tree entry = Tree::object();
      entry["days"] = std::move(days);
      entry["start_min"] = unsigned_value<Tree>(window.start_min);
      entry["end_min"] = unsigned_value<Tree>(window.end_min);
      out.push_back(std::move(entry));
    }
    return out;
  } else if constexpr (std::is_same_v<T, ActiveWindowList>) {
    Tree out = Tree::array();
    // Here days is a single number, whereas a schedule window carries a list of days under the
    // same member name.
    for (const auto& window : value) {
      Tree entry = Tree::object();
      entry["start_min"] = unsigned_value<Tree>(window.start_min);
      entry["end_min"] = unsigned_value<Tree>(window.end_min);
      entry["days"] = unsigned_value<Tree>(window.days);
      out.push_back(std::move(entry));
    }
    return out;
  } else if constexpr (std::is_same_v<T, IdleOrderList>) {
    Tree out = Tree::array();
    for (const auto& step : value) {
      Tree entry = Tree::object();
      entry["building"] = text_value<Tree>(step.building);
      entry["level"] = unsigned_value<Tree>(step.level);
      out.push_back(std::move(entry));
    }
    return out;
  } else if constexpr (std::is_same_v<T, WhiteboardLinkList>) {
    Tree out = Tree::array();
    for (const auto& link : value) {
      // A link is written as an array of exactly two names, the shape whiteboard_links_from_value
      // insists on.
      Tree pair = Tree::array();
      pair.push_back(text_value<Tree>(module_serde_name(link.from)));
      pair.push_back(text_value<Tree>(module_serde_name(link.to)));
      out.push_back(std::move(pair));
    }
    return out;
  } else if constexpr (std::is_same_v<T, ModuleList>) {
    Tree out = Tree::array();
    for (const auto module : value)
      out.push_back(text_value<Tree>(module_serde_name(module)));
    return out;
  } else {
    static_assert(kIsSettingsEnum<T>);
    return text_value<Tree>(enum_name(value));
  }
}

template <class Tree>
Tree config_to_json(const BotConfig& config) {
  Tree out = Tree::object();
  // Works on the underlying container because ordered_json's own insertion scans the existing keys
  // for each new one. With emplace_back a repeated name would not be caught and would appear
  // twice.
  auto& members = out.template get_ref<typename Tree::object_t&>();
  // The field names are distinct, so the ordered form appends without looking each one up.
  const auto put = [&members](const char* name, Tree value) {
    if constexpr (std::is_same_v<Tree, nlohmann::ordered_json>)
      members.emplace_back(name, std::move(value));
    else
      members.emplace(name, std::move(value));
  };
#define TSF_FIELD(name, Type, default_value) put(#name, to_json<Tree>(config.name));
#include "app/config/fields.def"
#undef TSF_FIELD
  return out;
}

// ---------------------------------------------------------------- readers from values

std::string type_error(const Json& value, std::string_view expected) {
  return json::invalid_type(describe_json(value), expected);
}

template <class T>
Status read_int(const Json& value, T& out) {
  // Two different failures are told apart: a value of the wrong kind, which includes a float such
  // as 3.0, and an integer out of range, such as 300 for a U8. In both cases out keeps its old
  // value.
  const auto number = json::number_of(value);
  if (!number || number->cls == NumberClass::Float) return fail(type_error(value, int_name<T>()));
  auto fitted = fit_integer<T>(*number);
  if (!fitted) return fail(json::invalid_value(describe_json(value), int_name<T>()));
  out = *fitted;
  return {};
}

Status read_text(const Json& value, std::string& out) {
  const auto* text = json::text_of(value);
  if (text == nullptr) return fail(type_error(value, "a string"));
  out = *text;
  return {};
}

// A choice: a string, or an object with one member whose value is null.
template <class Match>
auto read_choice(const Json& value, Match&& match) -> decltype(match(std::string_view{})) {
  // Stays null for the plain string form. For the object form it points at the member's value,
  // which is checked only after the name has matched, so an unknown name is reported ahead of
  // unwanted content.
  const Json* content = nullptr;
  std::string_view name;
  if (const auto* text = json::text_of(value)) {
    name = *text;
  } else if (value.is_object()) {
    // The name comes from the sole member, so an empty object and one with two members are both
    // refused.
    if (value.size() != 1) return fail(json::invalid_value("map", "map with a single key"));
    name = value.begin().key();
    content = &*value.begin();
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
  if (!value.is_array()) return fail(type_error(value, "a sequence"));
  // Elements are collected aside and moved to out at the end, so a failure halfway leaves out as
  // it was.
  std::vector<Record> list;
  list.reserve(value.size());
  for (const auto& element : value) {
    // Each record starts value-initialised; members that an optional record leaves out keep these
    // values.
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
  // The number of members comes from the record's name table, so the position in kNames, the
  // position in the array form and the index given to read_record_field all have to agree.
  constexpr std::size_t kFields = Rules::kNames.size();
  const auto read = [&out](std::size_t field, const Json& v) {
    return read_record_field(out, field, [&v](auto& member) { return read_member(v, member); });
  };
  if (value.is_array()) {
    const std::size_t n = value.size();
    // Reads the elements that are there before judging the length, so a bad element is reported
    // ahead of a wrong count.
    for (std::size_t i = 0; i < kFields && i < n; ++i) {
      if (auto ok = read(i, value[i]); !ok) return ok;
    }
    // A short array fails only for records marked kRequired; for the others the remaining members
    // of out are left untouched.
    if (n < kFields && Rules::kRequired) return fail(json::invalid_length(n, Rules::kShort));
    if (n > kFields) return fail(too_many(n));
    return {};
  }
  if (!value.is_object()) return fail(type_error(value, Rules::kExpected));
  // Notes which members turned up. Unknown names match no entry and pass by, so the number of
  // members in the object says nothing about completeness.
  std::array<bool, kFields> seen{};
  for (auto member = value.begin(); member != value.end(); ++member) {
    for (std::size_t i = 0; i < kFields; ++i) {
      if (member.key() != Rules::kNames[i]) continue;
      if (auto ok = read(i, *member); !ok) return ok;
      seen[i] = true;
    }
  }
  if constexpr (Rules::kRequired) {
    // Checks in table order, so the error names the first missing member of the table whatever the
    // order in the input.
    for (std::size_t i = 0; i < kFields; ++i) {
      if (!seen[i]) return fail(json::missing_field(Rules::kNames[i]));
    }
  }
  return {};
}

template <class T>
Status read_value(const Json& value, T& out) {
  // The reading counterpart of to_json, with the same set of types. A new field type needs a
  // branch in both, or the static_assert at the end of each stops the build.
  if constexpr (std::is_same_v<T, Bool>) {
    const auto* flag = json::flag_of(value);
    if (flag == nullptr) return fail(type_error(value, "a boolean"));
    out = *flag;
    return {};
  } else if constexpr (std::is_same_v<T, U8> || std::is_same_v<T, U16> || std::is_same_v<T, U32> ||
                       std::is_same_v<T, U64> || std::is_same_v<T, I32>) {
    return read_int(value, out);
  } else if constexpr (std::is_same_v<T, F64>) {
    const auto number = json::number_of(value);
    if (!number) return fail(type_error(value, "f64"));
    // Integers are welcome here, unlike floats in read_int: a 3 in the input becomes 3.0.
    out = number->as_f64();
    return {};
  } else if constexpr (std::is_same_v<T, Text>) {
    return read_text(value, out);
  } else if constexpr (std::is_same_v<T, TextList>) {
    return read_list(value, out, [](const Json& e, std::string& text) { return read_text(e, text); });
  } else if constexpr (std::is_same_v<T, U32List>) {
    return read_list(value, out, [](const Json& e, std::uint32_t& number) { return read_int(e, number); });
  } else if constexpr (std::is_same_v<T, U32Map>) {
    if (!value.is_object()) return fail(type_error(value, "a map"));
    // Filled aside like the lists, so one bad number leaves the old map in place.
    U32Map map;
    for (auto member = value.begin(); member != value.end(); ++member) {
      std::uint32_t number = 0;
      if (auto ok = read_int(*member, number); !ok) return ok;
      map[member.key()] = number;
    }
    out = std::move(map);
    return {};
  } else if constexpr (std::is_same_v<T, ScheduleWindowList> || std::is_same_v<T, ActiveWindowList> ||
                       std::is_same_v<T, IdleOrderList>) {
    return read_list(value, out, [](const Json& e, auto& record) { return read_record(e, record); });
  } else if constexpr (std::is_same_v<T, WhiteboardLinkList>) {
    // Fails on a malformed list or pair only; links with unknown module names are repaired, so the
    // result can hold fewer links than the input.
    auto links = whiteboard_links_from_value(value);
    if (!links) return fail(std::move(links.error()));
    out = std::move(*links);
    return {};
  } else if constexpr (std::is_same_v<T, ModuleList>) {
    // Elements that name no module are left out, and only a value that is not an array is an
    // error.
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
  // Each field has its own case, so an index below kFieldCount does reach a reader. A larger index
  // falls out of the switch and reports success without changing anything.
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
  // 5.0 is formatted as "5" and gets ".0" added, while 2.5 and 1e+30 already show that they are
  // floats. The letter n in the set catches "nan" and "inf", which would otherwise become "inf.0".
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
  return text;
}

void append_figure(std::string& out, double value) {
  out += std::isfinite(value) ? format_f64(value) : "null";
}

template <class Tree>
std::string json_to_text(const Tree& value, bool pretty) {
  std::string out;
  write_value(value, pretty, 0, out);
  return out;
}
// The template is defined in this source file, so callers elsewhere can link against these two
// tree types only; another tree type needs its own line here.
template std::string json_to_text<nlohmann::json>(const nlohmann::json&, bool);
template std::string json_to_text<nlohmann::ordered_json>(const nlohmann::ordered_json&, bool);

// Appends to text under construction. The depth applies to the lines after the first, so the
// caller places the opening bracket itself and passes the level it stands on.
void json_append_text(std::string& out, const Json& value, bool pretty, int depth) {
  write_value(value, pretty, depth, out);
}

std::string describe_json(const Json& value) {
  // Gives the wording for the offending value in error messages. Scalars are shown with their
  // value, for example a float as floating point `2.5`, while arrays and objects are named by kind
  // alone, which keeps the message short for large input.
  switch (value.type()) {
    case nlohmann::json::value_t::boolean:
      return json::describe_bool(value.get<bool>());
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_integer:
      return json::describe_number(*json::number_of(value));
    case nlohmann::json::value_t::number_float:
      return fmt::format("floating point `{}`", format_f64(value.get<double>()));
    case nlohmann::json::value_t::string: {
      std::string out = "string ";
      tovik_sf_core::json::append_string(out,
                                         tovik_sf_core::utf8::quoted(value.get_ref<const std::string&>()));
      return out;
    }
    case nlohmann::json::value_t::array:
      return "sequence";
    case nlohmann::json::value_t::object:
      return "map";
    default:
      return "null";
  }
}

bool json_text_longer_than(const Json& value, std::size_t limit) {
  // Adds up the compact text's length without building it. For ["ab",1] it counts 3 for brackets
  // and comma, 1 for the number and 4 for the quoted string, 8 in all. Escapes are not counted, so
  // the sum can be too low but not too high: true is certain, false is not.
  std::size_t size = 0;
  // An explicit stack replaces recursion, so nesting depth in the input cannot exhaust the call
  // stack.
  std::vector<const Json*> pending{&value};
  while (!pending.empty()) {
    const Json* current = pending.back();
    pending.pop_back();
    if (current->is_array()) {
      size += 2 + (current->empty() ? 0 : current->size() - 1);
      for (const auto& element : *current)
        pending.push_back(&element);
    } else if (current->is_object()) {
      size += 2 + (current->empty() ? 0 : current->size() - 1);
      for (auto member = current->begin(); member != current->end(); ++member) {
        // The extra 3 bytes are the key's two quotes and the colon.
        size += member.key().size() + 3;
        pending.push_back(&*member);
      }
    } else if (const auto* text = json::text_of(*current)) {
      size += text->size() + 2;
    } else {
      size += json_to_text(*current, false).size();
    }
    // Stops as soon as the limit is passed, so a huge value is not walked to its end.
    if (size > limit) return true;
  }
  return false;
}

// ---------------------------------------------------------------- public: writers

std::string bot_config_serialise(const BotConfig& config) {
  return json_to_text(config_to_json<nlohmann::ordered_json>(config), false);
}

std::string bot_config_to_pretty_json(const BotConfig& config) {
  return json_to_text(config_to_json<nlohmann::ordered_json>(config), true);
}

nlohmann::ordered_json bot_config_to_ordered(const BotConfig& config) {
  return config_to_json<nlohmann::ordered_json>(config);
}

Json bot_config_to_value(const BotConfig& config) {
  return config_to_json<Json>(config);
}

const Json& bot_config_default_value() {
  // Converted once and kept for the life of the process, so the returned reference stays valid.
  static const Json value = bot_config_to_value(BotConfig::defaults());
  return value;
}

// ---------------------------------------------------------------- public: readers from values

std::expected<void, std::string> bot_config_read_field(BotConfig& config, std::size_t index,
                                                       const Json& value) {
  return read_field(config, index, value);
}

std::expected<BotConfig, std::string> bot_config_from_value_map(const Json& object) {
  // Fields that the object does not mention keep their missing values; a value that is not an
  // object yields that starting record unchanged.
  BotConfig config = bot_config_missing();
  if (!object.is_object()) return config;
  for (auto member = object.begin(); member != object.end(); ++member) {
    const auto index = bot_config_field_index(member.key());
    // Unknown keys are skipped without an error, so their values are not checked either.
    if (index == kNoField) continue;
    if (auto ok = read_field(config, index, *member); !ok) return fail(std::move(ok.error()));
  }
  return config;
}

std::expected<BotConfig, std::string> bot_config_from_value_seq(const Json& array, std::size_t& cursor) {
  BotConfig config = bot_config_missing();
  if (!array.is_array()) return config;
  // The n-th element read goes to field n, so the order in fields.def is part of the array format.
  // The cursor belongs to the caller and ends just past the last element used, or on the element
  // that failed. A short array is accepted, and the remaining fields keep their missing values.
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
    // An array of 540 elements leaves the cursor at 538, the number of fields, and is refused as
    // too long. A field error found earlier takes precedence over the length.
    if (config && cursor < value.size()) return fail(too_many(value.size()));
    return config;
  }
  return fail(type_error(value, bot_config_expecting));
}

std::expected<BotConfig, std::string> bot_config_from_config_arg(std::string_view command,
                                                                 const Json* config) {
  // Gives each failure the same prefix with the command's name, whether the argument is absent or
  // its content does not fit.
  const auto wrap = [&](std::string_view message) {
    return fail(fmt::format("invalid args `config` for command `{}`: {}", command, message));
  };
  // A null pointer means that the config key is absent, which differs from a JSON null: that one
  // goes on to bot_config_from_value and fails there as a wrong type.
  if (config == nullptr) return wrap(fmt::format("command {} missing required key config", command));
  auto read = bot_config_from_value(*config);
  if (!read) return wrap(read.error());
  return read;
}

std::expected<BotConfig, std::string> bot_config_from_command_args(std::string_view command,
                                                                   const Json& args) {
  return bot_config_from_config_arg(command, json::member(args, "config"));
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
  // Turns each read failure into ModuleId::None, discarding the message. The list and link readers
  // below treat None as "not a module", so it does not end up in their results.
  auto module = module_id_from_value(value);
  return module ? *module : ModuleId::None;
}

std::expected<ModuleList, std::string> module_list_from_value(const Json& value) {
  if (!value.is_array()) return fail(type_error(value, "a sequence"));
  ModuleList modules;
  for (const auto& element : value) {
    // Order and repeats are preserved; nothing is sorted or merged.
    if (const auto module = module_id_if_valid(element); module != ModuleId::None) modules.push_back(module);
  }
  return modules;
}

bool WhiteboardLinkCollector::admit() {
  // Counts the refused links as well, which finish needs for its warning. With a limit of 3 and
  // five links, the first three calls return true, the last two return false, and finish reports
  // two dropped.
  return seen_++ < kMaxWhiteboardLinks;
}

void WhiteboardLinkCollector::add(const Json& from, const Json& to) {
  // Measured before copying: a hostile value may be deep.
  const Json* sides[] = {&from, &to};
  // Each side is tested against the full budget, not a shared remainder; the exact test on the sum
  // follows below.
  std::size_t budget = kMaxWhiteboardLinkTextBytes;
  for (const Json* side : sides) {
    if (json_text_longer_than(*side, budget)) {
      ++too_long_;
      return;
    }
  }
  // json_to_text recurses, which the loop above makes acceptable: each level of nesting costs two
  // bytes, so a value that passed has bounded depth. This measure includes escapes. The 3 stands
  // for the pair's brackets and comma, so ["a","b"] counts 3 + 3 + 3 = 9.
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
  // Moves the collected links away, so a collector is to be finished once, after the last add.
  return repair_whiteboard_links(std::move(links_));
}

std::expected<WhiteboardLinkList, std::string> whiteboard_links_from_value(const Json& value) {
  if (!value.is_array()) return fail(type_error(value, "a sequence"));
  WhiteboardLinkCollector collector;
  for (const auto& pair : value) {
    // The shape is checked before admit, so a malformed pair past the limit still fails the whole
    // list.
    if (!pair.is_array()) return fail(type_error(pair, "a tuple of size 2"));
    if (pair.size() < 2) return fail(json::invalid_length(pair.size(), "a tuple of size 2"));
    if (pair.size() > 2) return fail(too_many(pair.size()));
    if (collector.admit()) collector.add(pair[0], pair[1]);
  }
  return collector.finish();
}

std::expected<ActiveWindowList, std::string> active_windows_from_value(const Json& value) {
  ActiveWindowList out;
  // Uses the reader of the configuration field of this type, so a window is accepted or refused
  // here exactly as inside a full configuration.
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
  // Each round removes one unknown value from all links. The links that held it go away and a
  // bridge never contains it, so the number of distinct unknown values shrinks and the loop ends.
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
    // A copy, because bad points into links, whose elements are moved and replaced further down.
    const Json unknown = *bad;
    const auto touches = [&](const RawLink& link) {
      return json::same_value(link.first, unknown) || json::same_value(link.second, unknown);
    };
    std::vector<std::size_t> into;
    std::vector<std::size_t> out_of;
    for (std::size_t i = 0; i < links.size(); ++i) {
      if (json::same_value(links[i].second, unknown)) into.push_back(i);
      if (json::same_value(links[i].first, unknown)) out_of.push_back(i);
    }
    std::optional<RawLink> bridge;
    std::size_t place = 0;
    // A bridge needs exactly one way in and one way out. With A to x and x to B, where x is
    // unknown, the result is A to B. With A to x, B to x and x to C there is no single pair to
    // join, so all three links vanish.
    if (into.size() == 1 && out_of.size() == 1) {
      const Json& a = links[into[0]].first;
      const Json& b = links[out_of[0]].second;
      // Rules out an unknown value linked to itself, and a pair such as A to x and x to A, which
      // would join A to itself.
      if (!json::same_value(a, unknown) && !json::same_value(b, unknown) && !json::same_value(a, b)) {
        // Copies both ends before the loop below moves the surviving links out of the vector.
        bridge.emplace(a, b);
        // Counts the survivors ahead of the incoming link, so the bridge takes over its position.
        // For C to D, A to x, x to B the count is 1, and the result is C to D, A to B.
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
    // The bridge may itself end in another unknown value, which a later round resolves: A to x, x
    // to y, y to B first becomes A to y, y to B and then A to B.
    if (bridge) kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(place), std::move(*bridge));
    links = std::move(kept);
  }
  WhiteboardLinkList result;
  result.reserve(links.size());
  // The loop ends only when both sides of each link name a module, so None cannot appear here. An
  // empty list passes straight through.
  for (const auto& [from, to] : links)
    result.push_back({module_id_if_valid(from), module_id_if_valid(to)});
  return result;
}

}  // namespace tovik_sf_lib::config
