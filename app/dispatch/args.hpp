#pragma once
// Reading a command's arguments by key, before its body does any work: a missing required key and
// a value of the wrong kind end the call with the shell's answers for them.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/dispatch/command_context.hpp"

namespace tovik_sf_lib::dispatch {

// Every text the page sends is read within a budget, so no command works on, stores or echoes a
// text of many MiB: a text argument up to kMaxTextArgBytes, well above the longest one typed (a
// description); the few documents the page hands over whole (`DocumentText`: a backup, a report's
// logs) up to the page message's own cap. A longer one is refused as "longer than {} bytes".
inline constexpr std::size_t kMaxTextArgBytes = std::size_t{64} << 10;
inline constexpr std::size_t kMaxDocumentArgBytes = std::size_t{32} << 20;
// An error names at most this much of a text it refuses.
inline constexpr std::size_t kMaxQuotedArgBytes = 64;

// A text argument that is a whole document.
struct DocumentText {
  std::string text;
};

// `text` as an error quotes it: whole when short, else its first kMaxQuotedArgBytes at most (cut
// at a character's start) followed by "...".
std::string quoted_arg(std::string_view text);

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

// A required argument: absent fails with the missing-key text, a value that does not convert
// with the invalid-args text.
template <typename T>
std::expected<T, std::string> required_arg(const CommandContext& call, const nlohmann::json& args,
                                           std::string_view key) {
  const auto it = args.is_object() ? args.find(key) : args.end();
  if (!args.is_object() || it == args.end()) return std::unexpected(missing_key_text(call.command, key));
  auto value = convert_arg<T>(*it);
  if (!value) return std::unexpected(invalid_args_text(key, call.command, value.error()));
  return value;
}

// A text argument whose budget is tighter than kMaxTextArgBytes (a name, an address).
std::expected<std::string, std::string> required_text_arg(const CommandContext& call,
                                                          const nlohmann::json& args, std::string_view key,
                                                          std::size_t max_bytes);
std::expected<std::optional<std::string>, std::string> optional_text_arg(const CommandContext& call,
                                                                         const nlohmann::json& args,
                                                                         std::string_view key,
                                                                         std::size_t max_bytes);

// The "index" argument of a command about one session, read first, before its other arguments.
std::expected<std::uint64_t, std::string> index_arg(const CommandContext& call, const nlohmann::json& args);

// An optional argument: absent or null is nothing.
template <typename T>
std::expected<std::optional<T>, std::string> optional_arg(const CommandContext& call,
                                                          const nlohmann::json& args, std::string_view key) {
  if (!args.is_object()) return std::optional<T>{};
  const auto it = args.find(key);
  if (it == args.end() || it->is_null()) return std::optional<T>{};
  auto value = convert_arg<T>(*it);
  if (!value) return std::unexpected(invalid_args_text(key, call.command, value.error()));
  return std::optional<T>(std::move(*value));
}

}  // namespace tovik_sf_lib::dispatch
