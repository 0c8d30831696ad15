/*
 * Fetches a bundle of fitted models and measured settings over HTTP, parses and checks it, and
 * keeps the result in one process-wide slot. fetch_model_bundle drives the path: it asks the store
 * whether a fetch is due, posts the request, then runs parse_model_bundle, check_model_bundle and
 * model_bundle_summary before installing. Parsing settles only form and number ranges, while the
 * check decides whether the values may be used, so a bundle must pass both before install. A
 * failure or refusal empties the slot, but a cancelled request leaves it untouched. The store's
 * methods share one mutex, under which readers see either a whole installed bundle or none.
 */
#include "app/bot/models/remote.hpp"

#include <cmath>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "app/context/endpoints.hpp"
#include "app/simulation/fight_calibration.hpp"
#include "app/web_service/web_client.hpp"
#include "core/json/fields.hpp"
#include "core/log.hpp"

namespace tovik_sf_lib::bot::models::remote {
namespace {

namespace json = tovik_sf_core::json;
using json::Reader;
template <typename T>
using Read = json::Result<T>;

const std::shared_ptr<spdlog::logger>& remote_logger() {
  static const auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::models::remote");
  return logger;
}

// Assigns the value of a read or returns its error from the enclosing function, here the field
// lambdas, so a failed read ends the record at once. The do and while wrapper makes it a single
// statement, and tsf_value_ lives only inside it. Its expression is evaluated once, which matters
// because each read moves the reader forward.
#define TSF_REMOTE_TRY_SET(target, expr)                         \
  do {                                                           \
    auto tsf_value_ = (expr);                                    \
    if (!tsf_value_) return std::unexpected(tsf_value_.error()); \
    (target) = std::move(*tsf_value_);                           \
  } while (false)

// The case numbers follow the order of the name list, so a name added in the middle shifts the
// cases and mask bits after it. bias is the one name whose mask bit is clear, and
// remote_fit_usable does not look at it.
Read<Fit> remote_read_fit(Reader& in) {
  Fit fit;
  auto read = json::read_fields(in, "a record", {"a", "b", "samples", "brier_before", "brier_after", "bias"},
                                0b011111, [&](std::size_t index) -> Read<void> {
                                  switch (index) {
                                    case 0:
                                      TSF_REMOTE_TRY_SET(fit.a, json::read_f64(in));
                                      break;
                                    case 1:
                                      TSF_REMOTE_TRY_SET(fit.b, json::read_f64(in));
                                      break;
                                    case 2:
                                      TSF_REMOTE_TRY_SET(fit.samples, json::read_unsigned(in, UINT64_MAX));
                                      break;
                                    case 3:
                                      TSF_REMOTE_TRY_SET(fit.brier_before, json::read_f64(in));
                                      break;
                                    case 4:
                                      TSF_REMOTE_TRY_SET(fit.brier_after, json::read_f64(in));
                                      break;
                                    default:
                                      TSF_REMOTE_TRY_SET(fit.bias, json::read_f64(in));
                                      break;
                                  }
                                  return {};
                                });
  if (!read) return std::unexpected(read.error());
  return fit;
}

// columns, weights, mean and sd are parallel lists in which entry i describes one column. They are
// read independently here, so lists of different lengths still parse; validate_win_model compares
// their sizes before anything is indexed.
Read<WideModel> remote_read_wide(Reader& in) {
  WideModel model;
  auto read = json::read_fields(
      in, "a record",
      {"on_simulator", "columns", "weights", "mean", "sd", "samples", "cv_brier_narrow", "cv_brier_wide"},
      0b11111111, [&](std::size_t index) -> Read<void> {
        switch (index) {
          case 0:
            TSF_REMOTE_TRY_SET(model.on_simulator, json::read_f64(in));
            break;
          case 1:
            TSF_REMOTE_TRY_SET(model.columns, json::read_list<std::string>(in, json::read_text));
            break;
          case 2:
            TSF_REMOTE_TRY_SET(model.weights, json::read_list<double>(in, json::read_f64));
            break;
          case 3:
            TSF_REMOTE_TRY_SET(model.mean, json::read_list<double>(in, json::read_f64));
            break;
          case 4:
            TSF_REMOTE_TRY_SET(model.sd, json::read_list<double>(in, json::read_f64));
            break;
          case 5:
            TSF_REMOTE_TRY_SET(model.samples, json::read_unsigned(in, UINT64_MAX));
            break;
          case 6:
            TSF_REMOTE_TRY_SET(model.cv_brier_narrow, json::read_f64(in));
            break;
          default:
            TSF_REMOTE_TRY_SET(model.cv_brier_wide, json::read_f64(in));
            break;
        }
        return {};
      });
  if (!read) return std::unexpected(read.error());
  return model;
}

Read<Weights> remote_read_weights(Reader& in) {
  Weights weights;
  auto read = json::read_fields(
      in, "a record", {"main", "constitution", "luck", "other"}, 0b1111,
      [&](std::size_t index) -> Read<void> {
        // The pointers must stand in the same order as the names above, since the index of the
        // name picks the target: index 2 is luck in both.
        double* fields[] = {&weights.main, &weights.constitution, &weights.luck, &weights.other};
        TSF_REMOTE_TRY_SET(*fields[index], json::read_f64(in));
        return {};
      });
  if (!read) return std::unexpected(read.error());
  return weights;
}

// Only the form is settled here. Whether the effect is strong enough to be used is decided in
// check_model_bundle, which refuses the whole bundle over a single weak finding.
Read<SettingFinding> remote_read_finding(Reader& in) {
  SettingFinding finding;
  auto read =
      json::read_fields(in, "a record", {"setting", "from", "to", "effect_pct", "stderr_pct", "t", "periods"},
                        0b1111111, [&](std::size_t index) -> Read<void> {
                          switch (index) {
                            case 0:
                              TSF_REMOTE_TRY_SET(finding.setting, json::read_text(in));
                              break;
                            case 1:
                              TSF_REMOTE_TRY_SET(finding.from, json::read_text(in));
                              break;
                            case 2:
                              TSF_REMOTE_TRY_SET(finding.to, json::read_text(in));
                              break;
                            case 3:
                              TSF_REMOTE_TRY_SET(finding.effect_pct, json::read_f64(in));
                              break;
                            case 4:
                              TSF_REMOTE_TRY_SET(finding.stderr_pct, json::read_f64(in));
                              break;
                            case 5:
                              TSF_REMOTE_TRY_SET(finding.t, json::read_f64(in));
                              break;
                            default:
                              TSF_REMOTE_TRY_SET(finding.periods, json::read_unsigned(in, UINT32_MAX));
                              break;
                          }
                          return {};
                        });
  if (!read) return std::unexpected(read.error());
  return finding;
}

// A member whose null reads as empty, as the nullable members read it as none.
template <typename T, typename ReadValue>
Read<void> remote_read_or_empty(Reader& in, T& field, ReadValue&& read_value) {
  // There are three outcomes: a reader error is passed on, a null resets the field, and otherwise
  // the value is read. The field is assigned only after a successful read, so a failed one leaves
  // it as it was.
  auto null = json::take_null(in);
  if (!null) return std::unexpected(null.error());
  if (*null) {
    field = T{};
    return {};
  }
  auto value = read_value(in);
  if (!value) return std::unexpected(value.error());
  field = std::move(*value);
  return {};
}

// The one map of the document whose repeated keys are not an error: the later entry wins.
Read<std::map<std::string, Weights>> remote_read_by_class(Reader& in) {
  if (in.peek_ws() != '{') return std::unexpected(in.peek_error("expected an object"));
  in.bump();
  // This object is walked by hand, so it must count its own nesting level, and enter can fail. The
  // matching leave comes after the last entry; the error returns skip it because parsing stops
  // there.
  if (auto level = in.enter(); !level) return std::unexpected(level.error());
  std::map<std::string, Weights> by_class;
  bool first = true;
  while (true) {
    auto key = in.map_next_key(first);
    if (!key) return std::unexpected(key.error());
    if (!*key) break;
    // The key gets its own string before the value is read, so the name no longer depends on the
    // reader while that moves on through the weights.
    std::string name(**key);
    auto weights = remote_read_weights(in);
    if (!weights) return std::unexpected(weights.error());
    by_class.insert_or_assign(std::move(name), *weights);
  }
  in.leave();
  return by_class;
}

#undef TSF_REMOTE_TRY_SET

// Both coefficients must lie within -10 to 10, ends included, and the fit must rest on at least
// one sample. The two Brier scores only have to be finite: a fit that scored worse afterwards is
// not turned away here.
bool remote_fit_usable(const Fit& fit) {
  const auto in_range = [](double v) { return std::isfinite(v) && v >= -10 && v <= 10; };
  return in_range(fit.a) && in_range(fit.b) && fit.samples != 0 && std::isfinite(fit.brier_before) &&
         std::isfinite(fit.brier_after);
}

// Each weight must lie within 0 to 100 and at least one must be above 0. So 0, 0, 1, 0 passes,
// while four zeros are refused, as they would rank nothing.
bool remote_weights_usable(const Weights& w) {
  double sum = 0;
  for (const double v : {w.main, w.constitution, w.luck, w.other}) {
    if (!std::isfinite(v) || v < 0 || v > 100) return false;  // -0.0 < 0 is false, so it counts as 0
    sum += v;
  }
  return sum > 0;
}

// Returns the reason for refusal, or none when the model may be used. The structure is checked
// before the scores, so a model failing both is reported for its structure.
std::optional<std::string> remote_check_wide(const WideModel& model) {
  if (!validate_win_model(model))
    return std::string("the wide model names columns this build cannot produce");
  // A lower Brier score is better, and the wide model must be strictly lower: 0.20 against 0.21
  // passes, 0.21 against 0.21 does not.
  if (!std::isfinite(model.cv_brier_wide) || !std::isfinite(model.cv_brier_narrow) ||
      !(model.cv_brier_wide < model.cv_brier_narrow)) {
    return fmt::format(
        "the wide model scored {:.5f} against the plain fit's {:.5f} on characters it had never seen, so it "
        "has not earned its place",
        model.cv_brier_wide, model.cv_brier_narrow);
  }
  return std::nullopt;
}

// Holds the hook that testing::set_fetch_adjustment stores and fetch_model_bundle calls. It starts
// empty, which means no adjustment. Nothing here locks it, so it has to be set while no fetch is
// running.
std::function<void(tovik_sf_core::http::HttpClientOptions&)>& remote_fetch_adjustment() {
  static std::function<void(tovik_sf_core::http::HttpClientOptions&)> adjust;
  return adjust;
}

}  // namespace

// Gives either a complete bundle or the error as text, never a half-filled bundle. The mask is 0,
// so no name is marked in it; a missing shape keeps the default of Bundle and is left for
// check_model_bundle to judge.
std::expected<Bundle, std::string> parse_model_bundle(std::string_view body) {
  Bundle bundle;
  Reader in(body, kBundleDepthBudget);
  auto read = json::read_fields(
      in, "a record",
      {"shape", "version", "arena", "dungeon", "wide", "arena_wide", "item", "item_by_class", "settings"}, 0,
      [&](std::size_t index) -> Read<void> {
        // shape and version: null means absent; item_by_class and settings must be there when named.
        switch (index) {
          case 0:
          case 1: {
            auto null = json::take_null(in);
            if (!null) return std::unexpected(null.error());
            if (*null) return {};
            // The limit differs by field: shape is held to 32 bits, so the cast below cannot cut
            // anything off, while version may use all 64.
            auto number = json::read_unsigned(in, index == 0 ? UINT32_MAX : UINT64_MAX);
            if (!number) return std::unexpected(number.error());
            if (index == 0) {
              bundle.shape = static_cast<std::uint32_t>(*number);
            } else {
              bundle.version = *number;
            }
            return {};
          }
          case 2:
            return json::read_nullable(in, bundle.arena, remote_read_fit);
          case 3:
            return json::read_nullable(in, bundle.dungeon, remote_read_fit);
          case 4:
            return json::read_nullable(in, bundle.wide, remote_read_wide);
          case 5:
            return json::read_nullable(in, bundle.arena_wide, remote_read_wide);
          case 6:
            return json::read_nullable(in, bundle.item, remote_read_weights);
          case 7:
            return remote_read_or_empty(in, bundle.item_by_class, remote_read_by_class);
          default:
            return remote_read_or_empty(in, bundle.settings, [](Reader& r) {
              return json::read_list<SettingFinding>(r, remote_read_finding);
            });
        }
      });
  if (!read) return std::unexpected(read.error().to_string());
  // The text must also end properly after the object, so a good bundle followed by other content
  // is refused.
  if (auto end = in.finish(); !end) return std::unexpected(end.error().to_string());
  return bundle;
}

bool is_known_feature_column(std::string_view name) {
  // The arena's own lookup is the one list of names; any fight's features answer whether it knows one.
  return simulation::feature_column(name, simulation::Features{}).has_value();
}

bool validate_win_model(const WideModel& model) {
  const auto n = model.columns.size();
  // The sizes have to agree before the loop, which uses one index for all four lists and would
  // otherwise read past the end of a shorter one.
  if (model.weights.size() != n || model.mean.size() != n || model.sd.size() != n) return false;
  if (!std::isfinite(model.on_simulator)) return false;
  for (std::size_t i = 0; i < n; ++i) {
    // Besides infinities and NaN this refuses a spread that is zero, negative or tiny: 0.0000005
    // fails and 0.000001 is just accepted.
    if (!std::isfinite(model.sd[i]) || model.sd[i] < 0.000001) return false;
    if (!std::isfinite(model.weights[i]) || !std::isfinite(model.mean[i])) return false;
    if (!is_known_feature_column(model.columns[i])) return false;
  }
  return true;
}

// Returns the first reason for refusal, or none. Shape comes first, because a bundle of another
// shape may not mean the same by its fields. One bad part refuses the whole bundle; nothing is
// installed in part.
std::optional<std::string> check_model_bundle(const Bundle& bundle) {
  if (bundle.shape != kBundleShape)
    return fmt::format("it is shape {}, and this build speaks shape {}", bundle.shape, kBundleShape);
  if (bundle.arena && !remote_fit_usable(*bundle.arena))
    return std::string("the arena fit is not a fit this build would use");
  if (bundle.dungeon && !remote_fit_usable(*bundle.dungeon))
    return std::string("the dungeon fit is not a fit this build would use");
  if (bundle.wide) {
    if (auto refused = remote_check_wide(*bundle.wide)) return refused;
  }
  if (bundle.arena_wide) {
    if (auto refused = remote_check_wide(*bundle.arena_wide)) return fmt::format("arena_wide: {}", *refused);
  }
  if (bundle.item && !remote_weights_usable(*bundle.item))
    return std::string("the item weights are not weights");
  for (const auto& [key, weights] : bundle.item_by_class) {
    if (!remote_weights_usable(weights)) return fmt::format("the item weights for {} are not weights", key);
  }
  for (const auto& finding : bundle.settings) {
    // A finding needs a name, a positive standard error, at least 10 periods and a t of 3.76 or
    // more in either direction: t -4.1 over 12 periods passes, t 3.5 does not. t is taken as sent
    // and is not compared with effect_pct / stderr_pct.
    if (finding.setting.empty() || !std::isfinite(finding.effect_pct) || !std::isfinite(finding.stderr_pct) ||
        !(finding.stderr_pct > 0) || !std::isfinite(finding.t) || !(std::fabs(finding.t) >= 3.76) ||
        finding.periods < 10) {
      return fmt::format("the finding about {} is not a measurement this build would repeat",
                         finding.setting);
    }
  }
  return std::nullopt;
}

// Lists only the parts that are present, in a fixed order. Version 7 with an arena fit from 1200
// samples and item weights gives "bundle 7 with arena from 1200 fights, item weights".
std::string model_bundle_summary(const Bundle& bundle) {
  std::vector<std::string> pieces;
  if (bundle.arena) pieces.push_back(fmt::format("arena from {} fights", bundle.arena->samples));
  if (bundle.dungeon) pieces.push_back(fmt::format("dungeon from {} fights", bundle.dungeon->samples));
  if (bundle.wide) pieces.push_back(fmt::format("{} column arena model", bundle.wide->columns.size()));
  if (bundle.arena_wide)
    pieces.push_back(
        fmt::format("{} column arena model for the current simulator", bundle.arena_wide->columns.size()));
  if (bundle.item) pieces.emplace_back("item weights");
  if (!bundle.item_by_class.empty())
    pieces.push_back(fmt::format("item weights for {} class(es)", bundle.item_by_class.size()));
  if (!bundle.settings.empty())
    pieces.push_back(fmt::format("{} measured setting(s)", bundle.settings.size()));
  if (pieces.empty())
    return fmt::format("bundle {} holds no model; the raw rules stay in force", bundle.version);
  return fmt::format("bundle {} with {}", bundle.version, fmt::join(pieces, ", "));
}

// ---- the slot ----

ModelStore REMOTE_MODELS;

// Takes no lock itself: its callers already hold mutex_, which also guards clock_. A clock that
// was set replaces the steady clock for both the stamping and the comparing of since_.
std::chrono::steady_clock::time_point ModelStore::now() const {
  return clock_ ? clock_() : std::chrono::steady_clock::now();
}

// An empty store is due at once. Otherwise the wait runs from the last install or forget, with one
// length after a success and another after a failure.
bool ModelStore::fetch_due() const {
  std::lock_guard lock(mutex_);
  if (state_ == State::Empty) return true;
  const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now() - since_);
  // Time is cut to whole seconds, so 59.9 s counts as 59. A clock that has gone backwards counts
  // as no time passed.
  const auto passed = elapsed.count() < 0 ? std::chrono::seconds(0) : elapsed;
  return passed >= (state_ == State::Installed ? kInstalledFor : kUnavailableFor);
}

