/*
 * Turns the autopilot state into JSON text and back, compares two states, and appends to the
 * state's bounded log. Writing walks the state once and puts each piece straight into one string
 * through a small writer that tracks commas and indentation. Reading pulls tokens from a single
 * Reader: the object helper matches each key to an index, a switch on that index fills the member,
 * and the first error travels up as a result value and ends the whole read. Enum names are held in
 * tables whose order has to follow the enumerators, and the names written must be those the reader
 * accepts. An optional that is empty is written as null and comes back empty.
 */
#include "app/bot/settings_autopilot/zustand.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cmath>
#include <iterator>
#include <span>

#include "app/config/bot_config_json.hpp"
#include "core/json/append_string.hpp"
#include "core/json/dom.hpp"
#include "core/json/reader.hpp"
#include "core/log.hpp"
#include "core/rfc3339.hpp"
#include "core/utf8.hpp"

namespace tovik_sf_lib::bot::settings_autopilot {

namespace json = tovik_sf_core::json;

// These texts go into the saved state and are looked up again in kStateQuelleNames; changing one
// alone makes saved entries unreadable, because an unlisted name is a read error.
std::string_view quelle_name(Quelle value) {
  switch (value) {
    case Quelle::waechter:
      return "waechter";
    case Quelle::grundlinie:
      return "grundlinie";
    case Quelle::versuch:
      return "versuch";
  }
  // Reached only by a value outside the enumerators; it still gives a name the reader accepts.
  return "waechter";
}

// The counterpart for reading is kStateUrteilNames, which must hold the same four spellings.
std::string_view urteil_name(Urteil value) {
  switch (value) {
    case Urteil::Behalten:
      return "Behalten";
    case Urteil::Zurueck:
      return "Zurueck";
    case Urteil::Schaden:
      return "Schaden";
    case Urteil::Abgebrochen:
      return "Abgebrochen";
  }
  return "Abgebrochen";
}

namespace {

// Two spellings per kind: `stored` goes into the saved state, `display` into the program's log
// line.
struct ZeileKindNames {
  ZeileKind kind;
  std::string_view stored;
  std::string_view display;
};
// Rows are found by the enumerator's number, not by searching for `kind`, so they have to stand in
// enumerator order. A new kind needs a row here and its stored name at the same place in
// kStateKindStored.
constexpr std::array<ZeileKindNames, 6> kZeileKindNames = {{
    {ZeileKind::gesetzt, "gesetzt", "Gesetzt"},
    {ZeileKind::aufgehoben, "aufgehoben", "Aufgehoben"},
    {ZeileKind::abgelehnt, "abgelehnt", "Abgelehnt"},
    {ZeileKind::nutzer_hat_entschieden, "nutzer_hat_entschieden", "NutzerHatEntschieden"},
    {ZeileKind::versuch_begonnen, "versuch_begonnen", "VersuchBegonnen"},
    {ZeileKind::versuch_beendet, "versuch_beendet", "VersuchBeendet"},
}};

}  // namespace

// The index is not checked: `value` must be one of the enumerators with a row in the table.
std::string_view zeile_kind_name(ZeileKind value) {
  return kZeileKindNames[static_cast<std::size_t>(value)].stored;
}
std::string_view zeile_kind_display(ZeileKind value) {
  return kZeileKindNames[static_cast<std::size_t>(value)].display;
}

// ---------------------------------------------------------------- equality

bool value_eq(const Json& a, const Json& b) {
  // Numbers are compared as doubles before the types are looked at, so 1 and 1.0 are equal
  // although stored differently. Whole numbers beyond 2^53 that round to the same double count as
  // equal too.
  if (a.is_number() && b.is_number()) return a.get<double>() == b.get<double>();
  if (a.type() != b.type()) return false;
  if (a.is_array() || a.is_object()) {
    if (a.size() != b.size()) return false;
    // Both iterators move in step, which the size check above makes possible without testing y
    // against its end. key() is asked for objects only, since array elements have none. Nested
    // values come back through value_eq, so [1, 2] equals [1.0, 2.0] at any depth.
    for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y) {
      if (a.is_object() && x.key() != y.key()) return false;
      if (!value_eq(*x, *y)) return false;
    }
    return true;
  }
  return a == b;
}

// Order counts: the same days in another order are a different list.
bool tag_list_eq(const std::vector<Tag>& a, const std::vector<Tag>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].tag != b[i].tag || a[i].arm != b[i].arm) return false;
    // A day without a measurement differs from a day measured as 0. After this check both sides
    // have a figure or neither has, so the next line may dereference both.
    if (a[i].fortschritt.has_value() != b[i].fortschritt.has_value()) return false;
    if (a[i].fortschritt && !(*a[i].fortschritt == *b[i].fortschritt)) return false;
  }
  return true;
}

