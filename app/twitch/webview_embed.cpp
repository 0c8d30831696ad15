/*
 * Places labelled web pages as child views in the main window and remembers which of them are
 * shown. embed creates, moves, shows or hides a view according to the bounds, so callers can
 * repeat it with the newest ones; it answers true only when it created the view. The label set
 * means shown, not existing: hide drops the label but keeps the view, and the next embed shows it
 * again. The other functions supply the user agent, clear an oversized cache before a view starts,
 * and pass clicked links to the browser.
 */
#include "app/twitch/webview_embed.hpp"

#include <charconv>
#include <mutex>
#include <set>
#include <system_error>

#include <fmt/format.h>

#include "app/files/paths.hpp"
#include "app/tray_flags.hpp"
#include "core/log.hpp"
#include "core/server_url.hpp"
#include "core/utf8.hpp"

namespace tovik_sf_lib::webview_embed {

namespace {

const std::shared_ptr<spdlog::logger>& logger() {
  static const auto made = tovik_sf_core::log::get("tovik_sf_lib::webview_embed");
  return made;
}

struct OpenEmbeds {
  std::mutex lock;
  std::set<std::string, std::less<>> labels;
};

OpenEmbeds& open_embeds() {
  static OpenEmbeds registry;
  return registry;
}

// A comparison that a NaN fails, so a size that is not a number hides the page.
bool large_enough(const Bounds& bounds) {
  return bounds.width >= kMinShownSize && bounds.height >= kMinShownSize;
}

constexpr std::string_view kUserAgentFormat =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/{}.0.0.0 "
    "Safari/537.36";
constexpr unsigned kFallbackChromeMajor = 150;

}  // namespace

bool parses_as_url(std::string_view url) {
  return tovik_sf_core::Url::parse(url).has_value();
}

// Answers whether the set changed. embed relies on this to call show only for a view that was not
// marked as shown.
bool set_open(const std::string& label, bool open) {
  auto& r = open_embeds();
  std::lock_guard lock(r.lock);
  if (open) return r.labels.insert(label).second;
  return r.labels.erase(label) > 0;
}

bool is_open(const std::string& label) {
  auto& r = open_embeds();
  std::lock_guard lock(r.lock);
  return r.labels.contains(label);
}

std::expected<bool, std::string> embed(Shell& app, const std::string& label, const std::string& url,
                                       const Bounds& bounds, const EmbedOptions& options) {
  // While exiting or paused nothing is touched: existing views keep their place, and the caller
  // gets false, not an error.
  if (tray::APP_EXITING || tray::EMBEDS_PAUSED) return false;
  // Comes before the lookup, so bounds that are too small hide an existing view and never create a
  // new one.
  if (!large_enough(bounds)) {
    hide(app, label);
    return false;
  }
  // An existing view is only placed; url and options are not read, and changing the page takes
  // navigate.
  if (app.has_child_view(label)) {
    (void)app.move_child_view(label, bounds.x, bounds.y);
    (void)app.resize_child_view(label, bounds.width, bounds.height);
    if (set_open(label, true)) (void)app.show_child_view(label);
    return false;
  }
  if (app.main_window() == nullptr)
    return std::unexpected(std::string("the main window is not there to put anything in"));
  if (!parses_as_url(url))
    return std::unexpected(fmt::format("that is not a URL a webview can open: {}", url));

  WebViewSpec spec;
  spec.label = label;
  spec.url = url;
  spec.user_agent = options.user_agent ? *options.user_agent : user_agent(app);
  // The handler runs after embed has returned, so it keeps its own copy of the flag. It holds app
  // by reference, which means the shell must outlive the view.
  spec.on_new_window = [&app, external = options.external_links](const std::string& address) {
    if (!external) return true;
    click_through(app, address);
    return false;
  };
  if (options.data_directory) {
    (void)files::make_private_dirs(*options.data_directory);
    // Trimmed before add_child_view, so the new view does not yet use the cache while its files
    // are removed.
    trim_cache(*options.data_directory);
    spec.profile_dir = options.data_directory;
  }
  spec.init_script = options.init_script;
  if (auto added = app.add_child_view(spec, bounds); !added)
    return std::unexpected(fmt::format("could not put the page in the window: {}", added.error()));
  // Marked only once the view exists; a failed add leaves the label unset.
  set_open(label, true);
  logger()->info("Embed [{}]: opened {}", label, tovik_sf_core::utf8::for_log_line(url));
  return true;
}

void hide(Shell& app, const std::string& label) {
  if (tray::APP_EXITING) return;
  if (app.has_child_view(label)) (void)app.hide_child_view(label);
  // The label is dropped even when there is no view, so is_open answers false afterwards either
  // way.
  set_open(label, false);
}

std::expected<void, std::string> close(Shell& app, const std::string& label) {
  // Cleared first, so the label no longer counts as shown even if closing the view fails.
  set_open(label, false);
  if (!app.has_child_view(label)) return {};
  if (auto closed = app.close_child_view(label); !closed)
    return std::unexpected(fmt::format("could not close the embedded page: {}", closed.error()));
  return {};
}

std::expected<void, std::string> navigate(Shell& app, const std::string& label, const std::string& url) {
  if (!app.has_child_view(label)) return std::unexpected(std::string("that page is not open"));
  if (!parses_as_url(url))
    return std::unexpected(fmt::format("that is not a URL a webview can open: {}", url));
  if (auto loaded = app.navigate_view(label, url); !loaded)
    return std::unexpected(fmt::format("could not open that page: {}", loaded.error()));
  return {};
}

void hide_all(Shell& app) {
  std::set<std::string, std::less<>> labels;
  {
    // Works on a copy: set_open takes the same non-recursive mutex and erases from the same set,
    // so looping over the original under the lock would deadlock.
    auto& r = open_embeds();
    std::lock_guard lock(r.lock);
    labels = r.labels;
  }
  for (const auto& label : labels) {
    if (app.has_child_view(label)) (void)app.hide_child_view(label);
    set_open(label, false);
  }
}

std::string user_agent_for(std::string_view engine_version) {
  const std::string_view major = engine_version.substr(0, engine_version.find('.'));
  std::uint32_t number = 0;
  const auto [end, error] = std::from_chars(major.data(), major.data() + major.size(), number);
  const bool read = error == std::errc() && end == major.data() + major.size() && !major.empty();
  return fmt::format(fmt::runtime(kUserAgentFormat), read && number >= 100 ? number : kFallbackChromeMajor);
}

// Built on the first call and kept for the life of the process, so the engine version is asked for
// once.
const std::string& user_agent(const Shell& app) {
  static const std::string agent = user_agent_for(app.web_engine_version());
  return agent;
}

// Adds up file sizes recursively. Entries that cannot be read are left out, so the total can be
// too low but the walk never throws for them.
std::uint64_t dir_size(const std::filesystem::path& folder) {
  std::uint64_t total = 0;
  std::error_code error;
  std::filesystem::directory_iterator it(folder, error);
  if (error) return 0;
  for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) break;
    std::error_code status_error;
    // symlink_status looks at the link itself, so a linked folder is not entered; following it
    // could count files outside the profile or loop forever.
    const auto status = it->symlink_status(status_error);
    if (status_error) continue;
    if (std::filesystem::is_directory(status)) {
      total += dir_size(it->path());
    } else if (std::filesystem::is_symlink(status)) {
      // A link counts as its own size: the length of its target's name.
      std::error_code link_error;
      const auto target = std::filesystem::read_symlink(it->path(), link_error);
      if (!link_error) total += target.native().size();
    } else {
      std::error_code size_error;
      const auto bytes = it->file_size(size_error);
      if (!size_error) total += bytes;
    }
  }
  return total;
}

