#include "app/dispatch/command_args.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "app/dispatch/command_bodies.hpp"

namespace tovik_sf_lib::dispatch {

// The reader: each row's columns in its order.
#define TSF_ARG(member, key, type, rule)                                               \
  if (auto read = read_column<type, column::rule>(call, json, key, out.member); !read) \
    return std::unexpected(std::move(read.error()));
#define TSF_COMMAND(name, kind, body, link, columns)                                                       \
  template <>                                                                                              \
  std::expected<args::name, ArgError> read_args<args::name>([[maybe_unused]] const CommandContext& call,   \
                                                            [[maybe_unused]] const nlohmann::json& json) { \
    args::name out{ReadTag{}};                                                                             \
    TSF_COLUMNS columns return out;                                                                        \
  }
#include "app/dispatch/commands.def"
#undef TSF_COMMAND
#undef TSF_ARG

namespace {

namespace row_columns {
#define TSF_ARG(member, key, type, rule) \
  ArgColumn{key, column_kind<type>(), ColumnRule::rule, std::is_same_v<type, Record>},
#define TSF_COMMAND(name, kind, body, link, columns) \
  constexpr ArgColumn name[] = {TSF_COLUMNS columns ArgColumn{}};
#include "app/dispatch/commands.def"
#undef TSF_COMMAND
#undef TSF_ARG
}  // namespace row_columns

template <typename Args>
std::expected<void, ArgError> check_row(const CommandContext& call, const nlohmann::json& json) {
  auto read = read_args<Args>(call, json);
  if (!read) return std::unexpected(std::move(read.error()));
  return {};
}

// Each column array ends in an empty sentinel, since C++ has no empty array.
#define TSF_COMMAND(name, kind, body, link, columns)                                          \
  CommandRow{#name, LinkCall::link,                                                           \
             std::span<const ArgColumn>(row_columns::name, std::size(row_columns::name) - 1), \
             &check_row<args::name>},
constexpr CommandRow kRows[] = {
#include "app/dispatch/commands.def"
};
#undef TSF_COMMAND

}  // namespace

std::span<const CommandRow> command_rows() {
  return kRows;
}

const CommandRow* find_command_row(std::string_view name) {
  const auto found = std::find_if(std::begin(kRows), std::end(kRows),
                                  [&](const CommandRow& row) { return row.name == name; });
  return found == std::end(kRows) ? nullptr : &*found;
}

}  // namespace tovik_sf_lib::dispatch

// Each row's JSON entry, what the dispatcher's table and direct callers run: the reader,
// then the body with what it read.
#define TSF_COMMAND(name, kind, body, link, columns)                                                   \
  ::tovik_sf_lib::dispatch::CommandResult body(::tovik_sf_lib::dispatch::CommandContext& call,         \
                                               const ::nlohmann::json& json) {                         \
    auto read = ::tovik_sf_lib::dispatch::read_args<::tovik_sf_lib::dispatch::args::name>(call, json); \
    if (!read) return std::unexpected(std::move(read.error().text));                                   \
    return body(call, *read);                                                                          \
  }
#include "app/dispatch/commands.def"
#undef TSF_COMMAND
