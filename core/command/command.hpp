#pragma once
// Command: one request to a game server. The 212 commands are declared once in commands.def; this
// header turns that table into one plain struct per command (namespace cmd) and a value type that
// holds any of them: a kind plus inline storage, so that no 212-way variant is instantiated in the
// files that only build or pass commands. Copy, move, comparison, the debug text and the request
// text dispatch on the kind in one source file.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/command/arguments.hpp"
#include "core/error.hpp"

namespace tovik_sf_core::command {

using Text = std::string;
using TextList = std::vector<std::string>;
using Dice5 = std::array<DiceType, 5>;

#define TSF_UNIT(Name, Request) Name,
#define TSF_UNIT_CHARGED(Name, Request) Name,
#define TSF_COMMAND_BEGIN(Name) Name,
enum class CommandKind : std::uint16_t {
#include "core/command/commands.def"
};

inline constexpr std::size_t kCommandCount = static_cast<std::size_t>(CommandKind::ShopCheckout) + 1;

namespace cmd {
#define TSF_UNIT(Name, Request)                             \
  struct Name {                                             \
    static constexpr CommandKind kKind = CommandKind::Name; \
    bool operator==(const Name&) const = default;           \
  };
#define TSF_UNIT_CHARGED(Name, Request) TSF_UNIT(Name, Request)
#define TSF_COMMAND_BEGIN(Name) struct Name {
#define TSF_FIELD(Name, Field, Type) Type Field{};
#define TSF_COMMAND_END(Name)                             \
  static constexpr CommandKind kKind = CommandKind::Name; \
  bool operator==(const Name&) const = default;           \
  }                                                       \
  ;
#include "core/command/commands.def"
}  // namespace cmd

#define TSF_UNIT(Name, Request) sizeof(cmd::Name),
#define TSF_UNIT_CHARGED(Name, Request) sizeof(cmd::Name),
#define TSF_COMMAND_BEGIN(Name) sizeof(cmd::Name),
inline constexpr std::size_t kCommandStorage = std::max({
#include "core/command/commands.def"
});

#define TSF_UNIT(Name, Request) alignof(cmd::Name),
#define TSF_UNIT_CHARGED(Name, Request) alignof(cmd::Name),
#define TSF_COMMAND_BEGIN(Name) alignof(cmd::Name),
inline constexpr std::size_t kCommandAlign = std::max({
#include "core/command/commands.def"
});

template <typename T>
concept CommandPayload = requires {
  { T::kKind } -> std::convertible_to<CommandKind>;
};

class Command {
 public:
  // A default command is `Update`.
  Command() : Command(cmd::Update{}) {}
  template <CommandPayload T>
  Command(T payload) : kind_(T::kKind) {
    ::new (static_cast<void*>(storage_)) T(std::move(payload));
  }
  Command(const Command& other);
  Command(Command&& other) noexcept;
  Command& operator=(const Command& other);
  Command& operator=(Command&& other) noexcept;
  ~Command();

  CommandKind kind() const { return kind_; }

  template <CommandPayload T>
  const T* get_if() const {
    return kind_ == T::kKind ? std::launder(reinterpret_cast<const T*>(storage_)) : nullptr;
  }
  template <CommandPayload T>
  T* get_if() {
    return kind_ == T::kKind ? std::launder(reinterpret_cast<T*>(storage_)) : nullptr;
  }

  // The game's request text: command name, ":" and the arguments joined by "/"; or InvalidRequest.
  std::expected<std::string, GameError> request_text() const;

  // The structural debug text: `Name` for a command without fields, else
  // `Name { field: value, ... }`. Texts are in double quotes with `"`, `\` and the control characters
  // escaped (`\"`, `\\`, `\n`, `\r`, `\t`, `\0`, others as `\u{hex}`); everything else is kept.
  // It carries credentials for the credential commands: log `command_log_text` instead.
  std::string debug_text() const;

  friend bool operator==(const Command& a, const Command& b);

 private:
  void destroy() noexcept;

  CommandKind kind_;
  alignas(kCommandAlign) unsigned char storage_[kCommandStorage];
};

std::string_view command_name(CommandKind kind);
inline std::string_view command_name(const Command& command) {
  return command_name(command.kind());
}
// The 212 variant names in declaration order.
std::span<const std::string_view> command_names();
std::optional<CommandKind> command_kind_by_name(std::string_view name);

bool is_unit_command(CommandKind kind);
// Login, SSOLogin, Register, ChangePassword, ChangeMailAddress: their fields are never logged.
bool is_credential_command(CommandKind kind);

enum class MushroomCharge : std::uint8_t { No, Yes, DependsOnState };
// Whether the command is expected to spend mushrooms, as far as its own fields tell.
MushroomCharge expected_mushroom_charge(const Command& command);

// Field descriptions, for readers and writers of the command's other forms.
enum class FieldType : std::uint8_t {
  Text,
  TextList,
  Bool,
  U8,
  U16,
  U32,
  U64,
  I32,
  I64,
  Enum,          // `enum_type` names it
  OptionalEnum,  // `enum_type` names it
  Dice5,         // five DiceType values
  ItemPosition,
  PlayerItemPosition,
  ShopPosition,
  ItemCommandIdent,
  Unlockable,
  Emblem,
  EnchantmentIdent,
  LureSuggestion,
  Dungeon,
};

struct FieldInfo {
  std::string_view name;  // as in the debug text and the JSON form
  FieldType type;
  const EnumInfo& (*enum_type)() = nullptr;  // for Enum, OptionalEnum and Dice5
};

std::span<const FieldInfo> command_fields(CommandKind kind);

// The escapes of free text that a player writes (messages, descriptions, chat).
std::string escape_server_text(std::string_view text);

// The client version the login commands send: TOVIK_SF_CLIENT_VERSION when it is 1 to 15 ASCII
// digits, else "307000000000"; read once per process.
const std::string& client_version();
// The rule behind it, for one value of the variable (null when unset).
std::string client_version_from(const char* value);

}  // namespace tovik_sf_core::command