namespace {

// Two NaNs count as the same here, unlike with ==. A finished trial's figures become NaN when the
// file holds null for them, and with a plain == such a result would differ from its own copy.
bool state_same_figure(double a, double b) {
  return a == b || (std::isnan(a) && std::isnan(b));
}

// `seit` takes part, so the same value set at another instant is another entry. The two settings
// values go through value_eq, so a change from 5 to 5.0 alone is no difference.
bool state_eintrag_eq(const Eintrag& a, const Eintrag& b) {
  return a.feld == b.feld && value_eq(a.wert, b.wert) && value_eq(a.nutzerwert, b.nutzerwert) &&
         a.regel == b.regel && a.grund == b.grund && a.quelle == b.quelle && a.seit == b.seit;
}

bool state_zeile_eq(const Zeile& a, const Zeile& b) {
  return a.zeit == b.zeit && a.was == b.was && a.feld == b.feld && value_eq(a.von, b.von) &&
         value_eq(a.nach, b.nach) && a.regel == b.regel && a.grund == b.grund;
}

// `gestoert` is compared as a list, so the order of the disturbed days matters as well as their
// dates.
bool state_versuch_eq(const Versuch& a, const Versuch& b) {
  return a.kandidat == b.kandidat && a.feld == b.feld && value_eq(a.wert_a, b.wert_a) &&
         value_eq(a.wert_b, b.wert_b) && a.start == b.start && tag_list_eq(a.tage, b.tage) &&
         a.gestoert == b.gestoert && a.nutzer_abdruck == b.nutzer_abdruck && a.gespiegelt == b.gespiegelt;
}

// The three computed figures use state_same_figure because they may be NaN; the progress values
// inside `tage` are compared with plain equality, as the reader never stores a non-finite one
// there.
bool state_ergebnis_eq(const Ergebnis& a, const Ergebnis& b) {
  return a.kandidat == b.kandidat && a.feld == b.feld && value_eq(a.wert_a, b.wert_a) &&
         value_eq(a.wert_b, b.wert_b) && a.start == b.start && a.ende == b.ende && a.bloecke == b.bloecke &&
         state_same_figure(a.mittel, b.mittel) && state_same_figure(a.se, b.se) &&
         state_same_figure(a.t, b.t) && a.urteil == b.urteil && a.grund == b.grund &&
         tag_list_eq(a.tage, b.tage);
}

// Pairs elements by position and stops at the first pair `eq` refuses; two empty lists are equal.
template <typename T, typename Eq>
bool state_lists_eq(const std::vector<T>& a, const std::vector<T>& b, Eq eq) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!eq(a[i], b[i])) return false;
  return true;
}

}  // namespace

// Full equality over every part the state's text carries. The entry maps are sorted by key, so
// walking them side by side meets equal keys together; the size check before it keeps the second
// iterator within its map.
bool zustand_eq(const Zustand& a, const Zustand& b) {
  if (a.konto != b.konto || a.eintraege.size() != b.eintraege.size()) return false;
  for (auto x = a.eintraege.begin(), y = b.eintraege.begin(); x != a.eintraege.end(); ++x, ++y)
    if (x->first != y->first || !state_eintrag_eq(x->second, y->second)) return false;
  // Checked before the contents so that *b.versuch is only read when both states hold a trial.
  if (a.versuch.has_value() != b.versuch.has_value()) return false;
  if (a.versuch && !state_versuch_eq(*a.versuch, *b.versuch)) return false;
  return state_lists_eq(a.protokoll, b.protokoll, state_zeile_eq) &&
         a.nutzer_entschieden == b.nutzer_entschieden &&
         a.gedaechtnis.tasche_voll_seit == b.gedaechtnis.tasche_voll_seit &&
         a.gedaechtnis.tasche_frei_seit == b.gedaechtnis.tasche_frei_seit &&
         state_lists_eq(a.versuche_fertig, b.versuche_fertig, state_ergebnis_eq) &&
         a.abgelehnt_gemeldet == b.abgelehnt_gemeldet;
}

// A coarser test than zustand_eq. The log counts by its length alone, and the account, the
// memory's instants, the finished trials and the reported refusals do not count. If only
// tasche_voll_seit moved, this gives false while zustand_eq tells the two states apart.
bool significant_change(const Zustand& current, const Zustand& saved) {
  const auto& a = current.eintraege;
  const auto& b = saved.eintraege;
  bool same = a.size() == b.size() && current.protokoll.size() == saved.protokoll.size() &&
              current.versuch.has_value() == saved.versuch.has_value() &&
              current.nutzer_entschieden == saved.nutzer_entschieden;
  // `same` is tested before the iterators: with maps of different size the loop is never entered,
  // so y cannot run past its end, and the first unequal entry ends the walk.
  for (auto x = a.begin(), y = b.begin(); same && x != a.end(); ++x, ++y)
    same = x->first == y->first && state_eintrag_eq(x->second, y->second);
  // `same` still being true implies that both sides have a trial or neither has, which makes
  // *saved.versuch valid here.
  if (same && current.versuch) same = state_versuch_eq(*current.versuch, *saved.versuch);
  return !same;
}

std::string compact(const Json& value) {
  return config::json_to_text(value, false);
}

// ---------------------------------------------------------------- the log

