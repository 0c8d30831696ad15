// The writer and the reader of the command JSON form agree on every command of the table, with
// values at their edges and every enumeration value; a few written texts are pinned byte for byte.

#include <gtest/gtest.h>

#include <iterator>
#include <limits>
#include <string>
#include <type_traits>

#include "core/command/json_form.hpp"
#include "core/json/dom.hpp"

namespace tovik_sf_core::command {
namespace {

// ---- Samples of every field kind, at three edges ---------------------------------------------------

constexpr int kSeeds = 3;

// Lets sweep tell an optional field from a bare enumeration. It matches only an unqualified
// std::optional, so the type must have its reference and const stripped first, as sweep does with
// remove_cvref_t.
template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

// The index is a position in the variants table, not the enumeration's number, and it wraps: with
// 4 variants, index 5 gives the second one. An empty table would make the modulo divide by zero.
template <typename E>
E enum_at(std::size_t index) {
  const auto& variants = enum_info<E>().variants;
  return static_cast<E>(variants[index % variants.size()].number);
}

// Seed 0 takes the first variant, seed 1 the last and any other the middle: with 5 variants these
// are positions 0, 4 and 2. With a single variant all of them give that one.
template <typename E>
E enum_edge(int seed) {
  const auto n = enum_info<E>().variants.size();
  return enum_at<E>(seed == 0 ? 0 : seed == 1 ? n - 1 : n / 2);
}

void fill(std::string& v, int seed) {
  // One text per seed, indexed without a bounds check, so raising kSeeds needs another entry here.
  // The second text mixes characters JSON must escape, a slash and a DEL that it need not, and
  // UTF-8 sequences of two, three and four bytes.
  static const std::string kTexts[] = {"", "q\"b\\s/\x01\x1f\x7f\n\r\t \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
                                       "plain text"};
  v = kTexts[seed];
}
// Seed 0 leaves the list as it came, which is empty because sample value-initialises the command
// before filling it.
void fill(TextList& v, int seed) {
  if (seed == 1) v = {"", "a\"b\\", "\x02\xC3\xBC"};
  if (seed == 2) v = {"one"};
}
void fill(bool& v, int seed) {
  v = seed == 1;
}
template <typename T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) void fill(T& v, int seed) {
  if constexpr (std::is_signed_v<T>) {
    // The signed edges are the minimum, the maximum and -1; the unsigned ones below are 0, the
    // maximum and 1. The largest 64-bit unsigned value does not fit a signed integer, so it fails
    // if either side goes through one.
    v = seed == 0 ? std::numeric_limits<T>::min() : seed == 1 ? std::numeric_limits<T>::max() : T{-1};
  } else {
    v = seed == 0 ? T{0} : seed == 1 ? std::numeric_limits<T>::max() : T{1};
  }
}
template <typename E>
requires std::is_enum_v<E>
void fill(E& v, int seed) {
  v = enum_edge<E>(seed);
}
// Seed 0 is the absent value, so the samples skip the first variant for optional fields; sweep
// reaches it.
template <typename E>
void fill(std::optional<E>& v, int seed) {
  if (seed == 0) {
    v.reset();
  } else {
    v = enum_edge<E>(seed);
  }
}
// Seed 2 gives neighbouring dice different values by walking the variants table, so a writer or
// reader that reorders the array is noticed. The other seeds repeat one value in all places, which
// would hide that.
void fill(Dice5& v, int seed) {
  for (std::size_t k = 0; k < v.size(); ++k)
    v[k] = seed == 2 ? enum_at<DiceType>(k) : enum_edge<DiceType>(seed);
}
void fill(ItemPosition& v, int seed) {
  fill(v.place, seed);
  fill(v.position, seed);
}
void fill(PlayerItemPosition& v, int seed) {
  fill(v.place, seed);
  fill(v.position, seed);
}
void fill(ShopPosition& v, int seed) {
  fill(v.typ, seed);
  fill(v.pos, seed);
}
// The same seed goes to every part, so all numbers of the struct sit at their edge together.
void fill(ItemCommandIdent& v, int seed) {
  fill(v.typ, seed);
  fill(v.full_model_id, seed);
  fill(v.price, seed);
  fill(v.mush_price, seed);
}
void fill(Unlockable& v, int seed) {
  fill(v.main_ident, seed);
  fill(v.sub_ident, seed);
}
void fill(Emblem& v, int seed) {
  fill(v.raw, seed);
}
void fill(EnchantmentIdent& v, int seed) {
  // Zero is no enchantment: the reader refuses it.
  v.value = seed == 0 ? 1 : seed == 1 ? 255 : 7;
}
void fill(LureSuggestion& v, int seed) {
  fill(v.value, seed);
}
// Each seed picks a different dungeon enumeration as well as a different edge: the first light,
// the last shadow and the middle class dungeon. A fourth kind of dungeon would need a seed of its
// own.
void fill(Dungeon& v, int seed) {
  if (seed == 0) v.value = enum_edge<LightDungeon>(0);
  if (seed == 1) v.value = enum_edge<ShadowDungeon>(1);
  if (seed == 2) v.value = enum_edge<ClassDungeon>(2);
}

// Expands to one fill_fields overload per command with fields, with one fill call per field. These
// functions are not templates, so a fill for a new field type must be declared above this point.
// The seed goes unused in a command that lists no fields. The same macros get new bodies further
// down without an #undef here, so commands.def has to clear them.
#define TSF_COMMAND_BEGIN(Name) void fill_fields(cmd::Name& c, [[maybe_unused]] int seed) {
#define TSF_FIELD(Name, Field, Type) fill(c.Field, seed);
#define TSF_COMMAND_END(Name) }
#include "core/command/commands.def"

// Turns a kind known only at run time into a filled command, through one generated case per
// command. Commands without fields ignore the seed, so their three samples are equal.
Command sample(CommandKind kind, int seed) {
  switch (kind) {
#define TSF_UNIT(Name, Request) \
  case CommandKind::Name:       \
    return cmd::Name{};
#define TSF_UNIT_CHARGED(Name, Request) TSF_UNIT(Name, Request)
// The braces give each case its own scope, without which the switch could not declare c again or
// jump past its initialisation.
#define TSF_COMMAND_BEGIN(Name) \
  case CommandKind::Name: {     \
    cmd::Name c{};              \
    fill_fields(c, seed);       \
    return c;                   \
  }
#include "core/command/commands.def"
  }
  // Reached only when the kind matches none of the generated cases.
  return {};
}

// ---- Checks -----------------------------------------------------------------------------------------

// Over a tree read in text order: the written text lists every object's keys in ascending order.
bool keys_sorted(const nlohmann::ordered_json& v) {
  if (!v.is_structured()) return true;  // nlohmann iterates a scalar as itself
  for (auto it = v.begin(); it != v.end(); ++it) {
    // Only objects have keys, and the begin test keeps std::prev inside the range. In
    // {"b":1,"a":2} the second step compares "b" < "a", which is false, so the check fails.
    if (v.is_object() && it != v.begin() && !(std::prev(it).key() < it.key())) return false;
    if (!keys_sorted(*it)) return false;
  }
  return true;
}

// Equal with the same node classes throughout: an integer the writer puts in as signed while the
// reader makes it unsigned would differ here, though nlohmann's == and same_value let it pass.
bool same_classes(const nlohmann::json& a, const nlohmann::json& b) {
  if (a.type() != b.type() || a.size() != b.size()) return false;
  if (a.is_array()) {
    for (std::size_t k = 0; k < a.size(); ++k)
      if (!same_classes(a[k], b[k])) return false;
    return true;
  }
  if (a.is_object()) {
    // nlohmann::json keeps object keys sorted, so both iterators meet equal keys at the same step.
    // The size check above keeps y from running past its end.
    for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y)
      if (x.key() != y.key() || !same_classes(*x, *y)) return false;
    return true;
  }
  // Scalars get here with equal types, so nlohmann's conversion between number classes cannot play
  // a part in this comparison.
  return a == b;
}

