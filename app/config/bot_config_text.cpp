// Reading a bot configuration straight from JSON text in one pass, without building a value of the
// whole text. Unknown keys are skipped at any depth without spending nesting levels.

#include <algorithm>
#include <array>
#include <type_traits>

#include <fmt/format.h>

#include "app/config/bot_config_json.hpp"
#include "app/config/json_numbers.hpp"
#include "core/json/dom.hpp"
#include "core/json/reader.hpp"
#include "core/json/strict.hpp"

namespace tovik_sf_lib::config {

namespace {

namespace json = tovik_sf_core::json;
using json::Error;
using json::NumberClass;
using json::Reader;
using TextStatus = json::Result<void>;

std::unexpected<Error> fail(Error error) {
  return std::unexpected(std::move(error));
}

// The invalid-type error for the value ahead, described as on the value path (strings escaped).
Error type_error(Reader& reader, std::string_view expected) {
  const auto c = reader.peek_ws();
  if (!c) return reader.peek_error("EOF while parsing a value");
  if (*c == '[') return reader.error(json::invalid_type("sequence", expected));
  if (*c == '{') return reader.error(json::invalid_type("map", expected));
  auto scalar = json::read_tree(reader);  // a scalar spends no nesting level
  if (!scalar) return scalar.error();
  return reader.error(json::invalid_type(describe_json(*scalar), expected));
}

bool number_ahead(Reader& reader) {
  const auto c = reader.peek_ws();
  return c && (*c == '-' || (*c >= '0' && *c <= '9'));
}

template <class T>
TextStatus read_int(Reader& reader, T& out) {
  if (!number_ahead(reader)) return fail(type_error(reader, int_name<T>()));
  auto number = reader.read_number();
  if (!number) return fail(number.error());
  if (number->cls == NumberClass::Float) {
    return fail(reader.error(json::invalid_type(describe_json(Json(number->f)), int_name<T>())));
  }
  auto fitted = fit_integer<T>(*number);
  if (!fitted) return fail(reader.error(json::invalid_value(json::describe_number(*number), int_name<T>())));
  out = *fitted;
  return {};
}

TextStatus read_text(Reader& reader, std::string& out) {
  if (reader.peek_ws() != '"') return fail(type_error(reader, "a string"));
  reader.bump();
  auto text = reader.read_string_body();
  if (!text) return fail(text.error());
  out.assign(text->begin(), text->end());
  return {};
}

// Opens an array: true when '[' was taken, else the type error against `expected`.
TextStatus open_seq(Reader& reader, std::string_view expected) {
  if (reader.peek_ws() != '[') return fail(type_error(reader, expected));
  reader.bump();
  return {};
}

template <class Record, class ReadOne>
TextStatus read_list(Reader& reader, std::vector<Record>& out, ReadOne&& read_one) {
  if (auto ok = open_seq(reader, "a sequence"); !ok) return ok;
  std::vector<Record> list;
  bool first = true;
  while (true) {
    auto more = reader.seq_has_next(first);
    if (!more) return fail(more.error());
    if (!*more) break;
    Record record{};
    if (auto ok = read_one(reader, record); !ok) return ok;
    list.push_back(std::move(record));
  }
  out = std::move(list);
  return {};
}

TextStatus read_days(Reader& reader, std::vector<std::uint8_t>& out) {
  return read_list(reader, out, [](Reader& r, std::uint8_t& day) { return read_int(r, day); });
}

// A field of a nested record, read by its type.
template <class T>
TextStatus read_member(Reader& reader, T& out) {
  if constexpr (std::is_same_v<T, std::string>)
    return read_text(reader, out);
  else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>)
    return read_days(reader, out);
  else
    return read_int(reader, out);
}

template <class Record>
TextStatus read_record(Reader& reader, Record& out) {
  using Rules = RecordTable<Record>;
  constexpr std::size_t kFields = Rules::kNames.size();
  const auto read = [&reader, &out](std::size_t field) {
    return read_record_field(out, field, [&reader](auto& member) { return read_member(reader, member); });
  };
  const auto c = reader.peek_ws();
  if (c == '[') {
    reader.bump();
    bool first = true;
    std::size_t n = 0;
    for (; n < kFields; ++n) {
      auto more = reader.seq_has_next(first);
      if (!more) return fail(more.error());
      if (!*more) break;
      if (auto ok = read(n); !ok) return ok;
    }
    if (n < kFields) {
      if (Rules::kRequired) return fail(reader.error(json::invalid_length(n, Rules::kShort)));
      return {};  // the closing bracket is taken
    }
    // A surplus element is "trailing characters" in text.
    if (auto end = reader.end_seq(); !end) return fail(end.error());
    return {};
  }
  constexpr std::uint64_t kAll = (std::uint64_t{1} << kFields) - 1;
  return json::read_object(reader, Rules::kExpected, type_error, Rules::kNames,
                           json::ObjectRules{.required = Rules::kRequired ? kAll : 0}, read);
}

// The text of the one value ahead, skipped without building it.
json::Result<std::string_view> skip_slice(Reader& reader) {
  reader.peek_ws();
  const std::size_t start = reader.offset();
  if (auto skipped = reader.skip_value(); !skipped) return std::unexpected(skipped.error());
  return reader.text().substr(start, reader.offset() - start);
}

// Raw texts longer than this are not even parsed: their compact form cannot be short enough.
constexpr std::size_t kMaxRawLinkSideBytes = 64 * 1024;

std::optional<Json> small_value(std::string_view slice) {
  if (slice.size() > kMaxRawLinkSideBytes) return std::nullopt;
  auto value =
      json::parse_tree(slice, {.depth_budget = static_cast<std::uint32_t>(kMaxWhiteboardLinkTextBytes + 2)});
  if (!value) return std::nullopt;
  return std::move(*value);
}

TextStatus read_modules(Reader& reader, ModuleList& out) {
  if (auto ok = open_seq(reader, "a sequence"); !ok) return ok;
  ModuleList modules;
  bool first = true;
  while (true) {
    auto more = reader.seq_has_next(first);
    if (!more) return fail(more.error());
    if (!*more) break;
    auto slice = skip_slice(reader);
    if (!slice) return fail(slice.error());
    // Only a string or a one-member object can name a module; anything else is dropped unread.
    if (slice->front() != '"' && slice->front() != '{') continue;
    if (auto value = small_value(*slice)) {
      if (const auto module = module_id_if_valid(*value); module != ModuleId::None) modules.push_back(module);
    }
  }
  out = std::move(modules);
  return {};
}

TextStatus read_links(Reader& reader, WhiteboardLinkList& out) {
  if (auto ok = open_seq(reader, "a sequence"); !ok) return ok;
  WhiteboardLinkCollector collector;
  bool first = true;
  while (true) {
    auto more = reader.seq_has_next(first);
    if (!more) return fail(more.error());
    if (!*more) break;
    if (auto ok = open_seq(reader, "a tuple of size 2"); !ok) return ok;
    std::array<std::string_view, 2> sides;
    bool inner_first = true;
    std::size_t n = 0;
    for (; n < 2; ++n) {
      auto has = reader.seq_has_next(inner_first);
      if (!has) return fail(has.error());
      if (!*has) break;
      auto slice = skip_slice(reader);
      if (!slice) return fail(slice.error());
      sides[n] = *slice;
    }
    if (n < 2) return fail(reader.error(json::invalid_length(n, "a tuple of size 2")));
    if (auto end = reader.end_seq(); !end) return fail(end.error());
    if (!collector.admit()) continue;
    auto from = small_value(sides[0]);
    auto to = small_value(sides[1]);
    if (!from || !to) {
      collector.drop_too_long();
      continue;
    }
    collector.add(*from, *to);
  }
  out = collector.finish();
  return {};
}

// A choice: a string holding a name, or an object with one member whose key is a name and whose
// value is null. Every other shape is the reader's "expected value" at the offending byte.
template <class E>
TextStatus read_enum(Reader& reader, E& out) {
  const auto names = enum_names<E>();
  const auto match = [&](std::string_view name) -> TextStatus {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) {
        out = static_cast<E>(i);
        return {};
      }
    }
    return fail(reader.error(unknown_variant_message(name, names)));
  };
  const auto c = reader.peek_ws();
  if (c == '"') {
    reader.bump();
    auto name = reader.read_string_body();
    if (!name) return fail(name.error());
    return match(*name);
  }
  if (c != '{') {
    if (!c) return fail(reader.peek_error("EOF while parsing a value"));
    return fail(reader.peek_error("expected value"));
  }
  reader.bump();
  const auto k = reader.peek_ws();
  if (k != '"') {
    if (!k) return fail(reader.peek_error("EOF while parsing an object"));
    if (*k == '}') return fail(reader.peek_error("expected value"));
    return fail(reader.peek_error("key must be a string"));
  }
  reader.bump();
  auto name = reader.read_string_body();
  if (!name) return fail(name.error());
  if (auto matched = match(*name); !matched) return matched;
  if (auto colon = reader.map_colon(); !colon) return fail(colon.error());
  if (reader.peek_ws() != 'n') return fail(type_error(reader, "unit"));
  reader.bump();
  if (auto null = reader.read_ident("ull"); !null) return null;
  const auto end = reader.peek_ws();
  if (!end) return fail(reader.error("EOF while parsing an object"));
  if (*end != '}') return fail(reader.error("expected value"));
  reader.bump();
  return {};
}