void push_zeile(Zustand& state, Zeile line) {
  // Fetched once, on the first call, and kept for the later ones.
  static const auto log = tovik_sf_core::log::get("tovik_sf_lib::bot::settings_autopilot");
  // The level is asked first so that the compact texts of both values are not built when nobody
  // would see them. The logging has to come before the push below, which moves `line` away.
  if (log->should_log(spdlog::level::info))
    log->info("Einstellungs-Autopilot: {} {} {} -> {} ({}: {})", zeile_kind_display(line.was), line.feld,
              compact(line.von), compact(line.nach), line.regel, line.grund);
  state.protokoll.push_back(std::move(line));
  // Drops the oldest lines from the front. The reader does not limit the list, so a loaded log may
  // be longer than kMaxZeilen; the count is therefore computed instead of assumed to be one. With
  // three lines too many after the push, three go at once.
  if (state.protokoll.size() > kMaxZeilen)
    state.protokoll.erase(
        state.protokoll.begin(),
        state.protokoll.begin() + static_cast<std::ptrdiff_t>(state.protokoll.size() - kMaxZeilen));
}

// ---------------------------------------------------------------- texts of days and instants

std::string date_text(Date day) {
  // Zero padding makes the form fixed: year 812, March 5 gives "0812-03-05". Years 0 to 9999 give
  // the ten characters parse_date insists on.
  const std::chrono::year_month_day ymd(day);
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                     static_cast<unsigned>(ymd.day()));
}

std::optional<Date> parse_date(std::string_view text) {
  // The length is tested first, so the fixed positions below can be read without further bounds
  // checks. Blanks, signs and a time part are all refused.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  int parts[3] = {0, 0, 0};
  std::size_t at = 0;
  // `at` walks the text across the three parts: digits 0 to 3, skip 4, digits 5 and 6, skip 7,
  // digits 8 and 9. The last skip leaves it at 11, where nothing is read any more.
  for (int p = 0; p < 3; ++p) {
    const std::size_t len = p == 0 ? 4 : 2;
    for (std::size_t k = 0; k < len; ++k, ++at) {
      if (text[at] < '0' || text[at] > '9') return std::nullopt;
      parts[p] = parts[p] * 10 + (text[at] - '0');
    }
    ++at;  // the "-"
  }
  const std::chrono::year_month_day ymd{std::chrono::year(parts[0]),
                                        std::chrono::month(static_cast<unsigned>(parts[1])),
                                        std::chrono::day(static_cast<unsigned>(parts[2]))};
  // The digits alone do not make a day: "2023-02-29" gets through the loop as 2023, 2, 29 and is
  // refused here, as is month 00 or 13.
  if (!ymd.ok()) return std::nullopt;
  return Date(ymd);
}

std::string instant_text(Instant at) {
  return tovik_sf_core::datetime_to_rfc3339(at);
}

// ---------------------------------------------------------------- writing

namespace {

// The state's text is written as it goes, in the form the configuration's writer gives a tree
// (compact, or two blanks per level with ": " after a key): a state of many trials is megabytes, and
// a tree of it would cost an allocation per member. Records write their keys in declaration order.
class StateOut {
 public:
  explicit StateOut(bool pretty) : pretty_(pretty) {}

  // start_value comes before the push because the comma and the indentation belong to the
  // enclosing level, not to the one being opened.
  void open(char bracket) {
    start_value();
    out_ += bracket;
    first_.push_back(true);
  }
  // The level is popped before the line break, so the bracket lines up with the line that opened
  // it. An empty container gets no break and stays "[]" or "{}". The caller has to pass the
  // bracket that matches the open() call; it is not checked.
  void close(char bracket) {
    const bool empty = first_.back();
    first_.pop_back();
    if (!empty) newline();
    out_ += bracket;
  }
  // Needs an open object, since it looks at the innermost level. Returning the writer lets the
  // value follow in the same expression; exactly one value must follow before the next key or
  // close.
  StateOut& key(std::string_view name) {
    next_line();
    json::append_string(out_, name);
    out_ += pretty_ ? ": " : ":";
    after_key_ = true;
    return *this;
  }
  void text(std::string_view value) {
    start_value();
    json::append_string(out_, value);
  }
  // Digits are appended in full, so a 64-bit fingerprint keeps its exact value, which a double
  // would lose beyond 2^53.
  void number(std::uint64_t value) {
    start_value();
    fmt::format_to(std::back_inserter(out_), "{}", value);
  }
  // A non-finite figure is null, as the writer gives it.
  void figure(double value) {
    start_value();
    config::append_figure(out_, value);
  }
  void flag(bool value) {
    start_value();
    out_ += value ? "true" : "false";
  }
  void null() {
    start_value();
    out_ += "null";
  }
  // A setting's value, indented at the depth it sits.
  void value(const Json& value) {
    // The depth is taken after start_value; it is the number of levels open around the value, so
    // its inner lines are indented to match.
    start_value();
    config::json_append_text(out_, value, pretty_, static_cast<int>(first_.size()));
  }
  // Moves the text out, so it is the last call on a writer.
  std::string take() { return std::move(out_); }

