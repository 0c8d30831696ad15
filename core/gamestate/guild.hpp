/*
 * Holds the guild state as plain values that the parsers fill and the JSON writers read. Guild
 * owns all of its parts, so copying it copies everything and comparing it compares field by field.
 * The update methods can be called as the matching response parts arrive, each changing only its
 * own fields. Position in members ties the separate member lists together.
 */
#pragma once
// The character's guild: its save, members, skills, hydra, portal and chat.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/gamestate/social.hpp"
#include "core/misc.hpp"

namespace tovik_sf_core::gamestate {

struct GuildSkillCost {
  std::uint64_t silver = 0;
  std::uint16_t mushrooms = 0;
  bool operator==(const GuildSkillCost&) const = default;
};

// update_save creates one only when other is neither 0 nor 1 and the time is usable.
struct PlannedBattle {
  std::uint32_t other = 0;
  LocalTime date{};
  bool operator==(const PlannedBattle&) const = default;
};

// update_save fills the last times, both life values and the attributes; it leaves next_battle and
// remaining_fights as they were.
struct GuildHydra {
  std::optional<LocalTime> last_battle;
  std::optional<LocalTime> last_full;
  std::optional<LocalTime> next_battle;
  std::uint16_t remaining_fights = 0;
  std::uint64_t current_life = 0;
  std::uint64_t max_life = 0;
  Attributes attributes{};
  bool operator==(const GuildHydra&) const = default;
};

// defeated_count and life_percentage come from the upper bits of the two skill totals in the save;
// damage_bonus is not part of that read.
struct GuildPortal {
  std::uint8_t damage_bonus = 0;
  std::uint8_t defeated_count = 0;
  std::uint8_t life_percentage = 0;
  bool operator==(const GuildPortal&) const = default;
};

// One list yields both the enumerators and their names, so the two stay in step. The values equal
// the last two digits of the save number, where 11 combines 1 and 10.
#define TSF_BATTLES_JOINED(X) X(Defense, 1) X(Attack, 10) X(Both, 11)
enum class BattlesJoined : std::uint8_t { TSF_BATTLES_JOINED(TSF_GS_VARIANT) };
std::string_view name_of(BattlesJoined value);

struct GuildMember {
  std::string name;
  // Empty when those digits are none of 1, 10 and 11.
  std::optional<BattlesJoined> battles_joined;
  std::uint16_t level = 0;
  std::optional<LocalTime> last_online;
  std::uint16_t treasure_skill = 0;
  std::uint16_t instructor_skill = 0;
  std::uint16_t guild_pet_lvl = 0;
  // Stays Member for an entry created by a name, potion or knight list until update_save reads the
  // rank.
  GuildRank guild_rank = GuildRank::Member;
  std::optional<LocalTime> portal_fought;
  ActivePotions potions{};
  std::uint8_t knights = 0;
  bool operator==(const GuildMember&) const = default;
};

struct ChatMessage {
  std::string user;
  std::string message;
  std::chrono::minutes time{};  // the time of day the line starts with
  bool operator==(const ChatMessage&) const = default;
};

// A guild that can be attacked.
struct FightableGuild {
  std::uint32_t id = 0;
  std::string name;
  Emblem emblem;
  std::uint8_t number_of_members = 0;
  std::uint32_t members_min_level = 0;
  std::uint32_t members_max_level = 0;
  std::uint32_t members_average_level = 0;
  std::uint32_t rank = 0;
  std::uint32_t honor = 0;
  bool operator==(const FightableGuild&) const = default;
};

// The update methods take text or numbers by view and keep no reference to them afterwards.
struct Guild {
  std::uint32_t id = 0;
  std::string name;
  std::string description;
  Emblem emblem;
  std::uint32_t honor = 0;
  std::uint32_t rank = 0;
  std::optional<LocalTime> joined;
  std::uint32_t own_treasure_skill = 0;
  std::uint16_t total_treasure_skill = 0;
  std::uint32_t own_instructor_skill = 0;
  std::uint16_t total_instructor_skill = 0;
  // In the order of the price pairs; the JSON writer names entries by this index.
  std::array<GuildSkillCost, 3> upgrade_price{};
  std::uint16_t finished_raids = 0;
  std::optional<PlannedBattle> defending;
  std::optional<PlannedBattle> attacking;
  std::optional<LocalTime> next_attack_possible;
  std::uint32_t pet_id = 0;
  std::uint16_t own_pet_lvl = 0;
  std::uint16_t pet_max_lvl = 0;
  GuildHydra hydra;
  GuildPortal portal;
  // Set by update_save alone, so it can differ from members.size() after one of the list updates.
  std::uint8_t member_count = 0;
  std::vector<GuildMember> members;
  std::vector<ChatMessage> chat;
  std::vector<ChatMessage> whispers;
  std::vector<FightableGuild> fightable_guilds;

  // On an error, the fields read before the failing one keep their new values.
  Read<void> update_save(std::string_view value, std::int64_t server_time_diff);
  void update_description(std::string_view value);
  void update_member_names(std::string_view value);
  void update_member_potions(std::string_view value);
  void update_member_knights(std::string_view value);
  Read<void> update_upgrade_prices(std::span<const std::int64_t> numbers);
  // "fightablegroups": nine pieces per guild; any other count is an error and leaves the list empty.
  Read<void> read_fightable_guilds(std::string_view value);
  bool operator==(const Guild&) const = default;
};

// One chat line: "%H:%M", a blank, the user, ":" and the message; none for any other form.
std::optional<ChatMessage> read_chat_line(std::string_view piece);
// Leaves out lines that read_chat_line rejects; an empty value gives an empty list.
std::vector<ChatMessage> parse_chat(std::string_view value);

}  // namespace tovik_sf_core::gamestate
