#pragma once
// Outside web pages inside the main window: child views over a rectangle of the interface, known
// by label, created once and then only moved, resized, shown or hidden. The registry of placed and
// visible labels decides when a re-placed page must be shown again.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/shell.hpp"

namespace tovik_sf_lib::webview_embed {

using Bounds = ViewBounds;

struct EmbedOptions {
  std::optional<std::filesystem::path> data_directory;
  std::optional<std::string> init_script;
  std::optional<std::string> user_agent;
  bool external_links = false;
};

// Below this width or height (or not a number) a page is hidden.
inline constexpr double kMinShownSize = 40.0;
// A profile's browser cache is cleared past this many bytes.
inline constexpr std::uint64_t kCacheLimitBytes = 134'217'728;
// The folder inside a profile where the engine keeps its caches (the sign-ins live elsewhere).
inline constexpr std::string_view kCacheFolder = "cache";
// The folder inside a profile with the cookies and storage.
inline constexpr std::string_view kDataFolder = "data";

// True when a page was created.
std::expected<bool, std::string> embed(Shell& app, const std::string& label, const std::string& url,
                                       const Bounds& bounds, const EmbedOptions& options);
void hide(Shell& app, const std::string& label);
std::expected<void, std::string> close(Shell& app, const std::string& label);
std::expected<void, std::string> navigate(Shell& app, const std::string& label, const std::string& url);
void hide_all(Shell& app);
// Open: true when the label was not registered yet; not open: true when it was.
bool set_open(const std::string& label, bool open);
bool is_open(const std::string& label);

// The desktop-browser user agent, computed once from the engine's version.
const std::string& user_agent(const Shell& app);
std::string user_agent_for(std::string_view engine_version);

// Clears the profile's cache folder when it holds more than the limit.
void trim_cache(const std::filesystem::path& profile);
// Bytes below the folder, links not followed; what cannot be read counts 0.
std::uint64_t dir_size(const std::filesystem::path& folder);

// Hands an http or https address to the desktop's browser; anything else is refused and logged.
void click_through(Shell& app, const std::string& url);

// An absolute address a web view can open.
bool parses_as_url(std::string_view url);

// Empties the registry (tests).
void forget_for_testing();

}  // namespace tovik_sf_lib::webview_embed
