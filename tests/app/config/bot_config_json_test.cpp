// The JSON form of a bot configuration: the three writers and the readers from text and from values.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "app/config/bot_config_json.hpp"
#include "core/json/dom.hpp"

namespace tovik_sf_lib::config {
namespace {

namespace json = tovik_sf_core::json;

// A text that does not parse is recorded as a failure without stopping the test, and the caller
// goes on with a null value. A typo in a test's own input therefore shows up here, with the text,
// before any odd reader result it causes.
Json parse(std::string_view text) {
  auto value = json::parse_tree(text);
  EXPECT_TRUE(value) << text;
  return value ? *value : Json();
}

// The value path: the text becomes a tree before the configuration reader sees it. Repeated keys
// have collapsed to the last one by then and positions in the text are gone, which is why this
// path and bot_config_from_text can report different errors for the same input.
std::expected<BotConfig, std::string> from_value_text(std::string_view text) {
  return bot_config_from_value(parse(text));
}

// A configuration with a value other than the default in every kind of field.
BotConfig everything_set() {
  BotConfig c;
  c.config_version = 7;
  c.schedule_enabled = true;
  // The second window has no days and zero times. It must come back as a window of its own and not
  // be dropped as empty.
  c.schedule_windows = {{{0, 6}, 480, 1320}, {{}, 0, 0}};
  c.auto_quest = false;
  // The keys are given out of order and in mixed case on purpose: the writer test expects byte
  // order, with "academy" after "Wall" because lower case letters sort after upper case ones.
  c.fortress_max_levels = {{"Wall", 3}, {"academy", 0}, {"Fortress", 20}};
  c.mushroom_budget_period = MushroomBudgetPeriod::Daily;
  // No hour of the day, yet the round trip expects it back unchanged, so the readers must not
  // clamp a number that fits its type.
  c.townwatch_from_hour = 255;
  // Covers the characters that need different treatment in JSON: quote, backslash, tab, a control
  // character without a short escape, and a two-byte UTF-8 letter. The space after \x01 ends the
  // hex escape.
  c.ss_guild_name = "Quote \" back \\ tab \t one \x01 umlaut \xc3\xa4";
  c.ss_instructor_target = 65535;
  // The smallest 32-bit integer, written as a subtraction because 2147483648 alone does not fit an
  // int before the minus is applied.
  c.dungeon_min_level_diff = -2147483647 - 1;
  c.dungeon_max_level_diff = 2147483647;
  c.min_item_boost_percent = 0.1;
  c.min_item_bought_boost_percent = 1e300;
  c.equip_gems_replace_min_diff = -3.0;
  c.worthwhile_events = {"a", "", "a"};
  c.blacksmith_keep_metal = std::numeric_limits<std::uint64_t>::max();
  c.idle_game_custom_order = {{"Seat", 10}, {"Toilet", 4294967295u}};
  c.pet_custom_order = {3, 3, 1};
  // The first window starts after it ends (1320 to 120). The readers must keep that order and
  // neither swap the two nor refuse them.
  c.active_windows = {{1320, 120, 1}, {0, 0, 0}};
  c.notify_telegram_token = "secret";
  c.module_priorities = {ModuleId::Quest, ModuleId::Combat, ModuleId::Quest};
  // Both links name known modules, so the link repair done on reading has to leave them alone, the
  // one from Quest to itself included. Otherwise the round trip below would fail.
  c.whiteboard_links = {{ModuleId::Quest, ModuleId::Tavern}, {ModuleId::Quest, ModuleId::Quest}};
  c.quest_priority = QuestPriority::Mushrooms;
  c.settings_autopilot_locked = {"x"};
  return c;
}

// The array form of a configuration: the object form's values in declaration order.
std::string array_form(const BotConfig& config) {
  // Read as an ordered tree, it keeps its text (declaration) order.
  const auto object = json::parse_tree<nlohmann::ordered_json>(bot_config_serialise(config));
  nlohmann::ordered_json items = nlohmann::ordered_json::array();
  // Iterating over an object yields its values without the keys, so a value's position in the
  // array is the declaration index of its field: config_version comes first and schedule_enabled
  // second.
  for (const auto& value : *object)
    items.push_back(value);
  return json::tree_text(items);
}

TEST(BotConfigWriters, DefaultsCompactAndPretty) {
  const BotConfig d = BotConfig::defaults();
  const std::string compact = bot_config_serialise(d);
  const std::string pretty = bot_config_to_pretty_json(d);
  // The first whitespace in the compact text must be the space at offset 5 of "Tovik {world}",
  // right after the five letters of the first word. A space or newline between tokens ahead of
  // that text would be found earlier and fail the check.
  EXPECT_EQ(compact.find_first_of(" \n\t"), compact.find("Tovik {world}") + 5);  // only inside texts
  EXPECT_TRUE(json::same_value(parse(compact), parse(pretty)));
  // 26 characters: brace and newline (2), indent (2), quoted key (16), colon and space (2), "10,"
  // (3) and the last newline (1). A default version with another number of digits changes this
  // length.
  EXPECT_EQ(pretty.substr(0, 26), "{\n  \"config_version\": 10,\n");
  // An empty list stays on one line in the pretty form and is not opened into two.
  EXPECT_NE(pretty.find("\n  \"schedule_windows\": [],\n"), std::string::npos);
  EXPECT_EQ(pretty.back(), '}');
  const auto object = json::parse_tree<nlohmann::ordered_json>(compact);
  ASSERT_TRUE(object);
  // Stops the test on a size mismatch, so the index into the field names below cannot run past
  // kFieldCount. The ordered tree matters here, as a sorted one would lose the declaration order
  // being compared.
  ASSERT_EQ(object->size(), kFieldCount);
  std::size_t i = 0;
  for (const auto& [key, value] : object->items())
    EXPECT_EQ(key, bot_config_field_names()[i++]);
  // 100 pet numbers, one line each.
  const auto start = pretty.find("\"pet_custom_order\": [\n");
  // The list holds plain numbers, so the first closing bracket after its start is its own.
  const auto end = pretty.find(']', start);
  // 101 newlines for 100 numbers: one after the opening bracket, 99 after the commas and one
  // before the closing bracket.
  EXPECT_EQ(
      std::count(pretty.begin() + static_cast<long>(start), pretty.begin() + static_cast<long>(end), '\n'),
      101);
}

TEST(BotConfigWriters, ValuesTextsAndNumbers) {
  const BotConfig c = everything_set();
  const std::string compact = bot_config_serialise(c);
  EXPECT_NE(compact.find(R"("ss_guild_name":"Quote \" back \\ tab \t one \u0001 umlaut )"
                         "\xc3\xa4\""),
            std::string::npos);
  EXPECT_NE(compact.find(R"("fortress_max_levels":{"Fortress":20,"Wall":3,"academy":0})"), std::string::npos);
  EXPECT_NE(compact.find(R"("min_item_bought_boost_percent":1e+300)"), std::string::npos);
  // A floating-point setting keeps its ".0" when whole, so that it reads back as a float and not
  // as an integer.
  EXPECT_NE(compact.find(R"("equip_gems_replace_min_diff":-3.0)"), std::string::npos);
  EXPECT_NE(compact.find(R"("active_windows":[{"start_min":1320,"end_min":120,"days":1})"),
            std::string::npos);
  EXPECT_NE(compact.find(R"("whiteboard_links":[["Quest","Tavern"],["Quest","Quest"]])"), std::string::npos);
  // ModuleId::Combat is written as "Arena". The JSON name and the enumerator differ, so renaming
  // the enumerator must not change saved configurations.
  EXPECT_NE(compact.find(R"("module_priorities":["Quest","Arena","Quest"])"), std::string::npos);
  EXPECT_NE(bot_config_serialise(BotConfig::defaults()).find(R"("min_item_boost_percent":5.0)"),
            std::string::npos);

  // JSON has no NaN or infinity, so both are written as null, in the text and in the value form.
  // They stay out of everything_set because NaN is unequal to itself and would break a round trip
  // checked by equality.
  BotConfig odd;
  odd.min_item_boost_percent = std::nan("");
  odd.min_item_bought_boost_percent = std::numeric_limits<double>::infinity();
  EXPECT_NE(bot_config_serialise(odd).find(R"("min_item_boost_percent":null,"gear_compare_mode")"),
            std::string::npos);
  EXPECT_TRUE(bot_config_to_value(odd).at("min_item_bought_boost_percent").is_null());

  // Pins where the notation changes: 1e15 is still written out in full with ".0", while 1e16 takes
  // an exponent. Negative zero keeps its sign, and a small exponent is padded to two digits, as in
  // 2.5e-08.
  for (const auto& [number, text] : std::vector<std::pair<double, std::string>>{{5.0, "5.0"},
                                                                                {0.1, "0.1"},
                                                                                {1e15, "1000000000000000.0"},
                                                                                {1e16, "1e+16"},
                                                                                {-0.0, "-0.0"},
                                                                                {2.5e-8, "2.5e-08"}}) {
    EXPECT_EQ(format_f64(number), text);
  }
}

TEST(BotConfigWriters, ValueFormIsSortedAtEveryLevel) {
  // The value form sorts its keys, while the text form follows declaration order. The same window
  // is "days", "end_min", "start_min" here and "start_min", "end_min", "days" in the compact text
  // above.
  const Json value = bot_config_to_value(everything_set());
  ASSERT_EQ(value.size(), kFieldCount);
  const std::string text = json::tree_text(value.at("active_windows"));
  EXPECT_EQ(text, R"([{"days":1,"end_min":120,"start_min":1320},{"days":0,"end_min":0,"start_min":0}])");
  // Integers as integers, the only negative ones signed, floats as floats.
  EXPECT_EQ(json::number_of(value.at("dungeon_min_level_diff"))->cls, json::NumberClass::Signed);
  // The field can hold negative numbers, but its default is not negative and so has to be stored
  // as unsigned. The class follows the number, not the C++ type of the field.
  EXPECT_EQ(json::number_of(bot_config_default_value().at("dungeon_max_level_diff"))->cls,
            json::NumberClass::Unsigned);
  EXPECT_TRUE(value.at("dungeon_max_level_diff").is_number_unsigned());
  // The float -3.0 and the integer -3 must count as different. The == of nlohmann::json would call
  // them equal, since it converts between number kinds, hence same_value.
  EXPECT_FALSE(json::same_value(value.at("equip_gems_replace_min_diff"), Json(std::int64_t{-3})));
}

TEST(BotConfigReaders, FullConfigurationReadsBackInEveryForm) {
  const BotConfig c = everything_set();
  const std::string object_text = bot_config_serialise(c);
  const std::string pretty_text = bot_config_to_pretty_json(c);
  const std::string array_text = array_form(c);
  // The three texts each go through both readers. The pretty form adds whitespace between tokens
  // and the array form has no keys, so this also shows that fields can be found by position alone.
  for (const auto& text : {object_text, pretty_text, array_text}) {
    auto from_text = bot_config_from_text(text);
    ASSERT_TRUE(from_text) << from_text.error();
    EXPECT_EQ(*from_text, c);
    auto from_value = from_value_text(text);
    ASSERT_TRUE(from_value) << from_value.error();
    EXPECT_EQ(*from_value, c);
  }
  // Feeds the sorted value form straight to the reader without any text between, so reading must
  // not depend on the order of the keys.
  auto from_map = bot_config_from_value(bot_config_to_value(c));
  ASSERT_TRUE(from_map);
  EXPECT_EQ(*from_map, c);
}

TEST(BotConfigReaders, MissingSettings) {
  BotConfig version_zero = BotConfig::defaults();
  // config_version is the exception among missing settings: it reads as 0 and not as its default
  // of 10, so a configuration without a version can be told from a current one. The other fields
  // fall back to their defaults.
  version_zero.config_version = 0;
  // Keys match by exact case: "Auto_quest" is an unknown key here. Were it taken for auto_quest,
  // its object value would be refused as no boolean.
  for (const char* text :
       {"{}", "[]", " \t\r\n{ } \n", R"({"stufen_format": 1, "Auto_quest": {"x": [1]}})"}) {
    EXPECT_EQ(bot_config_from_text(text).value(), version_zero) << text;
    EXPECT_EQ(from_value_text(text).value(), version_zero) << text;
  }
  BotConfig only = version_zero;
  only.auto_quest = false;
  EXPECT_EQ(bot_config_from_text(R"({"auto_quest": false})").value(), only);
  // A short array fills fields from the front and leaves the rest at their defaults. With the
  // version given as 10 the result equals the defaults, and a second element sets
  // schedule_enabled.
  EXPECT_EQ(bot_config_from_text("[10]").value(), BotConfig::defaults());
  BotConfig two = BotConfig::defaults();
  two.schedule_enabled = true;
  EXPECT_EQ(from_value_text("[10, true]").value(), two);
  EXPECT_EQ(bot_config_from_text(R"({"config_version": 10})").value(), BotConfig::defaults());
  // Inside the level map a repeated key is no duplicate field: the last one wins.
  EXPECT_EQ(
      bot_config_from_text(R"({"fortress_max_levels": {"Wall": 1, "Wall": 2}})").value().fortress_max_levels,
      (U32Map{{"Wall", 2}}));
  // An escaped key character matches once decoded.
  EXPECT_EQ(bot_config_from_text(R"({"auto\u005fquest": false})").value(), only);
  // A list given as empty stays empty. Only a missing key brings back the default order with its
  // 100 numbers.
  EXPECT_EQ(bot_config_from_text(R"({"pet_custom_order": []})").value().pet_custom_order.size(), 0u);
  // An integer is accepted for a floating-point setting. The reverse is refused: 5.0 for
  // config_version is an error in the table below.
  EXPECT_EQ(bot_config_from_text(R"({"min_item_boost_percent": 2})").value().min_item_boost_percent, 2.0);
  // 255 is the largest value a u8 takes; 256 is refused in the table below.
  EXPECT_EQ(
      bot_config_from_text(R"({"blacksmith_upgrade_max_count": 255})").value().blacksmith_upgrade_max_count,
      255);
  EXPECT_EQ(from_value_text(R"({"dungeon_min_level_diff": -5})").value().dungeon_min_level_diff, -5);
  // The largest 64-bit value must not pass through a double on the way, which would round it up to
  // 18446744073709551616, one more than fits.
  EXPECT_EQ(bot_config_from_text(R"({"blacksmith_keep_metal": 18446744073709551615})")
                .value()
                .blacksmith_keep_metal,
            std::numeric_limits<std::uint64_t>::max());
}

TEST(BotConfigReaders, UnknownKeysAreSkippedAtAnyDepth) {
  const std::string deep = std::string(600, '[') + "1" + std::string(600, ']');
  // The unknown key appears three times, twice with 600 nested arrays inside, and none of this is
  // an error: the duplicate check applies to known fields only. auto_quest sits between them to
  // show that reading resumes at the right place after a skip.
  const std::string text = R"({"x": )" + deep + R"(, "x": 1, "auto_quest": false, "x": {"y": )" + deep + "}}";
  auto read = bot_config_from_text(text);
  ASSERT_TRUE(read) << read.error();
  EXPECT_FALSE(read->auto_quest);
  // Deep or malformed: the well-formedness still counts.
  EXPECT_FALSE(bot_config_from_text(R"({"x": [1, ], "auto_quest": false})"));
  // The string is never closed, so the input ends inside a value that would otherwise be skipped.
  EXPECT_FALSE(bot_config_from_text(R"({"x": "open)"));
  // 200000 nested arrays must be skipped without failing. A reader that called itself once per
  // bracket could run out of stack here, so keep the skipping free of such recursion.
  const std::string huge = std::string(200000, '[') + std::string(200000, ']');
  EXPECT_TRUE(bot_config_from_text(R"({"x": )" + huge + "}"));
}

// One row is run through both readers. The text path must fail on all rows, so a row with an empty
// value_error has to set text_error itself: falling back to the empty string would expect a
// message that starts with " at line ".
struct BadCase {
  const char* input;
  const char* value_error;  // from a parsed value ("" reads fine)
  const char* text_error;   // from text, before " at line"; nullptr: the same as value_error
};

// One table for both paths; where the paths differ the text column says how.
const BadCase kBadCases[] = {
    {R"({"auto_quest": null})", "invalid type: null, expected a boolean", nullptr},
    {R"({"auto_quest": 1})", "invalid type: integer `1`, expected a boolean", nullptr},
    {R"({"auto_quest": "false"})", "invalid type: string \"false\", expected a boolean", nullptr},
    {R"({"blacksmith_upgrade_max_count": 256})", "invalid value: integer `256`, expected u8", nullptr},
    {R"({"blacksmith_upgrade_max_count": -1})", "invalid value: integer `-1`, expected u8", nullptr},
    {R"({"speedrun_target_level": 65536})", "invalid value: integer `65536`, expected u16", nullptr},
    {R"({"config_version": 4294967296})", "invalid value: integer `4294967296`, expected u32", nullptr},
    {R"({"config_version": 5.0})", "invalid type: floating point `5.0`, expected u32", nullptr},
    {R"({"config_version": 1e3})", "invalid type: floating point `1000.0`, expected u32", nullptr},
    {R"({"config_version": -0})", "invalid type: floating point `-0.0`, expected u32", nullptr},
    {R"({"config_version": "10"})", "invalid type: string \"10\", expected u32", nullptr},
    {R"({"min_gold": 5.0})", "invalid type: floating point `5.0`, expected u64", nullptr},
    {R"({"min_gold": -1})", "invalid value: integer `-1`, expected u64", nullptr},
    {R"({"min_gold": 18446744073709551616})",
     "invalid type: floating point `1.8446744073709552e+19`, expected u64", nullptr},
    {R"({"dungeon_min_level_diff": 2147483648})", "invalid value: integer `2147483648`, expected i32",
     nullptr},
    {R"({"dungeon_min_level_diff": -2147483649})", "invalid value: integer `-2147483649`, expected i32",
     nullptr},
    {R"({"min_item_boost_percent": "5"})", "invalid type: string \"5\", expected f64", nullptr},
    {R"({"guild_found_name": null})", "invalid type: null, expected a string", nullptr},
    {R"({"ss_guild_name": 1.5})", "invalid type: floating point `1.5`, expected a string", nullptr},
    {R"({"notify_muted": ["a", 2]})", "invalid type: integer `2`, expected a string", nullptr},
    {R"({"notify_muted": "a\n\u0001"})", "invalid type: string \"a\\n\\u0001\", expected a sequence",
     nullptr},
    {R"({"pet_custom_order": [1, 2.5]})", "invalid type: floating point `2.5`, expected u32", nullptr},
    {R"({"pet_custom_order": [4294967296]})", "invalid value: integer `4294967296`, expected u32", nullptr},
    {R"({"pet_custom_order": {}})", "invalid type: map, expected a sequence", nullptr},
    {R"({"fortress_max_levels": null})", "invalid type: null, expected a map", nullptr},
    {R"({"fortress_max_levels": []})", "invalid type: sequence, expected a map", nullptr},
    {R"({"fortress_max_levels": {"Wall": -1}})", "invalid value: integer `-1`, expected u32", nullptr},
    // Choices.
    {R"({"mushroom_budget_period": "weekly"})", "unknown variant `weekly`, expected `Daily` or `Weekly`",
     nullptr},
    {R"({"quest_priority": "XP"})",
     "unknown variant `XP`, expected one of `Xp`, `Gold`, `Time`, `Mushrooms`, `Smart`", nullptr},
    {R"({"mushroom_budget_period": " Daily"})", "unknown variant ` Daily`, expected `Daily` or `Weekly`",
     nullptr},
    {R"({"mushroom_budget_period": {"Weekly": 1}})", "invalid type: integer `1`, expected unit", nullptr},
    {R"({"mushroom_budget_period": {"Weekly": "a\tb"}})", "invalid type: string \"a\\tb\", expected unit",
     nullptr},
    {R"({"mushroom_budget_period": {"Monthly": 1}})",
     "unknown variant `Monthly`, expected `Daily` or `Weekly`", nullptr},
    // A choice of the wrong kind: the text reader's own error.
    {R"({"mount_type": 1})", "invalid type: integer `1`, expected string or map", "expected value"},
    {R"({"mount_type": null})", "invalid type: null, expected string or map", "expected value"},
    {R"({"mushroom_budget_period": {}})", "invalid value: map, expected map with a single key",
     "expected value"},
    {R"({"mushroom_budget_period": {"Daily": null, "Weekly": null}})",
     "invalid value: map, expected map with a single key", "expected value"},
    // Duplicates exist in text only; a parsed value keeps the last.
    {R"({"auto_quest": false, "auto_quest": false})", "", "duplicate field `auto_quest`"},
    // Of two bad members, a value reports the first in key order, text the first written.
    {R"({"auto_quest": "x", "auto_arena": "y"})", "invalid type: string \"y\", expected a boolean",
     "invalid type: string \"x\", expected a boolean"},
    // Records.
    {R"({"schedule_windows": null})", "invalid type: null, expected a sequence", nullptr},
    {R"({"active_windows": [[480, 1320]]})", "invalid length 2, expected struct ActiveWindow with 3 elements",
     nullptr},
    {R"({"active_windows": [[480, 1320, 127, 0]]})", "invalid length 4, expected fewer elements in array",
     "trailing characters"},
    {R"({"active_windows": [{"start_min": 480, "end_min": 1320}]})", "missing field `days`", nullptr},
    {R"({"active_windows": [{}]})", "missing field `start_min`", nullptr},
    {R"({"active_windows": [{"days": 127}]})", "missing field `start_min`", nullptr},
    {R"({"active_windows": [{"start_min": 1, "start_min": 1, "end_min": 2, "days": 3}]})", "",
     "duplicate field `start_min`"},
    {R"({"active_windows": [[480, 1320, 256]]})", "invalid value: integer `256`, expected u8", nullptr},
    {R"({"active_windows": [[70000, 1320, 1]]})", "invalid value: integer `70000`, expected u16", nullptr},
    {R"({"active_windows": [[480.0, 1320, 1]]})", "invalid type: floating point `480.0`, expected u16",
     nullptr},
    {R"({"active_windows": ["x"]})", "invalid type: string \"x\", expected struct ActiveWindow", nullptr},
    {R"({"active_windows": [{"days": 1, "end_min": "a", "start_min": "b"}]})",
     "invalid type: string \"a\", expected u16", nullptr},
    {R"({"schedule_windows": [{"days": "Mon"}]})", "invalid type: string \"Mon\", expected a sequence",
     nullptr},
    {R"({"schedule_windows": [{"days": [300]}]})", "invalid value: integer `300`, expected u8", nullptr},
    {R"({"schedule_windows": [[[], 0, 0, 0]]})", "invalid length 4, expected fewer elements in array",
     "trailing characters"},
    {R"({"schedule_windows": [true]})", "invalid type: boolean `true`, expected struct ScheduleWindow",
     nullptr},
    {R"({"idle_game_custom_order": [{"building": "Any"}]})", "missing field `level`", nullptr},
    {R"({"idle_game_custom_order": [{"level": 10}]})", "missing field `building`", nullptr},
    {R"({"idle_game_custom_order": [{}]})", "missing field `building`", nullptr},
    {R"({"idle_game_custom_order": [["Any"]]})",
     "invalid length 1, expected struct IdleOrderStep with 2 elements", nullptr},
    {R"({"idle_game_custom_order": [[5, 10]]})", "invalid type: integer `5`, expected a string", nullptr},
    {R"({"idle_game_custom_order": [["Any", -1]]})", "invalid value: integer `-1`, expected u32", nullptr},
    // Module lists.
    {R"({"whiteboard_links": null})", "invalid type: null, expected a sequence", nullptr},
    {R"({"whiteboard_links": {}})", "invalid type: map, expected a sequence", nullptr},
    {R"({"whiteboard_links": ["Quest"]})", "invalid type: string \"Quest\", expected a tuple of size 2",
     nullptr},
    {R"({"whiteboard_links": [{"from": "Quest"}]})", "invalid type: map, expected a tuple of size 2",
     nullptr},
    {R"({"whiteboard_links": [["Quest"]]})", "invalid length 1, expected a tuple of size 2", nullptr},
    {R"({"whiteboard_links": [[]]})", "invalid length 0, expected a tuple of size 2", nullptr},
    {R"({"whiteboard_links": [["Quest", "Tavern", "Guild"]]})",
     "invalid length 3, expected fewer elements in array", "trailing characters"},
    {R"({"module_priorities": "Quest"})", "invalid type: string \"Quest\", expected a sequence", nullptr},
    // The top level.
    {R"("x")", "invalid type: string \"x\", expected struct BotConfig", nullptr},
    {"null", "invalid type: null, expected struct BotConfig", nullptr},
    {"5", "invalid type: integer `5`, expected struct BotConfig", nullptr},
    {"[10, null]", "invalid type: null, expected a boolean", nullptr},
    {R"(["10"])", "invalid type: string \"10\", expected u32", nullptr},
    {"[10.0]", "invalid type: floating point `10.0`, expected u32", nullptr},
    {"[-1]", "invalid value: integer `-1`, expected u32", nullptr},
};

// Number rows follow how JSON numbers are classed before any range check. -0 and
// 18446744073709551616 (one past the largest u64) are both read as floating point, so they give
// "invalid type", while 256 for a u8 is still an integer and gives "invalid value".
TEST(BotConfigReaders, BadInputsOnBothPaths) {
  for (const auto& c : kBadCases) {
    SCOPED_TRACE(c.input);
    auto value = from_value_text(c.input);
    if (*c.value_error == '\0') {
      EXPECT_TRUE(value) << value.error();
    } else {
      // Stops the whole test and not just the row, because calling error() on a successful result
      // is undefined. Rows after a failing one are then not run.
      ASSERT_FALSE(value);
      EXPECT_EQ(value.error(), c.value_error);
    }
    auto text = bot_config_from_text(c.input);
    ASSERT_FALSE(text);
    const std::string expected =
        std::string(c.text_error != nullptr ? c.text_error : c.value_error) + " at line ";
    // Only the front of the message is compared, up to and including " at line ". The position
    // after it may change without touching the table.
    EXPECT_EQ(text.error().substr(0, expected.size()), expected);
  }
}

TEST(BotConfigReaders, ArrayLengths) {
  std::string array = array_form(BotConfig::defaults());
  EXPECT_EQ(bot_config_from_text(array).value(), BotConfig::defaults());
  // Takes off the closing bracket and adds one element beyond the last field. The value reader
  // counts them, 538 fields and one more giving 539; the text reader stops after the last field
  // and reports what follows as trailing characters.
  const std::string longer = array.substr(0, array.size() - 1) + ",true]";
  EXPECT_EQ(from_value_text(longer).error(), "invalid length 539, expected fewer elements in array");
  EXPECT_EQ(bot_config_from_text(longer).error().substr(0, 19), "trailing characters");
  // An element error comes before the length.
  std::vector<std::string> elements;
  const Json parsed = parse(longer);
  // The array is taken apart into the text of its elements so that a single one can be replaced
  // and the list padded with "true" to 600.
  for (const auto& element : parsed)
    elements.push_back(json::tree_text(element));
  // Index 3 is a boolean field, so a string there is a type error. The array is also far too long,
  // and both readers must still report the element and not the length.
  elements[3] = R"("x")";
  elements.resize(600, "true");
  std::string bad = "[";
  for (const auto& element : elements)
    bad += (bad.size() > 1 ? "," : "") + element;
  bad += "]";
  EXPECT_EQ(from_value_text(bad).error(), "invalid type: string \"x\", expected a boolean");
  EXPECT_EQ(bot_config_from_text(bad).error().substr(0, 52),
            "invalid type: string \"x\", expected a boolean at line");
  // After the closing bracket only whitespace may follow: a stray letter or a second object is
  // refused, while spaces and a newline are fine. Input that is cut off or empty is refused too.
  EXPECT_FALSE(bot_config_from_text("[10] x"));
  EXPECT_FALSE(bot_config_from_text("{} {}"));
  EXPECT_FALSE(bot_config_from_text("[10,"));
  EXPECT_FALSE(bot_config_from_text(""));
  EXPECT_TRUE(bot_config_from_text("[10]  \n"));
}

TEST(BotConfigReaders, CommandArgument) {
  EXPECT_EQ(bot_config_from_command_args("start_bot", parse(R"({"index": 0})")).error(),
            "invalid args `config` for command `start_bot`: command start_bot missing required key config");
  EXPECT_EQ(
      bot_config_from_command_args("update_bot_config", parse(R"({"config": null})")).error(),
      "invalid args `config` for command `update_bot_config`: invalid type: null, expected struct BotConfig");
  // A string is refused even if its content is JSON text: "{}" is not unpacked and read as an
  // object.
  EXPECT_EQ(
      bot_config_from_command_args("save_character_config", parse(R"({"config": "{}"})")).error(),
      "invalid args `config` for command `save_character_config`: invalid type: string \"{}\", expected "
      "struct BotConfig");
  EXPECT_EQ(bot_config_bytes_payload_error("start_bot"),
            "invalid args `config` for command `start_bot`: command start_bot expected a value for key "
            "config but the "
            "IPC call used a bytes payload");
  // An empty array is a complete argument: the version reads as 0, as it does for "{}".
  Json args = parse(R"({"config": []})");
  auto read = bot_config_from_command_args("start_all_bots", args);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->config_version, 0u);
  const std::string array = array_form(BotConfig::defaults());
  // Built from text because the extra element has to sit inside the array, while the last brace
  // closes the argument object around it.
  const Json call = parse(R"({"config": )" + array.substr(0, array.size() - 1) + ",true]}");
  EXPECT_EQ(
      bot_config_from_command_args("start_all_bots", call).error(),
      "invalid args `config` for command `start_all_bots`: invalid length 539, expected fewer elements in "
      "array");
}

// An error quotes a long value in part only, whatever reads it: a value of many MiB never makes an
// answer of many MiB.
TEST(BotConfigReaders, LongValuesAreQuotedInPart) {
  // One MiB of a single letter, so a message that copied the value whole would miss the size limit
  // below by a wide margin.
  const std::string huge(1u << 20, 'x');
  // The quoted part is 64 letters and "..." between quotes, 69 characters in all. The check below
  // takes 67 from index 1, leaving the quotes out, because an unknown variant is quoted in
  // backticks.
  const std::string quoted = "\"" + std::string(64, 'x') + "...\"";
  const std::string setting = R"({"auto_quest": ")" + huge + "\"}";
  const std::string variant = R"({"arena_mode": ")" + huge + "\"}";
  const struct {
    const char* name;
    std::string error;
  } cases[] = {
      {"command argument",
       bot_config_from_command_args("start_bot", parse(R"({"config": ")" + huge + "\"}")).error()},
      {"setting, from a value", from_value_text(setting).error()},
      {"setting, from text", bot_config_from_text(setting).error()},
      {"enumeration, from a value", from_value_text(variant).error()},
      {"enumeration, from text", bot_config_from_text(variant).error()},
      {"describe", describe_json(Json(huge))},
      {"reader", json::describe_string(huge)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The two checks need each other: the search alone would also succeed on a longer run of
    // letters before the dots, and the size alone on a message that did not quote the value.
    EXPECT_LT(c.error.size(), 400u);
    EXPECT_NE(c.error.find(quoted.substr(1, 67)), std::string::npos) << c.error.substr(0, 200);
  }
}