// Takes one command through tree, text, tree again and back to a command. A failed ASSERT leaves
// only this helper, so the calling loop goes on with its next command.
void expect_round_trip(const Command& command) {
  SCOPED_TRACE(command.debug_text());
  const nlohmann::json value = to_json_value(command);
  // A second write of the same command must build the same tree.
  EXPECT_TRUE(same_classes(to_json_value(command), value));
  const std::string text = json::tree_text(value);
  // The ordered tree keeps keys as they stand in the text. The default tree sorts them itself, so
  // checking the order there would pass whatever the writer printed.
  const auto in_text_order = json::parse_tree<nlohmann::ordered_json>(text);
  ASSERT_TRUE(in_text_order) << text;
  EXPECT_TRUE(keys_sorted(*in_text_order)) << text;
  auto reparsed = json::parse_tree(text);
  ASSERT_TRUE(reparsed) << text;
  EXPECT_TRUE(same_classes(*reparsed, value)) << text;
  auto back = parse_command_json(text);
  ASSERT_TRUE(back) << text << ": " << back.error().to_string();
  EXPECT_EQ(*back, command) << text;
}

TEST(CommandJsonWriteRead, EveryVariantAtItsEdgesSurvives) {
  for (std::size_t k = 0; k < kCommandCount; ++k) {
    // Relies on the kinds being numbered from 0 to kCommandCount - 1 without gaps.
    const auto kind = static_cast<CommandKind>(k);
    for (int seed = 0; seed < kSeeds; ++seed)
      expect_round_trip(sample(kind, seed));
  }
}