 private:
  void newline() {
    if (!pretty_) return;
    out_ += '\n';
    out_.append(first_.size() * 2, ' ');
  }
  // A member or an element after the first takes a comma; each starts its own line.
  void next_line() {
    // The flag is cleared on the first member, so the comma is written from the second one on.
    // Compact, the elements 1 and 2 become "1" and then ",2".
    if (!first_.back()) out_ += ',';
    first_.back() = false;
    newline();
  }
  // Three cases: after a key the value follows on the same line without a comma; inside an array
  // it is an element and takes its separator; with nothing open it is the outermost value and
  // takes neither.
  void start_value() {
    if (after_key_) {
      after_key_ = false;
    } else if (!first_.empty()) {
      next_line();
    }
  }

  std::string out_;
  std::vector<bool> first_;  // per open array or object: nothing written in it yet
  // True between a key and its value; start_value resets it, so a container opened as a member's
  // value does not get a second separator.
  bool after_key_ = false;
  bool pretty_;
};

void state_instant(StateOut& out, const std::optional<Instant>& at) {
  if (at)
    out.text(instant_text(*at));
  else
    out.null();
}

// The set is sorted, so equal sets give the same text.
void state_texts(StateOut& out, const std::set<std::string>& texts) {
  out.open('[');
  for (const auto& text : texts)
    out.text(text);
  out.close(']');
}

void state_tage(StateOut& out, const std::vector<Tag>& tage) {
  out.open('[');
  for (const auto& tag : tage) {
    out.open('{');
    out.key("tag").text(date_text(tag.tag));
    out.key("arm").text(tag.arm == Arm::A ? "A" : "B");
    // The key is written in both cases; null stands for a day without a measurement and is read
    // back as such.
    if (tag.fortschritt)
      out.key("fortschritt").figure(*tag.fortschritt);
    else
      out.key("fortschritt").null();
    out.close('}');
  }
  out.close(']');
}

// The members a running trial and a finished one begin with.
template <class Trial>
void state_trial_head(StateOut& out, const Trial& trial) {
  out.key("kandidat").text(trial.kandidat);
  out.key("feld").text(trial.feld);
  out.key("wert_a").value(trial.wert_a);
  out.key("wert_b").value(trial.wert_b);
  out.key("start").text(date_text(trial.start));
}

void state_versuch(StateOut& out, const Versuch& v) {
  out.open('{');
  state_trial_head(out, v);
  // The argument is evaluated first, so the key is already in the text when state_tage opens its
  // array.
  state_tage(out.key("tage"), v.tage);
  out.key("gestoert").open('[');
  for (const auto day : v.gestoert)
    out.text(date_text(day));
  out.close(']');
  out.key("nutzer_abdruck").number(v.nutzer_abdruck);
  out.key("gespiegelt").flag(v.gespiegelt);
  out.close('}');
}

void state_ergebnis(StateOut& out, const Ergebnis& e) {
  out.open('{');
  state_trial_head(out, e);
  out.key("ende").text(date_text(e.ende));
  out.key("bloecke").number(e.bloecke);
  // These three figures may come out as null; state_read_ergebnisse turns that into NaN again.
  out.key("mittel").figure(e.mittel);
  out.key("se").figure(e.se);
  out.key("t").figure(e.t);
  out.key("urteil").text(urteil_name(e.urteil));
  out.key("grund").text(e.grund);
  state_tage(out.key("tage"), e.tage);
  out.close('}');
}

void state_zeile(StateOut& out, const Zeile& z) {
  out.open('{');
  out.key("zeit").text(instant_text(z.zeit));
  // The stored spelling, as the display form is not among the names the reader accepts.
  out.key("was").text(zeile_kind_name(z.was));
  out.key("feld").text(z.feld);
  out.key("von").value(z.von);
  out.key("nach").value(z.nach);
  out.key("regel").text(z.regel);
  out.key("grund").text(z.grund);
  out.close('}');
}

void state_eintrag(StateOut& out, const Eintrag& e) {
  out.open('{');
  out.key("feld").text(e.feld);
  out.key("wert").value(e.wert);
  out.key("nutzerwert").value(e.nutzerwert);
  out.key("regel").text(e.regel);
  out.key("grund").text(e.grund);
  out.key("quelle").text(quelle_name(e.quelle));
  out.key("seit").text(instant_text(e.seit));
  out.close('}');
}

std::string state_text(const Zustand& s, bool pretty) {
  StateOut out(pretty);
  out.open('{');
  out.key("konto").text(s.konto);
  out.key("eintraege").open('{');
  // Each entry is a member named by its map key and also carries its own `feld`. The reader takes
  // the map key from the member name and does not compare the two.
  for (const auto& [key, entry] : s.eintraege)
    state_eintrag(out.key(key), entry);
  out.close('}');
  out.key("protokoll").open('[');
  for (const auto& line : s.protokoll)
    state_zeile(out, line);
  out.close(']');
  state_texts(out.key("nutzer_entschieden"), s.nutzer_entschieden);
  out.key("gedaechtnis").open('{');
  state_instant(out.key("tasche_voll_seit"), s.gedaechtnis.tasche_voll_seit);
  state_instant(out.key("tasche_frei_seit"), s.gedaechtnis.tasche_frei_seit);
  out.close('}');
  // A state without a running trial still has the member, as null.
  if (s.versuch)
    state_versuch(out.key("versuch"), *s.versuch);
  else
    out.key("versuch").null();
  out.key("versuche_fertig").open('[');
  for (const auto& e : s.versuche_fertig)
    state_ergebnis(out, e);
  out.close(']');
  state_texts(out.key("abgelehnt_gemeldet"), s.abgelehnt_gemeldet);
  out.close('}');
  return out.take();
}

}  // namespace

