#include "app/twitch/twitch_embed.hpp"

#include <mutex>

#include <fmt/format.h>

#include "app/context/outside_addresses.hpp"
#include "app/twitch/twitch.hpp"
#include "app/twitch/twitch_page_text.hpp"
#include "core/json/append_string.hpp"
#include "core/json/dom.hpp"
#include "core/log.hpp"

namespace tovik_sf_lib::twitch_embed {

namespace {

namespace json = tovik_sf_core::json;

const std::shared_ptr<spdlog::logger>& logger() {
  static const auto made = tovik_sf_core::log::get("tovik_sf_lib::twitch_embed");
  return made;
}

struct LastProbe {
  std::mutex lock;
  std::optional<EmbedProbe> probe;
};

LastProbe& last() {
  static LastProbe made;
  return made;
}

constexpr std::string_view kInventoryQuery =
    "query { currentUser { id login inventory { dropCampaignsInProgress { id name game { displayName } "
    "timeBasedDrops { id name requiredMinutesWatched benefitEdges { benefit { id name imageAssetURL } } self "
    "{ "
    "currentMinutesWatched isClaimed } } } gameEventDrops { id name imageURL lastAwardedAt totalCount } } } "
    "}";

// The probe's body; GQL, CLIENT_ID and QUERY are declared in front of it.
constexpr std::string_view kProbeBody = R"js(
  try {
    var cache = window.__tovik;
    if (!cache) cache = window.__tovik = { drops: null, at: 0, err: null, busy: false };
    var doc = document;
    var root = doc.documentElement;
    if (!doc.getElementById("tovik-mini-style")) {
      var boxes = [".tovik-mini [data-a-target=\"video-player\"]", ".tovik-mini .persistent-player",
                   ".tovik-mini .video-player__container"];
      var style = doc.createElement("style");
      style.id = "tovik-mini-style";
      style.textContent =
        boxes.join(", ") + " { position: fixed !important; left: 0 !important; top: 0 !important;" +
        " width: 100vw !important; height: 100vh !important; margin: 0 !important; padding: 0 !important;" +
        " z-index: 2147483646 !important; background: #000 !important; }\n" +
        boxes.map(function (b) { return b + " video"; }).join(", ") +
        " { width: 100% !important; height: 100% !important; object-fit: contain !important; }\n" +
        ".tovik-mini body { overflow: hidden !important; }";
      (doc.head || root).appendChild(style);
    }
    root.classList.toggle("tovik-mini", window.__tovikMini === true);
    var cookie = function (name) {
      var found = (doc.cookie || "").match(new RegExp("(^|;)\\s*" + name + "\\s*=\\s*([^;]+)"));
      return found ? decodeURIComponent(found[2]) : null;
    };
    var token = cookie("auth-token");
    var login = cookie("login");
    if (token && !cache.busy && Date.now() - cache.at > 60000) {
      cache.busy = true;
      var finish = function () { cache.at = Date.now(); cache.busy = false; };
      fetch(GQL, {
        method: "POST",
        credentials: "omit",
        headers: { "Client-ID": CLIENT_ID, "Authorization": "OAuth " + token, "Content-Type": "application/json" },
        body: JSON.stringify({ query: QUERY })
      }).then(function (r) { return r.json(); }).then(function (answer) {
        if (answer && Array.isArray(answer.errors) && answer.errors.length > 0) {
          var message = answer.errors[0] && answer.errors[0].message;
          cache.err = message ? String(message) : "Twitch refused the inventory query";
        } else {
          var user = answer && answer.data ? answer.data.currentUser : null;
          cache.err = null;
          cache.drops = user && user.inventory !== undefined ? user.inventory : null;
        }
      }).catch(function (e) { cache.err = String(e); }).then(finish, finish);
    }
    return JSON.stringify({ url: location.href, login: login, signedIn: !!token, drops: cache.drops,
                            error: cache.err });
  } catch (e) {
    return JSON.stringify({ error: String(e) });
  }
)js";

constexpr std::string_view kLogoutBody = R"js(
  try {
    var names = ["auth-token", "login", "persistent", "twilight-user", "api_token", "server_session_id",
                 "unique_id", "unique_id_durable", "name"];
    var domains = ["." + DOMAIN, DOMAIN, HOST, null];
    names.forEach(function (name) {
      domains.forEach(function (domain) {
        document.cookie = name + "=; expires=Thu, 01 Jan 1970 00:00:00 GMT; path=/" +
                          (domain ? "; domain=" + domain : "");
      });
    });
    try { window.localStorage.clear(); } catch (e) {}
    window.__tovik = null;
    window.location.href = SITE + "/";
    return "out";
  } catch (e) {
    return String(e);
  }
)js";

void declare(std::string& out, std::string_view name, std::string_view value) {
  out += "  var ";
  out += name;
  out += " = ";
  json::append_string(out, value);
  out += ";\n";
}

// A member that is absent or null reads as nothing; another type makes the answer unreadable.
using Probe = nlohmann::ordered_json;

// Members by key, in text order, of the probe's object.
const Probe* probe_member(const Probe& object, std::string_view key) {
  const auto it = object.find(std::string(key));
  return it == object.end() ? nullptr : &*it;
}

bool read_text(const Probe& object, std::string_view key, std::optional<std::string>& out) {
  const Probe* found = probe_member(object, key);
  if (found == nullptr || found->is_null()) return true;
  if (!found->is_string()) return false;
  out = found->get<std::string>();
  return true;
}

