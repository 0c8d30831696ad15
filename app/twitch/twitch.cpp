#include "app/twitch/twitch.hpp"

#include <condition_variable>
#include <mutex>
#include <shared_mutex>

#include <fmt/format.h>

#include "app/accounts/app_settings.hpp"
#include "app/context/outside_addresses.hpp"
#include "app/notifications/notify.hpp"
#include "app/twitch/webview_embed.hpp"
#include "core/http/game_client.hpp"
#include "core/http/http_client.hpp"
#include "core/json/append_string.hpp"
#include "core/json/dom.hpp"
#include "core/log.hpp"
#include "core/misc.hpp"
#include "core/rfc3339.hpp"
#include "core/utf8.hpp"

namespace tovik_sf_lib::twitch {

namespace {

namespace json = tovik_sf_core::json;

const std::shared_ptr<spdlog::logger>& logger() {
  static const auto made = tovik_sf_core::log::get("tovik_sf_lib::twitch");
  return made;
}

constexpr std::string_view kStreamQuery =
    "query ($login: String!) { user(login: $login) { stream { id title viewersCount createdAt game { "
    "displayName } } } }";
constexpr const char* kLiveTitle = "S&F is live on Twitch";
constexpr const char* kLiveBody = "Drops are running. Open the Twitch viewer to collect them.";

struct StatusStore {
  std::shared_mutex lock;
  std::optional<TwitchStatus> status;
};

StatusStore& store() {
  static StatusStore* made = new StatusStore;  // the live check may outlive static destruction
  return *made;
}

bool empty_object(const nlohmann::json& value) {
  return !value.is_object() || value.empty();
}

std::optional<std::string> text_member(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json* found = json::member(object, key);
  if (found == nullptr || !found->is_string()) return std::nullopt;
  return *json::text_of(*found);
}

template <typename T>
void put_optional(dispatch::ReplyJson& out, const char* key, const std::optional<T>& value) {
  if (value)
    out[key] = *value;
  else
    out[key] = nullptr;
}

}  // namespace

std::string twitch_page_url(const std::optional<std::string>& page, std::string_view channel) {
  const std::string site = context::outside_addresses().twitch_site;
  if (page == "login") return site + "/login";
  if (page == "inventory") return site + "/drops/inventory";
  if (page == "connections") return site + "/settings/connections";
  return fmt::format("{}/{}", site, tovik_sf_core::trim_white_space(channel));
}

std::string configured_channel() {
  return std::string(tovik_sf_core::trim_white_space(app_settings::AppSettings::load().twitch_channel));
}

bool find_window(Shell& app, const std::string& label) {
  return app.has_window(label);
}

void raise_window(Shell& app, const std::string& label) {
  (void)app.show_window(label);
  (void)app.unminimize_window(label);
  (void)app.focus_window(label);
}

WindowSpec outside_window(const std::string& label, const std::string& url, std::string title, int width,
                          int height) {
  WindowSpec spec;
  spec.view.label = label;
  spec.view.url = url;
  spec.view.on_new_window = [](const std::string&) { return true; };
  spec.title = std::move(title);
  spec.width = width;
  spec.height = height;
  spec.min_width = 900;
  spec.min_height = 640;
  return spec;
}

std::expected<void, std::string> open_viewer(Shell& app, const std::string& url) {
  if (find_window(app, kViewerLabel)) {
    raise_window(app, kViewerLabel);
    return {};
  }
  if (!webview_embed::parses_as_url(url))
    return std::unexpected(fmt::format("that is not a URL the window can open: {}", url));
  if (auto made = app.create_window(outside_window(kViewerLabel, url, "Tovik SF: Twitch", 1180, 860)); !made)
    return std::unexpected(fmt::format("could not open the Twitch window: {}", made.error()));
  (void)app.on_window_close_requested(kViewerLabel, [&app] { (void)app.destroy_window(kViewerLabel); });
  logger()->info("Twitch: opened {}", tovik_sf_core::utf8::for_log_line(url));
  return {};
}

std::expected<void, std::string> close_viewer(Shell& app) {
  if (!find_window(app, kViewerLabel)) return {};
  if (auto destroyed = app.destroy_window(kViewerLabel); !destroyed)
    return std::unexpected(fmt::format("could not close the Twitch window: {}", destroyed.error()));
  return {};
}

dispatch::ReplyJson TwitchStatus::to_value() const {
  dispatch::ReplyJson out = dispatch::ReplyJson::object();
  out["channel"] = channel;
  out["known"] = known;
  out["live"] = live;
  put_optional(out, "title", title);
  put_optional(out, "viewers", viewers);
  put_optional(out, "game", game);
  put_optional(out, "started_at", started_at);
  put_optional(out, "checked_at", checked_at);
  out["check_failed"] = check_failed;
  return out;
}

TwitchStatus current_status() {
  const std::string channel = app_settings::AppSettings::load().twitch_channel;
  auto& s = store();
  std::shared_lock lock(s.lock);
  TwitchStatus status = s.status.value_or(TwitchStatus{});
  status.channel = channel;
  return status;
}

std::optional<StreamAnswer> read_stream_answer(std::string_view body) {
  if (body.size() > kMaxAnswerBytes) return std::nullopt;
  auto parsed = json::parse_tree(body);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const nlohmann::json& answer = *parsed;
  if (const nlohmann::json* errors = json::member(answer, "errors")) {
    if (errors->is_array() && !errors->empty()) return std::nullopt;
  }
  const nlohmann::json* data = json::member(answer, "data");
  if (data == nullptr || empty_object(*data)) return std::nullopt;
  const nlohmann::json* user = json::member(*data, "user");
  if (user == nullptr) return std::nullopt;
  if (user->is_null()) return StreamAnswer{};
  if (empty_object(*user)) return std::nullopt;
  const nlohmann::json* stream = json::member(*user, "stream");
  if (stream == nullptr) return std::nullopt;
  if (stream->is_null()) return StreamAnswer{};
  StreamAnswer live;
  live.live = true;
  if (stream->is_object()) {
    live.title = text_member(*stream, "title");
    if (const nlohmann::json* count = json::member(*stream, "viewersCount"); count != nullptr) {
      if (const auto number = json::number_of(*count); number && number->is_integer())
        live.viewers = number->as_u64();
    }
    if (const nlohmann::json* game = json::member(*stream, "game"); game != nullptr && game->is_object())
      live.game = text_member(*game, "displayName");
    live.started_at = text_member(*stream, "createdAt");
  }
  return live;
}

std::string stream_query_body(std::string_view login) {
  std::string body = "{\"query\":";
  json::append_string(body, kStreamQuery);
  body += ",\"variables\":{\"login\":";
  json::append_string(body, login);
  body += "}}";
  return body;
}

void live_check_pass(Shell& app, const Notifier& notifier, const tovik_sf_core::http::HttpClient& client,
                     std::stop_token stop) {
  namespace http = tovik_sf_core::http;
  const auto settings = app_settings::AppSettings::load();
  const std::string channel = settings.twitch_channel;
  const std::string login(tovik_sf_core::trim_white_space(channel));
  if (login.empty()) return;

  const auto addresses = context::outside_addresses();
  http::HttpRequest request;
  request.method = http::Method::Post;
  request.url = addresses.twitch_gql;
  request.headers.push_back({"Client-Id", addresses.twitch_client_id});
  request.headers.push_back({"Content-Type", "application/json"});
  request.body = stream_query_body(login);
  std::optional<StreamAnswer> answer;
  if (auto response = client.send(request, stop);
      response && response->status >= 200 && response->status <= 299)
    answer = read_stream_answer(response->body);
  if (!answer) {
    logger()->trace("Twitch: check failed, keeping last status");
    auto& s = store();
    std::unique_lock lock(s.lock);
    if (!s.status) s.status = TwitchStatus{};
    s.status->check_failed = true;
    return;
  }

  const TwitchStatus previous = current_status();
  TwitchStatus next;
  next.channel = channel;
  next.known = true;
  next.live = answer->live;
  if (answer->live) {
    next.title = answer->title;
    next.viewers = answer->viewers;
    next.game = answer->game;
    next.started_at = answer->started_at;
  }
  next.checked_at = tovik_sf_core::datetime_to_rfc3339(
      std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now()),
      tovik_sf_core::ZeroOffset::plus_zero);
  {
    auto& s = store();
    std::unique_lock lock(s.lock);
    s.status = next;
  }
  app.emit_event(kStatusEvent, nlohmann::json(next.to_value()));
  if (previous.live || !next.live) return;