std::string zustand_to_pretty_json(const Zustand& state) {
  return state_text(state, true);
}

std::string zustand_to_json(const Zustand& state) {
  return state_text(state, false);
}

// ---------------------------------------------------------------- reading

namespace {

using json::Reader;
template <typename T>
using StateResult = json::Result<T>;

// A value that is null here, taken when it is.
bool state_take_null(Reader& r, StateResult<void>& status) {
  // No other JSON value begins with n, so one character decides. True means that a null was begun,
  // not that it was good: for "nix" the result is true and `status` holds the error, so callers
  // have to look at both. On false, `status` is untouched and the value is still to be read.
  if (r.peek_ws() != 'n') return false;
  r.bump();
  status = r.read_ident("ull");
  return true;
}

StateResult<std::string> state_read_text(Reader& r) {
  auto text = r.read_string();
  if (!text) return std::unexpected(text.error());
  return std::string(*text);
}

StateResult<Json> state_read_any(Reader& r) {
  // The settings value gets only the depth still left at this place, so its nesting counts against
  // the same limit as the state around it.
  return json::read_tree(r, {.depth_budget = r.depth_left()});
}

StateResult<Date> state_read_date(Reader& r) {
  auto text = r.read_string("a date");
  if (!text) return std::unexpected(text.error());
  auto day = parse_date(*text);
  if (!day) return std::unexpected(r.error("invalid date"));
  return *day;
}

StateResult<Instant> state_read_instant(Reader& r) {
  auto text = r.read_string("a date-time");
  if (!text) return std::unexpected(text.error());
  auto at = tovik_sf_core::parse_rfc3339(*text);
  if (!at) return std::unexpected(r.error("invalid date-time"));
  return *at;
}

StateResult<std::uint64_t> state_read_u64(Reader& r) {
  const auto c = r.peek_ws();
  // Looking at the first character lets a text or an object be reported as a wrong type. The minus
  // is let through so that -1 is parsed as a number and then refused for its class below.
  if (!c || !(*c == '-' || (*c >= '0' && *c <= '9'))) return std::unexpected(r.peek_invalid_type("u64"));
  auto n = r.read_number();
  if (!n) return std::unexpected(n.error());
  if (n->cls != json::NumberClass::Unsigned) return std::unexpected(r.error("expected u64"));
  return n->u;
}

// A number as a float; null reads as NaN where the figure may be non-finite.
StateResult<double> state_read_figure(Reader& r, bool null_is_nan) {
  StateResult<void> status;
  // Only asked for null where the caller allows it; with null_is_nan false, a null falls through
  // to the type error.
  if (null_is_nan && state_take_null(r, status)) {
    if (!status) return std::unexpected(status.error());
    return std::nan("");
  }
  const auto c = r.peek_ws();
  if (!c || !(*c == '-' || (*c >= '0' && *c <= '9'))) return std::unexpected(r.peek_invalid_type("f64"));
  auto n = r.read_number();
  if (!n) return std::unexpected(n.error());
  // Whole numbers are taken as well: 3 is read as 3.0.
  return n->as_f64();
}

StateResult<bool> state_read_bool(Reader& r) {
  const auto c = r.peek_ws();
  // `c` is empty at the end of the text; comparing it with a character is then false, so that case
  // ends in the type error too.
  if (c == 't' || c == 'f') {
    r.bump();
    if (auto ok = r.read_ident(c == 't' ? "rue" : "alse"); !ok) return std::unexpected(ok.error());
    return c == 't';
  }
  return std::unexpected(r.peek_invalid_type("a boolean"));
}

template <typename Name>
StateResult<Name> state_read_name(Reader& r, std::span<const std::string_view> names) {
  auto text = r.read_string();
  if (!text) return std::unexpected(text.error());
  // The position in `names` becomes the enumerator, so the list must follow the enumerators from 0
  // on. With kStateQuelleNames, "versuch" is at position 2 and becomes the enumerator with value
  // 2.
  for (std::size_t k = 0; k < names.size(); ++k)
    if (names[k] == *text) return static_cast<Name>(k);
  return std::unexpected(r.error(json::unknown_variant(*text, names)));
}

// The members of one object: `field(k)` reads the value of the k-th known key; unknown keys are
// skipped within the nesting budget; a key given twice fails. Gives which keys were there.
template <std::size_t N, typename Field>
StateResult<std::bitset<N>> state_read_object(Reader& r, const std::array<std::string_view, N>& names,
                                              Field&& field) {
  // `field(k)` has to consume exactly the value of its key, or the next key is looked for in the
  // wrong place. enter and leave are paired only on success; an error abandons the whole read, so
  // the depth count no longer matters then.
  if (r.peek_ws() != '{') return std::unexpected(r.peek_invalid_type("a map"));
  if (auto ok = r.enter(); !ok) return std::unexpected(ok.error());
  r.bump();
  std::bitset<N> seen;
  std::vector<std::string> unknown;
  bool first = true;
  while (true) {
    auto key = r.map_next_key(first);
    if (!key) return std::unexpected(key.error());
    if (!*key) break;
    // The place in `names` is the number handed to `field` and set in `seen`. Moving a name
    // therefore means moving its switch case and its index in the list of required members too.
    const auto at = std::find(names.begin(), names.end(), **key);
    if (at != names.end()) {
      const auto k = static_cast<std::size_t>(at - names.begin());
      // Tested before `field` runs, so a second value never overwrites the first.
      if (seen[k]) return std::unexpected(r.error(json::duplicate_field(names[k])));
      seen[k] = true;
      if (auto ok = field(k); !ok) return std::unexpected(ok.error());
      continue;
    }
    std::string name(**key);
    // Unknown names are remembered only for this check: {"x":1,"x":2} fails although nothing would
    // be stored for either.
    if (std::find(unknown.begin(), unknown.end(), name) != unknown.end())
      return std::unexpected(r.error(json::duplicate_field(name)));
    unknown.push_back(std::move(name));
    if (auto ok = r.skip_value(r.depth_left() - 1); !ok) return std::unexpected(ok.error());
  }
  r.leave();
  return seen;
}

template <std::size_t N>
StateResult<void> state_require(Reader& r, const std::bitset<N>& seen,
                                const std::array<std::string_view, N>& names,
                                std::initializer_list<std::size_t> required) {
  // Reports the first missing member in the order the caller lists them; members not listed may be
  // absent and keep their defaults.
  for (const auto k : required)
    if (!seen[k]) return std::unexpected(r.error(json::missing_field(names[k])));
  return {};
}

// An array: `element()` reads each element in turn.
template <typename Element>
StateResult<void> state_read_array(Reader& r, Element&& element) {
  // The callback reads one element and stores it itself; this function only handles brackets,
  // separators and depth.
  if (r.peek_ws() != '[') return std::unexpected(r.peek_invalid_type("a sequence"));
  if (auto ok = r.enter(); !ok) return std::unexpected(ok.error());
  r.bump();
  bool first = true;
  while (true) {
    auto more = r.seq_has_next(first);
    if (!more) return std::unexpected(more.error());
    if (!*more) break;
    if (auto ok = element(); !ok) return std::unexpected(ok.error());
  }
  r.leave();
  return {};
}

// Stores a read value, or hands its error on.
template <typename T, typename V>
StateResult<void> state_put(StateResult<V> read, T& out) {
  // On an error `out` keeps what it had. T and V may differ, which lets a plain instant or trial
  // be assigned to an optional member.
  if (!read) return std::unexpected(read.error());
  out = std::move(*read);
  return {};
}

// These four tables are cast back to enumerators by position in state_read_name, so their order is
// as binding as their spelling.
constexpr std::array<std::string_view, 2> kStateArmNames = {"A", "B"};
constexpr std::array<std::string_view, 3> kStateQuelleNames = {"waechter", "grundlinie", "versuch"};
constexpr std::array<std::string_view, 4> kStateUrteilNames = {"Behalten", "Zurueck", "Schaden",
                                                               "Abgebrochen"};
constexpr std::array<std::string_view, 6> kStateKindStored = {
    "gesetzt", "aufgehoben", "abgelehnt", "nutzer_hat_entschieden", "versuch_begonnen", "versuch_beendet"};

StateResult<void> state_read_tage(Reader& r, std::vector<Tag>& out) {
  static constexpr std::array<std::string_view, 3> names = {"tag", "arm", "fortschritt"};
  return state_read_array(r, [&]() -> StateResult<void> {
    Tag tag;
    auto seen = state_read_object(r, names, [&](std::size_t k) -> StateResult<void> {
      switch (k) {
        case 0:
          return state_put(state_read_date(r), tag.tag);
        case 1:
          return state_put(state_read_name<Arm>(r, kStateArmNames), tag.arm);
        default: {
          StateResult<void> status;
          // Null leaves the progress empty. It is taken here rather than as NaN because the member
          // is an optional and has its own form for "not measured".
          if (state_take_null(r, status)) return status;
          auto figure = state_read_figure(r, false);
          if (!figure) return std::unexpected(figure.error());
          // A progress that is not finite is kept as no measurement.
          if (std::isfinite(*figure)) tag.fortschritt = *figure;
          return {};
        }
      }
    });
    if (!seen) return std::unexpected(seen.error());
    // `fortschritt` is not required; a day without the key reads like one with null.
    if (auto ok = state_require(r, *seen, names, {0, 1}); !ok) return ok;
    out.push_back(tag);
    return {};
  });
}

// Keeps the order and any repeated day as they stand in the text.
StateResult<void> state_read_dates(Reader& r, std::vector<Date>& out) {
  return state_read_array(r, [&]() -> StateResult<void> {
    auto day = state_read_date(r);
    if (!day) return std::unexpected(day.error());
    out.push_back(*day);
    return {};
  });
}

StateResult<void> state_read_texts(Reader& r, std::set<std::string>& out) {
  return state_read_array(r, [&]() -> StateResult<void> {
    auto text = state_read_text(r);
    if (!text) return std::unexpected(text.error());
    // A text given twice is no error; the set keeps one.
    out.insert(std::move(*text));
    return {};
  });
}

StateResult<Versuch> state_read_versuch(Reader& r) {
  static constexpr std::array<std::string_view, 9> names = {
      "kandidat", "feld", "wert_a", "wert_b", "start", "tage", "gestoert", "nutzer_abdruck", "gespiegelt"};
  Versuch v;
  auto seen = state_read_object(r, names, [&](std::size_t k) -> StateResult<void> {
    switch (k) {
      case 0:
        return state_put(state_read_text(r), v.kandidat);
      case 1:
        return state_put(state_read_text(r), v.feld);
      case 2:
        return state_put(state_read_any(r), v.wert_a);
      case 3:
        return state_put(state_read_any(r), v.wert_b);
      case 4:
        return state_put(state_read_date(r), v.start);
      case 5:
        // The list readers fill their target themselves and give back only a status, so they need
        // no state_put.
        return state_read_tage(r, v.tage);
      case 6:
        return state_read_dates(r, v.gestoert);
      case 7:
        return state_put(state_read_u64(r), v.nutzer_abdruck);
      default:
        return state_put(state_read_bool(r), v.gespiegelt);
    }
  });
  if (!seen) return std::unexpected(seen.error());
  // The last three members (6 to 8) may be missing; the trial then keeps the defaults of its type
  // for the disturbed days, the fingerprint and the mirrored flag.
  if (auto ok = state_require(r, *seen, names, {0, 1, 2, 3, 4, 5}); !ok) return std::unexpected(ok.error());
  return v;
}

StateResult<void> state_read_ergebnisse(Reader& r, std::vector<Ergebnis>& out) {
  static constexpr std::array<std::string_view, 13> names = {
      "kandidat", "feld", "wert_a", "wert_b", "start", "ende", "bloecke",
      "mittel",   "se",   "t",      "urteil", "grund", "tage"};
  return state_read_array(r, [&]() -> StateResult<void> {
    Ergebnis e;
    auto seen = state_read_object(r, names, [&](std::size_t k) -> StateResult<void> {
      switch (k) {
        case 0:
          return state_put(state_read_text(r), e.kandidat);
        case 1:
          return state_put(state_read_text(r), e.feld);
        case 2:
          return state_put(state_read_any(r), e.wert_a);
        case 3:
          return state_put(state_read_any(r), e.wert_b);
        case 4:
          return state_put(state_read_date(r), e.start);
        case 5:
          return state_put(state_read_date(r), e.ende);
        case 6:
          return state_put(state_read_u64(r), e.bloecke);
        case 7:
          // Null is accepted for these figures because the writer gives null for a non-finite one;
          // refusing it would make such a saved state unreadable.
          return state_put(state_read_figure(r, true), e.mittel);
        case 8:
          return state_put(state_read_figure(r, true), e.se);
        case 9:
          return state_put(state_read_figure(r, true), e.t);
        case 10:
          return state_put(state_read_name<Urteil>(r, kStateUrteilNames), e.urteil);
        case 11:
          return state_put(state_read_text(r), e.grund);
        default:
          return state_read_tage(r, e.tage);
      }
    });
    if (!seen) return std::unexpected(seen.error());
    // Index 12, the list of days, is left out: a result without it is read with an empty list.
    if (auto ok = state_require(r, *seen, names, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}); !ok) return ok;
    out.push_back(std::move(e));
    return {};
  });
}