TEST(NestedRecords, BothFormsReadAlike) {
  // An array gives the fields by position (start, end, days) and an object by name in whatever
  // order. The unknown key "x" is ignored inside a record just as at the top level.
  const auto a = active_windows_from_value(parse(R"([[480, 1320, 127]])")).value();
  const auto b =
      active_windows_from_value(parse(R"([{"days": 127, "end_min": 1320, "start_min": 480, "x": 1}])"));
  EXPECT_EQ(a, b.value());
  // A schedule window may leave out any of its fields, unlike an active window, where a missing
  // one is an error. [[1, 2, 3], 480] sets the days and the start and leaves the end at 0; [[5,
  // 6]] is a window with days only, not a window starting at 5.
  const auto s =
      schedule_windows_from_value(parse(R"([[], {}, {"note": true}, [[5, 6]], [[1, 2, 3], 480]])")).value();
  ASSERT_EQ(s.size(), 5u);
  EXPECT_EQ(s[0], ScheduleWindow{});
  EXPECT_EQ(s[2], ScheduleWindow{});
  EXPECT_EQ(s[3].days, (std::vector<std::uint8_t>{5, 6}));
  EXPECT_EQ(s[4], (ScheduleWindow{{1, 2, 3}, 480, 0}));
  const auto i = idle_order_from_value(parse(R"([{"level": 10, "building": "Any"}, ["Any", 10]])")).value();
  EXPECT_EQ(i[0], i[1]);
  // Entries that name no module are dropped without an error, so three of the seven remain. The
  // last result comes from {"Arena": null}, the object form of a name; "Combat" is the
  // enumerator's name, not its JSON name, and is dropped like the wrongly cased "quest".
  const auto m =
      module_list_from_value(parse(R"(["Quest", "quest", 3, "Quest", null, {"Arena": null}, "Combat"])"));
  EXPECT_EQ(m.value(), (ModuleList{ModuleId::Quest, ModuleId::Quest, ModuleId::Combat}));
}