template <class T>
TextStatus read_value(Reader& reader, T& out) {
  if constexpr (std::is_same_v<T, Bool>) {
    const auto c = reader.peek_ws();
    if (c == 't' || c == 'f') {
      reader.bump();
      if (auto ok = reader.read_ident(*c == 't' ? "rue" : "alse"); !ok) return ok;
      out = *c == 't';
      return {};
    }
    return fail(type_error(reader, "a boolean"));
  } else if constexpr (std::is_same_v<T, U8> || std::is_same_v<T, U16> || std::is_same_v<T, U32> ||
                       std::is_same_v<T, U64> || std::is_same_v<T, I32>) {
    return read_int(reader, out);
  } else if constexpr (std::is_same_v<T, F64>) {
    if (!number_ahead(reader)) return fail(type_error(reader, "f64"));
    auto number = reader.read_number();
    if (!number) return fail(number.error());
    out = number->as_f64();
    return {};
  } else if constexpr (std::is_same_v<T, Text>) {
    return read_text(reader, out);
  } else if constexpr (std::is_same_v<T, TextList>) {
    return read_list(reader, out, [](Reader& r, std::string& text) { return read_text(r, text); });
  } else if constexpr (std::is_same_v<T, U32List>) {
    return read_list(reader, out, [](Reader& r, std::uint32_t& number) { return read_int(r, number); });
  } else if constexpr (std::is_same_v<T, U32Map>) {
    if (reader.peek_ws() != '{') return fail(type_error(reader, "a map"));
    reader.bump();
    U32Map map;
    bool first = true;
    while (true) {
      auto key = reader.map_next_key(first);
      if (!key) return fail(key.error());
      if (!*key) break;
      std::string owned(**key);
      std::uint32_t number = 0;
      if (auto ok = read_int(reader, number); !ok) return ok;
      map[std::move(owned)] = number;  // a repeated key: the last one wins
    }
    out = std::move(map);
    return {};
  } else if constexpr (std::is_same_v<T, ScheduleWindowList> || std::is_same_v<T, ActiveWindowList> ||
                       std::is_same_v<T, IdleOrderList>) {
    return read_list(reader, out, [](Reader& r, auto& record) { return read_record(r, record); });
  } else if constexpr (std::is_same_v<T, WhiteboardLinkList>) {
    return read_links(reader, out);
  } else if constexpr (std::is_same_v<T, ModuleList>) {
    return read_modules(reader, out);
  } else {
    static_assert(kIsSettingsEnum<T>);
    return read_enum(reader, out);
  }
}

