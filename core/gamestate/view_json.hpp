#pragma once
// The JSON forms of the game state's records, as the game state view shows them: every record by
// its field table (keys in the writer's key order: byte order for the view, declaration order for
// the dump), enumerations by variant name, optional values as null, date-times as RFC 3339 text in
// the writer's zone. Pure conversion; none of these fails.

#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

#include "core/gamestate/mod.hpp"
#include "core/json/writer.hpp"

namespace tovik_sf_core::gamestate {

void write_json(json::Writer& w, const Item& item);
void write_json(json::Writer& w, const Potion& potion);
void write_json(json::Writer& w, const Gem& gem);
void write_json(json::Writer& w, const Rune& rune);
void write_json(json::Writer& w, const ItemType& typ);
void write_json(json::Writer& w, const PetItemType& typ);
void write_json(json::Writer& w, const Portrait& portrait);
void write_json(json::Writer& w, const Relation& relation);
void write_json(json::Writer& w, const Character& character);
void write_json(json::Writer& w, const Arena& arena);
void write_json(json::Writer& w, const HallOfFames& hall_of_fames);
void write_json(json::Writer& w, const Lookup& lookup);
void write_json(json::Writer& w, const OtherPlayer& player);
void write_json(json::Writer& w, const OtherGuild& guild);
void write_json(json::Writer& w, const Emblem& emblem);
void write_json(json::Writer& w, const Dungeons& dungeons);
void write_json(json::Writer& w, const DungeonProgress& progress);
void write_json(json::Writer& w, const MonsterRewardType& typ);
void write_json(json::Writer& w, const HellevatorRaidFloor& floor);
void write_json(json::Writer& w, const MonsterReward& reward);
void write_json(json::Writer& w, const HellevatorShopItem& treat);
void write_json(json::Writer& w, const HellevatorDailyReward& reward);
void write_json(json::Writer& w, const HellevatorTreatBonus& bonus);
void write_json(json::Writer& w, const HellevatorMonster& monster);
void write_json(json::Writer& w, const HellevatorActive& hellevator);
void write_json(json::Writer& w, const Hellevator& event);
void write_json(json::Writer& w, const RewardType& typ);
void write_json(json::Writer& w, const Reward& reward);
void write_json(json::Writer& w, const CombatLogEntry& entry);
void write_json(json::Writer& w, const InboxEntry& entry);
void write_json(json::Writer& w, const NewsEntry& entry);
void write_json(json::Writer& w, const Claimable& claimable);
void write_json(json::Writer& w, const OpenClaimable& claimable);
void write_json(json::Writer& w, const Mail& mail);
void write_json(json::Writer& w, const Blacksmith& blacksmith);
void write_json(json::Writer& w, const Witch& witch);
void write_json(json::Writer& w, const Shop& shop);
void write_json(json::Writer& w, const Achievement& achievement);
void write_json(json::Writer& w, const Quest& quest);
void write_json(json::Writer& w, const Toilet& toilet);
void write_json(json::Writer& w, const DiceReward& reward);
void write_json(json::Writer& w, const DiceGame& game);
void write_json(json::Writer& w, const AvailableExpedition& offer);
void write_json(json::Writer& w, const ExpeditionBoss& boss);
void write_json(json::Writer& w, const ExpeditionEncounter& encounter);
void write_json(json::Writer& w, const Expedition& expedition);
void write_json(json::Writer& w, const Expeditions& expeditions);
void write_json(json::Writer& w, const CurrentAction& action);
void write_json(json::Writer& w, const GambleResult& result);
void write_json(json::Writer& w, const Tavern& tavern);
void write_json(json::Writer& w, const FortressCost& cost);
void write_json(json::Writer& w, const UnderworldCost& cost);
void write_json(json::Writer& w, const Fortress& fortress);
void write_json(json::Writer& w, const Underworld& underworld);
void write_json(json::Writer& w, const Pets& pets);
void write_json(json::Writer& w, const ChatMessage& message);
void write_json(json::Writer& w, const GuildMember& member);
void write_json(json::Writer& w, const Guild& guild);
void write_json(json::Writer& w, const Task& task);
void write_json(json::Writer& w, const Specials& specials);
void write_json(json::Writer& w, const LegendaryDungeonEvent& event);
void write_json(json::Writer& w, const WorldBoss& boss);
// Whether the task kind carries a value (the eight of TravelTo, Upgrade, WinFightsAgainst, ...), and
// that value's name; none for a number the value's list does not have.
bool task_type_carries_value(TaskType typ);
std::optional<std::string_view> task_payload_name(TaskType typ, std::uint8_t payload);
// A task kind; the eight kinds with a value carry it by name ({"TravelTo":"SkullIsland"}).
void write_task_type_json(json::Writer& w, TaskType typ, std::uint8_t payload);
// A calendar reward's kind; Attribute, Fruit and Potion carry their value by name.
void write_calendar_reward_type_json(json::Writer& w, const CalendarReward& reward);
// {"secs": whole seconds, "nanos": the nanoseconds below one second}, both by the field rule.
void write_duration_json(json::Writer& w, std::chrono::nanoseconds duration);
// A big number as [sign, [32-bit words of the magnitude, least significant first]]: 0 is [0,[]].
void write_big_number_json(json::Writer& w, const BigInt& number);
// {key: text}, the one-member object of a variant that carries a text.
void write_text_object_json(json::Writer& w, std::string_view key, std::string_view text);
// One look of an item of the album: class (null for none), slot, model number and colour.
void write_item_model_json(json::Writer& w, const ScrapbookItem& model);
// One member of an open object: the key and the number.
void write_number_entry_json(json::Writer& w, std::string_view key, std::uint32_t number);
// The two shops as an object keyed by `ShopType`.
void write_shops_json(json::Writer& w, const std::array<Shop, 2>& shops);
// Ten keys, one per `EquipmentSlot`, an empty slot null.
void write_equipment_json(json::Writer& w, const Equipment& equipment);
// Five keys, one per `AttributeType`, each number by the field rule.
void write_attributes_json(json::Writer& w, const Attributes& attributes);

}  // namespace tovik_sf_core::gamestate