// Links through an unknown name are joined across it: Quest to X and X to Arena become Quest to
// Arena, at the place of the link that led into X. Nothing is joined if X leads to two modules or
// the join would lead Quest back to itself, though a written Quest to Quest link stays. Names may
// be any JSON value: 7 matches 7, 1 does not match 1.0, and objects match whatever their key
// order.
TEST(NestedRecords, WhiteboardRepair) {
  const std::pair<const char*, const char*> cases[] = {
      {R"([["Quest","Tavern"],["Tavern","Arena"]])", R"([["Quest","Tavern"],["Tavern","Arena"]])"},
      {R"([["Quest","X"],["X","Arena"]])", R"([["Quest","Arena"]])"},
      {R"([["Dungeon","X"],["Guild","Tavern"],["X","Arena"]])",
       R"([["Dungeon","Arena"],["Guild","Tavern"]])"},
      {R"([["Dungeon","Guild"],["Retired","Tavern"],["Quest","Retired"]])",
       R"([["Dungeon","Guild"],["Quest","Tavern"]])"},
      {R"([["Quest","X"],["X","Arena"],["X","Guild"]])", "[]"},
      {R"([["Quest","X"],["X","Quest"]])", "[]"},
      {R"([["X","X"],["Quest","Arena"]])", R"([["Quest","Arena"]])"},
      {R"([["Quest","X"],["X","Y"],["Y","Arena"]])", R"([["Quest","Arena"]])"},
      {R"([["Quest",7],[7,"Tavern"]])", R"([["Quest","Tavern"]])"},
      {R"([["Quest",1],[1.0,"Tavern"]])", "[]"},
      {R"([["Quest",{"a":1,"b":2}],[{"b":2,"a":1},"Tavern"]])", R"([["Quest","Tavern"]])"},
      {R"([["Quest","Quest"],["Quest","Tavern"],["Quest","Tavern"]])",
       R"([["Quest","Quest"],["Quest","Tavern"],["Quest","Tavern"]])"},
      {R"([["Quest","X"],["X","Tavern"],["Quest","Tavern"]])", R"([["Quest","Tavern"],["Quest","Tavern"]])"},
      {R"([[{"Quest":null},"Arena"],[{"Quest":1},"Arena"]])", R"([["Quest","Arena"]])"},
      {R"([["Tavern","Combat"]])", "[]"},
  };
  for (const auto& [input, expected] : cases) {
    SCOPED_TRACE(input);
    BotConfig config;
    config.whiteboard_links = whiteboard_links_from_value(parse(input)).value();
    // The expected lists are compared after writing the links back, so the outcome is in JSON
    // names. A joined link may equal one already present, and both are then kept.
    EXPECT_EQ(json::tree_text(bot_config_to_value(config).at("whiteboard_links")), expected);
    auto text = bot_config_from_text(std::string(R"({"whiteboard_links": )") + input + "}");
    ASSERT_TRUE(text) << text.error();
    // The text reader must apply the same repair as the value reader, so its links are compared
    // with theirs and not with the table again.
    EXPECT_EQ(text->whiteboard_links, config.whiteboard_links);
  }
}

