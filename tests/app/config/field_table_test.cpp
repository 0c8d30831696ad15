// The one field table against independent copies: the key tables (names, kinds, missing values),
// the per-kind position lists and the counts of each kind.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "app/config/bot_config.hpp"
#include "app/config/bot_config_json.hpp"
#include "app/config/settings_enums.hpp"
#include "core/json/dom.hpp"

namespace tovik_sf_lib::config {
namespace {

// One expected row of the key tables. index is the position in the field table, and kind, missing
// and fallback hold the wording that kind_word, missing_word and default_word produce. If missing
// is the word "default", the missing value has to match the fallback column instead.
struct ReferenceRow {
  std::size_t index;
  const char* key;
  const char* kind;
  const char* missing;
  const char* fallback;
};

// The rows are pulled in as plain initialisers, so the included text may hold only brace rows and
// commas. The array size follows from them and is compared with kFieldCount in
// MatchesTheKeyTables.
constexpr ReferenceRow kReference[] = {
#include "tests/app/config/field_reference.inc"
};

// Words a field's kind as the reference rows do. An enum field answers with the name of its own
// enum, so a row pins which enum it is and not merely that it is one. A kind without a case here
// ends at "?".
std::string kind_word(std::size_t index) {
  switch (bot_config_field_kinds()[index]) {
    case FieldKind::Bool:
      return "flag";
    case FieldKind::U8:
      return "u8";
    case FieldKind::U16:
      return "u16";
    case FieldKind::U32:
      return "u32";
    case FieldKind::U64:
      return "u64";
    case FieldKind::I32:
      return "i32";
    case FieldKind::F64:
      return "f64";
    case FieldKind::Text:
      return "text";
    case FieldKind::TextList:
      return "list of text";
    case FieldKind::U32List:
      return "list of u32";
    case FieldKind::U32Map:
      return "map from text to u32";
    case FieldKind::ScheduleWindowList:
      return "list of ScheduleWindow";
    case FieldKind::ActiveWindowList:
      return "list of ActiveWindow";
    case FieldKind::IdleOrderList:
      return "list of IdleOrderStep";
    case FieldKind::WhiteboardLinkList:
      return "list of WhiteboardLink";
    case FieldKind::ModuleList:
      return "list of ModuleId";
    case FieldKind::Enum:
      return std::string(bot_config_field_enum_name(index));
  }
  return "?";
}

// The missing value as the key tables word it.
std::string missing_word(const Json& value) {
  // Text comes back bare, without the quotes JSON would put round it: safety stays safety, and ""
  // becomes the words "empty text".
  if (value.is_string()) return value.get<std::string>().empty() ? "empty text" : value.get<std::string>();
  if (value.is_array()) return value.empty() ? "empty list" : json_to_text(value, false);
  if (value.is_object()) return value.empty() ? "empty map" : json_to_text(value, false);
  return json_to_text(value, false);
}

// The default as the key tables word it; the pet order by its rule: for each step down from 20, the
// five pets of that place in their five habitats.
std::string default_word(const Json& value) {
  // A length of 100 only makes the list a candidate for the short wording. If one element breaks
  // the rule, the full JSON text is returned, so a failed comparison prints the actual numbers.
  if (value.is_array() && value.size() == 100) {
    bool by_rule = true;
    // Place 0 gives 20 * 1 - 0 = 20, place 4 gives 100, place 5 starts the next step with 20 - 1 =
    // 19, and place 99 gives 100 - 19 = 81. The unsigned subtraction cannot wrap: the left side is
    // at least 20 and i / 5 is at most 19.
    for (std::size_t i = 0; i < value.size(); ++i)
      by_rule = by_rule && json_to_text(value[i], false) == std::to_string(20 * (i % 5 + 1) - i / 5);
    if (by_rule) return "100 pet numbers";
  }
  return missing_word(value);
}

TEST(FieldTable, MatchesTheKeyTables) {
  // Each row is looked up by its own index below, so a field without a row would go unnoticed
  // unless the counts are equal.
  ASSERT_EQ(std::size(kReference), kFieldCount);
  const Json missing = bot_config_to_value(bot_config_missing());
  const Json defaults = bot_config_default_value();
  for (const auto& row : kReference) {
    SCOPED_TRACE(row.key);
    // Name and position are checked in both directions: the position gives the name here, and the
    // lookup by name gives the position back on the next line.
    EXPECT_EQ(bot_config_field_names()[row.index], row.key);
    EXPECT_EQ(bot_config_field_index(row.key), row.index);
    EXPECT_EQ(kind_word(row.index), row.kind);
    const Json* value = tovik_sf_core::json::member(missing, row.key);
    // Has to be an ASSERT because the pointer is dereferenced below. A failure ends the whole test
    // and not just this row.
    ASSERT_NE(value, nullptr);
    const Json* fallback = tovik_sf_core::json::member(defaults, row.key);
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(default_word(*fallback), row.fallback);
    // Wrapped in std::string because comparing two const char* would compare addresses. For
    // "default" rows both the flag and the actual missing value are checked, so the two cannot
    // drift apart.
    if (std::string(row.missing) == "default") {
      EXPECT_TRUE(field_missing_is_default(row.index));
      EXPECT_EQ(default_word(*value), row.fallback);
    } else {
      EXPECT_FALSE(field_missing_is_default(row.index));
      EXPECT_EQ(missing_word(*value), row.missing);
    }
  }
}

// Once the version is lifted from 0 to 10, the whole records are compared, so a second field whose
// missing value differs from its default makes the test fail.
TEST(FieldTable, OnlyTheVersionIsMissingAsSomethingElseThanItsDefault) {
  BotConfig missing = bot_config_missing();
  EXPECT_EQ(missing.config_version, 0u);
  missing.config_version = 10;
  EXPECT_EQ(missing, BotConfig::defaults());
}

// Turns "2,5-7" into {2, 5, 6, 7}. Both ends of a range are included, and the order is the written
// one. An empty text gives an empty list, and a part that does not begin with a number makes
// std::stoul throw.
std::vector<std::size_t> expand(const std::string& ranges) {
  std::vector<std::size_t> out;
  std::size_t pos = 0;
  while (pos < ranges.size()) {
    auto end = ranges.find(',', pos);
    // The last part has no comma after it. Ending it at the size of the text puts pos one past
    // that size below, which stops the loop.
    if (end == std::string::npos) end = ranges.size();
    const std::string part = ranges.substr(pos, end - pos);
    const auto dash = part.find('-');
    const std::size_t first = std::stoul(part.substr(0, dash));
    // Without a dash, the part is a range of one. substr(0, npos) above has then already taken the
    // whole part as first.
    const std::size_t last = dash == std::string::npos ? first : std::stoul(part.substr(dash + 1));
    for (std::size_t i = first; i <= last; ++i)
      out.push_back(i);
    pos = end + 1;
  }
  return out;
}

TEST(FieldTable, PositionsByKind) {
  struct Case {
    FieldKind kind;
    const char* positions;
  };
  // Neighbouring literals join into one text, so "158-" followed by "159," reads as 158-159. A
  // line break may fall inside a range, but no comma may be lost at a joint. The vectors are
  // compared in order, so a list has to follow the order in which bot_config_fields_of_kind
  // returns positions.
  const Case cases[] = {
      {FieldKind::U32,
       "0,27-28,30,44-45,62,64-65,79,81,96,99-100,106-107,110,112,114,128,132,139,141,149-150,152-153,158-"
       "159,"
       "161-163,171,177-178,180,202,204,206,208-209,215,219,246-252,257,260-264,280,298,308,325,327,329,331-"
       "332,"
       "334,349-353,364,371-379,384-386,392,400,403-404,410-411,414,420,423-424,435,442,451-455,459,462-463,"
       "466,"
       "472,475-476,479,492,499,504,511,513-515"},
      {FieldKind::U8, "143-144,222,282-283,285,460-461,471,483,493,496,500,517-518"},
      {FieldKind::U16, "156-157,168,401,413,415,417-419"},
      {FieldKind::U64, "288-289,297,307,355-356,358-359,510"},
      {FieldKind::I32, "189,191"},
      {FieldKind::F64, "198,200,255"},
      {FieldKind::Text, "155,396,398,402,464,470,526-530"},
      {FieldKind::TextList, "182,193,337,339,344,346,381,390,394,458,465,477,531,537"},
      {FieldKind::Enum,
       "115,124,125,133,140,142,146,165,166,185,199,220-221,256,258,335,342,369,370,387,422,440,"
       "448,457,508,509"},
      {FieldKind::U32List, "447"},
      {FieldKind::ScheduleWindowList, "2"},
      {FieldKind::U32Map, "52"},
      {FieldKind::IdleOrderList, "380"},
      {FieldKind::ActiveWindowList, "519"},
      {FieldKind::ModuleList, "532"},
      {FieldKind::WhiteboardLinkList, "533"},
  };
  std::size_t not_bool = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.positions);
    EXPECT_EQ(bot_config_fields_of_kind(c.kind), expand(c.positions));
    not_bool += expand(c.positions).size();
  }
  // Flags have no list of their own and are checked as the remainder. The lists above expand to
  // 211 positions, so with 327 flags kFieldCount has to be 538. A new field of another kind has to
  // be entered above, and a new flag changes the 327.
  EXPECT_EQ(bot_config_fields_of_kind(FieldKind::Bool).size(), kFieldCount - not_bool);
  EXPECT_EQ(bot_config_fields_of_kind(FieldKind::Bool).size(), 327u);
}

