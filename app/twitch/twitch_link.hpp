#pragma once
// The game window: the game's own web client for one character, while that character's bot is
// parked or stopped; closing the window hands the account back.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "app/shell.hpp"
#include "app/state.hpp"
#include "app/twitch/account_handover.hpp"

namespace tovik_sf_lib::twitch_link {

inline constexpr char kWindowLabel[] = "twitch-link";

// The address the window opens for a server URL text.
std::string game_window_url(std::string_view server_url);

std::expected<void, std::string> open(Shell& app, AppState& state, std::size_t index,
                                      const account_handover::HandoverEnv& env = {});
bool open_now(Shell& app);
std::expected<void, std::string> close(Shell& app);
// Waits for every close watcher started so far (their restarts done).
void join_close_watchers();
// The restart after the window is gone.
void watch_close(AppState state, std::string key, std::size_t index, account_handover::HandoverEnv env = {});

}  // namespace tovik_sf_lib::twitch_link
