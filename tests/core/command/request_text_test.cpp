#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/command/command.hpp"
#include "core/password.hpp"
#include "core/protocol_settings.hpp"

namespace tovik_sf_core::command {
namespace {

using PIP = PlayerItemPlace;

struct Case {
  Command command;
  std::string text;
};

const ItemCommandIdent kIdent{7, 1234, 56, 8};

// One case per command, in declaration order.
std::vector<Case> all_cases() {
  const std::string v = client_version();
  return {
      {cmd::Custom{"PlayerToilettWash", {"1", "x"}}, "PlayerToilettWash:1/x"},
      {cmd::Login{"hero", "abc", 3},
       "AccountLogin:hero/" + sha1_hex("abc3") + "/3/unity3d_webglplayer//" + v + "///0/"},
      {cmd::SSOLogin{"uuid-1", "42", "token"}, "SFAccountCharLogin:uuid-1/42/unity3d_webglplayer//" + v},
      {cmd::Register{"hero", "pw", Gender::Male, Race::Elf, Class::Scout},
       "AccountCreate:hero/pw/hero@mail.test/2/2/3/8,203,201,6,199,3,1,2,1/0//en"},
      {cmd::Update{}, "Poll:"},
      {cmd::HallOfFamePage{0}, "PlayerGetHallOfFame:26//25/25"},
      {cmd::HallOfFameFortressPage{1}, "FortressGetHallOfFame:77//25/25"},
      {cmd::ViewPlayer{"Some Body"}, "PlayerLookAt:Some Body"},
      {cmd::BuyBeer{}, "PlayerBeerBuy:"},
      {cmd::StartQuest{0, true}, "PlayerAdventureStart:1/1"},
      {cmd::CancelQuest{}, "PlayerAdventureStop:"},
      {cmd::FinishQuest{TimeSkip::Glass}, "PlayerAdventureFinished:2"},
      {cmd::StartWork{10}, "PlayerWorkStart:10"},
      {cmd::CancelWork{}, "PlayerWorkStop:"},
      {cmd::FinishWork{}, "PlayerWorkFinished:"},
      {cmd::CheckNameAvailable{"hero"}, "AccountCheck:hero"},
      {cmd::BuyMount{Mount::Dragon}, "PlayerMountBuy:4"},
      {cmd::IncreaseAttribute{AttributeType::Luck, 100}, "PlayerAttributIncrease:5/100"},
      {cmd::RemovePotion{2}, "PlayerPotionKill:3"},
      {cmd::CheckArena{}, "PlayerArenaEnemy:"},
      {cmd::Fight{"foe", true}, "PlayerArenaFight:foe/1"},
      {cmd::CollectCalendar{}, "PlayerOpenCalender:"},
      {cmd::CollectAdventsCalendar{}, "AdventsCalendarClaimReward:"},
      {cmd::ViewGuild{"Guild"}, "GroupLookAt:Guild"},
      {cmd::GuildFound{"New"}, "GroupFound:New"},
      {cmd::GuildInvitePlayer{"a"}, "GroupInviteMember:a"},
      {cmd::GuildKickPlayer{"b"}, "GroupRemoveMember:b"},
      {cmd::GuildSetLeader{"c"}, "GroupSetLeader:c"},
      {cmd::GuildToggleOfficer{"d"}, "GroupSetOfficer:d"},
      {cmd::GuildLoadMushrooms{}, "GroupIncreaseBuilding:0"},
      {cmd::GuildIncreaseSkill{GuildSkill::Pet, 12}, "GroupSkillIncrease:2/12"},
      {cmd::GuildJoinAttack{}, "GroupReadyAttack:"},
      {cmd::GuildJoinDefense{}, "GroupReadyDefense:"},
      {cmd::GuildAttack{"enemy"}, "GroupAttackDeclare:enemy"},
      {cmd::GuildRaid{}, "GroupRaidDeclare:"},
      {cmd::GuildPortalBattle{}, "GroupPortalBattle:"},
      {cmd::GuildGetFightableTargets{}, "GroupFightableTargets:"},
      {cmd::ToiletFlush{}, "PlayerToilettFlush:"},
      {cmd::ToiletOpen{}, "PlayerToilettOpenWithKey:"},
      {cmd::ToiletDrop{{PIP::MainInventory, 0}}, "PlayerToilettLoad:2/1"},
      {cmd::BuyShop{{ShopType::Magic, 1}, {PIP::ExtendedInventory, 3}, kIdent},
       "PlayerItemMove:4/2/5/4/7/1234/56/8"},
      // SellShop draws 3 or 4: checked separately.
      {cmd::PlayerItemMove{{PIP::Equipment, 0}, {PIP::MainInventory, 4}, kIdent},
       "PlayerItemMove:1/1/2/5/7/1234/56/8"},
      {cmd::ItemMove{{ItemPlace::FortressChest, 1}, {ItemPlace::WeaponShop, 0}, kIdent},
       "PlayerItemMove:5/2/3/1/7/1234/56/8"},
      {cmd::UsePotion{{ItemPlace::MainInventory, 2}, kIdent}, "PlayerItemMove:2/3/1/0/7/1234/56/8"},
      {cmd::MessageOpen{0}, "PlayerMessageView:1"},
      {cmd::MessageDelete{-1}, "PlayerMessageDelete:-1"},
      {cmd::PlayerNewsView{-5}, "PlayerNewsView:-5"},
      {cmd::ViewScrapbook{}, "PlayerPollScrapbook:"},
      {cmd::ViewPet{17}, "PetsGetStats:17"},
      {cmd::UnlockFeature{{3, -1}}, "UnlockFeature:3/-1"},
      {cmd::FightPortal{}, "PlayerPortalBattle:"},
      {cmd::UpdateDungeons{}, "PlayerDungeonOpen:"},
      {cmd::FightClassDungeon{2, false}, "PlayerDungeonBattle:102/0"},
      {cmd::FightDungeon{{LightDungeon::Hell}, true}, "PlayerDungeonBattle:12/1"},
      {cmd::FightTower{5, false}, "PlayerTowerBattle:5/0"},
      {cmd::FightPetOpponent{HabitatType::Fire, 99}, "PetsPvPFight:0/99/4"},
      {cmd::FightPetDungeon{true, HabitatType::Shadow, 3, 21}, "PetsDungeonFight:1/1/3/21"},
      {cmd::BrewPotion{HabitatType::Water}, "PlayerWitchBrewPotion:4"},
      {cmd::GuildSetInfo{"a/b:c\nd", {"emb"}}, "GroupSetDescription:emb§a$sb$cc$bd"},
      {cmd::GambleSilver{1000}, "PlayerGambleGold:1000"},
      {cmd::GambleMushrooms{3}, "PlayerGambleCoins:3"},
      {cmd::SendMessage{"pal", "hi, there"}, "PlayerMessageSend:pal/hi$C there"},
      {cmd::SetDescription{"#1 $5 100% \"x\"&;|"}, "PlayerSetDescription:$r1 $d5 100$P $qx$q$+$S$p"},
      {cmd::WitchDropCauldron{{PIP::MainInventory, 1}}, "PlayerWitchSpendItem:2/2"},
      {cmd::Blacksmith{{PIP::MainInventory, 0}, BlacksmithAction::SocketUpgradeWithMushrooms, kIdent},
       "PlayerItemMove:2/1/212/-1/7/1234/56/8"},
      {cmd::BlacksmithCompanion{Companion::Scout, EquipmentSlot::Shield, BlacksmithAction::Upgrade, kIdent},
       "PlayerItemMove:103/10/204/-1/7/1234/56/8"},
      {cmd::GuildSendChat{"go/now"}, "GroupChat:go$snow"},
      {cmd::WitchEnchant{{31}}, "PlayerWitchEnchantItem:31/1"},
      {cmd::WitchEnchantCompanion{{41}, Companion::Mage}, "PlayerWitchEnchantItem:41/102"},
      {cmd::UpdateLureSuggestion{}, "PlayerGetHallOfFame:-4//0/0"},
      {cmd::ViewLureSuggestion{{6}}, "PlayerGetHallOfFame:6//0/0"},
      {cmd::SpinWheelOfFortune{FortunePayment::FreeTurn}, "WheelOfFortune:2"},
      {cmd::WheelOfFortuneEnter{true}, "WheelOfFortuneEnter:1"},
      {cmd::SpinWheel{32, FortunePayment::LuckyCoins}, "WheelOfFortuneSpin:32/2"},
      {cmd::CollectEventTaskReward{0}, "DailyTaskClaim:2/1"},
      {cmd::CollectDailyQuestReward{2}, "DailyTaskClaim:1/3"},
      {cmd::Equip{{PIP::MainInventory, 0}, EquipmentSlot::Weapon, kIdent},
       "PlayerItemMove:2/1/1/9/7/1234/56/8"},
      {cmd::EquipCompanion{{PIP::MainInventory, 1}, EquipmentSlot::Hat, kIdent, Companion::Warrior},
       "PlayerItemMove:2/2/101/1/7/1234/56/8"},
      {cmd::EquipMannequin{{PIP::ExtendedInventory, 0}, EquipmentSlot::Ring, kIdent},
       "PlayerItemMove:5/1/301/7/7/1234/56/8"},
      {cmd::FortressGather{FortressResourceType::Stone}, "FortressGather:2"},
      {cmd::FortressChangeEnemy{77}, "FortressEnemy:0/77"},
      {cmd::FortressGatherSecretStorage{5, 9}, "FortressGatherTreasure:9/5"},
      {cmd::FortressBuild{FortressBuildingType::Wall}, "FortressBuildStart:12/0"},
      {cmd::FortressBuildCancel{FortressBuildingType::Fortress}, "FortressBuildStop:1"},
      {cmd::FortressBuildFinish{FortressBuildingType::GemMine, 3}, "FortressBuildFinished:5/3"},
      {cmd::FortressBuildUnit{FortressUnitType::Archer, 4}, "FortressBuildUnitStart:3/4"},
      {cmd::FortressGemStoneSearch{}, "FortressGemstoneStart:"},
      {cmd::FortressGemStoneSearchCancel{}, "FortressGemStoneStop:"},
      {cmd::FortressGemStoneSearchFinish{0}, "FortressGemstoneFinished:0"},
      {cmd::FortressAttack{120}, "FortressAttack:120"},
      {cmd::FortressNewEnemy{false}, "FortressEnemy:0"},
      {cmd::FortressSetCAEnemy{88}, "FortressEnemy:0/88"},
      {cmd::FortressUpgradeHallOfKnights{}, "FortressGroupBonusUpgrade:"},
      {cmd::FortressUpgradeUnit{FortressUnitType::Soldier}, "FortressUpgrade:1"},
      {cmd::Whisper{"pal", "a:b"}, "PlayerMessageWhisper:pal/a$cb"},
      {cmd::UnderworldCollect{UnderworldResourceType::Souls}, "UnderworldGather:2"},
      {cmd::UnderworldUnitUpgrade{UnderworldUnitType::Keeper}, "UnderworldUpgradeUnit:3"},
      {cmd::UnderworldUpgradeStart{UnderworldBuildingType::Keeper, 0}, "UnderworldBuildStart:10/0"},
      {cmd::UnderworldUpgradeCancel{UnderworldUnitType::Troll}, "UnderworldBuildStop:2"},
      {cmd::UnderworldUpgradeFinish{UnderworldBuildingType::Gate, 2}, "UnderworldBuildFinished:2/2"},
      {cmd::UnderworldAttack{555}, "UnderworldAttack:555"},
      {cmd::RollDice{
           RollDicePrice::Free,
           {DiceType::ReRoll, DiceType::Silver, DiceType::Stone, DiceType::Wood, DiceType::Hourglass}},
       "RollDice:0/0/1/2/3/6"},
      {cmd::PetFeed{12, 3}, "PlayerPetFeed:12/3"},
      {cmd::GuildPetBattle{true}, "GroupPetBattle:1"},
      {cmd::IdleUpgrade{IdleBuildingType::Toilet, IdleUpgradeAmount::Max}, "IdleIncrease:10/255"},
      {cmd::IdleSacrifice{}, "IdlePrestige:0"},
      {cmd::IdleMercantBuy{-2}, "IdleMercantBuy:-2"},
      {cmd::UpgradeSkill{AttributeType::Strength, 11}, "PlayerAttributIncrease:1/11"},
      {cmd::RefreshShop{ShopType::Magic}, "PlayerNewWares:2"},
      {cmd::HallOfFameGroupPage{2}, "GroupGetHallOfFame:128//25/25"},
      {cmd::HallOfFameUnderworldPage{0}, "UnderworldGetHallOfFame:26//25/25"},
      {cmd::HallOfFamePetsPage{1}, "PetsGetHallOfFame:77//25/25"},
      {cmd::SwapMannequin{}, "PlayerDummySwap:301/1"},
      {cmd::UpdateFlag{Flag::Croatia}, "PlayerSetFlag:cr"},
      {cmd::BlockGuildInvites{true}, "PlayerSetNoGroupInvite:1"},
      {cmd::ShowTips{false}, "PlayerTutorialStatus:268435455"},
      {cmd::ChangePassword{"hero", "old", "new"},
       "AccountPasswordChange:hero/" + hash_password("old") + "/106/" + hash_password("new") + "/"},
      {cmd::ChangeMailAddress{"a@x", "b@x", "pw", "hero"},
       "AccountMailChange:a@x/b@x/hero/" + hash_password("pw") + "/106"},
      {cmd::SetLanguage{"de"}, "AccountSetLanguage:de"},
      {cmd::SetPlayerRelation{7, Relationship::Ignored}, "PlayerFriendSet:7/-1"},
      {cmd::SetPortraitFrame{3}, "PlayerSetActiveFrame:3"},
      {cmd::SwapRunes{ItemPlace::Equipment, 0, ItemPlace::MainInventory, 4}, "PlayerSmithSwapRunes:1/1/2/5"},
      {cmd::ChangeItemLook{ItemPlace::FortressChest, 1, 65535}, "ItemChangePicture:5/2/65535"},
      {cmd::ExpeditionPickEncounter{1}, "ExpeditionProceed:2"},
      {cmd::ExpeditionContinue{}, "ExpeditionProceed:1"},
      {cmd::ExpeditionPickReward{0}, "ExpeditionProceed:1"},
      {cmd::ExpeditionStart{1}, "ExpeditionStart:2"},
      {cmd::LegendaryDungeonEnter{EventType::Unknown}, "IADungeonStart:255/0"},
      {cmd::LegendaryDungeonBuyCurse{DungeonEffectType::Unknown, 2}, "IADungeonDebuffMerchantBuy:255/2"},
      {cmd::LegendaryDungeonBuyBlessing{DungeonEffectType::BrokenArmor, 1}, "IADungeonMerchantBuy:101/1"},
      {cmd::LegendaryDungeonEncounterInteract{}, "IADungeonInteract:40"},
      {cmd::LegendaryDungeonEncounterEscape{}, "IADungeonInteract:41"},
      {cmd::LegendaryDungeonEncounterLeave{}, "IADungeonInteract:42"},
      {cmd::LegendaryDungeonMerchantNewGoods{}, "IADungeonInteract:50"},
      {cmd::LegendaryDungeonRoomLeave{}, "IADungeonInteract:51"},
      {cmd::LegendaryDungeonPlayRPC{RpsChoice::Scissors}, "IADungeonInteract:92"},
      {cmd::LegendaryDungeonTakeItem{0, {PIP::MainInventory, 2}, kIdent},
       "PlayerItemMove:401/1/2/3/7/1234/56/8"},
      {cmd::LegendaryDungeonRoomInteract{}, "IADungeonInteract:50"},
      {cmd::LegendaryDungeonForcedContinue{}, "IADungeonInteract:70"},
      {cmd::LegendaryDungeonMonsterCollectKey{}, "IADungeonInteract:60"},
      {cmd::LegendaryDungeonPickDoor{1, DoorType::EpicDoor}, "IADungeonInteract:6"},
      {cmd::LegendaryDungeonPickGem{GemOfFateType::Unknown}, "IADungeonSelectSoulStone:255"},
      {cmd::LegendaryDungeonInteract{33}, "IADungeonInteract:33"},
      {cmd::ExpeditionSkipWait{TimeSkip::Mushroom}, "ExpeditionTimeSkip:1"},
      {cmd::SetQuestsInsteadOfExpeditions{ExpeditionSetting::PreferQuests}, "UserSettingsUpdate:5/b"},
      {cmd::SetClientLanguage{Language::Czech}, "UserSettingsUpdate:1/cs"},
      {cmd::HellevatorEnter{}, "GroupTournamentJoin:"},
      {cmd::HellevatorViewGuildRanking{}, "GroupTournamentRankingOwnGroup"},
      {cmd::HellevatorFight{false}, "GroupTournamentBattle:0"},
      {cmd::HellevatorBuy{0, HellevatorTreat::BeerBiscuit, 50, false}, "GroupTournamentMerchantBuy:1/7/50/1"},
      {cmd::HellevatorRefreshShop{}, "GroupTournamentMerchantReroll:"},
      {cmd::HellevatorJoinHellAttack{true, 3}, "GroupTournamentRaidParticipant:1/4"},
      {cmd::HellevatorClaimDaily{}, "GroupTournamentClaimDaily:"},
      {cmd::HellevatorClaimDailyYesterday{}, "GroupTournamentClaimDailyYesterday:"},
      {cmd::HellevatorClaimFinal{}, "GroupTournamentClaim:"},
      {cmd::HellevatorPreviewRewards{}, "GroupTournamentPreview:"},
      {cmd::HallOfFameHellevatorPage{0}, "GroupTournamentRankingAllGroups:26//25/25"},
      {cmd::ClaimablePreview{-3}, "PendingRewardView:-3"},
      {cmd::ClaimableClaim{9}, "PendingRewardClaim:9"},
      {cmd::BuyGoldFrame{}, "PlayerGoldFrameBuy:"},
      {cmd::LegendaryDungeonMonsterFight{}, "IADungeonInteract:20"},
      {cmd::LegendaryDungeonMonsterEscape{}, "IADungeonInteract:21"},
      {cmd::WorldBossEnter{}, "WorldBossEnter:"},
      {cmd::WorldBossUpdate{}, "WorldBossEventPoll:"},
      {cmd::WorldBossCollectDailyChests{}, "WorldBossOpenChest:1"},
      {cmd::WorldBossCollectBattleRewards{}, "WorldBossOpenChest:0"},
      {cmd::WorldBossChangeTarget{TopMiddleBottom::Bottom}, "WorldBossChangeLevel:3"},
      {cmd::WorldBossBuyCatapult{4}, "WorldBossUpgradeUnlock:4"},
      {cmd::WorldBossRemoveCatapult{}, "WorldBossUpgradeDestroy:"},
      {cmd::WorldBossBuyUpgrade{1, true}, "WorldBossUpgradeBuy:2/2"},
      {cmd::WorldBossRerollUpgradeShop{}, "WorldBossUpgradeReroll:"},
      {cmd::WorldBossProjectileBuy{0, ProjectileAmount::Large}, "WorldBossAmmoBuy:1/2"},
      {cmd::CircusRankingDaily{}, "CircusRankingDaily:"},
      {cmd::CircusRankingTotal{}, "CircusRankingTotal:"},
      {cmd::CircusPreviewReward{}, "CircusPreviewReward:"},
      {cmd::DeedsAndTitlesPoll{}, "DeedsAndTitlesPoll:"},
      {cmd::GuildTournamentRaidConfigs{}, "GroupTournamentRaidConfigs:"},
      {cmd::GuildTournamentRankingOwnGroup{}, "GroupTournamentRankingOwnGroup:"},
      {cmd::GuildLookAtGlobalHof{}, "GroupLookAtGlobalHof:"},
      {cmd::PlayerLookAtGlobalHof{}, "PlayerLookAtGlobalHof:"},
      {cmd::FortressSecretDepotCollect{2, 500}, "FortressSecretDepotCollectRequest:2/500"},
      {cmd::UnderworldLoadTimeMachine{10}, "UnderworldLoadTimeMachine:10"},
      {cmd::CircusJoin{}, "CircusJoin:"},
      {cmd::CircusStartBattle{1, 2, true}, "CircusStartBattle:1/2/1"},
      {cmd::CircusSetMonsterMultiplierMode{3, 4}, "CircusSetMonsterMultiplierMode:3/4"},
      {cmd::TravelingDungeonOpen{}, "TravelingDungeonOpen:"},
      {cmd::TravelingDungeonBattle{}, "TravelingDungeonBattle:"},
      {cmd::PlayerItemMoveMultiple{"1/2/3;4/5/6"}, "PlayerItemMoveMultiple:1/2/3;4/5/6"},
      {cmd::LegendaryDungeonBuyLife{EventType::VileVacation, true, 5}, "IADungeonGetLife:8/2/5"},
      {cmd::DeedsAndTitlesInfo{}, "DeedsAndTitlesGetInfos:"},
      {cmd::DeedsHallOfFame{}, "DeedsAndTitlesDeedsGetHallOfFame:"},
      {cmd::DeedsHallOfFameGlobal{}, "DeedsAndTitlesDeedsGetHallOfFameGlobal:"},
      {cmd::WorldBossRankingWorld{}, "WorldBossRankingWorld:"},
      {cmd::WorldBossRankingInternational{}, "WorldBossRankingInternational:"},
      {cmd::WorldBossRankingFighter{}, "WorldBossRankingFighter:"},
      {cmd::WorldBossLogDays{}, "WorldBossLogDayInfos:"},
      {cmd::WorldBossLogRewards{}, "WorldBossLogRewards:"},
      {cmd::WorldBossPreviewWorldReward{}, "WorldBossPreviewWorldReward:"},
      {cmd::WorldBossPreviewInternationalReward{}, "WorldBossPreviewInternationalReward:"},
      {cmd::GuildTournamentViewRaid{}, "GroupTournamentViewRaid:"},
      {cmd::GuildTournamentPreviewSingle{}, "GroupTournamentPreviewSingle:"},
      {cmd::GuildHallOfFameGlobal{}, "GroupGetHallOfFameGlobal:"},
      {cmd::PlayerHallOfFameGlobal{}, "PlayerGetHallOfFameGlobal:"},
      {cmd::CombatLogView{}, "PlayerCombatLogView:"},
      {cmd::CombatLogDungeonInfo{}, "PlayerCombatLogDungeonInfo:"},
      {cmd::PlayerGetTower{}, "PlayerGetTower:"},
      {cmd::PlayerGetArenaEnemy{}, "PlayerGetArenaEnemy:"},
      {cmd::PlayerMessageList{}, "PlayerMessageList:"},
      {cmd::GetServerVersion{}, "GetServerVersion:"},
      {cmd::ShopCatalog{}, "ShopCatalog:1//1"},
      {cmd::ShopCheckout{"gold_pack-1"}, "ShopCheckout:1/gold_pack-1/"},
  };
}

class RequestTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    protocol_settings::ProtocolSettings s;
    s.register_mail_domain = "mail.test";
    protocol_settings::set(s);
  }
  void TearDown() override { protocol_settings::reset(); }
};

