/*
 * Runs up to eight numbered Twitch viewers as child views and keeps three maps keyed by slot:
 * channel, login and playing state. sync is called repeatedly and either places an existing view
 * or opens a new one and records its channel; that channel entry is what makes state, hide and
 * close_all visit the slot. state puts two questions to each page, whose answers reach the maps
 * through on_viewer_state and on_viewer_login. It replies with what the maps hold at that moment,
 * so a row can show answers to an earlier call.
 */
#include "app/twitch/twitch_multi.hpp"

#include <array>
#include <map>
#include <mutex>

#include <fmt/format.h>

#include "app/files/paths.hpp"
#include "app/twitch/twitch.hpp"
#include "app/twitch/twitch_page_scripts.hpp"
#include "app/twitch/twitch_page_text.hpp"
#include "core/json/dom.hpp"
#include "core/log.hpp"
#include "core/misc.hpp"

namespace tovik_sf_lib::twitch_multi {

namespace {

namespace json = tovik_sf_core::json;

const std::shared_ptr<spdlog::logger>& logger() {
  static const auto made = tovik_sf_core::log::get("tovik_sf_lib::twitch_multi");
  return made;
}

// Each map carries its own mutex, and the functions here hold one of them at a time, so there is
// no locking order to keep.
template <typename Value>
struct SlotMap {
  std::mutex lock;
  std::map<std::uint64_t, Value> map;
};

SlotMap<std::string>& channels() {
  static SlotMap<std::string> made;
  return made;
}
SlotMap<std::string>& logins() {
  static SlotMap<std::string> made;
  return made;
}
SlotMap<ViewerState>& states() {
  static SlotMap<ViewerState> made;
  return made;
}

// Hands back a copy, so the value stays usable after the lock is released even if a page answer
// replaces the entry.
template <typename Value>
std::optional<Value> lookup(SlotMap<Value>& m, std::uint64_t slot) {
  std::lock_guard lock(m.lock);
  const auto it = m.map.find(slot);
  if (it == m.map.end()) return std::nullopt;
  return it->second;
}

template <typename Value>
void erase(SlotMap<Value>& m, std::uint64_t slot) {
  std::lock_guard lock(m.lock);
  m.map.erase(slot);
}

void record_channel(std::uint64_t slot, std::string channel) {
  auto& m = channels();
  std::lock_guard lock(m.lock);
  m.map[slot] = std::move(channel);
}

// The page's answer as a JSON value; nothing when it is not JSON.
std::optional<nlohmann::json> answer_value(std::string_view result) {
  return twitch_page_text::unwrap_json_text(result, kMaxAnswerBytes);
}

}  // namespace

std::string viewer_label(std::uint64_t slot) {
  return fmt::format("twitch-multi-{}", slot);
}

// Without a base folder the viewer still opens, but embed then sets no profile folder for it.
std::optional<std::filesystem::path> profile_folder(std::uint64_t slot) {
  const auto base = files::config_base_dir();
  if (!base) return std::nullopt;
  return *base / files::kDataFolderName / "webviews" / fmt::format("twitch-{}", slot);
}

// A snapshot of the keys: close_all can erase entries while it walks the result, and no lock is
// held during calls into the shell.
std::vector<std::uint64_t> open_slots() {
  auto& m = channels();
  std::lock_guard lock(m.lock);
  std::vector<std::uint64_t> slots;
  slots.reserve(m.map.size());
  for (const auto& [slot, channel] : m.map)
    slots.push_back(slot);
  return slots;
}

std::expected<void, std::string> sync(Shell& app, std::uint64_t slot, std::string_view channel,
                                      const webview_embed::Bounds& bounds) {
  // The slot indexes the label array below, so it has to be checked before that.
  if (slot >= kSlots) return std::unexpected(fmt::format("there are only {} viewer slots", kSlots));
  // Called every second per shown viewer: the labels are made once.
  static const std::array<std::string, kSlots> labels = [] {
    std::array<std::string, kSlots> made;
    for (std::uint64_t k = 0; k < kSlots; ++k)
      made[k] = viewer_label(k);
    return made;
  }();
  const std::string& label = labels[slot];
  // For an existing view embed only moves, shows or hides it and reads neither address nor
  // options, which is why both are empty. A different channel passed here has no effect; navigate
  // changes it.
  if (app.has_child_view(label)) {
    auto placed = webview_embed::embed(app, label, {}, bounds, {});
    if (!placed) return std::unexpected(placed.error());
    return {};
  }
  // Written as a negated test so that NaN sizes return here too. Without it embed would create
  // nothing yet report no error, and the slot would be recorded as open.
  if (!(bounds.width >= webview_embed::kMinShownSize && bounds.height >= webview_embed::kMinShownSize))
    return {};
  // A channel of blanks only trims to nothing and asks for the "login" page instead of a channel.
  const std::string trimmed(tovik_sf_core::trim_white_space(channel));
  const std::string address =
      twitch::twitch_page_url(trimmed.empty() ? std::optional<std::string>("login") : std::nullopt, trimmed);
  webview_embed::EmbedOptions options;
  options.data_directory = profile_folder(slot);
  options.init_script = std::string(twitch_page_scripts::twitch_viewer_script);
  auto placed = webview_embed::embed(app, label, address, bounds, options);
  if (!placed) return std::unexpected(placed.error());
  // An empty channel is recorded as well: the key marks the slot as open, and state then shows ""
  // for it.
  record_channel(slot, trimmed);
  return {};
}

std::expected<void, std::string> navigate(Shell& app, std::uint64_t slot,
                                          const std::optional<std::string>& page, std::string_view channel) {
  // There is no range check here; a slot without a view fails in webview_embed::navigate with
  // "that page is not open".
  const std::string trimmed(tovik_sf_core::trim_white_space(channel));
  auto moved = webview_embed::navigate(app, viewer_label(slot), twitch::twitch_page_url(page, trimmed));
  if (!moved) return moved;
  // The channel changes only after the page was asked to load, and only when no named page was
  // given. After a visit to a named page state goes on reporting the earlier channel.
  if (!page) record_channel(slot, trimmed);
  return {};
}

std::expected<void, std::string> play(Shell& app, std::uint64_t slot) {
  const std::string label = viewer_label(slot);
  if (!app.has_child_view(label)) return std::unexpected(std::string("that viewer is not open"));
  // Calls the step function that the viewer script installed in the page. Success means the call
  // was sent, not that a video plays.
  if (auto sent = app.eval_view(label, std::string(twitch_page_scripts::kStepCall)); !sent)
    return std::unexpected(fmt::format("could not reach the viewer: {}", sent.error()));
  logger()->info("Twitch viewer {}: asked to get itself playing", slot);
  return {};
}

dispatch::ReplyJson state(Shell& app) {
  dispatch::ReplyJson rows = dispatch::ReplyJson::array();
  for (const std::uint64_t slot : open_slots()) {
    const std::string label = viewer_label(slot);
    // A recorded slot whose view is gone gets no row, but its entry stays in the map.
    if (!app.has_child_view(label)) continue;
    (void)app.eval_view_json(label, std::string(twitch_page_scripts::kStateCall),
                             [slot](std::string result) { on_viewer_state(slot, result); });
    (void)app.eval_view_json(label, std::string(twitch_page_scripts::twitch_login_cookie_script),
                             [slot](std::string result) { on_viewer_login(slot, result); });
    // Read after the questions were sent, without waiting for them. Until a first answer arrives,
    // login is null and playing is false.
    const auto channel = lookup(channels(), slot);
    const auto login = lookup(logins(), slot);
    const auto viewer = lookup(states(), slot);
    dispatch::ReplyJson row = dispatch::ReplyJson::object();
    row["slot"] = slot;
    row["channel"] = channel.value_or("");
    row["login"] = login ? dispatch::ReplyJson(*login) : dispatch::ReplyJson(nullptr);
    row["playing"] = viewer ? viewer->playing : false;
    rows.push_back(std::move(row));
  }
  return rows;
}

void hide(Shell& app) {
  for (const std::uint64_t slot : open_slots())
    webview_embed::hide(app, viewer_label(slot));
}

std::expected<void, std::string> close_one(Shell& app, std::uint64_t slot) {
  // The entries go only after the view has closed, so a failed close leaves the slot listed and it
  // can be tried again.
  if (auto closed = webview_embed::close(app, viewer_label(slot)); !closed) return closed;
  erase(channels(), slot);
  erase(logins(), slot);
  return {};
}

std::expected<void, std::string> close_all(Shell& app) {
  for (const std::uint64_t slot : open_slots()) {
    // The first failure ends the loop; the slots after it stay open and listed.
    if (auto closed = close_one(app, slot); !closed) return closed;
  }
  return {};
}

// An answer that is not JSON leaves the stored state alone. The script's failure answer "{}" is
// JSON, so it stores the defaults: not playing, no action.
void on_viewer_state(std::uint64_t slot, std::string_view result) {
  const auto value = answer_value(result);
  if (!value) return;
  ViewerState next;
  std::int64_t seconds = 0;
  if (value->is_object()) {
    if (const nlohmann::json* playing = json::member(*value, "playing");
        playing != nullptr && playing->is_boolean())
      next.playing = *json::flag_of(*playing);
    if (const nlohmann::json* action = json::member(*value, "action");
        action != nullptr && action->is_string())
      next.action = twitch_page_text::capped(*json::text_of(*action), kMaxActionChars);
    if (const nlohmann::json* at = json::member(*value, "seconds"); at != nullptr) {
      if (const auto number = json::number_of(*at))
        if (const auto whole = number->as_i64()) seconds = *whole;
    }
  }
  // The position is left out of ViewerState, so a stream that merely runs on adds no log line. The
  // first report of a slot is logged, since an empty optional differs from any state.
  std::optional<ViewerState> before;
  {
    auto& m = states();
    std::lock_guard lock(m.lock);
    if (const auto it = m.map.find(slot); it != m.map.end()) before = it->second;
    m.map[slot] = next;
  }
  if (before == next) return;
  logger()->info(
      "Twitch viewer {}: {}; {} at {}s", slot,
      next.action ? twitch_page_text::for_log(*next.action, kMaxActionChars) : std::string("no action"),
      next.playing ? "playing" : "NOT playing", seconds);
}

void on_viewer_login(std::uint64_t slot, std::string_view result) {
  const auto value = answer_value(result);
  if (!value) return;
  const nlohmann::json* login = json::member(*value, "login");
  auto& m = logins();
  std::lock_guard lock(m.lock);
  // A null, missing or empty login removes the stored name, so a sign-out in the page shows as
  // null in state. An answer that is not JSON has already returned and keeps the old name.
  if (login != nullptr && login->is_string() && !json::text_of(*login)->empty())
    m.map[slot] = twitch_page_text::capped(*json::text_of(*login), kMaxLoginChars);
  else
    m.map.erase(slot);
}

void forget_for_testing() {
  // The loop covers the two maps with text values; the third has another value type and is cleared
  // separately.
  for (auto* m : {&channels(), &logins()}) {
    std::lock_guard lock(m->lock);
    m->map.clear();
  }
  std::lock_guard lock(states().lock);
  states().map.clear();
}

}  // namespace tovik_sf_lib::twitch_multi