TEST(CommandJsonWriteRead, ShapeFollowsTheVariantKind) {
  for (std::size_t k = 0; k < kCommandCount; ++k) {
    const auto kind = static_cast<CommandKind>(k);
    const nlohmann::json value = to_json_value(sample(kind, 1));
    SCOPED_TRACE(command_name(kind));
    // A command without fields is a bare string, such as "Update"; every other is an object whose
    // single key is the command's name and whose value holds the fields.
    if (is_unit_command(kind)) {
      ASSERT_TRUE(json::text_of(value));
      EXPECT_EQ(*json::text_of(value), command_name(kind));
      continue;
    }
    ASSERT_TRUE(value.is_object());
    ASSERT_EQ(value.size(), 1u);
    EXPECT_EQ(value.begin().key(), command_name(kind));
    const auto& fields = value.begin().value();
    ASSERT_TRUE(fields.is_object());
    // The equal count together with the lookup of each name shows that no field is missing and no
    // extra one was written.
    EXPECT_EQ(fields.size(), command_fields(kind).size());
    for (const auto& field : command_fields(kind))
      EXPECT_TRUE(json::member(fields, field.name)) << field.name;
  }
}

// Every value of every enumeration field, the non-positional codes and "Unknown" included.
template <typename C, typename Access>
void sweep(Access access) {
  // The other fields stay at their seed 1 values while one field runs through its variants. A
  // field type matched by no branch below, such as a number or a string, is left to the samples
  // and makes no round trip here.
  C c{};
  fill_fields(c, 1);
  using F = std::remove_cvref_t<decltype(access(c))>;
  if constexpr (std::is_enum_v<F>) {
    for (const auto& v : enum_info<F>().variants) {
      access(c) = static_cast<F>(v.number);
      expect_round_trip(c);
    }
  } else if constexpr (IsOptional<F>::value) {
    using E = typename F::value_type;
    // The absent value is covered by the samples of seed 0.
    for (const auto& v : enum_info<E>().variants) {
      access(c) = static_cast<E>(v.number);
      expect_round_trip(c);
    }
  } else if constexpr (std::is_same_v<F, Dice5>) {
    for (const auto& v : enum_info<DiceType>().variants) {
      // All five dice take the same value, since only the names matter here; mixed dice come from
      // seed 2.
      access(c).fill(static_cast<DiceType>(v.number));
      expect_round_trip(c);
    }
  } else if constexpr (std::is_same_v<F, Dungeon>) {
    for (const auto& v : enum_info<LightDungeon>().variants) {
      // The assignment also switches which dungeon enumeration is held, so the three loops
      // together cover each of them in full.
      access(c).value = static_cast<LightDungeon>(v.number);
      expect_round_trip(c);
    }
    for (const auto& v : enum_info<ShadowDungeon>().variants) {
      access(c).value = static_cast<ShadowDungeon>(v.number);
      expect_round_trip(c);
    }
    for (const auto& v : enum_info<ClassDungeon>().variants) {
      access(c).value = static_cast<ClassDungeon>(v.number);
      expect_round_trip(c);
    }
  } else if constexpr (std::is_same_v<F, ItemPosition> || std::is_same_v<F, PlayerItemPosition>) {
    // decltype of a plain member access gives the member's declared type without a reference, so
    // one branch serves both position types though their place enumerations differ.
    for (const auto& v : enum_info<decltype(access(c).place)>().variants) {
      access(c).place = static_cast<decltype(access(c).place)>(v.number);
      expect_round_trip(c);
    }
  } else if constexpr (std::is_same_v<F, ShopPosition>) {
    for (const auto& v : enum_info<ShopType>().variants) {
      access(c).typ = static_cast<ShopType>(v.number);
      expect_round_trip(c);
    }
  }
}