bool read_flag(const Probe& object, std::string_view key, bool& out) {
  const Probe* found = probe_member(object, key);
  if (found == nullptr || found->is_null()) return true;
  if (!found->is_boolean()) return false;
  out = found->get<bool>();
  return true;
}

}  // namespace

dispatch::ReplyJson EmbedProbe::to_value() const {
  dispatch::ReplyJson out = dispatch::ReplyJson::object();
  const auto text = [](const std::optional<std::string>& value) {
    return value ? dispatch::ReplyJson(*value) : dispatch::ReplyJson(nullptr);
  };
  out["known"] = known;
  out["signed_in"] = signed_in;
  out["login"] = text(login);
  out["url"] = text(url);
  out["drops"] = drops;
  out["error"] = text(error);
  return out;
}

std::string twitch_drops_probe_script() {
  const auto addresses = context::outside_addresses();
  std::string script = "\n(function () {\n";
  declare(script, "GQL", addresses.twitch_gql);
  declare(script, "CLIENT_ID", addresses.twitch_client_id);
  declare(script, "QUERY", kInventoryQuery);
  script += kProbeBody;
  script += "})()\n";
  return script;
}

std::string twitch_logout_script() {
  const auto addresses = context::outside_addresses();
  std::string script = "\n(function () {\n";
  declare(script, "DOMAIN", addresses.twitch_domain);
  declare(script, "HOST", addresses.twitch_host);
  declare(script, "SITE", addresses.twitch_site);
  script += kLogoutBody;
  script += "})()\n";
  return script;
}

void probe(Shell& app) {
  if (!app.has_child_view(twitch::kEmbedLabel)) return;
  std::string script = "window.__tovikMini = ";
  script += CORNER_VIEW ? "true" : "false";
  script += ";";
  script += twitch_drops_probe_script();
  (void)app.eval_view_json(twitch::kEmbedLabel, script, [](std::string result) { on_probe_result(result); });
}

void on_probe_result(std::string_view text) {
  const auto inner = twitch_page_text::unwrapped_text(text, kMaxProbeBytes);
  if (!inner || twitch_page_text::has_repeated_key(*inner)) return;
  // Read with the members in the page's order: the drops are shown as the page gave them.
  const auto raw = json::parse_tree<Probe>(*inner);
  if (!raw || !raw->is_object()) return;
  const Probe* object = &*raw;
  EmbedProbe next;
  next.known = true;
  bool signed_in = false;
  bool signed_in_snake = false;
  if (!read_text(*object, "url", next.url) || !read_text(*object, "login", next.login) ||
      !read_text(*object, "error", next.error) || !read_flag(*object, "signedIn", signed_in) ||
      !read_flag(*object, "signed_in", signed_in_snake))
    return;
  next.signed_in = signed_in || signed_in_snake;
  if (const Probe* drops = probe_member(*object, "drops")) next.drops = *drops;
  auto& l = last();
  std::lock_guard lock(l.lock);
  l.probe = std::move(next);
}

EmbedProbe last_probe() {
  auto& l = last();
  std::lock_guard lock(l.lock);
  return l.probe.value_or(EmbedProbe{});
}

void forget_probe() {
  auto& l = last();
  std::lock_guard lock(l.lock);
  l.probe.reset();
}

std::expected<void, std::string> sync(Shell& app, const std::optional<std::string>& page, bool mini,
                                      const webview_embed::Bounds& bounds) {
  CORNER_VIEW = mini;
  if (app.has_child_view(twitch::kEmbedLabel)) {
    auto placed = webview_embed::embed(app, twitch::kEmbedLabel, "", bounds, {});
    if (!placed) return std::unexpected(placed.error());
    if (bounds.width >= webview_embed::kMinShownSize && bounds.height >= webview_embed::kMinShownSize)
      probe(app);
    return {};
  }
  (void)twitch::close_viewer(app);
  const std::string address = twitch::twitch_page_url(page, twitch::configured_channel());
  auto placed = webview_embed::embed(app, twitch::kEmbedLabel, address, bounds, {});
  if (!placed) return std::unexpected(placed.error());
  return {};
}

std::expected<void, std::string> navigate(Shell& app, const std::optional<std::string>& page) {
  return webview_embed::navigate(app, twitch::kEmbedLabel,
                                 twitch::twitch_page_url(page, twitch::configured_channel()));
}

void hide(Shell& app) {
  webview_embed::hide(app, twitch::kEmbedLabel);
}

std::expected<void, std::string> close(Shell& app) {
  auto closed = webview_embed::close(app, twitch::kEmbedLabel);
  if (closed) forget_probe();
  return closed;
}

dispatch::ReplyJson state(Shell& app) {
  const bool present = app.has_child_view(twitch::kEmbedLabel);
  if (present) probe(app);
  dispatch::ReplyJson out = dispatch::ReplyJson::object();
  out["present"] = present;
  out["probe"] = last_probe().to_value();
  return out;
}

std::expected<void, std::string> logout(Shell& app) {
  if (!app.has_child_view(twitch::kEmbedLabel)) return std::unexpected(std::string("the viewer is not open"));
  if (auto sent = app.eval_view(twitch::kEmbedLabel, twitch_logout_script()); !sent)
    return std::unexpected(fmt::format("could not log out: {}", sent.error()));
  forget_probe();
  logger()->info("Twitch: signed out in the viewer");
  return {};
}

}  // namespace tovik_sf_lib::twitch_embed