// Takes the bundle as it is, without checking it, so the caller must have run check_model_bundle
// first. An earlier bundle is replaced and the waiting time starts again.
void ModelStore::install(Bundle bundle, const std::string& summary) {
  std::lock_guard lock(mutex_);
  bundle_ = std::move(bundle);
  state_ = State::Installed;
  since_ = now();
  remote_logger()->info("Models fetched: {}", summary);
}

// Drops an installed bundle as well, so after a failed refresh readers get no models instead of
// the old ones. Stamping since_ makes the next attempt wait for kUnavailableFor.
void ModelStore::forget() {
  std::lock_guard lock(mutex_);
  bundle_.reset();
  state_ = State::Unavailable;
  since_ = now();
}

// Calls back with the bundle, or with null when none is installed. The pointer holds only during
// the call, because a later install or forget replaces what it points to. The lock is held
// throughout, so a slow callback holds up the other users of the store.
void ModelStore::read(const std::function<void(const Bundle*)>& read) const {
  std::lock_guard lock(mutex_);
  read(state_ == State::Installed && bundle_ ? &*bundle_ : nullptr);
}

ModelStore::State ModelStore::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

// Weights for the class itself win over the general ones. None comes back when nothing is
// installed, or when the bundle has neither an entry for the class nor general weights.
std::optional<Weights> ModelStore::item_weights(std::uint8_t class_number) const {
  std::lock_guard lock(mutex_);
  if (state_ != State::Installed || !bundle_) return std::nullopt;
  // The map is keyed by the class number as plain decimal text, so class 12 looks up "12". Four
  // characters are enough, as the largest value, 255, has three digits. format_to_n adds no
  // terminator, hence the string is built up to end.out.
  char key[4];
  const auto end = fmt::format_to_n(key, sizeof key, "{}", class_number);
  if (const auto it = bundle_->item_by_class.find(std::string(key, end.out));
      it != bundle_->item_by_class.end())
    return it->second;
  return bundle_->item;
}