StateResult<void> state_read_protokoll(Reader& r, std::vector<Zeile>& out) {
  static constexpr std::array<std::string_view, 7> names = {"zeit", "was",   "feld", "von",
                                                            "nach", "regel", "grund"};
  // Lines keep their order, oldest first as push_zeile appends them, and are not cut to kMaxZeilen
  // here; that happens at the next push.
  return state_read_array(r, [&]() -> StateResult<void> {
    Zeile z;
    auto seen = state_read_object(r, names, [&](std::size_t k) -> StateResult<void> {
      switch (k) {
        case 0:
          return state_put(state_read_instant(r), z.zeit);
        case 1:
          return state_put(state_read_name<ZeileKind>(r, kStateKindStored), z.was);
        case 2:
          return state_put(state_read_text(r), z.feld);
        case 3:
          return state_put(state_read_any(r), z.von);
        case 4:
          return state_put(state_read_any(r), z.nach);
        case 5:
          return state_put(state_read_text(r), z.regel);
        default:
          return state_put(state_read_text(r), z.grund);
      }
    });
    if (!seen) return std::unexpected(seen.error());
    // `von` and `nach` (3 and 4) may be missing and then stay default-constructed.
    if (auto ok = state_require(r, *seen, names, {0, 1, 2, 5, 6}); !ok) return ok;
    out.push_back(std::move(z));
    return {};
  });
}