TEST(FieldTable, DefaultRecord) {
  const BotConfig d = BotConfig::defaults();
  const auto bools = bot_config_fields_of_kind(FieldKind::Bool);
  const Json value = bot_config_default_value();
  // Counts through the JSON value by field name, so every flag in the table is covered without
  // naming each struct member here.
  std::size_t on = 0;
  for (const auto i : bools)
    on += value.at(std::string(bot_config_field_names()[i])).get<bool>() ? 1 : 0;
  EXPECT_EQ(on, 175u);
  EXPECT_EQ(d.config_version, 10u);
  EXPECT_EQ(d.min_mushrooms, 25u);
  EXPECT_EQ(d.poll_interval_secs, 5u);
  EXPECT_EQ(d.townwatch_until_hour, 24);
  EXPECT_EQ(d.dungeon_min_level_diff, -1);
  EXPECT_EQ(d.dungeon_max_level_diff, 2);
  EXPECT_EQ(d.min_item_boost_percent, 5.0);
  EXPECT_EQ(d.guild_found_name, "Tovik {world}");
  EXPECT_EQ(d.guild_info_text, "Recruiting. Active players welcome.");
  EXPECT_EQ(d.guild_adviser_priority, "safety");
  EXPECT_EQ(d.mushroom_budget_period, MushroomBudgetPeriod::Weekly);
  EXPECT_EQ(d.arena_target, ArenaTarget::BestWinChance);
  EXPECT_TRUE(d.fortress_max_levels.empty());

  // Besides config_version, 85 number fields are not 0 (the three f64 fields among them).
  std::size_t non_zero = 0;
  for (const auto kind :
       {FieldKind::U8, FieldKind::U16, FieldKind::U32, FieldKind::U64, FieldKind::I32, FieldKind::F64}) {
    for (const auto i : bot_config_fields_of_kind(kind)) {
      // Comparing the written text lets one loop serve all six number kinds. Position 0 is
      // config_version, which is left out of the count.
      const auto text = json_to_text(value.at(std::string(bot_config_field_names()[i])), false);
      non_zero += (i != 0 && text != "0") ? 1 : 0;
    }
  }
  EXPECT_EQ(non_zero, 85u);

  const auto& pets = d.pet_custom_order;
  // Asserted first because begin() + 10 and end() - 5 below would leave a shorter vector.
  ASSERT_EQ(pets.size(), 100u);
  EXPECT_EQ(std::vector<std::uint32_t>(pets.begin(), pets.begin() + 10),
            (std::vector<std::uint32_t>{20, 40, 60, 80, 100, 19, 39, 59, 79, 99}));
  EXPECT_EQ(std::vector<std::uint32_t>(pets.end() - 5, pets.end()),
            (std::vector<std::uint32_t>{1, 21, 41, 61, 81}));
  // 100 distinct numbers with a minimum of 1 and a maximum of 100 mean that each number from 1 to
  // 100 occurs exactly once.
  EXPECT_EQ(std::set<std::uint32_t>(pets.begin(), pets.end()).size(), 100u);
  EXPECT_EQ(*std::min_element(pets.begin(), pets.end()), 1u);
  EXPECT_EQ(*std::max_element(pets.begin(), pets.end()), 100u);
}

