/*
 * Opens one window on the web client of a character's server and passes the account between the
 * bot and that window. open parks the account through account_handover, creates the window and
 * registers a destroyed listener; that listener runs watch_close on a thread of its own, and
 * watch_close restarts the account. close only destroys the window and leaves the restart to the
 * listener. The watcher threads sit in one process-wide list, which join_close_watchers or the
 * list's destructor waits on.
 */
#include "app/twitch/twitch_link.hpp"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "app/accounts/character_key.hpp"
#include "app/context/outside_addresses.hpp"
#include "app/runtime/process_start.hpp"
#include "app/twitch/twitch.hpp"
#include "app/twitch/webview_embed.hpp"
#include "core/log.hpp"
#include "core/misc.hpp"
#include "core/protocol_settings.hpp"
#include "core/utf8.hpp"

namespace tovik_sf_lib::twitch_link {

namespace {

const std::shared_ptr<spdlog::logger>& logger() {
  static const auto made = tovik_sf_core::log::get("tovik_sf_lib::twitch_link");
  return made;
}

bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}

// "s", one to three digits, ".", then the family's domain.
bool numbered_family_host(std::string_view host, std::string_view domain) {
  // The length test comes first so that host[0] and the first character after it can be read. With
  // the domain "example.net", "s12.example.net" leaves digits at 2 and rest at ".example.net". The
  // caller lowers both texts beforehand, since the comparison is exact.
  if (host.size() < 2 || host[0] != 's') return false;
  std::size_t digits = 0;
  while (1 + digits < host.size() && is_ascii_digit(host[1 + digits]))
    ++digits;
  if (digits < 1 || digits > 3) return false;
  const std::string_view rest = host.substr(1 + digits);
  // Comparing the lengths first guarantees that rest[0] exists, and it refuses a host that merely
  // continues past the domain, such as "s1.example.net.other".
  return rest.size() == domain.size() + 1 && rest[0] == '.' && rest.substr(1) == domain;
}

// Two openings at once would both park the bot; the loser's restart would free it while the other
// window holds the account.
std::mutex& open_lock() {
  static std::mutex made;
  return made;
}

// The close watchers still to be joined. A finished one is joined when the next starts; the rest
// at the end of the process, so no restart outlives the state it works on.
class CloseWatchers {
 public:
  // Destroying a std::thread that is still joinable terminates the process, so the threads are
  // joined before the members go.
  ~CloseWatchers() { join_all(); }

  void start(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    // The flag is set after the work has returned, so joining here waits only for a thread that is
    // about to end, although the mutex is held. Unfinished watchers stay in the list.
    std::erase_if(running_, [](Watcher& w) {
      if (!w.done->load()) return false;
      w.thread.join();
      return true;
    });
    // The flag lives on the heap, shared by the thread and its list entry, because entries move
    // when the vector grows or erases; a flag inside the entry would change its address under the
    // running thread.
    auto done = std::make_shared<std::atomic<bool>>(false);
    running_.push_back({std::thread([work = std::move(work), done] {
                          work();
                          done->store(true);
                        }),
                        done});
  }

  void join_all() {
    std::vector<Watcher> taken;
    {
      // The list is emptied under the lock but joined outside it, so a window closing meanwhile
      // can still start its watcher. A watcher started after the swap is not waited for here.
      std::lock_guard lock(mutex_);
      taken.swap(running_);
    }
    for (auto& w : taken)
      if (w.thread.joinable()) w.thread.join();
  }