TEST(NestedRecords, HostileChainsAreCapped) {
  std::string links = "[";
  for (int i = 0; i < 1500; ++i)
    links += std::string(i ? "," : "") + R"(["Quest","Tavern"])";
  links += "]";
  // Of 1500 good links the first 1000 are the most either reader returns. The excess is cut off
  // silently and does not make the configuration unreadable.
  EXPECT_EQ(whiteboard_links_from_value(parse(links)).value().size(), 1000u);
  EXPECT_EQ(bot_config_from_text(R"({"whiteboard_links": )" + links + "}").value().whiteboard_links.size(),
            1000u);

  // Without the length limit this name would act like X in the table above and join Quest to
  // Arena. The expected result holds only the ordinary link.
  const std::string long_name(300, 'x');
  const std::string with_long =
      R"([["Quest","Tavern"],["Quest",")" + long_name + R"("],[")" + long_name + R"(","Arena"]])";
  // Dropped before the repair: no bridge from Quest to Arena.
  EXPECT_EQ(whiteboard_links_from_value(parse(with_long)).value(),
            (WhiteboardLinkList{{ModuleId::Quest, ModuleId::Tavern}}));
  EXPECT_EQ(bot_config_from_text(R"({"whiteboard_links": )" + with_long + "}").value().whiteboard_links,
            (WhiteboardLinkList{{ModuleId::Quest, ModuleId::Tavern}}));
  // The nesting stands where a module name belongs, so it is examined as a link end and not merely
  // skipped as an unknown key. The read must still succeed, with just that link dropped.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  auto read = bot_config_from_text(R"({"whiteboard_links": [["Quest", )" + deep + "]]}");
  ASSERT_TRUE(read) << read.error();
  EXPECT_TRUE(read->whiteboard_links.empty());
}

}  // namespace
}  // namespace tovik_sf_lib::config