void ModelStore::set_clock(Clock clock) {
  std::lock_guard lock(mutex_);
  clock_ = std::move(clock);
}

// Returns to the state in which a fetch is due immediately. A clock set earlier stays in place.
void ModelStore::reset() {
  std::lock_guard lock(mutex_);
  state_ = State::Empty;
  bundle_.reset();
  since_ = {};
}

// ---- the fetch ----

std::string refused_fetch_text(int status, std::string_view body) {
  // This default stays when the body is not JSON, is not an object, or has no text under "error".
  // A body of {"error":"busy"} makes the message end in ": busy".
  std::string reason = "no reason given";
  if (const auto value = account::read_answer_json(body); value && value->is_object()) {
    if (const auto error = value->find("error"); error != value->end() && error->is_string())
      reason = error->get<std::string>();
  }
  const auto phrase = tovik_sf_core::http::reason_phrase(status);
  return fmt::format("{} {}: {}", status, phrase.empty() ? "<unknown status code>" : phrase, reason);
}

void fetch_model_bundle(std::stop_token stop) {
  if (!REMOTE_MODELS.fetch_due()) return;
  namespace http = tovik_sf_core::http;
  // Logs the reason and clears the slot. It returns nothing, so "return failed(...)" does both and
  // leaves the function in one statement.
  const auto failed = [](const std::string& why) {
    remote_logger()->info("The models could not be fetched: {}. The raw rules stay in force.", why);
    REMOTE_MODELS.forget();
  };

  http::HttpClientOptions options;
  options.request_timeout = kFetchTimeout;
  options.connect_timeout = kFetchTimeout;
  // As the web-service client: up to ten, never to http, credentials to the first host only.
  options.follow_redirects = true;
  options.max_body_bytes = kMaxBundleBytes;
  // The environment's proxy, read as for every call to the maker's service.
  options.proxy = account::web_proxy_from_environment(context::kMakerServiceHost);
  // Runs after all the options are set and before the client is built, so the hook can override
  // each of them.
  if (const auto& adjust = remote_fetch_adjustment()) adjust(options);
  std::optional<http::HttpClient> client;
  try {
    // Building the client can throw. The optional lets it be built inside the try block and still
    // be used after it.
    client.emplace(std::move(options));
  } catch (const std::exception& e) {
    return failed(fmt::format("no http client: {}", e.what()));
  }

  http::HttpRequest request;
  request.method = http::Method::Post;
  request.url = fmt::format("{}/api/models", context::kMakerServiceBase);
  request.headers.push_back({"content-type", "application/json"});
  request.body = "{}";
  auto answer = client->send(request, stop);
  if (!answer) {
    // Neither the slot nor since_ is touched, so a bundle already installed stays and the fetch is
    // still due at the next call.
    if (answer.error().kind == http::HttpErrorKind::Cancelled) return;  // the caller left: nothing changes
    // Once the head is in, what is missing is the body: a refusal is told by its status, an answer
    // by the bundle that could not be read.
    if (answer.error().head_received) {
      const int status = answer.error().status;
      // The body never arrived in full, so an empty one is passed and the text falls back to "no
      // reason given".
      if (status < 200 || status > 299) return failed(refused_fetch_text(status, {}));
      return failed(fmt::format("the bundle did not parse: {}", answer.error().message));
    }
    return failed(fmt::format("the server could not be reached: {}", answer.error().message));
  }
  if (answer->status < 200 || answer->status > 299) {
    return failed(refused_fetch_text(answer->status, answer->body));
  }
  auto bundle = parse_model_bundle(answer->body);
  if (!bundle) return failed(fmt::format("the bundle did not parse: {}", bundle.error()));
  // A bundle that parsed but fails the check is logged as a warning, where a failed fetch is only
  // information. Both end with an empty slot and the same wait.
  if (auto refused = check_model_bundle(*bundle)) {
    remote_logger()->warn("The models arrived and were refused: {}. The raw rules stay in force.", *refused);
    REMOTE_MODELS.forget();
    return;
  }
  // The summary has to be made first, because the next line moves the bundle away.
  const auto summary = model_bundle_summary(*bundle);
  REMOTE_MODELS.install(std::move(*bundle), summary);
}

namespace testing {
// Passing an empty function removes the adjustment again, since the fetch tests the hook before
// calling it.
void set_fetch_adjustment(std::function<void(tovik_sf_core::http::HttpClientOptions&)> adjust) {
  remote_fetch_adjustment() = std::move(adjust);
}
}  // namespace testing

}  // namespace tovik_sf_lib::bot::models::remote