 private:
  struct Watcher {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex mutex_;
  std::vector<Watcher> running_;
};

CloseWatchers& close_watchers() {
  static CloseWatchers made;
  return made;
}

}  // namespace

std::string game_window_url(std::string_view server_url) {
  std::string_view rest = server_url;
  if (const auto scheme_end = rest.find("://"); scheme_end != std::string_view::npos)
    rest = rest.substr(scheme_end + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
  std::string_view host = rest;
  // Only an all-digit tail counts as a port, so "[::1]" is not cut at its last colon.
  if (const auto colon = rest.rfind(':'); colon != std::string_view::npos && colon + 1 < rest.size()) {
    const std::string_view port = rest.substr(colon + 1);
    bool digits = true;
    for (const char c : port)
      digits = digits && is_ascii_digit(c);
    if (digits) host = rest.substr(0, colon);
  }
  const auto addresses = context::outside_addresses();
  if (host.empty() || host.find('.') == std::string_view::npos) return addresses.game_site;

  const std::string lower = tovik_sf_core::ascii_lower(host);
  const std::string domain =
      tovik_sf_core::ascii_lower(tovik_sf_core::protocol_settings::current()->private_family_domain);
  // Must come before the rule below, which would strip the numbered label from a family host. The
  // comparison uses the lowered host, while the address keeps the spelling it was given.
  if (lower == domain || lower == tovik_sf_core::ascii_lower(addresses.private_play_host) ||
      numbered_family_host(lower, domain))
    return fmt::format("https://{}/", host);

  const auto dot = host.find('.');
  const std::string_view first = host.substr(0, dot);
  const std::string_view after = host.substr(dot + 1);
  bool first_has_digit = false;
  for (const char c : first)
    first_has_digit = first_has_digit || is_ascii_digit(c);
  // A first label with a digit is dropped only if what remains still has a dot: "w27.net" stays
  // whole, because "net" alone is no site.
  if (after.find('.') != std::string_view::npos && first_has_digit) return fmt::format("https://{}/", after);
  return fmt::format("https://{}/", host);
}

std::expected<void, std::string> open(Shell& app, AppState& state, std::size_t index,
                                      const account_handover::HandoverEnv& env) {
  std::lock_guard serial(open_lock());
  // An open window is raised and counts as success whatever index was asked for; nothing is parked
  // for the second request.
  if (twitch::find_window(app, kWindowLabel)) {
    twitch::raise_window(app, kWindowLabel);
    return {};
  }
  std::string key;
  std::string character_key;
  std::string address;
  {
    // Everything needed is copied while the lock is held, so nothing below refers into a session
    // list that may change afterwards.
    std::shared_lock lock(state.sessions->lock);
    const auto& infos = state.sessions->list.infos;
    if (index >= infos.size() || !infos[index]) return std::unexpected(std::string("no account is selected"));
    const SessionInfo& info = *infos[index];
    key = account_handover::handover_key(info.login_name, info.server);
    character_key = account::character_key(info.server, info.login_name);
    address = game_window_url(info.server);
  }
  // From here on each failing return restarts the account first; otherwise it would stay parked
  // with no window whose closing could bring it back.
  account_handover::handover_park(state, index, key, env);
  if (!webview_embed::parses_as_url(address)) {
    account_handover::handover_restart(state, key, index, "that address could not be opened", env);
    return std::unexpected(fmt::format("that is not a URL the window can open: {}", address));
  }
  const WindowSpec spec =
      twitch::outside_window(kWindowLabel, address, "Tovik SF: Shakes & Fidget", 1240, 900);
  if (auto made = app.create_window(spec); !made) {
    account_handover::handover_restart(state, key, index, "the window could not be opened", env);
    return std::unexpected(fmt::format("could not open the game window: {}", made.error()));
  }
  (void)app.on_window_close_requested(kWindowLabel, [&app] { (void)app.destroy_window(kWindowLabel); });
  (void)app.on_window_destroyed(kWindowLabel, [state, key, index, env] {
    // The listener runs on the main thread and never waits: the restart runs on its own thread.
    close_watchers().start([state, key, index, env] {
      process_start::prepare_thread("twitch-link-close");
      watch_close(state, key, index, env);
    });
  });
  logger()->info("Twitch link: opened {} for {}; the account is the window's until it closes",
                 tovik_sf_core::utf8::for_log_line(address), character_key);
  return {};
}

bool open_now(Shell& app) {
  return twitch::find_window(app, kWindowLabel);
}

std::expected<void, std::string> close(Shell& app) {
  if (!twitch::find_window(app, kWindowLabel)) return {};
  if (auto destroyed = app.destroy_window(kWindowLabel); !destroyed)
    return std::unexpected(fmt::format("could not close the game window: {}", destroyed.error()));
  return {};
}

void join_close_watchers() {
  close_watchers().join_all();
}

// The arguments are taken by value because the call runs on a watcher thread, long after open has
// returned.
void watch_close(AppState state, std::string key, std::size_t index, account_handover::HandoverEnv env) {
  account_handover::handover_restart(state, key, index, "the window was closed", env);
}

}  // namespace tovik_sf_lib::twitch_link