TEST_F(RequestTextTest, EveryCommandGivesItsExactText) {
  const auto cases = all_cases();
  std::set<CommandKind> covered;
  for (const auto& c : cases) {
    auto text = c.command.request_text();
    ASSERT_TRUE(text) << command_name(c.command) << ": " << text.error().to_string();
    EXPECT_EQ(*text, c.text) << command_name(c.command);
    covered.insert(c.command.kind());
  }
  // SellShop is the one command with a random part (below); every other kind is in the table.
  EXPECT_EQ(covered.size(), kCommandCount - 1);
  EXPECT_FALSE(covered.contains(CommandKind::SellShop));
}

TEST_F(RequestTextTest, SellShopDrawsBothShops) {
  const Command sell = cmd::SellShop{{PlayerItemPlace::MainInventory, 0}, kIdent};
  int weapon = 0;
  int magic = 0;
  for (int k = 0; k < 400; ++k) {
    const auto text = *sell.request_text();
    if (text == "PlayerItemMove:2/1/3/1") {
      ++weapon;
    } else if (text == "PlayerItemMove:2/1/4/1") {
      ++magic;
    } else {
      ADD_FAILURE() << text;
    }
  }
  EXPECT_GT(weapon, 120);
  EXPECT_GT(magic, 120);
}

