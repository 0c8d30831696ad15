#pragma once
// Reading a command's arguments by key, before its body does any work: a missing required key and
// a value of the wrong kind end the call with the shell's answers for them. The columns of
// commands.def name what each command reads; command_args.hpp reads them with these pieces.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/dispatch/command_context.hpp"
#include "core/utf8.hpp"

namespace tovik_sf_lib::dispatch {

// Every text the page sends is read within a budget, so no command works on, stores or echoes a
// text of many MiB: a text argument up to kMaxTextArgBytes, well above the longest one typed (a
// description); the few documents the page hands over whole (`DocumentText`: a backup, a report's
// logs) up to the page message's own cap. A longer one is refused as "longer than {} bytes".
inline constexpr std::size_t kMaxTextArgBytes = std::size_t{64} << 10;
inline constexpr std::size_t kMaxDocumentArgBytes = std::size_t{32} << 20;
// An error names at most this much of a text it refuses.
inline constexpr std::size_t kMaxQuotedArgBytes = tovik_sf_core::utf8::kMaxQuotedBytes;

// A text argument that is a whole document.
struct DocumentText {
  std::string text;
};

// A text column of a tighter budget than kMaxTextArgBytes (a name, an address); read as a
// std::string.
template <std::size_t MaxBytes>
struct Text {};
// A column handed to the body as sent, for a value of varying shape (a configuration, settings):
// read as a `const nlohmann::json*` into the arguments, valid while they are.
struct Json {};
// A Json column read as a record that takes each key once (its Part refuses a key given twice). The
// tree keeps a repeated key's later value, as every other argument wants, so the page-message
// reader replaces such an argument by a mark that holds the refusal (see `repeated_key_mark`).
struct Record {};

// The mark of a Record argument in which the page gave a key twice: a binary value, which no JSON
// text can hold, carrying the reader's words ("duplicate field `x`").
nlohmann::json repeated_key_mark(std::string_view key);

// How a column of commands.def is read: `required` (absent fails with the missing-key text),
// `optional` (absent or null is nothing: a std::optional, or a null Json pointer) and `if_sent` (a
// Json column present whatever its value, null included).
namespace column {
struct required {};
struct optional {};
struct if_sent {};
}  // namespace column

// `text` as an error quotes it (`utf8::quoted`): whole when short, else its first
// kMaxQuotedArgBytes at most (cut at a character's start) followed by "...".
inline std::string quoted_arg(std::string_view text) {
  return tovik_sf_core::utf8::quoted(text);
}

// "command <name> missing required key <key>".
std::string missing_key_text(std::string_view command, std::string_view key);
// "invalid args `<key>` for command `<name>`: <why>".
std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view why);

// Converts one value; the error says why it does not convert.
template <typename T>
std::expected<T, std::string> convert_arg(const nlohmann::json& value);
template <>
std::expected<std::string, std::string> convert_arg(const nlohmann::json& value);
template <>
std::expected<DocumentText, std::string> convert_arg(const nlohmann::json& value);
template <>
std::expected<bool, std::string> convert_arg(const nlohmann::json& value);
template <>
std::expected<std::uint64_t, std::string> convert_arg(const nlohmann::json& value);
template <>
std::expected<std::int64_t, std::string> convert_arg(const nlohmann::json& value);
template <>
std::expected<std::uint32_t, std::string> convert_arg(const nlohmann::json& value);
template <>
std::expected<std::int32_t, std::string> convert_arg(const nlohmann::json& value);
template <>
std::expected<std::uint16_t, std::string> convert_arg(const nlohmann::json& value);
template <>
std::expected<std::uint8_t, std::string> convert_arg(const nlohmann::json& value);
template <>
std::expected<double, std::string> convert_arg(const nlohmann::json& value);
// A sequence of signed 64-bit integers.
template <>
std::expected<std::vector<std::int64_t>, std::string> convert_arg(const nlohmann::json& value);
// The value itself, not a copy: valid while the arguments are.
template <>
std::expected<const nlohmann::json*, std::string> convert_arg(const nlohmann::json& value);

// A text within `max_bytes`: the error says why it is refused.
std::expected<std::string, std::string> convert_text(const nlohmann::json& value, std::size_t max_bytes);

// The value a column of type `Type` is read into.
template <typename Type>
struct ColumnValue {
  using type = Type;
  static std::expected<Type, std::string> convert(const nlohmann::json& value) {
    return convert_arg<Type>(value);
  }
};
template <std::size_t MaxBytes>
struct ColumnValue<Text<MaxBytes>> {
  using type = std::string;
  static std::expected<std::string, std::string> convert(const nlohmann::json& value) {
    return convert_text(value, std::min(MaxBytes, kMaxTextArgBytes));
  }
};
template <>
struct ColumnValue<Json> {
  using type = const nlohmann::json*;
  static std::expected<const nlohmann::json*, std::string> convert(const nlohmann::json& value) {
    return &value;
  }
};

// The member a column is read into: its value, an optional one, or a Json pointer (null for
// nothing).
template <>
struct ColumnValue<Record> {
  using type = const nlohmann::json*;
  static std::expected<const nlohmann::json*, std::string> convert(const nlohmann::json& value) {
    if (value.is_binary()) {
      const auto& bytes = value.get_binary();
      return std::unexpected(std::string(bytes.begin(), bytes.end()));
    }
    return &value;
  }
};

template <typename Type, typename Rule>
struct ColumnMember {
  using type = typename ColumnValue<Type>::type;
};
template <typename Type>
struct ColumnMember<Type, column::optional> {
  using type = std::optional<typename ColumnValue<Type>::type>;
};
template <>
struct ColumnMember<Json, column::optional> {
  using type = const nlohmann::json*;
};
template <>
struct ColumnMember<Record, column::optional> {
  using type = const nlohmann::json*;
};
template <typename Type, typename Rule>
using column_member_t = typename ColumnMember<Type, Rule>::type;

// A column that did not read: its key and the whole answer.
struct ArgError {
  std::string_view key;
  std::string text;
};

// Reads the column `key` of `args` into `out` by its rule.
template <typename Type, typename Rule>
std::expected<void, ArgError> read_column(const CommandContext& call, const nlohmann::json& args,
                                          std::string_view key, column_member_t<Type, Rule>& out) {
  const auto it = args.is_object() ? args.find(key) : args.end();
  const bool sent = args.is_object() && it != args.end();
  if constexpr (std::is_same_v<Rule, column::if_sent>) {
    static_assert(std::is_same_v<Type, Json>, "only a Json column is read as sent");
    out = sent ? &*it : nullptr;
    return {};
  } else {
    if (!sent || (std::is_same_v<Rule, column::optional> && it->is_null())) {
      if constexpr (std::is_same_v<Rule, column::required>) {
        return std::unexpected(ArgError{key, missing_key_text(call.command, key)});
      } else {
        return {};
      }
    }
    auto value = ColumnValue<Type>::convert(*it);
    if (!value) return std::unexpected(ArgError{key, invalid_args_text(key, call.command, value.error())});
    out = std::move(*value);
    return {};
  }
}

}  // namespace tovik_sf_lib::dispatch
