/*
 * Pins down the command type and its argument enums: names and their order, the debug text, which
 * commands carry credentials or cost mushrooms, copying and comparing, and the numbers and codes
 * of enum values. Much of it is exact counts and texts, so adding, renaming or reordering a
 * command or a variant means updating the expectations here. The loops over all commands cast an
 * index to a kind, which relies on kinds being numbered from zero without gaps.
 */
#include "core/command/command.hpp"

#include <gtest/gtest.h>

#include <utility>

namespace tovik_sf_core::command {
namespace {

TEST(CommandTest, NamesFollowTheDeclarationOrder) {
  // The counts are asserted, not just expected, because the fixed positions read below would be
  // out of range in a shorter list.
  ASSERT_EQ(kCommandCount, 212u);
  ASSERT_EQ(command_names().size(), 212u);
  EXPECT_EQ(command_names().front(), "Custom");
  EXPECT_EQ(command_names()[20], "Fight");
  EXPECT_EQ(command_names()[128], "LegendaryDungeonEnter");
  EXPECT_EQ(command_names().back(), "ShopCheckout");
  for (std::size_t k = 0; k < kCommandCount; ++k) {
    const auto kind = static_cast<CommandKind>(k);
    // The round trip also proves the names unique: if two kinds shared a name, the lookup could
    // return only one of them and the other would fail.
    EXPECT_EQ(command_kind_by_name(command_name(kind)), kind);
  }
  // The lookup is case-sensitive; "Fight" is a command, "fight" is not.
  EXPECT_FALSE(command_kind_by_name("fight"));
  // Each true adds one, so this is the number of commands that count as unit commands.
  std::size_t units = 0;
  for (std::size_t k = 0; k < kCommandCount; ++k)
    units += is_unit_command(static_cast<CommandKind>(k));
  EXPECT_EQ(units, 82u);
  // The name leaves out the fields, even where their text holds spaces or braces.
  EXPECT_EQ(command_name(Command(cmd::SendMessage{"a b", "{x}"})), "SendMessage");
}

TEST(CommandTest, DebugTextIsStructural) {
  struct Case {
    Command command;
    const char* text;
  };
  const Case cases[] = {
      {cmd::BuyBeer{}, "BuyBeer"},
      {cmd::FinishQuest{}, "FinishQuest { skip: None }"},
      {cmd::FinishQuest{TimeSkip::Glass}, "FinishQuest { skip: Some(Glass) }"},
      {cmd::Fight{"a \"b\"\\c\n\x01", true},
       "Fight { name: \"a \\\"b\\\"\\\\c\\n\\u{1}\", use_mushroom: true }"},
      {cmd::ChangeMailAddress{"o", "n", "p", "u"},
       "ChangeMailAddress { old_mail: \"o\", new_mail: \"n\", password: \"p\", username: \"u\" }"},
      {cmd::Register{"u", "p", Gender::Male, Race::Orc, Class::Bard},
       "Register { username: \"u\", password: \"p\", gender: Male, race: Orc, class: Bard }"},
      {cmd::ChangePassword{"u", "o", "n"}, "ChangePassword { username: \"u\", old: \"o\", new: \"n\" }"},
      {cmd::ToiletDrop{{PlayerItemPlace::MainInventory, 3}},
       "ToiletDrop { item_pos: PlayerItemPosition { place: MainInventory, position: 3 } }"},
      {cmd::BuyShop{{ShopType::Weapon, 1}, {PlayerItemPlace::Equipment, 0}, {1, 2, 3, 4}},
       "BuyShop { shop_pos: ShopPosition { typ: Weapon, pos: 1 }, new_pos: PlayerItemPosition { place: "
       "Equipment, "
       "position: 0 }, item_ident: ItemCommandIdent { typ: 1, full_model_id: 2, price: 3, mush_price: 4 } }"},
      {cmd::WitchEnchantCompanion{{5}, Companion::Mage},
       "WitchEnchantCompanion { enchantment: EnchantmentIdent(5), companion: Mage }"},
      {cmd::FightDungeon{{ShadowDungeon::Twister}, false},
       "FightDungeon { dungeon: Shadow(Twister), use_mushroom: false }"},
      {cmd::RollDice{RollDicePrice::Free,
                     {DiceType::ReRoll, DiceType::Silver, DiceType::Stone, DiceType::Wood, DiceType::Arcane}},
       "RollDice { payment: Free, dices: [ReRoll, Silver, Stone, Wood, Arcane] }"},
      {cmd::Custom{"X", {"a", "b"}}, "Custom { cmd_name: \"X\", arguments: [\"a\", \"b\"] }"},
      {cmd::StartWork{10}, "StartWork { hours: 10 }"},
      {cmd::GuildSetInfo{"d", {"e"}}, "GuildSetInfo { description: \"d\", emblem: Emblem { raw: \"e\" } }"},
      {cmd::UnlockFeature{{1, -2}},
       "UnlockFeature { unlockable: Unlockable { main_ident: 1, sub_ident: -2 } }"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.command.debug_text(), c.text);
}

TEST(CommandTest, CredentialsAndMushroomCharges) {
  std::vector<std::string_view> credentials;
  for (std::size_t k = 0; k < kCommandCount; ++k) {
    if (is_credential_command(static_cast<CommandKind>(k))) credentials.push_back(command_names()[k]);
  }
  // The order is that of the declaration, since the loop walks the kinds upwards. A further
  // credential command has to be added here at its place in that order.
  EXPECT_EQ(credentials, (std::vector<std::string_view>{"Login", "SSOLogin", "Register", "ChangePassword",
                                                        "ChangeMailAddress"}));
  struct Case {
    Command command;
    MushroomCharge charge;
  };
  // The charge depends on the field values as well as the kind: a Horse is No and a Tiger Yes. The
  // same value can also differ between commands, as TimeSkip::Glass is Yes for FinishQuest but No
  // for ExpeditionSkipWait. DependsOnState is a third answer, so callers cannot treat the result
  // as a plain yes or no.
  const Case cases[] = {
      {cmd::BuyBeer{}, MushroomCharge::Yes},
      {cmd::Update{}, MushroomCharge::No},
      {cmd::BuyMount{Mount::Horse}, MushroomCharge::No},
      {cmd::BuyMount{Mount::Tiger}, MushroomCharge::Yes},
      {cmd::Fight{"x", false}, MushroomCharge::No},
      {cmd::Fight{"x", true}, MushroomCharge::Yes},
      {cmd::FinishQuest{TimeSkip::Glass}, MushroomCharge::Yes},
      {cmd::SpinWheel{1, FortunePayment::Mushrooms}, MushroomCharge::Yes},
      {cmd::SpinWheelOfFortune{FortunePayment::FreeTurn}, MushroomCharge::No},
      {cmd::RollDice{RollDicePrice::Mushrooms, {}}, MushroomCharge::Yes},
      {cmd::FortressBuildFinish{FortressBuildingType::Wall, 0}, MushroomCharge::No},
      {cmd::UnderworldLoadTimeMachine{3}, MushroomCharge::Yes},
      {cmd::GuildIncreaseSkill{GuildSkill::Pet, 1}, MushroomCharge::DependsOnState},
      {cmd::ShopCheckout{"x"}, MushroomCharge::DependsOnState},
      {cmd::LegendaryDungeonBuyLife{EventType::Unknown, false, 0}, MushroomCharge::Yes},
      {cmd::WorldBossBuyUpgrade{0, true}, MushroomCharge::Yes},
      {cmd::ExpeditionSkipWait{TimeSkip::Glass}, MushroomCharge::No},
  };
  for (const auto& c : cases)
    EXPECT_EQ(expected_mushroom_charge(c.command), c.charge) << c.command.debug_text();
}

TEST(CommandTest, ValueSemanticsAndFieldData) {
  // A hundred characters are too many for the usual in-place string buffer, so copies and moves
  // have to handle text held on the heap.
  Command a = cmd::ChangeMailAddress{"o", std::string(100, 'n'), "p", "u"};
  Command b = a;
  EXPECT_EQ(a, b);
  // From here on b is moved from and is not read again; a serves as the untouched value to compare
  // with.
  Command c = std::move(b);
  EXPECT_EQ(a, c);
  // Assigns a command of another kind over one that holds strings, then goes back, so both
  // directions of replacing the held type are exercised.
  c = cmd::Update{};
  EXPECT_NE(a, c);
  c = a;
  EXPECT_EQ(c.get_if<cmd::ChangeMailAddress>()->new_mail, std::string(100, 'n'));
  // Asking for a kind the command does not hold gives null, so a caller unsure of the kind must
  // test the pointer.
  EXPECT_EQ(c.get_if<cmd::Fight>(), nullptr);
  // A default command is Update, not Custom, although Custom comes first in the declaration.
  EXPECT_EQ(Command().kind(), CommandKind::Update);

  // Fields are described in the order in which the struct is initialised, so index 4 of Register
  // is its fifth member, class.
  const auto fields = command_fields(CommandKind::Register);
  ASSERT_EQ(fields.size(), 5u);
  EXPECT_EQ(fields[4].name, "class");
  EXPECT_EQ(fields[4].type, FieldType::Enum);
  EXPECT_EQ(fields[4].enum_type().type_name, "Class");
  EXPECT_EQ(command_fields(CommandKind::FinishQuest)[0].type, FieldType::OptionalEnum);
  EXPECT_EQ(command_fields(CommandKind::RollDice)[1].type, FieldType::Dice5);
  EXPECT_TRUE(command_fields(CommandKind::Update).empty());
  EXPECT_EQ(command_fields(CommandKind::FortressGatherSecretStorage)[0].name, "stone");
}

TEST(CommandArgumentsTest, NumbersNamesAndCodes) {
  // The number of a variant is not its position. SocketUpgradeWithMushrooms has number 212 but
  // index 2, so one must not be used in place of the other.
  EXPECT_EQ(number_of(ShopType::Weapon), 3);
  EXPECT_EQ(number_of(BlacksmithAction::SocketUpgradeWithMushrooms), 212);
  EXPECT_EQ(number_of(IdleUpgradeAmount::Max), 255);
  EXPECT_EQ(number_of(HellevatorTreat::Unknown), 230);
  EXPECT_EQ(number_of(EventType::Unknown), 255);
  EXPECT_EQ(number_of(PlayerItemPlace::ExtendedInventory), 5);
  EXPECT_EQ(index_of(BlacksmithAction::SocketUpgradeWithMushrooms), 2u);
  EXPECT_EQ(enum_info<Flag>().variants.size(), 65u);
  // The short codes are data of their own and cannot be derived from the names: World is "wr" and
  // Czech is "cs".
  EXPECT_EQ(code_of(Flag::World), "wr");
  EXPECT_EQ(code_of(Language::Czech), "cs");
  // Numbers can have gaps. No LightDungeon has 17, so the conversion gives nothing instead of a
  // neighbouring value, while 18 is NordicGods.
  EXPECT_EQ(enum_from_number<LightDungeon>(17), std::nullopt);
  EXPECT_EQ(enum_from_number<LightDungeon>(18), LightDungeon::NordicGods);
  // The two enums spell this dungeon differently, with "Of" here and "of" in the next line. Names
  // are returned exactly as declared, so making them alike would change the text.
  EXPECT_EQ(name_of(ShadowDungeon::PyramidsOfMadness), "PyramidsOfMadness");
  EXPECT_EQ(name_of(LightDungeon::PyramidsofMadness), "PyramidsofMadness");
  EXPECT_EQ(enum_info<ShadowDungeon>().variants.size(), 35u);
  EXPECT_EQ(enum_info<Mount>().names[0], "Cow");
  // Mount numbers start at 1 although Cow is at index 0, whereas ShopSize uses 0 for Large, so
  // zero is a real value there.
  EXPECT_EQ(number_of(Mount::Cow), 1);
  EXPECT_EQ(number_of(ShopSize::Large), 0);
  EXPECT_EQ(enum_from_number<ShopSize>(1), ShopSize::Small);
  EXPECT_EQ(name_of(ShopSize::Small), "Small");
  EXPECT_EQ(enum_info<ShopSize>().variants.size(), 2u);
}

}  // namespace
}  // namespace tovik_sf_core::command
