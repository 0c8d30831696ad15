#pragma once
// Up to eight Twitch viewers inside the main window, each with a browser profile of its own so its
// Twitch sign-in survives restarts, and what each one last reported (channel, login, playing).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/dispatch/command_context.hpp"
#include "app/shell.hpp"
#include "app/twitch/webview_embed.hpp"

namespace tovik_sf_lib::twitch_multi {

inline constexpr std::uint64_t kSlots = 8;
// Texts a viewer page reports are capped before they are kept, logged or replied.
inline constexpr std::size_t kMaxActionChars = 200;
inline constexpr std::size_t kMaxLoginChars = 64;
inline constexpr std::size_t kMaxAnswerBytes = 64 * 1024;

struct ViewerState {
  bool playing = false;
  std::optional<std::string> action;
  bool operator==(const ViewerState&) const = default;
};

// "twitch-multi-<slot>".
std::string viewer_label(std::uint64_t slot);
// webviews/twitch-<slot> in the data folder; nothing without one.
std::optional<std::filesystem::path> profile_folder(std::uint64_t slot);

// Slots with a channel entry, ascending.
std::vector<std::uint64_t> open_slots();

std::expected<void, std::string> sync(Shell& app, std::uint64_t slot, std::string_view channel,
                                      const webview_embed::Bounds& bounds);
std::expected<void, std::string> navigate(Shell& app, std::uint64_t slot,
                                          const std::optional<std::string>& page, std::string_view channel);
std::expected<void, std::string> play(Shell& app, std::uint64_t slot);
dispatch::ReplyJson state(Shell& app);
void hide(Shell& app);
std::expected<void, std::string> close_one(Shell& app, std::uint64_t slot);
std::expected<void, std::string> close_all(Shell& app);

void on_viewer_state(std::uint64_t slot, std::string_view result);
void on_viewer_login(std::uint64_t slot, std::string_view result);

// Empties the three maps (tests).
void forget_for_testing();

}  // namespace tovik_sf_lib::twitch_multi
