#pragma once
// Twitch in a window of its own, the Twitch page addresses, and the live check of the configured
// channel with the status it keeps.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "app/dispatch/command_context.hpp"
#include "app/shell.hpp"
#include "app/state.hpp"

namespace tovik_sf_core::http {
class HttpClient;
}

namespace tovik_sf_lib::twitch {

inline constexpr char kViewerLabel[] = "twitch-viewer";
inline constexpr char kEmbedLabel[] = "twitch-embed";
inline constexpr char kStatusEvent[] = "twitch://status";
inline constexpr std::chrono::seconds kCheckInterval{60};
inline constexpr std::chrono::seconds kCheckTimeout{10};
// A GraphQL answer larger than this is refused as it arrives.
inline constexpr std::size_t kMaxAnswerBytes = 1 << 20;

// "login", "inventory" and "connections" name fixed pages; anything else is the channel's page.
std::string twitch_page_url(const std::optional<std::string>& page, std::string_view channel);
// The configured channel without white space at both ends.
std::string configured_channel();

// A top-level window of that label that holds only its own page.
bool find_window(Shell& app, const std::string& label);
// Shows, restores and focuses a window, each failure ignored.
void raise_window(Shell& app, const std::string& label);
// A window on an outside page whose new-window requests get the engine's own handling.
WindowSpec outside_window(const std::string& label, const std::string& url, std::string title, int width,
                          int height);

// Opens the viewer window on `url`, or brings an open one forward (it keeps its page).
std::expected<void, std::string> open_viewer(Shell& app, const std::string& url);
std::expected<void, std::string> close_viewer(Shell& app);

struct TwitchStatus {
  std::string channel;
  bool known = false;
  bool live = false;
  std::optional<std::string> title;
  std::optional<std::uint64_t> viewers;
  std::optional<std::string> game;
  std::optional<std::string> started_at;
  std::optional<std::string> checked_at;
  // The latest check got no answer: the page says Twitch could not be reached instead of
  // "checking" for ever (the last known status stays as it was).
  bool check_failed = false;

  dispatch::ReplyJson to_value() const;
};

// The stored status with the configured channel's name, or the placeholder before any answer.
TwitchStatus current_status();

// What one answer of the stream query says; nothing when the check failed.
struct StreamAnswer {
  bool live = false;
  std::optional<std::string> title;
  std::optional<std::uint64_t> viewers;
  std::optional<std::string> game;
  std::optional<std::string> started_at;
};
std::optional<StreamAnswer> read_stream_answer(std::string_view body);

// The stream query's body for a trimmed channel.
std::string stream_query_body(std::string_view login);

// One pass: the query, the stored status, the event, and on going live the log line, the notice
// and the auto-open.
void live_check_pass(Shell& app, const Notifier& notifier, const tovik_sf_core::http::HttpClient& client,
                     std::stop_token stop = {});
// Passes for the life of the process, `interval` apart; a stop ends the wait at once. Ends at once,
// with a warning, when its HTTP client cannot be built.
void twitch_live_check(Shell& app, Notifier notifier, std::stop_token stop,
                       std::chrono::milliseconds interval = kCheckInterval);

// Empties the stored status (tests).
void forget_status_for_testing();

}  // namespace tovik_sf_lib::twitch