StateResult<Eintrag> state_read_eintrag(Reader& r) {
  static constexpr std::array<std::string_view, 7> names = {"feld",  "wert",   "nutzerwert", "regel",
                                                            "grund", "quelle", "seit"};
  Eintrag e;
  auto seen = state_read_object(r, names, [&](std::size_t k) -> StateResult<void> {
    switch (k) {
      case 0:
        return state_put(state_read_text(r), e.feld);
      case 1:
        return state_put(state_read_any(r), e.wert);
      case 2:
        return state_put(state_read_any(r), e.nutzerwert);
      case 3:
        return state_put(state_read_text(r), e.regel);
      case 4:
        return state_put(state_read_text(r), e.grund);
      case 5:
        return state_put(state_read_name<Quelle>(r, kStateQuelleNames), e.quelle);
      default:
        return state_put(state_read_instant(r), e.seit);
    }
  });
  if (!seen) return std::unexpected(seen.error());
  // Every member is required, unlike in the other records: one incomplete entry fails the whole
  // state.
  if (auto ok = state_require(r, *seen, names, {0, 1, 2, 3, 4, 5, 6}); !ok)
    return std::unexpected(ok.error());
  return e;
}

// "eintraege": a member name given twice is no failure; the later entry wins.
StateResult<void> state_read_eintraege(Reader& r, std::map<std::string, Eintrag>& out) {
  // Read by hand rather than through state_read_object, because the member names are data here and
  // that helper would skip them as unknown or refuse a repeated one.
  if (r.peek_ws() != '{') return std::unexpected(r.peek_invalid_type("a map"));
  if (auto ok = r.enter(); !ok) return std::unexpected(ok.error());
  r.bump();
  bool first = true;
  while (true) {
    auto key = r.map_next_key(first);
    if (!key) return std::unexpected(key.error());
    if (!*key) break;
    std::string name(**key);
    auto entry = state_read_eintrag(r);
    if (!entry) return std::unexpected(entry.error());
    out.insert_or_assign(std::move(name), std::move(*entry));
  }
  r.leave();
  return {};
}