TEST_F(RequestTextTest, FurtherShapesOfTheSameCommands) {
  const Case cases[] = {
      {cmd::Custom{"Ping", {}}, "Ping:"},
      {cmd::FinishQuest{std::nullopt}, "PlayerAdventureFinished:0"},
      {cmd::MessageDelete{0}, "PlayerMessageDelete:1"},
      {cmd::ShowTips{true}, "PlayerTutorialStatus:0"},
      {cmd::UpdateFlag{std::nullopt}, "PlayerSetFlag:"},
      {cmd::SetQuestsInsteadOfExpeditions{ExpeditionSetting::PreferExpeditions}, "UserSettingsUpdate:5/a"},
      {cmd::RefreshShop{ShopType::Weapon}, "PlayerNewWares:1"},
      {cmd::FightDungeon{{ShadowDungeon::Twister}, false}, "PlayerDungeonBattle:15/0"},
      {cmd::FightDungeon{{ShadowDungeon::Hell}, true}, "PlayerShadowBattle:12/1"},
      {cmd::FightDungeon{{ClassDungeon::Necromancer}, false}, "PlayerDungeonBattle:103/0"},
      {cmd::FightDungeon{{LightDungeon::NordicGods}, false}, "PlayerDungeonBattle:19/0"},
      {cmd::SpinWheel{1, FortunePayment::FreeTurn}, "WheelOfFortuneSpin:1/4"},
      {cmd::LegendaryDungeonPickDoor{1, DoorType::MysteryDoor}, "IADungeonInteract:2"},
      {cmd::UnderworldCollect{UnderworldResourceType::ThirstForAdventure}, "UnderworldGather:3"},
      // Wide arithmetic: the largest page and index give the true number, not a wrapped one.
      {cmd::HallOfFamePage{18446744073709551615u}, "PlayerGetHallOfFame:940783947759187132391//25/25"},
      {cmd::HallOfFameGroupPage{4294967295u}, "GroupGetHallOfFame:219043332071//25/25"},
      {cmd::ExpeditionStart{18446744073709551615u}, "ExpeditionStart:18446744073709551616"},
      {cmd::MessageOpen{2147483647}, "PlayerMessageView:2147483648"},
  };
  for (const auto& c : cases) {
    auto text = c.command.request_text();
    ASSERT_TRUE(text) << command_name(c.command) << ": " << text.error().to_string();
    EXPECT_EQ(*text, c.text);
  }
}

