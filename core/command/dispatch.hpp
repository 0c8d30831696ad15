#pragma once
// Internal to core/command: calls f with std::type_identity<cmd::X> for the command kind. The one
// 212-way switch; only the command sources include it.

#include <type_traits>

#include "core/command/command.hpp"

namespace tovik_sf_core::command::detail {

template <typename F>
void dispatch(CommandKind kind, F&& f) {
  switch (kind) {
#define TSF_UNIT(Name, Request)         \
  case CommandKind::Name:               \
    f(std::type_identity<cmd::Name>{}); \
    return;
#define TSF_UNIT_CHARGED(Name, Request) TSF_UNIT(Name, Request)
#define TSF_COMMAND_BEGIN(Name) TSF_UNIT(Name, "")
#include "core/command/commands.def"
  }
}

}  // namespace tovik_sf_core::command::detail
