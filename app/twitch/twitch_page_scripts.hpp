#pragma once
// The fixed scripts every multi viewer page runs: the viewer script that keeps its stream playing
// (consent notice, then the mature-content gate, then a paused video) and the login-cookie script.

#include <string_view>

namespace tovik_sf_lib::twitch_page_scripts {

// Installed at document start in every viewer page.
extern const std::string_view twitch_viewer_script;
// Answers {"login": text or null}, or "{}" on failure.
extern const std::string_view twitch_login_cookie_script;
inline constexpr std::string_view kStateCall = "window.__tovikTwitchState()";
inline constexpr std::string_view kStepCall = "window.__tovikTwitchStep()";

}  // namespace tovik_sf_lib::twitch_page_scripts
