#pragma once
// Budgets for texts the page types into a command (names, addresses, keys): a longer text, a NUL
// character or, where a name is needed, an empty one is refused with the invalid-args answer before
// the command does any work, and the refusal never repeats the text.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "app/dispatch/args.hpp"
#include "app/dispatch/command_context.hpp"

namespace tovik_sf_lib::commands {

// A user name or character name.
inline constexpr std::size_t kMaxNameArgBytes = 256;
// A server or check address.
inline constexpr std::size_t kMaxAddressArgBytes = 2048;
// A character key: an address, "|" and a name.
inline constexpr std::size_t kMaxCharacterKeyArgBytes = kMaxAddressArgBytes + 1 + kMaxNameArgBytes;

enum class Blank { Allowed, Refused };

inline std::expected<void, std::string> check_text_arg(const dispatch::CommandContext& call,
                                                       std::string_view key, std::string_view value,
                                                       std::size_t max_bytes, Blank blank = Blank::Allowed) {
  const auto refuse = [&](std::string why) {
    return std::unexpected(dispatch::invalid_args_text(key, call.command, why));
  };
  if (value.size() > max_bytes) return refuse(fmt::format("longer than {} bytes", max_bytes));
  if (value.find('\0') != std::string_view::npos) return refuse("it holds a NUL character");
  if (blank == Blank::Refused && value.find_first_not_of(" \t\r\n") == std::string_view::npos)
    return refuse("it is empty");
  return {};
}

}  // namespace tovik_sf_lib::commands