StateResult<void> state_read_memory(Reader& r, Gedaechtnis& out) {
  static constexpr std::array<std::string_view, 2> names = {"tasche_voll_seit", "tasche_frei_seit"};
  auto seen = state_read_object(r, names, [&](std::size_t k) -> StateResult<void> {
    // Both keys have the same kind of value, so only the target differs. Null or a missing key
    // leaves the instant empty, and neither is required.
    auto& slot = k == 0 ? out.tasche_voll_seit : out.tasche_frei_seit;
    StateResult<void> status;
    if (state_take_null(r, status)) return status;
    return state_put(state_read_instant(r), slot);
  });
  if (!seen) return std::unexpected(seen.error());
  return {};
}

}  // namespace

std::expected<Zustand, std::string> zustand_from_json(std::string_view text) {
  // The cheapest test comes first, so an oversized text is refused before it is scanned or parsed.
  if (text.size() > kMaxStateFileBytes)
    return std::unexpected(fmt::format("larger than {} bytes", kMaxStateFileBytes));
  if (!tovik_sf_core::utf8::is_valid(text)) return std::unexpected("not UTF-8");
  static constexpr std::array<std::string_view, 8> names = {
      "konto",       "eintraege", "protokoll",       "nutzer_entschieden",
      "gedaechtnis", "versuch",   "versuche_fertig", "abgelehnt_gemeldet"};
  Reader r(text, kMaxStateDepth + 1);
  Zustand s;
  // `seen` serves only to carry an error: no top-level member is required. The text "{}" gives a
  // default state, and one lacking "versuch" gives a state without a running trial.
  auto seen = state_read_object(r, names, [&](std::size_t k) -> StateResult<void> {
    switch (k) {
      case 0:
        return state_put(state_read_text(r), s.konto);
      case 1:
        return state_read_eintraege(r, s.eintraege);
      case 2:
        return state_read_protokoll(r, s.protokoll);
      case 3:
        return state_read_texts(r, s.nutzer_entschieden);
      case 4:
        return state_read_memory(r, s.gedaechtnis);
      case 5: {
        StateResult<void> status;
        if (state_take_null(r, status)) return status;
        return state_put(state_read_versuch(r), s.versuch);
      }
      case 6:
        return state_read_ergebnisse(r, s.versuche_fertig);
      default:
        return state_read_texts(r, s.abgelehnt_gemeldet);
    }
  });
  if (!seen) return std::unexpected(seen.error().to_string());
  // Must come after the object: `s` is already filled at this point, but an error in the rest of
  // the text still rejects it as a whole.
  if (auto end = r.finish(); !end) return std::unexpected(end.error().to_string());
  return s;
}

}  // namespace tovik_sf_lib::bot::settings_autopilot
