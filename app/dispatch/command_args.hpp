#pragma once
// The commands' arguments, one struct per row of commands.def built from the row's columns, and
// the one reader that fills them before a body runs. A struct is made only by the reader
// (`ReadTag`), so a body holds arguments that passed their columns, and a call that hands a body
// braces (`{}`, `{{"index", 0}}`) always picks its JSON entry.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/commands/text_args.hpp"
#include "app/dispatch/args.hpp"
#include "app/dispatch/command_context.hpp"

#define TSF_COLUMNS(...) __VA_ARGS__

namespace tovik_sf_lib::dispatch {

// Only the reader makes an argument struct.
struct ReadTag {
  explicit ReadTag() = default;
};

namespace args {
#define TSF_ARG(member, key, type, rule) column_member_t<type, column::rule> member{};
#define TSF_COMMAND(name, kind, body, link, columns) \
  struct name {                                      \
    explicit name(ReadTag) {}                        \
    TSF_COLUMNS columns                              \
  };
#include "app/dispatch/commands.def"
#undef TSF_COMMAND
#undef TSF_ARG
}  // namespace args

// Reads a command's columns from `json` in the row's order; the first that does not read ends it.
template <typename Args>
std::expected<Args, ArgError> read_args(const CommandContext& call, const nlohmann::json& json);

#define TSF_COMMAND(name, kind, body, link, columns) \
  template <>                                        \
  std::expected<args::name, ArgError> read_args<args::name>(const CommandContext&, const nlohmann::json&);
#include "app/dispatch/commands.def"
#undef TSF_COMMAND

// What a column is, for the interface's argument types.
enum class ColumnKind { text, boolean, integer, number, integers, json };

template <typename Type>
constexpr ColumnKind column_kind() {
  using Value = typename ColumnValue<Type>::type;
  if constexpr (std::is_same_v<Type, Json> || std::is_same_v<Type, Record>) {
    return ColumnKind::json;
  } else if constexpr (std::is_same_v<Value, std::string> || std::is_same_v<Value, DocumentText>) {
    return ColumnKind::text;
  } else if constexpr (std::is_same_v<Value, bool>) {
    return ColumnKind::boolean;
  } else if constexpr (std::is_same_v<Value, double>) {
    return ColumnKind::number;
  } else if constexpr (std::is_same_v<Value, std::vector<std::int64_t>>) {
    return ColumnKind::integers;
  } else {
    static_assert(std::is_integral_v<Value>, "a column type without a kind");
    return ColumnKind::integer;
  }
}

enum class ColumnRule { required, optional, if_sent };

struct ArgColumn {
  std::string_view key;
  ColumnKind kind;
  ColumnRule rule;
  bool keys_once = false;  // a Record: a key given twice inside it refuses it
};

// Which commands a paired peer may call over the link, and how it answers: `no_link` (refused),
// `link` (the body's answer) or `link_null` (null whatever the body gave: the bot actions).
enum class LinkCall { no_link, link, link_null };

// One row of commands.def as data: the link's table and the interface's argument types read it.
struct CommandRow {
  std::string_view name;
  LinkCall link;
  std::span<const ArgColumn> columns;
  // Runs the row's reader on `json` and keeps nothing of it.
  std::expected<void, ArgError> (*check)(const CommandContext& call, const nlohmann::json& json);
};

std::span<const CommandRow> command_rows();
// The row of exactly this name, or null.
const CommandRow* find_command_row(std::string_view name);

}  // namespace tovik_sf_lib::dispatch
