#pragma once
// The JSON form of game commands, as the interface sends them and the dungeon traces store them. A
// command without fields is its name as a JSON string (also read as {"Name": null}); a command with
// fields is an object whose one key is its name and whose value holds the fields, as an object by
// field name or (read only) as an array in declaration order. Reading goes straight over the text
// with exact, placed errors; writing gives an nlohmann::json tree (its objects list their keys in
// ascending byte order) with the strict reader's number classes: an integer >= 0 is unsigned. Both
// are driven by the one command table (commands.def).
//
// The credential commands (Login, SSOLogin, Register, ChangePassword, ChangeMailAddress) carry
// secrets: an error about one of their text fields shows "<redacted>" in place of the value found,
// and their command text must never reach a log.

#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>
#include "core/command/arguments.hpp"
#include "core/command/command.hpp"

#include "core/json/reader.hpp"

namespace tovik_sf_core::command {

inline constexpr std::uint32_t kCommandJsonDepth = 128;

// Reads the command text the interface sends (nesting budget 128); only whitespace may follow.
json::Result<Command> parse_command_json(std::string_view text);

// Reads one command at the reader's position and stops right after it (the closing quote of a bare
// name or the closing brace of the object).
json::Result<Command> read_command_json(json::Reader& reader);

// The variant with exactly this name, or the unknown-variant error listing all 212 names. The error
// has no place; the caller places it.
json::Result<CommandKind> command_variant_by_name(std::string_view name);

// The JSON form of a command. Every command has one.
nlohmann::json to_json_value(const Command& command);

// The JSON forms of the argument types, shared with the game-state views and the state dump.
nlohmann::json to_json_value(const ItemPosition& value);
nlohmann::json to_json_value(const PlayerItemPosition& value);
nlohmann::json to_json_value(const ShopPosition& value);
nlohmann::json to_json_value(const ItemCommandIdent& value);
nlohmann::json to_json_value(const Unlockable& value);
nlohmann::json to_json_value(const Emblem& value);
nlohmann::json to_json_value(const Dungeon& value);

// An enumeration value as its name; a number without a name of its own is written "Unknown" where the
// enumeration has that name.
nlohmann::json enum_json_value(const EnumInfo& info, std::int64_t number);
template <typename E>
requires std::is_enum_v<E> nlohmann::json to_json_value(E value) {
  return enum_json_value(enum_info<E>(), static_cast<std::int64_t>(std::to_underlying(value)));
}

// Reads an enumeration value by name: a string, or an object whose one key is the name with null.
json::Result<std::int64_t> read_enum_json(json::Reader& reader, const EnumInfo& info);
template <typename E>
requires std::is_enum_v<E> json::Result<E> read_enum_json(json::Reader& reader) {
  auto number = read_enum_json(reader, enum_info<E>());
  if (!number) return std::unexpected(number.error());
  return static_cast<E>(*number);
}

}  // namespace tovik_sf_core::command