void trim_cache(const std::filesystem::path& profile) {
  const auto cache = profile / kCacheFolder;
  std::error_code error;
  if (!std::filesystem::is_directory(cache, error)) return;
  const std::uint64_t total = dir_size(cache);
  // A cache at or under the limit is left alone; above it everything inside goes, not just the
  // excess.
  if (total <= kCacheLimitBytes) return;
  logger()->info("Webview profile {}: clearing {} MB of browser cache (logins are untouched)",
                 profile.string(), total / 1'048'576);
  // Only what is inside the cache folder goes; the data folder with the cookies stays.
  std::filesystem::directory_iterator it(cache, error);
  if (error) return;
  for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) break;
    std::error_code ignored;
    // An entry that cannot be removed is skipped, and the loop goes on with the rest.
    std::filesystem::remove_all(it->path(), ignored);
  }
}

void click_through(Shell& app, const std::string& url) {
  const auto parsed = tovik_sf_core::Url::parse(url);
  // The address comes from the page, so only http and https reach open_uri; a "file:" or "mailto:"
  // address is logged and dropped.
  if (!parsed || (parsed->scheme != "http" && parsed->scheme != "https")) {
    logger()->warn("Embed: refused to hand a non-web address to the browser: {}",
                   tovik_sf_core::utf8::for_log_line(url.substr(0, 200)));
    return;
  }
  if (auto opened = app.open_uri(url); !opened) {
    logger()->warn("Embed: could not open {} in the browser: {}", tovik_sf_core::utf8::for_log_line(url),
                   opened.error());
    return;
  }
  logger()->info("Embed: click-through handed to the browser: {}", tovik_sf_core::utf8::for_log_line(url));
}

void forget_for_testing() {
  auto& r = open_embeds();
  std::lock_guard lock(r.lock);
  r.labels.clear();
}

}  // namespace tovik_sf_lib::webview_embed