// Changes a string, a vector and a map in the copy, the kinds of member that own separate storage.
// The source is then compared with fresh defaults, so a change that reached it would show.
TEST(FieldTable, CloneSharesNothing) {
  const BotConfig source = BotConfig::defaults();
  BotConfig copy = source.clone();
  copy.guild_found_name += "!";
  copy.pet_custom_order.push_back(7);
  copy.fortress_max_levels["Wall"] = 3;
  EXPECT_EQ(source, BotConfig::defaults());
  EXPECT_NE(copy, source);
}

TEST(FieldTable, KeyLookupIsExact) {
  EXPECT_EQ(bot_config_field_index("config_version"), 0);
  EXPECT_EQ(bot_config_field_index("settings_autopilot_locked"), 537);
  EXPECT_EQ(bot_config_field_index("schedule_windows"), 2);
  EXPECT_EQ(bot_config_field_index("active_windows"), 519);
  EXPECT_EQ(bot_config_field_index("whiteboard_links"), 533);
  EXPECT_EQ(bot_config_field_index("auto_pets"), 9);
  EXPECT_EQ(bot_config_field_index("use_manequin"), 223);
  EXPECT_EQ(bot_config_field_index("fortress_attack_loose_1_soldier_min"), 462);
  EXPECT_EQ(bot_config_field_index("legendary_dungeon_revive_mushroom_budget"), 492);
  // Near misses: other case, blanks at either end, one letter too few or too many, and the usual
  // spelling where the key itself is spelt differently, such as use_manequin. stufen_format marks
  // a layer file and is not a field.
  for (const char* other : {"Config_version", " config_version", "config_version ", "auto_pet", "auto_petss",
                            "use_mannequin", "fortress_attack_lose_1_soldier_min", "auto-quest",
                            "stufen_format", "", "ss_spee", "legendary_dungeon_revive_mushroom_budgetx"}) {
    EXPECT_EQ(bot_config_field_index(other), kNoField) << other;
  }
}

