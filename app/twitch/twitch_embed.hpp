#pragma once
// The Twitch viewer inside the main window ("twitch-embed"), its corner view, the drops probe that
// runs in the page and the last answer it gave, and the sign-out inside the page.

#include <atomic>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "app/dispatch/command_context.hpp"
#include "app/shell.hpp"
#include "app/twitch/webview_embed.hpp"

namespace tovik_sf_lib::twitch_embed {

// A probe answer longer than this is dropped unread.
inline constexpr std::size_t kMaxProbeBytes = 4 << 20;

struct EmbedProbe {
  bool known = false;
  bool signed_in = false;
  std::optional<std::string> login;
  std::optional<std::string> url;
  dispatch::ReplyJson drops;  // null when there is none
  std::optional<std::string> error;

  dispatch::ReplyJson to_value() const;
};

// The corner-view switch the next probe run hands to the page.
inline std::atomic<bool> CORNER_VIEW{false};

// The two page scripts (addresses of the current record as JSON string literals).
std::string twitch_drops_probe_script();
std::string twitch_logout_script();

// Runs the probe in the page when it exists; the answer arrives later through on_probe_result.
void probe(Shell& app);
void on_probe_result(std::string_view text);
// What LAST_PROBE holds (the defaults when empty).
EmbedProbe last_probe();
void forget_probe();

// The commands' work.
std::expected<void, std::string> sync(Shell& app, const std::optional<std::string>& page, bool mini,
                                      const webview_embed::Bounds& bounds);
std::expected<void, std::string> navigate(Shell& app, const std::optional<std::string>& page);
void hide(Shell& app);
std::expected<void, std::string> close(Shell& app);
dispatch::ReplyJson state(Shell& app);
std::expected<void, std::string> logout(Shell& app);

}  // namespace tovik_sf_lib::twitch_embed
