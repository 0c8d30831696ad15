/*
 * Turns the page's Twitch requests into calls on windows and embedded views that belong to the
 * desktop shell. A handler first looks at call.shell, because the helpers take it by reference and
 * a null pointer must never reach them, then passes its arguments on and turns the helper's
 * outcome into a reply with null_or. What a missing shell means depends on the request: opening or
 * placing something fails, while hiding counts as done and a state query answers that nothing is
 * there. No state is kept here; the helpers own it.
 */
#include "app/commands/twitch.hpp"

#include <array>
#include <optional>

#include "app/dispatch/args.hpp"
#include "app/twitch/twitch.hpp"
#include "app/twitch/twitch_embed.hpp"
#include "app/twitch/twitch_link.hpp"
#include "app/twitch/twitch_multi.hpp"

namespace tovik_sf_lib::commands::twitch {

namespace {

namespace tw = tovik_sf_lib::twitch;

// Used where a command needs the shell to create, place or close a view. Commands that act on a
// page already open word the same condition as that page or viewer not being open.
constexpr const char* kNoShell = "the desktop shell is not there";

// A command's answer: null on success, else the failure's text.
CommandResult null_or(const std::expected<void, std::string>& done) {
  if (!done) return std::unexpected(done.error());
  return nullptr;
}

}  // namespace

// Reads four numbers in the order x, y, width, height from either JSON shape and stops at the
// first problem with an invalid-args text that names the bounds argument. Only shape and type are
// checked, not the range. For example [10, 20, 300, 200] gives x 10, y 20, width 300 and height
// 200, while an array of five numbers is refused whole.
std::expected<webview_embed::Bounds, std::string> read_bounds(const CommandContext& call,
                                                              const nlohmann::json& bounds) {
  std::array<double, 4> numbers{};
  constexpr std::array<const char*, 4> kKeys{"x", "y", "width", "height"};
  const auto invalid = [&](const std::string& why) {
    return std::unexpected(dispatch::invalid_args_text("bounds", call.command, why));
  };
  if (bounds.is_array()) {
    if (bounds.size() != 4) return invalid("expected an array of 4 numbers");
    for (std::size_t k = 0; k < 4; ++k) {
      // is_number accepts integers as well as fractions, so 10 and 10.5 both pass and are
      // converted to double; a number written as a string is refused.
      if (!bounds[k].is_number()) return invalid("expected a number");
      numbers[k] = bounds[k].get<double>();
    }
  } else if (bounds.is_object()) {
    for (std::size_t k = 0; k < 4; ++k) {
      const auto it = bounds.find(kKeys[k]);
      if (it == bounds.end()) return invalid(std::string("missing field `") + kKeys[k] + "`");
      if (!it->is_number()) return invalid("expected a number");
      numbers[k] = it->get<double>();
    }
  } else {
    return invalid("expected a map or an array of 4 numbers");
  }
  // Both branches fill numbers in the order of kKeys, and Bounds takes them by position, so a
  // change to the order of its fields has to be matched here.
  return webview_embed::Bounds{numbers[0], numbers[1], numbers[2], numbers[3]};
}

CommandResult twitch_open(CommandContext& call, const dispatch::args::twitch_open& args) {
  if (call.shell == nullptr) return std::unexpected(kNoShell);
  std::string address;
  // These three pages need no channel, so they open even when none is configured. Any other page
  // value falls through to the configured channel's page.
  if (args.page == "login" || args.page == "inventory" || args.page == "connections") {
    address = tw::twitch_page_url(args.page, "");
  } else {
    const std::string channel = tw::configured_channel();
    if (channel.empty()) return std::unexpected("no Twitch channel configured");
    address = tw::twitch_page_url(std::nullopt, channel);
  }
  return null_or(tw::open_viewer(*call.shell, address));
}

CommandResult twitch_viewer_open(CommandContext& call, const dispatch::args::twitch_viewer_open&) {
  // The null test has to stand first: the short circuit keeps the shell from being dereferenced
  // when it is absent.
  return call.shell != nullptr && tw::find_window(*call.shell, tw::kViewerLabel);
}

CommandResult twitch_close(CommandContext& call, const dispatch::args::twitch_close&) {
  // Without a shell there is no viewer window, so the wanted end state already holds and the reply
  // is success.
  if (call.shell == nullptr) return nullptr;
  return null_or(tw::close_viewer(*call.shell));
}

CommandResult twitch_status(CommandContext&, const dispatch::args::twitch_status&) {
  return tw::current_status().to_value();
}

CommandResult twitch_embed_sync(CommandContext& call, const dispatch::args::twitch_embed_sync& args) {
  // The bounds are read before the shell is looked at, so malformed bounds get the invalid-args
  // answer whether or not a shell exists. args.bounds must hold a value here, as it is
  // dereferenced at once.
  const auto bounds = read_bounds(call, *args.bounds);
  if (!bounds) return std::unexpected(bounds.error());
  if (call.shell == nullptr) return std::unexpected(kNoShell);
  return null_or(twitch_embed::sync(*call.shell, args.page, args.mini.value_or(false), *bounds));
}

CommandResult twitch_embed_navigate(CommandContext& call, const dispatch::args::twitch_embed_navigate& args) {
  if (call.shell == nullptr) return std::unexpected("that page is not open");
  return null_or(twitch_embed::navigate(*call.shell, args.page));
}

CommandResult twitch_embed_hide(CommandContext& call, const dispatch::args::twitch_embed_hide&) {
  if (call.shell != nullptr) twitch_embed::hide(*call.shell);
  return nullptr;
}

CommandResult twitch_embed_close(CommandContext& call, const dispatch::args::twitch_embed_close&) {
  if (call.shell == nullptr) {
    // There is no view to close, but the remembered probe is still dropped, because
    // twitch_embed_state reports the last probe even without a shell.
    twitch_embed::forget_probe();
    return nullptr;
  }
  return null_or(twitch_embed::close(*call.shell));
}

CommandResult twitch_embed_state(CommandContext& call, const dispatch::args::twitch_embed_state&) {
  if (call.shell == nullptr) {
    // Keeps the reply an object, so the page can read present and probe without first asking
    // whether a shell exists.
    dispatch::ReplyJson out = dispatch::ReplyJson::object();
    out["present"] = false;
    out["probe"] = twitch_embed::last_probe().to_value();
    return out;
  }
  return twitch_embed::state(*call.shell);
}

CommandResult twitch_logout(CommandContext& call, const dispatch::args::twitch_logout&) {
  if (call.shell == nullptr) return std::unexpected("the viewer is not open");
  return null_or(twitch_embed::logout(*call.shell));
}

CommandResult twitch_multi_sync(CommandContext& call, const dispatch::args::twitch_multi_sync& args) {
  const auto bounds = read_bounds(call, *args.bounds);
  if (!bounds) return std::unexpected(bounds.error());
  if (call.shell == nullptr) return std::unexpected(kNoShell);
  return null_or(twitch_multi::sync(*call.shell, args.slot, args.channel, *bounds));
}

CommandResult twitch_multi_navigate(CommandContext& call, const dispatch::args::twitch_multi_navigate& args) {
  if (call.shell == nullptr) return std::unexpected("that page is not open");
  return null_or(twitch_multi::navigate(*call.shell, args.slot, args.page, args.channel));
}

CommandResult twitch_multi_play(CommandContext& call, const dispatch::args::twitch_multi_play& args) {
  if (call.shell == nullptr) return std::unexpected("that viewer is not open");
  return null_or(twitch_multi::play(*call.shell, args.slot));
}

CommandResult twitch_multi_state(CommandContext& call, const dispatch::args::twitch_multi_state&) {
  // An empty array rather than an error: no shell means no viewers to list.
  if (call.shell == nullptr) return dispatch::ReplyJson::array();
  return twitch_multi::state(*call.shell);
}

CommandResult twitch_multi_hide(CommandContext& call, const dispatch::args::twitch_multi_hide&) {
  if (call.shell != nullptr) twitch_multi::hide(*call.shell);
  return nullptr;
}

CommandResult twitch_multi_close(CommandContext& call, const dispatch::args::twitch_multi_close& args) {
  // Unlike twitch_embed_close, closing one or all of the multi viewers without a shell is reported
  // as a failure.
  if (call.shell == nullptr) return std::unexpected(kNoShell);
  return null_or(twitch_multi::close_one(*call.shell, args.slot));
}

CommandResult twitch_multi_close_all(CommandContext& call, const dispatch::args::twitch_multi_close_all&) {
  if (call.shell == nullptr) return std::unexpected(kNoShell);
  return null_or(twitch_multi::close_all(*call.shell));
}

CommandResult twitch_link_open(CommandContext& call, const dispatch::args::twitch_link_open& args) {
  if (call.shell == nullptr) return std::unexpected(kNoShell);
  return null_or(twitch_link::open(*call.shell, *call.state, static_cast<std::size_t>(args.index)));
}

CommandResult twitch_link_open_now(CommandContext& call, const dispatch::args::twitch_link_open_now&) {
  return call.shell != nullptr && twitch_link::open_now(*call.shell);
}

CommandResult twitch_link_close(CommandContext& call, const dispatch::args::twitch_link_close&) {
  if (call.shell == nullptr) return nullptr;
  return null_or(twitch_link::close(*call.shell));
}

}  // namespace tovik_sf_lib::commands::twitch