TextStatus read_field(BotConfig& config, std::size_t index, Reader& reader) {
  switch (static_cast<FieldIndex>(index)) {
#define TSF_FIELD(name, Type, default_value) \
  case FieldIndex::name:                     \
    return read_value(reader, config.name);
#include "app/config/fields.def"
#undef TSF_FIELD
  }
  return {};
}

}  // namespace

json::Result<BotConfig> bot_config_from_text_map(Reader& reader) {
  BotConfig config = bot_config_missing();
  std::array<bool, kFieldCount> seen{};
  bool first = true;
  while (true) {
    auto key = reader.map_next_key(first);
    if (!key) return fail(key.error());
    if (!*key) break;
    const auto index = bot_config_field_index(**key);
    if (index == kNoField) {
      if (auto skipped = reader.skip_value(); !skipped) return fail(skipped.error());
      continue;
    }
    if (seen[index]) return fail(reader.error(json::duplicate_field(bot_config_field_names()[index])));
    seen[index] = true;
    if (auto ok = read_field(config, index, reader); !ok) return fail(ok.error());
  }
  return config;
}

json::Result<BotConfig> bot_config_from_text_seq(Reader& reader) {
  BotConfig config = bot_config_missing();
  bool first = true;
  for (std::size_t index = 0; index < kFieldCount; ++index) {
    auto more = reader.seq_has_next(first);
    if (!more) return fail(more.error());
    if (!*more) return config;  // the closing bracket is taken
    if (auto ok = read_field(config, index, reader); !ok) return fail(ok.error());
  }
  // All positions are read: the array must close here; a surplus element is trailing text.
  if (auto end = reader.end_seq(); !end) return fail(end.error());
  return config;
}

std::expected<BotConfig, std::string> bot_config_from_text(std::string_view text) {
  Reader reader(text);
  const auto c = reader.peek_ws();
  json::Result<BotConfig> config;
  if (c == '[') {
    reader.bump();
    config = bot_config_from_text_seq(reader);
  } else if (c == '{') {
    reader.bump();
    config = bot_config_from_text_map(reader);
  } else {
    config = fail(type_error(reader, bot_config_expecting));
  }
  if (config) {
    if (auto end = reader.finish(); !end) config = fail(end.error());
  }
  if (!config) return std::unexpected(config.error().to_string());
  return std::move(*config);
}

}  // namespace tovik_sf_lib::config