  // The title is the streamer's text.
  logger()->info("Twitch: {} is live{}", tovik_sf_core::utf8::for_log_line(channel),
                 next.title ? ": " + tovik_sf_core::utf8::for_log_line(*next.title) : std::string());
  if (settings.twitch_notify)
    notifications::notify(notifier, kLiveTitle, kLiveBody,
                          {.desktop = true, .discord = true, .telegram = true, .ntfy = true});
  if (!settings.twitch_auto_open) return;
  if (app.has_child_view(kEmbedLabel)) {
    logger()->info("Twitch: auto-open skipped, the viewer is already open in the tab");
    return;
  }
  if (auto opened = open_viewer(app, twitch_page_url(std::nullopt, login)); !opened)
    logger()->warn("Twitch: auto-open failed: {}", opened.error());
}

void twitch_live_check(Shell& app, Notifier notifier, std::stop_token stop,
                       std::chrono::milliseconds interval) {
  namespace http = tovik_sf_core::http;
  http::HttpClientOptions options;
  options.request_timeout = kCheckTimeout;
  options.max_body_bytes = kMaxAnswerBytes;
  options.follow_redirects = false;
  if (const auto addresses = context::outside_addresses(); addresses.adjust_http)
    addresses.adjust_http(options);
  const auto client = http::make_http_client(std::move(options));
  if (!client) {
    logger()->warn("Twitch: cannot build an HTTP client, live check is off: {}", client.error());
    return;
  }
  std::mutex mutex;
  std::condition_variable_any wake;
  while (!stop.stop_requested()) {
    live_check_pass(app, notifier, **client, stop);
    std::unique_lock lock(mutex);
    (void)wake.wait_for(lock, stop, interval, [] { return false; });
  }
}

void forget_status_for_testing() {
  auto& s = store();
  std::unique_lock lock(s.lock);
  s.status.reset();
}

}  // namespace tovik_sf_lib::twitch