TEST(CommandJsonWriteRead, EveryEnumerationValueSurvives) {
// The lambda returns a reference so that sweep can write the field in place. It is also how sweep
// learns the field's type.
#define TSF_FIELD(Name, Field, Type) sweep<cmd::Name>([](cmd::Name & c) -> auto& { return c.Field; });
#include "core/command/commands.def"
}

// ---- Printed texts ------------------------------------------------------------------------------------

TEST(CommandJsonWriteRead, PrintedTextsAreExact) {
  struct Case {
    Command command;
    const char* text;
  };
  constexpr auto kU64Max = std::numeric_limits<std::uint64_t>::max();
  const Case cases[] = {
      {cmd::Update{}, R"("Update")"},
      {cmd::StartQuest{0, false}, R"({"StartQuest":{"overwrite_inv":false,"quest_pos":0}})"},
      {cmd::Login{"u", "h", 3}, R"({"Login":{"login_count":3,"pw_hash":"h","username":"u"}})"},
      {cmd::FinishQuest{}, R"({"FinishQuest":{"skip":null}})"},
      {cmd::FinishQuest{TimeSkip::Glass}, R"({"FinishQuest":{"skip":"Glass"}})"},
      {cmd::ExpeditionSkipWait{TimeSkip::Mushroom}, R"({"ExpeditionSkipWait":{"typ":"Mushroom"}})"},
      {cmd::UpdateFlag{}, R"({"UpdateFlag":{"flag":null}})"},
      {cmd::UpdateFlag{Flag::World}, R"({"UpdateFlag":{"flag":"World"}})"},
      {cmd::Custom{}, R"({"Custom":{"arguments":[],"cmd_name":""}})"},
      {cmd::MessageOpen{-1}, R"({"MessageOpen":{"pos":-1}})"},
      {cmd::FortressChangeEnemy{-1}, R"({"FortressChangeEnemy":{"msg_id":-1}})"},
      {cmd::HallOfFamePage{kU64Max}, R"({"HallOfFamePage":{"page":18446744073709551615}})"},
      {cmd::FightDungeon{Dungeon{LightDungeon::Tower}, true},
       R"({"FightDungeon":{"dungeon":{"Light":"Tower"},"use_mushroom":true}})"},
      {cmd::FightDungeon{Dungeon{static_cast<ShadowDungeon>(17)}, false},
       R"({"FightDungeon":{"dungeon":{"Shadow":"ContinuousLoopofIdols"},"use_mushroom":false}})"},
      {cmd::FightDungeon{Dungeon{static_cast<ShadowDungeon>(32)}, false},
       R"({"FightDungeon":{"dungeon":{"Shadow":"ArcadeOfTheOldPixelIcons"},"use_mushroom":false}})"},
      {cmd::FightDungeon{Dungeon{ClassDungeon::Necromancer}, false},
       R"({"FightDungeon":{"dungeon":{"Class":"Necromancer"},"use_mushroom":false}})"},
      {cmd::BuyShop{{ShopType::Magic, 6}, {PlayerItemPlace::ExtendedInventory, 5}, {1, 2, 3, 4}},
       R"({"BuyShop":{"item_ident":{"full_model_id":2,"mush_price":4,"price":3,"typ":1},)"
       R"("new_pos":{"place":"ExtendedInventory","position":5},"shop_pos":{"pos":6,"typ":"Magic"}}})"},
      {cmd::RollDice{RollDicePrice::Free,
                     {DiceType::Silver, DiceType::Wood, DiceType::ReRoll, DiceType::Souls, DiceType::Stone}},
       R"({"RollDice":{"dices":["Silver","Wood","ReRoll","Souls","Stone"],"payment":"Free"}})"},
      {cmd::GuildSetInfo{"", Emblem{""}}, R"({"GuildSetInfo":{"description":"","emblem":{"raw":""}}})"},
      {cmd::UnderworldUpgradeCancel{UnderworldUnitType::Troll},
       R"({"UnderworldUpgradeCancel":{"building":"Troll"}})"},
      {cmd::IdleUpgrade{IdleBuildingType::VIPSeat, IdleUpgradeAmount::Max},
       R"({"IdleUpgrade":{"amount":"Max","typ":"VIPSeat"}})"},
      {cmd::Blacksmith{{PlayerItemPlace::Equipment, 0}, BlacksmithAction::GemExtractWithMushrooms, {}},
       R"({"Blacksmith":{"action":"GemExtractWithMushrooms","item_ident":{"full_model_id":0,"mush_price":0,)"
       R"("price":0,"typ":0},"item_pos":{"place":"Equipment","position":0}}})"},
      {cmd::LegendaryDungeonPickDoor{1, DoorType::Unknown},
       R"({"LegendaryDungeonPickDoor":{"pos":1,"typ":"Unknown"}})"},
      {cmd::LegendaryDungeonPlayRPC{RpsChoice::Paper}, R"({"LegendaryDungeonPlayRPC":{"choice":"Paper"}})"},
      {cmd::Register{"n", "p", Gender::Male, Race::Demon, Class::Bard},
       R"({"Register":{"class":"Bard","gender":"Male","password":"p","race":"Demon","username":"n"}})"},
      {cmd::SendMessage{"a\"\\\n\x01", "\xC3\xA9"}, R"({"SendMessage":{"msg":"é","to":"a\"\\\n\u0001"}})"},
      {cmd::WitchEnchant{EnchantmentIdent{9}}, R"({"WitchEnchant":{"enchantment":9}})"},
      {cmd::ViewLureSuggestion{LureSuggestion{4000000000u}},
       R"({"ViewLureSuggestion":{"suggestion":4000000000}})"},
  };
  for (const auto& c : cases) {
    // The exact text catches a change that writer and reader make together, which a round trip
    // alone would let pass.
    EXPECT_EQ(json::tree_text(to_json_value(c.command)), c.text);
    expect_round_trip(c.command);
  }
}

TEST(CommandJsonWriteRead, ArgumentTypesHaveTheirOwnForms) {
  EXPECT_EQ(json::tree_text(to_json_value(ItemPosition{ItemPlace::FortressChest, 3})),
            R"({"place":"FortressChest","position":3})");
  EXPECT_EQ(json::tree_text(to_json_value(Relationship::Ignored)), R"("Ignored")");
  EXPECT_EQ(json::tree_text(to_json_value(IdleUpgradeAmount::TwentyFive)), R"("TwentyFive")");
  EXPECT_EQ(json::tree_text(to_json_value(EventType::Unknown)), R"("Unknown")");
  // A number no name stands for is written as the enumeration's Unknown.
  EXPECT_EQ(json::tree_text(to_json_value(static_cast<GemOfFateType>(99))), R"("Unknown")");

  // The reader also takes an enumeration value as an object with the name as its key and null as
  // its value, with blanks around the tokens, though the writer prints a bare string.
  json::Reader reader(R"( {"Paper" : null} )");
  EXPECT_EQ(read_enum_json<RpsChoice>(reader), RpsChoice::Paper);
}

}  // namespace
}  // namespace tovik_sf_core::command