// Every enum accepts only its own spelling: CalendarCollectType reads "XP" and refuses "Xp", while
// QuestPriority reads "Xp".
TEST(SettingsEnums, NamesRoundTripAndOptions) {
  EXPECT_EQ(enum_name(CalendarCollectType::XP), "XP");
  EXPECT_EQ(calendar_collect_type_variant("XP").value(), CalendarCollectType::XP);
  EXPECT_FALSE(calendar_collect_type_variant("Xp"));
  EXPECT_EQ(quest_priority_variant("Xp").value(), QuestPriority::Xp);
  EXPECT_EQ(arena_mode_variant("None").value(), ArenaMode::None);
  for (const char* wrong : {"none", "NONE", " None"})
    EXPECT_FALSE(arena_mode_variant(wrong));
  // The error text depends on the number of options: three are listed after "one of", two are
  // joined by "or".
  EXPECT_EQ(arena_target_variant("x").error(),
            "unknown variant `x`, expected one of `All`, `BestWinChance`, `HighestRank`");
  EXPECT_EQ(mushroom_budget_period_variant("weekly").error(),
            "unknown variant `weekly`, expected `Daily` or `Weekly`");
  // The cast relies on enumerators that run from 0 without gaps, in the order of enum_names.
  for (std::size_t i = 0; i < enum_names<IdleSacrificeStrategy>().size(); ++i) {
    const auto v = static_cast<IdleSacrificeStrategy>(i);
    EXPECT_EQ(idle_sacrifice_strategy_variant(enum_name(v)).value(), v);
  }

  const auto options = settings_field_options("quest_smart_secondary");
  ASSERT_TRUE(options);
  EXPECT_EQ(*options, (std::vector<std::string>{"Xp", "Gold", "Time", "Mushrooms", "Smart"}));
  for (const char* none : {"auto_quest", "module_priorities", "", "SS_SPEED"}) {
    EXPECT_FALSE(settings_field_options(none)) << none;
  }
  std::size_t with_options = 0;
  for (const auto name : bot_config_field_names())
    with_options += settings_field_options(name) ? 1 : 0;
  // The same number as the Enum positions listed in PositionsByKind, so every enum field offers
  // options and no other kind does.
  EXPECT_EQ(with_options, 26u);
}

TEST(SettingsEnums, Modules) {
  EXPECT_EQ(module_names().size(), 29u);
  // A module has two names. The stored one is still "Arena" for Combat, and module_id_variant
  // reads that one only, so the display name "Combat" is refused.
  EXPECT_EQ(module_serde_name(ModuleId::Combat), "Arena");
  EXPECT_EQ(module_display_name(ModuleId::Combat), "Combat");
  EXPECT_EQ(module_display_name(ModuleId::BlackMarket), "Black Market");
  EXPECT_EQ(static_cast<int>(ModuleId::BlackMarket), 28);
  // Lies outside the 29 named modules, whose last position is 28.
  EXPECT_EQ(static_cast<int>(ModuleId::None), 255);
  EXPECT_EQ(module_id_variant("Arena").value(), ModuleId::Combat);
  EXPECT_FALSE(module_id_variant("Combat"));
}

}  // namespace
}  // namespace tovik_sf_lib::config
