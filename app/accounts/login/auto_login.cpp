/*
 * Saved accounts are logged in here, either all together or, later, one after another for those
 * whose server could not be reached. Each account becomes a LoginJob, login_saved_account turns it
 * into sessions or an error, and the sessions gathered from the successful logins go to
 * auto_login_worker in one batch. Two pieces of process-wide state link the calls: a flag that
 * admits one full run at a time, and the set of user names still out. The full run fills and
 * clears that set; the retry drops names no longer saved from it and tries the rest again.
 */
#include "app/accounts/login/auto_login.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "app/accounts/credentials.hpp"
#include "app/runtime/process_start.hpp"
#include "core/log.hpp"
#include "core/session.hpp"
#include "core/sso.hpp"

namespace tovik_sf_lib::login {

using tovik_sf_core::GameError;
namespace session = tovik_sf_core::session;

namespace {

const std::shared_ptr<spdlog::logger>& commands_log() {
  static const auto instance = tovik_sf_core::log::get("tovik_sf_lib::app_settings::commands");
  return instance;
}
const std::shared_ptr<spdlog::logger>& base_log() {
  static const auto instance = tovik_sf_core::log::get("tovik_sf_lib::app_settings");
  return instance;
}

// The one kind of failure that is repeated. It decides both whether a login gets another attempt
// and whether the account stays in the still-out set.
bool is_connection_error(const GameError& error) {
  return error.kind() == GameError::Kind::ConnectionError;
}

// names is touched only with mutex held. The functions below hand out copies, so a caller's list
// can be out of date by the time it is used.
struct StillOut {
  std::mutex mutex;
  std::set<std::string> names;
};
StillOut& still_out_set() {
  static StillOut instance;
  return instance;
}

std::atomic<bool>& auto_login_running() {
  static std::atomic<bool> running{false};
  return running;
}

// The proxy is looked up while the job is built, so all attempts of one login use the same
// options.
LoginJob job_for(const credentials::SavedAccount& account) {
  return {account.username, account.password, account.server_url, game_http_client_for(account.username)};
}

}  // namespace

namespace still_out {
// Passing true means "do not try again", not always "logged in": callers also pass it for an
// account that failed for a reason other than the connection.
void mark(std::string_view username, bool logged_in) {
  auto& s = still_out_set();
  std::lock_guard lock(s.mutex);
  if (logged_in)
    s.names.erase(std::string(username));
  else
    s.names.insert(std::string(username));
}
std::vector<std::string> list() {
  auto& s = still_out_set();
  std::lock_guard lock(s.mutex);
  return {s.names.begin(), s.names.end()};
}
// Erasing and listing share one lock, so no mark can slip in between. With names {a, b} and saved
// {b, c} the answer is {b}: c is not added. An empty `saved` clears the set.
std::vector<std::string> matching(const std::set<std::string>& saved) {
  auto& s = still_out_set();
  std::lock_guard lock(s.mutex);
  std::erase_if(s.names, [&](const std::string& name) { return !saved.contains(name); });
  return {s.names.begin(), s.names.end()};
}
}  // namespace still_out

// A job with a server address is a direct login, one without is a single sign-on. The single
// direct session is wrapped in a vector so that both ways give the same result type. On the third
// attempt the `attempt < kLoginAttempts` test fails, so the last connection error is returned
// without another sleep.
LoginOutcome login_saved_account(const LoginJob& job) {
  for (int attempt = 1;; ++attempt) {
    const LoginJob copy = job;
    std::expected<std::vector<session::Session>, GameError> result;
    if (copy.server_url) {
      auto opened = session::open_direct_session(copy.options, copy.username, copy.password, *copy.server_url,
                                                 environment());
      if (opened) {
        std::vector<session::Session> one;
        one.push_back(std::move(*opened));
        result = std::move(one);
      } else {
        result = std::unexpected(opened.error());
      }
    } else {
      result = tovik_sf_core::sso::login_sso_account(copy.username, copy.password, copy.options, clock());
      // The sign-on call is given only the clock, so its sessions get their environment here; the
      // direct opener takes it as an argument.
      if (result)
        for (auto& s : *result)
          s.env = environment();
    }
    if (!result && is_connection_error(result.error()) && attempt < kLoginAttempts) {
      base_log()->info("Login for {} could not reach the server (attempt {} of {}); trying again",
                       copy.username, attempt, kLoginAttempts);
      environment().clock->sleep_for(std::chrono::seconds(attempt * 2), {});
      continue;
    }
    return {copy.username, std::move(result)};
  }
}

std::expected<std::vector<LoggedInCharacter>, std::string> auto_login_all(AppState& state) {
  auto& running = auto_login_running();
  // exchange tests and sets in one step, so two callers cannot both find the flag clear. A refused
  // call returns before `ended` exists and therefore leaves the other run's flag alone.
  if (running.exchange(true)) return std::unexpected(std::string(kAutoLoginRunning));
  struct Ended {
    std::atomic<bool>& running;
    ~Ended() { running = false; }
  } ended{running};

  const auto accounts = credentials::load_migrated();
  if (!accounts || accounts->empty()) return std::unexpected("No saved credentials found");

  // Each login on a thread of its own, so a command waiting on the pool cannot hold them up; the
  // results arrive in the order the logins end.
  struct Finished {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::optional<LoginOutcome>> outcomes;  // none: the login ended with an exception
  };
  // Shared with the detached threads, which keep it alive even if this function leaves before they
  // have finished.
  auto finished = std::make_shared<Finished>();
  for (const auto& account : *accounts) {
    std::thread([job = job_for(account), finished] {
      process_start::prepare_thread("auto-login");
      std::optional<LoginOutcome> outcome;
      try {
        outcome = login_saved_account(job);
      } catch (const std::exception& e) {
        commands_log()->warn("Auto-login task failed: {}", e.what());
      }
      // An outcome is pushed after a caught exception too, as an empty optional. The loop below
      // waits for one outcome per account and would never end if a login pushed none.
      std::lock_guard lock(finished->mutex);
      finished->outcomes.push_back(std::move(outcome));
      finished->changed.notify_all();
    }).detach();
  }

  std::vector<std::pair<std::string, session::Session>> batch;
  std::optional<std::string> first_failure;
  for (std::size_t done = 0; done < accounts->size(); ++done) {
    std::optional<LoginOutcome> outcome;
    {
      std::unique_lock lock(finished->mutex);
      finished->changed.wait(lock, [&] { return !finished->outcomes.empty(); });
      outcome = std::move(finished->outcomes.front());
      finished->outcomes.pop_front();
    }
    if (!outcome) continue;
    if (outcome->result) {
      still_out::mark(outcome->username, true);
      for (auto& s : *outcome->result)
        batch.emplace_back(outcome->username, std::move(s));
      continue;
    }
    const auto& error = outcome->result.error();
    auto message = fmt::format("Login failed for {}: {}", outcome->username, error.to_string());
    commands_log()->warn("{}", message);
    // Only an unreachable server puts the name in the set. Any other failure takes it out, in case
    // an earlier run had left it there.
    if (is_connection_error(error)) {
      still_out::mark(outcome->username, false);
      commands_log()->info("{} will be tried again in the background until it is in", outcome->username);
    } else {
      still_out::mark(outcome->username, true);
    }
    if (!first_failure) first_failure = std::move(message);
  }
  // One session is enough for the run to count as successful; failures are then only logged. The
  // failure reported otherwise is the first to arrive, which need not be the first saved
  // account's.
  if (batch.empty())
    return std::unexpected(first_failure ? *first_failure : std::string("All logins failed"));
  return auto_login_worker(state, std::move(batch));
}

// These logins run one after another on the caller's thread. The saved credentials are not even
// loaded when nothing is still out.
nlohmann::ordered_json retry_the_accounts_still_out(AppState& state) {
  auto reply = [](std::vector<LoggedInCharacter> added, std::size_t count) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["added"] = to_json(added);
    out["still_out"] = count;
    return out;
  };
  if (still_out::list().empty()) return reply({}, 0);
  const auto accounts = credentials::load_migrated();
  if (!accounts) {
    still_out::matching({});
    return reply({}, 0);
  }
  std::set<std::string> saved;
  for (const auto& account : *accounts)
    saved.insert(account.username);
  const auto names = still_out::matching(saved);
  if (names.empty()) return reply({}, 0);
  const std::set<std::string> retry(names.begin(), names.end());

  std::vector<std::pair<std::string, session::Session>> batch;
  for (const auto& account : *accounts) {
    if (!retry.contains(account.username)) continue;
    auto outcome = login_saved_account(job_for(account));
    if (outcome.result) {
      commands_log()->info("{} is in — it was tried again after the server came back", outcome.username);
      still_out::mark(outcome.username, true);
      for (auto& s : *outcome.result)
        batch.emplace_back(outcome.username, std::move(s));
    } else if (!is_connection_error(outcome.result.error())) {
      // A connection error reaches neither branch, so its name stays in the set for the next call.
      still_out::mark(outcome.username, true);
      commands_log()->warn("{} will not be tried again: {}", outcome.username,
                           outcome.result.error().to_string());
    }
  }
  std::vector<LoggedInCharacter> added;
  if (!batch.empty()) added = auto_login_worker(state, std::move(batch));
  // The set is counted again after the marks: of three names, one logged in, one refused and one
  // unreachable leave a count of 1.
  return reply(std::move(added), still_out::list().size());
}

}  // namespace tovik_sf_lib::login