TEST_F(RequestTextTest, RefusedRequests) {
  struct Refusal {
    Command command;
    std::string message;
  };
  const std::string arg =
      "Tried to send an invalid request: a name or ident sent as it is holds a slash or a control character";
  const Refusal cases[] = {
      {cmd::FightDungeon{{LightDungeon::Tower}, false},
       "Tried to send an invalid request: The tower must be fought with the FightTower command"},
      {cmd::SpinWheel{1, FortunePayment::Mushrooms},
       "Tried to send an invalid request: the wheel of 32.0 has no mushroom turn"},
      {cmd::ShopCheckout{""},
       "Tried to send an invalid request: a shop product id is letters, digits and underscores"},
      {cmd::ShopCheckout{"a b"},
       "Tried to send an invalid request: a shop product id is letters, digits and underscores"},
      {cmd::ShopCheckout{"\xc3\xa9"},
       "Tried to send an invalid request: a shop product id is letters, digits and underscores"},
      {cmd::Custom{"Player/Wash", {}},
       "Tried to send an invalid request: a custom command name is letters and digits"},
      {cmd::Custom{"", {"1"}},
       "Tried to send an invalid request: a custom command name is letters and digits"},
      {cmd::Custom{"A:B", {}},
       "Tried to send an invalid request: a custom command name is letters and digits"},
      {cmd::Fight{"x/1", false}, arg},
      {cmd::ViewPlayer{"a\nb"}, arg},
      {cmd::ViewPlayer{"a\xc2\x85"
                       "b"},
       arg},  // U+0085, a C1 control
      {cmd::ViewPlayer{"\xc2\x9f"}, arg},
      {cmd::ViewGuild{"g/1"}, arg},
      {cmd::GuildFound{"g/"}, arg},
      {cmd::GuildInvitePlayer{"/"}, arg},
      {cmd::GuildKickPlayer{"a/b"}, arg},
      {cmd::GuildSetLeader{"a\tb"}, arg},
      {cmd::GuildToggleOfficer{"a/b"}, arg},
      {cmd::GuildAttack{"a/b"}, arg},
      {cmd::SendMessage{"a/b", "fine"}, arg},
      {cmd::Whisper{"a/b", "fine"}, arg},
      {cmd::CheckNameAvailable{"a/b"}, arg},
      {cmd::Login{"a/b", "h", 1}, arg},
      {cmd::Register{"a/b", "pw", Gender::Female, Race::Human, Class::Warrior}, arg},
      {cmd::GuildSetInfo{"ok", {"e/1"}}, arg},
  };
  for (const auto& c : cases) {
    auto text = c.command.request_text();
    ASSERT_FALSE(text) << command_name(c.command) << " gave " << *text;
    EXPECT_EQ(text.error().kind(), GameError::Kind::InvalidRequest);
    EXPECT_EQ(text.error().to_string(), c.message) << command_name(c.command);
  }
  // Texts that are not sent as they are keep their slashes: escaped free text, the item list, raw pieces.
  EXPECT_TRUE(Command(cmd::SendMessage{"pal", "a/b"}).request_text());
  EXPECT_EQ(*Command(cmd::Custom{"X1", {"a/b"}}).request_text(), "X1:a/b");
  EXPECT_TRUE(Command(cmd::SetLanguage{"x/y"}).request_text());
  // Unicode names pass.
  EXPECT_EQ(*Command(cmd::ViewPlayer{"J\xc3\xb6rg"}).request_text(), "PlayerLookAt:J\xc3\xb6rg");
}

TEST_F(RequestTextTest, ClientVersionFromTheEnvironment) {
  EXPECT_EQ(client_version_from(nullptr), "307000000000");
  EXPECT_EQ(client_version_from(""), "307000000000");
  EXPECT_EQ(client_version_from("1234567890123456"), "307000000000");
  EXPECT_EQ(client_version_from("12a"), "307000000000");
  EXPECT_EQ(client_version_from("1"), "1");
  EXPECT_EQ(client_version_from("123456789012345"), "123456789012345");
}

TEST_F(RequestTextTest, RegisterNeedsAMailDomain) {
  protocol_settings::reset();
  auto text =
      Command(cmd::Register{"hero", "pw", Gender::Female, Race::Human, Class::Warrior}).request_text();
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().kind(), GameError::Kind::InvalidRequest);
}

}  // namespace
}  // namespace tovik_sf_core::command
