/*
 * Checks how a Zustand is read from JSON, written back in a compact and an indented form, compared
 * and logged. The reader tests start from small fixture texts that do read and damage one piece by
 * text replacement, so a refusal can be traced to that piece. The writer tests go the other way:
 * they build a state in memory, compare its two texts with golden files and read them back. The
 * last tests cover the length limit of the log and the two comparisons, zustand_eq for equality
 * and significant_change for a narrower set of fields.
 */
#include "app/bot/settings_autopilot/zustand.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/support/golden.hpp"

namespace tovik_sf_lib::bot::settings_autopilot {
namespace {

using namespace std::chrono_literals;

// Records that read; each case below damages or leaves out one piece.
constexpr std::string_view kFixtureEintrag =
    R"({"feld":"keep_slots_free","wert":2,"nutzerwert":4,"regel":"tasche-reserve","grund":"g",)"
    R"("quelle":"waechter","seit":"2026-10-19T07:30:00Z"})";
// Stands in for the word TAG in the trial text below, so replacing this one record is enough to
// test the rules for a single day.
constexpr std::string_view kFixtureTag = R"({"tag":"2026-10-19","arm":"A","fortschritt":1.5})";
// Not JSON until fixture_versuch has put a day in place of TAG. The search is case-sensitive, so
// the key "tage" is not mistaken for the placeholder.
constexpr std::string_view kFixtureVersuch =
    R"({"kandidat":"event-planer","feld":"event_planner","wert_a":false,"wert_b":true,"start":"2026-10-19",)"
    R"("tage":[TAG],"gestoert":[],"nutzer_abdruck":5,"gespiegelt":false})";
// The cases search for exact spellings such as "t":10.0 and "mittel":0.1, so rewriting a number
// here in an equal form would break their replacements.
constexpr std::string_view kFixtureErgebnis =
    R"({"kandidat":"k","feld":"f","wert_a":1,"wert_b":2,"start":"2026-10-01","ende":"2026-10-19",)"
    R"("bloecke":2,"mittel":0.1,"se":0.01,"t":10.0,"urteil":"Behalten","grund":"g","tage":[]})";
constexpr std::string_view kFixtureZeile =
    R"({"zeit":"2026-10-19T07:30:00Z","was":"gesetzt","feld":"f","von":1,"nach":2,"regel":"r","grund":"g"})";

// Replaces the first match only, and several cases depend on that: in a trial the first
// "2026-10-19", belongs to "start", with the day's own date further on, and the first "{" is the
// record's outer brace.
std::string fixture_replace(std::string text, std::string_view from, std::string_view to) {
  const auto at = text.find(from);
  // A pattern that is not found fails the test. Otherwise a case expected to read would pass on
  // undamaged text and prove nothing. EXPECT is used because gtest's ASSERT macros need a function
  // returning void.
  EXPECT_NE(at, std::string::npos) << from;
  // std::string::replace throws out_of_range when given npos, so the unchanged text is returned
  // and the remaining cases still run.
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Without an argument this gives the good trial; with one, the given day text becomes the sole
// element of "tage".
std::string fixture_versuch(std::string_view tag = kFixtureTag) {
  return fixture_replace(std::string(kFixtureVersuch), "TAG", tag);
}

// A whole state whose records are the given texts.
std::string fixture_state(std::string_view eintrag, std::string_view versuch, std::string_view ergebnis,
                          std::string_view zeile) {
  // "nutzer_entschieden" is unsorted and names "a" twice on purpose: the round trip test expects
  // it back as ["a","b"]. "gedaechtnis" holds one null and one time, so both forms are read in
  // every text built here.
  return "{\"konto\":\"s|n\",\"eintraege\":{\"keep_slots_free\":" + std::string(eintrag) +
         "},\"protokoll\":[" + std::string(zeile) + "],\"nutzer_entschieden\":[\"b\",\"a\",\"a\"]," +
         "\"gedaechtnis\":{\"tasche_voll_seit\":null,\"tasche_frei_seit\":\"2026-10-19T07:30:00Z\"}," +
         "\"versuch\":" + std::string(versuch) + ",\"versuche_fertig\":[" + std::string(ergebnis) +
         "],\"abgelehnt_gemeldet\":[]}";
}

std::string fixture_good() {
  return fixture_state(kFixtureEintrag, fixture_versuch(), kFixtureErgebnis, kFixtureZeile);
}

// Builds arrays inside one another around an empty innermost one: 2 gives [[]]. Inside an entry's
// "wert" three levels are already open, namely the state, "eintraege" and the entry, so 124 more
// reach the limit of 127 and 125 go one past it.
std::string fixture_nested(int levels) {
  return std::string(static_cast<std::size_t>(levels), '[') +
         std::string(static_cast<std::size_t>(levels), ']');
}

// Keys follow three rules here. Some may be missing but not null, like "gestoert"; some may be
// null but not missing, like "wert_a" in a trial; others may be both, like "fortschritt". A new
// key needs a row for either form.
TEST(SettingsAutopilotState, ReaderTakesWhatTheFormAllowsAndRefusesTheRest) {
  const std::string e(kFixtureEintrag), g(kFixtureErgebnis), z(kFixtureZeile);
  const std::string v = fixture_versuch();
  // A row's name is printed when it fails, and "reads" says whether the reader must accept the
  // text. These rows check acceptance alone; what the values become is checked in the next test.
  const struct {
    const char* what;
    std::string text;
    bool reads;
  } cases[] = {
      {"every record", fixture_good(), true},
      {"an empty object", "{}", true},
      {"blanks after the state", fixture_good() + "\n \t\r\n", true},
      {"text after the state", fixture_good() + " x", false},
      {"not an object", "[]", false},
      {"not UTF-8", "{\"konto\":\"\xff\"}", false},
      // null against a missing key, per key
      {"konto null", R"({"konto":null})", false},
      {"eintraege null", R"({"eintraege":null})", false},
      {"protokoll null", R"({"protokoll":null})", false},
      {"nutzer_entschieden null", R"({"nutzer_entschieden":null})", false},
      {"gedaechtnis null", R"({"gedaechtnis":null})", false},
      {"versuch null", R"({"versuch":null})", true},
      {"versuche_fertig null", R"({"versuche_fertig":null})", false},
      {"abgelehnt_gemeldet null", R"({"abgelehnt_gemeldet":null})", false},
      {"gedaechtnis members missing", R"({"gedaechtnis":{}})", true},
      {"a time in gedaechtnis without an offset",
       R"({"gedaechtnis":{"tasche_voll_seit":"2026-10-19T07:30:00"}})", false},
      {"gestoert missing", fixture_state(e, fixture_replace(v, R"("gestoert":[],)", ""), g, z), true},
      {"gestoert null", fixture_state(e, fixture_replace(v, R"("gestoert":[])", R"("gestoert":null)"), g, z),
       false},
      {"nutzer_abdruck missing", fixture_state(e, fixture_replace(v, R"("nutzer_abdruck":5,)", ""), g, z),
       true},
      {"nutzer_abdruck null", fixture_state(e, fixture_replace(v, R"(:5,)", ":null,"), g, z), false},
      {"gespiegelt missing", fixture_state(e, fixture_replace(v, R"(,"gespiegelt":false)", ""), g, z), true},
      {"gespiegelt null",
       fixture_state(e, fixture_replace(v, R"("gespiegelt":false)", R"("gespiegelt":null)"), g, z), false},
      {"wert_a null", fixture_state(e, fixture_replace(v, R"("wert_a":false)", R"("wert_a":null)"), g, z),
       true},
      {"wert_a missing", fixture_state(e, fixture_replace(v, R"("wert_a":false,)", ""), g, z), false},
      {"tage missing in a trial",
       fixture_state(e, fixture_replace(v, R"("tage":[)" + std::string(kFixtureTag) + "],", ""), g, z),
       false},
      {"nutzer_abdruck 2^64-1", fixture_state(e, fixture_replace(v, ":5,", ":18446744073709551615,"), g, z),
       true},
      {"nutzer_abdruck 2^64", fixture_state(e, fixture_replace(v, ":5,", ":18446744073709551616,"), g, z),
       false},
      {"nutzer_abdruck -1", fixture_state(e, fixture_replace(v, ":5,", ":-1,"), g, z), false},
      {"nutzer_abdruck 1.5", fixture_state(e, fixture_replace(v, ":5,", ":1.5,"), g, z), false},
      {"start with a time",
       fixture_state(e, fixture_replace(v, R"("2026-10-19",)", R"("2026-10-19T00:00:00Z",)"), g, z), false},
      {"a day that does not exist",
       fixture_state(e, fixture_replace(v, R"("2026-10-19",)", R"("2026-02-30",)"), g, z), false},
      {"arm a", fixture_state(e, fixture_versuch(R"({"tag":"2026-10-19","arm":"a"})"), g, z), false},
      {"arm as a number", fixture_state(e, fixture_versuch(R"({"tag":"2026-10-19","arm":1})"), g, z), false},
      {"fortschritt missing", fixture_state(e, fixture_versuch(R"({"tag":"2026-10-19","arm":"B"})"), g, z),
       true},
      {"fortschritt null",
       fixture_state(e, fixture_versuch(R"({"tag":"2026-10-19","arm":"B","fortschritt":null})"), g, z), true},
      {"quelle with a capital", fixture_state(fixture_replace(e, "\"waechter\"", "\"Waechter\""), v, g, z),
       false},
      {"nutzerwert missing", fixture_state(fixture_replace(e, R"("nutzerwert":4,)", ""), v, g, z), false},
      {"wert null", fixture_state(fixture_replace(e, R"("wert":2)", R"("wert":null)"), v, g, z), true},
      {"seit without an offset", fixture_state(fixture_replace(e, "07:30:00Z", "07:30:00"), v, g, z), false},
      {"seit with +02:00", fixture_state(fixture_replace(e, "07:30:00Z", "09:30:00+02:00"), v, g, z), true},
      {"a date for seit", fixture_state(fixture_replace(e, "2026-10-19T07:30:00Z", "2026-10-19"), v, g, z),
       false},
      {"tage missing in a result", fixture_state(e, v, fixture_replace(g, R"(,"tage":[])", ""), z), true},
      {"urteil missing", fixture_state(e, v, fixture_replace(g, R"("urteil":"Behalten",)", ""), z), false},
      {"urteil in lower case", fixture_state(e, v, fixture_replace(g, "\"Behalten\"", "\"behalten\""), z),
       false},
      {"bloecke -1", fixture_state(e, v, fixture_replace(g, R"("bloecke":2)", R"("bloecke":-1)"), z), false},
      {"bloecke 2.5", fixture_state(e, v, fixture_replace(g, R"("bloecke":2)", R"("bloecke":2.5)"), z),
       false},
      {"mittel 1", fixture_state(e, v, fixture_replace(g, R"("mittel":0.1)", R"("mittel":1)"), z), true},
      {"t null", fixture_state(e, v, fixture_replace(g, R"("t":10.0)", R"("t":null)"), z), true},
      {"von and nach missing",
       fixture_state(e, v, g, fixture_replace(fixture_replace(z, R"("von":1,)", ""), R"("nach":2,)", "")),
       true},
      {"zeit missing", fixture_state(e, v, g, fixture_replace(z, R"("zeit":"2026-10-19T07:30:00Z",)", "")),
       false},
      {"was unknown", fixture_state(e, v, g, fixture_replace(z, "\"gesetzt\"", "\"Gesetzt\"")), false},
      // a repeated key in each record
      {"repeated key at the top", R"({"konto":"a","konto":"a"})", false},
      {"repeated key in an entry",
       fixture_state(fixture_replace(e, R"("regel")", R"("grund":"x","regel")"), v, g, z), false},
      {"repeated key in gedaechtnis", R"({"gedaechtnis":{"tasche_voll_seit":null,"tasche_voll_seit":null}})",
       false},
      {"repeated key in a trial",
       fixture_state(e, fixture_replace(v, R"("feld")", R"("kandidat":"x","feld")"), g, z), false},
      {"repeated key in a day",
       fixture_state(e, fixture_versuch(R"({"tag":"2026-10-19","arm":"A","arm":"A"})"), g, z), false},
      {"repeated key in a result",
       fixture_state(e, v, fixture_replace(g, R"("feld")", R"("kandidat":"x","feld")"), z), false},
      {"repeated key in a line",
       fixture_state(e, v, g, fixture_replace(z, R"("feld")", R"("regel":"x","feld")")), false},
      {"repeated unknown key", R"({"spaeter":1,"spaeter":2})", false},
      {"unknown keys everywhere",
       fixture_state(fixture_replace(e, "{", R"({"neu":[1],)"), fixture_replace(v, "{", R"({"neu":{},)"),
                     fixture_replace(g, "{", R"({"neu":null,)"), fixture_replace(z, "{", R"({"neu":0,)")),
       true},
      // nesting: the outermost object is the first of at most 127 levels
      {"127 levels", R"({"spaeter":)" + fixture_nested(126) + "}", true},
      {"128 levels", R"({"spaeter":)" + fixture_nested(127) + "}", false},
      {"128 levels in a value",
       fixture_state(fixture_replace(e, R"("wert":2)", R"("wert":)" + fixture_nested(125)), v, g, z), false},
      {"127 levels in a value",
       fixture_state(fixture_replace(e, R"("wert":2)", R"("wert":)" + fixture_nested(124)), v, g, z), true},
  };
  // EXPECT keeps the loop going, so one run reports all the rows that break instead of the first.
  for (const auto& c : cases) {
    const auto read = zustand_from_json(c.text);
    // error() may be asked for only when there is no value, hence the condition. A good text that
    // is wrongly refused then shows the reader's reason.
    EXPECT_EQ(read.has_value(), c.reads) << c.what << (read ? "" : ": " + read.error());
  }
}

// Feeds the reader accepted but unusual spellings and looks for the single form the writer gives
// them.
TEST(SettingsAutopilotState, ReadValuesComeBackAsTheFormWritesThem) {
  // The changed pieces are an offset of +02:00, an object with keys out of order, a null progress,
  // the largest 64-bit number, a null t, and a log line lacking both values.
  auto read = zustand_from_json(fixture_state(
      fixture_replace(fixture_replace(std::string(kFixtureEintrag), "07:30:00Z", "09:30:00+02:00"),
                      R"("wert":2)", R"("wert":{"b":1,"a":1.0})"),
      fixture_replace(fixture_versuch(R"({"tag":"2026-10-19","arm":"B","fortschritt":null})"), ":5,",
                      ":18446744073709551615,"),
      fixture_replace(std::string(kFixtureErgebnis), R"("t":10.0)", R"("t":null)"),
      fixture_replace(fixture_replace(std::string(kFixtureZeile), R"("von":1,)", ""), R"("nach":2,)", "")));
  ASSERT_TRUE(read) << read.error();
  const auto text = zustand_to_json(*read);
  // Keys come out sorted, and 1.0 keeps its fraction while 1 stays whole, so the kind of a number
  // survives the round trip.
  EXPECT_NE(text.find(R"("wert":{"a":1.0,"b":1})"), std::string::npos) << text;
  // 09:30 at +02:00 is 07:30 in UTC, and the writer uses Z whatever offset was read.
  EXPECT_NE(text.find(R"("seit":"2026-10-19T07:30:00Z")"), std::string::npos);
  // 2^64-1 has no exact double; a detour through one would round it to 18446744073709551616, which
  // the reader refuses.
  EXPECT_NE(text.find(R"("nutzer_abdruck":18446744073709551615)"), std::string::npos);
  EXPECT_NE(text.find(R"("arm":"B","fortschritt":null)"), std::string::npos);
  EXPECT_NE(text.find(R"("t":null)"), std::string::npos);
  // Both keys were left out of the input, yet the writer puts them in as null, so missing and null
  // end up as the same state.
  EXPECT_NE(text.find(R"("von":null,"nach":null)"), std::string::npos);
  EXPECT_NE(text.find(R"("nutzer_entschieden":["a","b"])"), std::string::npos);
  // A null t is held as NaN in memory, which is why comparing states needs the special care
  // checked below.
  EXPECT_TRUE(std::isnan(read->versuche_fertig[0].t));
  // A state read back equals the copy it was read from, a NaN t included.
  auto again = zustand_from_json(zustand_to_pretty_json(*read));
  ASSERT_TRUE(again);
  // NaN differs from itself under ==, so a memberwise == would call these two states different.
  // zustand_eq has to count two NaN t as equal.
  EXPECT_TRUE(zustand_eq(*read, *again));

  // Two members of one name in "eintraege": the later one.
  auto twice = zustand_from_json(
      R"({"eintraege":{"x":)" + std::string(kFixtureEintrag) + R"(,"x":)" +
      fixture_replace(std::string(kFixtureEintrag), R"("grund":"g")", R"("grund":"later")") + "}}");
  ASSERT_TRUE(twice);
  // Repeated names are refused inside a record but tolerated among the entries, where the later
  // text wins. The map key "x" also differs from the record's own "feld", which the reader
  // accepts.
  EXPECT_EQ(twice->eintraege.at("x").grund, "later");
}

TEST(SettingsAutopilotState, InstantsKeepTheFewestFractionDigitsThatHoldThem) {
  // A whole second, so the offsets added below are the entire fraction.
  const Instant second = std::chrono::sys_days(std::chrono::year(2026) / 10 / 19) + 7h + 30min;
  EXPECT_EQ(instant_text(second), "2026-10-19T07:30:00Z");
  // Digits are added in groups of three: 250 ms prints as .250 and not .25, one microsecond more
  // needs six digits, and one nanosecond more needs nine.
  EXPECT_EQ(instant_text(second + 250ms), "2026-10-19T07:30:00.250Z");
  EXPECT_EQ(instant_text(second + 250001us), "2026-10-19T07:30:00.250001Z");
  EXPECT_EQ(instant_text(second + 250000001ns), "2026-10-19T07:30:00.250000001Z");
  // Month and day are padded to two digits, as the reader's date form has them.
  EXPECT_EQ(date_text(std::chrono::sys_days(std::chrono::year(2026) / 3 / 1)), "2026-03-01");
}

// One state holding every record; an infinite t among them.
Zustand fixture_full_state() {
  // The 250 ms make the golden texts cover an instant with a fraction.
  const Instant at = std::chrono::sys_days(std::chrono::year(2026) / 10 / 19) + 7h + 30min + 250ms;
  // Cutting the instant down to days gives midnight UTC of 2026-10-19, the day the trial and the
  // result build on.
  const Date day = std::chrono::floor<std::chrono::days>(at);
  Zustand s;
  // The quotes inside the name force escapes into the text, which the squeezing loop of the golden
  // test must step over.
  s.konto = "https://s1.sfgame.net/|Anna \"A\"";
  s.eintraege["keep_slots_free"] = Eintrag{"keep_slots_free",
                                           Json::number_unsigned_t(2),
                                           Json::number_unsigned_t(4),
                                           "tasche-reserve",
                                           "\"Plaetze frei halten\" steht auf 4",
                                           Quelle::waechter,
                                           at};
  // Pairs a whole number with the float 1.0 and adds a letter outside ASCII, so the golden files
  // fix how both are written.
  s.protokoll.push_back(Zeile{at, ZeileKind::nutzer_hat_entschieden, "min_mushrooms",
                              Json::number_unsigned_t(100), Json::number_float_t(1.0), "vemrik-grundlinie",
                              "g\u00fcltig"});
  s.nutzer_entschieden = {"min_mushrooms"};
  // Its partner tasche_frei_seit stays unset, so the texts hold one time and one null.
  s.gedaechtnis.tasche_voll_seit = at;
  // The empty braces are the list of days, filled just below; the {day} after them is "gestoert".
  Versuch v{"event-planer", "event_planner",       Json(false), Json(true), day, {},
            {day},          18446744073709551615u, true};
  v.tage.push_back(Tag{day, Arm::B, 1.0});
  // A day without progress, written as null, next to one that has it.
  v.tage.push_back(Tag{day + std::chrono::days(1), Arm::A, std::nullopt});
  s.versuch = v;
  // A standard error of 0 goes with an infinite t, a value JSON numbers cannot express. The start
  // lies 30 days back, on 2026-09-19.
  s.versuche_fertig.push_back(Ergebnis{"tiersaft-aus",
                                       "juice_enable",
                                       Json(true),
                                       Json(false),
                                       day - std::chrono::days(30),
                                       day,
                                       2,
                                       0.25,
                                       0,
                                       std::numeric_limits<double>::infinity(),
                                       Urteil::Behalten,
                                       "nach 2 Bloecken +25 % +/- 0 %, t = inf: behalten",
                                       {Tag{day, Arm::A, 0.5}}});
  s.abgelehnt_gemeldet = {"min_mushrooms|vemrik-grundlinie|100"};
  return s;
}

// A change in key order, spacing or number format shows up here as a golden difference.
TEST(SettingsAutopilotState, BothTextsOfAFullStateAreFixed) {
  const auto s = fixture_full_state();
  const auto pretty = zustand_to_pretty_json(s);
  const auto compact_text = zustand_to_json(s);
  tovik_sf_test::expect_golden("settings_autopilot/full_state.pretty.json", pretty);
  tovik_sf_test::expect_golden("settings_autopilot/full_state.compact.json", compact_text);
  // The two differ only in white space outside strings.
  std::string squeezed;
  // Tracks whether the scan is inside a string, because blanks there are content: "nach 2
  // Bloecken" must keep its own.
  bool in_string = false;
  for (std::size_t k = 0; k < pretty.size(); ++k) {
    const char c = pretty[k];
    // Copies the backslash and the character after it as one step, so the \" in the account name
    // does not flip in_string. Reading one further stays in range, since a backslash in valid JSON
    // has a successor.
    if (in_string && c == '\\') {
      squeezed += c, squeezed += pretty[++k];
      continue;
    }
    if (c == '"') in_string = !in_string;
    if (!in_string && (c == ' ' || c == '\n')) continue;
    squeezed += c;
  }
  EXPECT_EQ(squeezed, compact_text);

  // The infinite t reads back as NaN, the rest whole.
  auto read = zustand_from_json(pretty);
  ASSERT_TRUE(read) << read.error();
  EXPECT_TRUE(std::isnan(read->versuche_fertig[0].t));
  // Compares texts rather than states: t was infinite and is now NaN, but both are written as
  // null.
  EXPECT_EQ(zustand_to_json(*read), compact_text);
  // A default state still writes all its keys, with null or an empty list or object for what is
  // unset.
  EXPECT_EQ(zustand_to_json(Zustand{}),
            R"({"konto":"","eintraege":{},"protokoll":[],"nutzer_entschieden":[],)"
            R"("gedaechtnis":{"tasche_voll_seit":null,"tasche_frei_seit":null},"versuch":null,)"
            R"("versuche_fertig":[],"abgelehnt_gemeldet":[]})");
}

TEST(SettingsAutopilotState, ANestedValueIsIndentedWhereItSits) {
  Zustand s;
  // One value is an object and the other an array holding an empty array, so both kinds of nesting
  // are laid out at the depth of an entry's members.
  s.eintraege["fortress_max_levels"] =
      Eintrag{"fortress_max_levels", Json{{"Wall", 3}}, Json::array({1, Json::array()}), "r", "g",
              Quelle::waechter,      Instant{}};
  const auto pretty = zustand_to_pretty_json(s);
  // Members of an entry sit six blanks deep and their contents eight. An empty array stays on one
  // line as [].
  EXPECT_NE(pretty.find("\n      \"wert\": {\n        \"Wall\": 3\n      },\n"
                        "      \"nutzerwert\": [\n        1,\n        []\n      ],\n"),
            std::string::npos)
      << pretty;
  EXPECT_NE(zustand_to_json(s).find(R"("wert":{"Wall":3},"nutzerwert":[1,[]],)"), std::string::npos);
  const auto read = zustand_from_json(pretty);
  ASSERT_TRUE(read) << read.error();
  EXPECT_TRUE(zustand_eq(*read, s));
}

TEST(SettingsAutopilotState, TheLogKeepsTheNewest300Lines) {
  Zustand s;
  // The number goes into "feld", so the test can tell which lines survived.
  const auto line = [](int n) {
    return Zeile{Instant{}, ZeileKind::gesetzt, std::to_string(n), {}, {}, "r", "g"};
  };
  for (int n = 0; n < 350; ++n)
    s.protokoll.push_back(line(n));  // as read from a file: kept whole
  push_zeile(s, line(350));
  ASSERT_EQ(s.protokoll.size(), 300u);
  EXPECT_EQ(s.protokoll.front().feld, "51");
  EXPECT_EQ(s.protokoll.back().feld, "350");
}

TEST(SettingsAutopilotState, ValuesCompareAsFloatsAndStatesFieldByField) {
  EXPECT_TRUE(value_eq(Json::number_unsigned_t(1), Json::number_float_t(1.0)));
  EXPECT_TRUE(value_eq(Json::number_integer_t(-1), Json::number_float_t(-1.0)));
  // Unlike the t of a result, a NaN among the values does not equal another NaN.
  EXPECT_FALSE(value_eq(Json::number_float_t(std::nan("")), Json::number_float_t(std::nan(""))));
  // A boolean is not taken for a number, though true would convert to 1.
  EXPECT_FALSE(value_eq(Json(true), Json::number_unsigned_t(1)));
  auto a = fixture_full_state();
  auto b = a.clone();
  EXPECT_TRUE(zustand_eq(a, b));
  EXPECT_FALSE(significant_change(a, b));
  b.konto = "other";
  EXPECT_FALSE(zustand_eq(a, b));
  // Another account name makes the states unequal but does not count as significant.
  EXPECT_FALSE(significant_change(a, b));
  // Starts over from a, so the changed name plays no part in the next checks.
  b = a.clone();
  b.protokoll[0].grund = "replaced";  // the same number of lines
  EXPECT_FALSE(significant_change(a, b));
  // The replaced log text is still in b, but it was just shown not to count, so the progress going
  // from 1.0 to 2.0 is what decides.
  b.versuch->tage[0].fortschritt = 2.0;
  EXPECT_TRUE(significant_change(a, b));
}

}  // namespace
}  // namespace tovik_sf_lib::bot::settings_autopilot
