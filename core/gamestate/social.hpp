/*
 * Declares plain value structs for looked-up players, guilds, rankings and mail, plus the
 * functions that fill them from server text or number runs. Readers either return a new value,
 * append to a list of an aggregate passed by reference, or fill an existing object field by field.
 * Those whose result holds times take server_time_diff from the caller, since no struct here
 * stores it. The structs compare by value through defaulted equality, and an empty optional marks
 * something that was not given, as distinct from zero or empty text.
 */
#pragma once
// Other players and guilds that were looked up, the portraits, and the mail: inbox, news, combat
// log and the claimable deliveries.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/command/arguments.hpp"
#include "core/gamestate/items.hpp"
#include "core/gamestate/rewards.hpp"
#include "core/misc.hpp"

namespace tovik_sf_core::gamestate {

using command::Gender;
using command::Mount;
using command::Race;
using command::Relationship;

using Attributes = std::array<std::uint32_t, 5>;

// The members come from portrait_fields.def, so both macros must be defined before it is included.
// A field added there becomes a member here without any edit to this struct.
struct Portrait {
#define TSF_PORTRAIT_GENDER(name) Gender name = Gender::Male;
#define TSF_PORTRAIT_FIELD(name, type) type name = 0;
#include "core/gamestate/portrait_fields.def"

  // Twelve numbers from the start of the run.
  static Read<Portrait> parse(std::span<const std::int64_t> numbers);
  // The state dump's form: {"gender":"Male"|"Female","hair_color":..,...,"special_portrait":..}.
  void write_json(std::string& out) const;
  // Defaulted, so it takes in whatever members the .def file declares.
  bool operator==(const Portrait&) const = default;
};

// Low 8 bits 1 to 4 name a mount; anything else none (above 4 with a note).
std::optional<Mount> mount_from(std::int64_t number, std::string_view name);

// OtherPlayer holds this in an optional: a player without a fortress is a different value from one
// whose fortress has nothing but zeros.
struct OtherPlayerFortress {
  std::uint32_t upgrade_count = 0;
  std::uint16_t soldier_advice = 0;
  std::uint16_t fortifications_level = 0;
  std::uint64_t lootable_wood = 0;
  std::uint64_t lootable_stone = 0;
  std::uint16_t archer_count = 0;
  std::uint16_t mage_count = 0;
  std::uint32_t rank = 0;
  bool operator==(const OtherPlayerFortress&) const = default;
};

using ActivePotions = std::array<std::optional<Potion>, 3>;

// One player is put together in steps: parse and read_pet_bonus write into an object the caller
// already has, while read_other_potions returns its part for the caller to store. The defaults
// below are what remains for a step that has not run.
struct OtherPlayer {
  std::uint32_t player_id = 0;
  std::string name;
  std::uint16_t level = 0;
  std::string description;
  // An empty optional and an optional holding "" compare unequal, so a reader has to choose one
  // form for a player without a guild.
  std::optional<std::string> guild;
  std::optional<LocalTime> guild_joined;
  std::optional<Mount> mount;
  std::optional<LocalTime> mount_end;
  Portrait portrait;
  // There is no empty state for this: a default-constructed player already reads as Ignored.
  Relationship relationship = Relationship::Ignored;
  std::uint16_t wall_combat_lvl = 0;
  Equipment equipment{};
  std::uint64_t experience = 0;
  std::uint64_t next_level_xp = 0;
  std::uint32_t honor = 0;
  std::uint32_t rank = 0;
  std::uint32_t portal_hp_bonus = 0;
  std::uint32_t portal_dmg_bonus = 0;
  // The braces matter: std::array has no initialiser of its own, so without them the five numbers
  // would be indeterminate in a default-initialised player.
  Attributes attribute_basis{};
  Attributes attribute_additions{};
  Attributes attribute_times_bought{};
  Attributes attribute_pet_bonus{};
  Class class_ = Class::Warrior;
  Race race = Race::Human;
  // Optional, so a count of 0 stays apart from a count that is not known.
  std::optional<std::uint32_t> scrapbook_count;
  // Three fixed slots; an unused slot is an empty optional, so the position of the others does not
  // shift.
  ActivePotions active_potions{};
  std::uint64_t armor = 0;
  std::uint32_t min_damage = 0;
  std::uint32_t max_damage = 0;
  std::optional<OtherPlayerFortress> fortress;
  std::uint32_t gladiator_lvl = 0;
  bool is_vip = false;

  // The numbers of "otherplayersavecharacter".
  static Read<void> parse(OtherPlayer& player, std::span<const std::int64_t> numbers,
                          std::int64_t server_time_diff);
  bool operator==(const OtherPlayer&) const = default;
};

// The three potions of a save ("otherplayersavepotions", "ownplayersavepotions").
ActivePotions read_other_potions(std::span<const std::int64_t> numbers, std::int64_t server_time_diff);
// Returns a plain Relationship, with no way to report failure, so any number passed in has to end
// up as one of the enumerators.
Relationship relationship_from(std::int32_t number);
// The five pet bonuses of a looked-up player, in the server's order.
Read<void> read_pet_bonus(std::span<const std::int32_t> numbers, OtherPlayer& player);

// The enum is generated from this list, so a rank is added here and not in the enum line. The
// numbers start at 1; 0 names no rank.
#define TSF_GUILD_RANKS(X) X(Leader, 1) X(Officer, 2) X(Member, 3) X(Invited, 4)
enum class GuildRank : std::uint8_t { TSF_GUILD_RANKS(TSF_GS_VARIANT) };
std::string_view name_of(GuildRank value);

// A member that has had no rank set reads as Member, and one without a known time leaves
// last_active empty.
struct OtherGuildMember {
  std::string name;
  std::uint16_t instructor_lvl = 0;
  std::uint16_t treasure_lvl = 0;
  GuildRank rank = GuildRank::Member;
  std::uint16_t level = 0;
  std::uint16_t pet_lvl = 0;
  std::optional<LocalTime> last_active;
  bool operator==(const OtherGuildMember&) const = default;
};

// Keeps the emblem as undecoded text, so two emblems are equal when their text is identical.
struct Emblem {
  std::string raw;
  bool operator==(const Emblem&) const = default;
};

// member_count and members are independent fields: the count can be set while the list is still
// empty, so loops should go by members.size(). update_numbers changes the guild in place and takes
// the undivided text, unlike OtherPlayer::parse, which takes numbers already split.
struct OtherGuild {
  std::string name;
  std::optional<std::string> attacks;
  std::optional<std::string> defends_against;
  std::uint32_t rank = 0;
  std::uint32_t attack_cost = 0;
  std::string description;
  Emblem emblem;
  std::uint32_t honor = 0;
  std::uint16_t finished_raids = 0;
  std::uint8_t member_count = 0;
  std::vector<OtherGuildMember> members;

  // The numbers of "othergroup".
  Read<void> update_numbers(std::string_view value, std::int64_t server_time_diff);
  bool operator==(const OtherGuild&) const = default;
};

// players holds the objects under their id, and name_to_id leads from a name to that id. Finding a
// player by name through the maps takes two steps, for example "Ann" to 7, then 7 to the player. A
// change to one map without the other leaves names that lead nowhere or to the wrong player.
struct Lookup {
  std::unordered_map<std::uint32_t, OtherPlayer> players;
  // Keys match byte for byte, so "Ann" and "ann" would be two entries.
  std::unordered_map<std::string, std::uint32_t> name_to_id;
  std::unordered_map<std::string, OtherGuild> guilds;

  const OtherPlayer* player_by_id(std::uint32_t id) const;
  const OtherPlayer* player_by_name(const std::string& name) const;
  // Takes the player by value, so a caller finished with its copy can move it in and spare copying
  // the strings.
  void insert_player(OtherPlayer player);
  bool operator==(const Lookup&) const = default;
};

// --- halls of fame -------------------------------------------------------------------------------

struct HallOfFamePlayer {
  std::uint32_t rank = 0;
  std::string name;
  std::optional<std::string> guild;
  std::uint32_t level = 0;
  std::uint32_t honor = 0;
  Class class_ = Class::Warrior;
  std::optional<command::Flag> flag;
  bool operator==(const HallOfFamePlayer&) const = default;
};

// The guild's own name is a plain string, while the other rankings carry the guild as an optional,
// because there it is an attribute of a player.
struct HallOfFameGuild {
  std::string name;
  std::uint32_t rank = 0;
  std::string leader;
  std::uint32_t member_count = 0;
  std::uint32_t honor = 0;
  bool is_attacked = false;
  bool operator==(const HallOfFameGuild&) const = default;
};

struct HallOfFameFortress {
  std::string name;
  std::uint32_t rank = 0;
  std::optional<std::string> guild;
  std::uint32_t upgrade = 0;
  std::uint32_t honor = 0;
  bool operator==(const HallOfFameFortress&) const = default;
};

struct HallOfFameUnderworld {
  std::uint32_t rank = 0;
  std::string name;
  std::optional<std::string> guild;
  std::uint32_t upgrade = 0;
  std::uint32_t honor = 0;
  // Kept as read with no meaning attached, yet it counts in the comparison: two entries differing
  // just here are unequal.
  std::int64_t unknown = 0;
  bool operator==(const HallOfFameUnderworld&) const = default;
};

struct HallOfFamePet {
  std::string name;
  std::uint32_t rank = 0;
  std::optional<std::string> guild;
  std::uint32_t collected = 0;
  std::uint32_t honor = 0;
  std::int64_t unknown = 0;
  bool operator==(const HallOfFamePet&) const = default;
};

// Rank and tokens are 64 bits wide here, against 32 bits for the ranks in the other rankings;
// copying between them can truncate.
struct HellevatorHofEntry {
  std::uint64_t rank = 0;
  std::string name;
  std::uint64_t tokens = 0;
  bool operator==(const HellevatorHofEntry&) const = default;
};

std::vector<HellevatorHofEntry> hellevator_hof_entries(std::string_view value);

// The totals are separate from the lists, which hold one page: players_total can be 30000 while
// players has a few dozen entries. players_total starts at 0, whereas the other totals start empty
// and so can show that none was given.
struct HallOfFames {
  std::uint32_t players_total = 0;
  std::vector<HallOfFamePlayer> players;
  std::optional<std::uint32_t> guilds_total;
  std::vector<HallOfFameGuild> guilds;
  std::optional<std::uint32_t> fortresses_total;
  std::vector<HallOfFameFortress> fortresses;
  std::optional<std::uint32_t> pets_total;
  std::vector<HallOfFamePet> pets;
  std::optional<std::uint32_t> hellevator_total;
  std::vector<HellevatorHofEntry> hellevator;
  std::optional<std::uint32_t> underworlds_total;
  std::vector<HallOfFameUnderworld> underworlds;
  bool operator==(const HallOfFames&) const = default;
};

// An empty result stands for no flag, which is the form HallOfFamePlayer::flag stores.
std::optional<command::Flag> parse_flag(std::string_view code);
Read<std::uint32_t> read_field_u32(std::span<const std::string_view> fields, std::size_t index,
                                   std::string_view name);
Read<std::int64_t> read_field_i64(std::span<const std::string_view> fields, std::size_t index,
                                  std::string_view name);
Read<HallOfFamePet> parse_hof_pet(std::string_view entry);
Read<std::uint8_t> read_hof_guild_attack(std::span<const std::string_view> fields);

// The page keys: each empties its list, then appends the entries that read; bad entries are logged.
void read_hof_players(HallOfFames& hof, std::string_view value);
// Since the list is emptied first, reading a second page replaces the first; copy the entries out
// beforehand to keep both. A dropped entry leaves no gap, so use an entry's rank and not its
// index.
void read_hof_guilds(HallOfFames& hof, std::string_view value);
void read_hof_fortresses(HallOfFames& hof, std::string_view value);
void read_hof_underworlds(HallOfFames& hof, std::string_view value);
void read_hof_pets(HallOfFames& hof, std::string_view value);

// --- mail ------------------------------------------------------------------------------------------

// clang-format off
#define TSF_COMBAT_LOG_TYPES(X) \
  X(Arena, 0) \
  X(Quest, 1) \
  X(GuildFight, 2) \
  X(GuildRaid, 3) \
  X(Dungeon, 4) \
  X(TowerFight, 5) \
  X(LostFight, 6) \
  X(WonFight, 7) \
  X(FortressFight, 8) \
  X(FortressDefense, 9) \
  X(ShadowWorld, 12) \
  X(PetAttack, 14) \
  X(PetDefense, 15) \
  X(Underworld, 16) \
  X(Twister, 25) \
  X(GuildFightLost, 26) \
  X(GuildFightWon, 27) \
  X(FortressDefenseAlreadyCountered, 109)
// clang-format on
enum class CombatLogType : std::uint8_t { TSF_COMBAT_LOG_TYPES(TSF_GS_VARIANT) };
// The numbers in the list have gaps, such as 10, 11, 13 and 17 to 24, so a raw number must be
// matched against the list, not taken as a position in it. The largest, 109, fits the 8-bit
// underlying type.
std::string_view name_of(CombatLogType value);

// time is not optional, unlike InboxEntry::date, so an entry cannot express a missing time.
struct CombatLogEntry {
  std::int64_t msg_id = 0;
  std::string player_name;
  bool won = false;
  CombatLogType battle_type = CombatLogType::Arena;
  LocalTime time{};
  bool operator==(const CombatLogEntry&) const = default;
};

// These entries carry no number, unlike the other lists, so TSF_GS_VARIANT has to accept one
// argument as well as two.
#define TSF_MESSAGE_TYPES(X) X(Normal) X(GuildInvite) X(GuildKicked)
enum class MessageType : std::uint8_t { TSF_MESSAGE_TYPES(TSF_GS_VARIANT) };
std::string_view name_of(MessageType value);

struct InboxEntry {
  MessageType msg_typ = MessageType::Normal;
  std::string from;
  std::int32_t msg_id = 0;
  std::string title;
  std::optional<LocalTime> date;
  bool read = false;
  bool operator==(const InboxEntry&) const = default;
};

struct NewsEntry {
  std::int64_t news_id = 0;
  std::string title;
  LocalTime date{};
  bool read = false;
  bool operator==(const NewsEntry&) const = default;
};

// Numbering starts at 10, so a raw number cannot serve as an index into this list without
// subtracting 10: 12 would become 2, GenericDelivery.
#define TSF_CLAIMABLE_TYPES(X) X(Coupon, 10) X(TwitchDrop, 11) X(GenericDelivery, 12) X(SupermanDelivery, 13)
enum class ClaimableType : std::uint8_t { TSF_CLAIMABLE_TYPES(TSF_GS_VARIANT) };
std::string_view name_of(ClaimableType value);
#define TSF_CLAIMABLE_STATUSES(X) X(Unread, 0) X(Read, 1) X(Claimed, 2)
enum class ClaimableStatus : std::uint8_t { TSF_CLAIMABLE_STATUSES(TSF_GS_VARIANT) };
std::string_view name_of(ClaimableStatus value);

struct Claimable {
  std::int64_t msg_id = 0;
  // The default is the last type in the list, not the first, so an entry whose type was not set
  // looks like a SupermanDelivery.
  ClaimableType typ = ClaimableType::SupermanDelivery;
  ClaimableStatus status = ClaimableStatus::Unread;
  std::string name;
  std::optional<LocalTime> received;
  std::optional<LocalTime> claimable_until;
  bool operator==(const Claimable&) const = default;
};

// Mail wraps this in an optional, which separates no opened delivery from an opened one with both
// lists empty.
struct OpenClaimable {
  std::vector<Item> items;
  std::vector<Reward> resources;
  bool operator==(const OpenClaimable&) const = default;
};

// The lists are filled by separate readers from separate server keys, so one can be fresh while
// another is still empty. inbox_capacity is just a number; it does not limit the inbox vector.
struct Mail {
  std::vector<CombatLogEntry> combat_log;
  std::uint16_t inbox_capacity = 0;
  std::vector<InboxEntry> inbox;
  std::vector<NewsEntry> news_inbox;
  std::vector<Claimable> claimables;
  std::optional<std::string> open_msg;
  std::optional<OpenClaimable> open_claimable;
  bool operator==(const Mail&) const = default;
};

// The claimable deliveries of "pendingrewards"; runs that do not read are skipped.
std::vector<Claimable> collect_claimables(std::string_view value, std::int64_t server_time_diff);
// (reward number, amount) pairs of "pendingrewardressources"; a negative amount counts 1.
std::vector<Reward> pending_resources_from_pairs(std::span<const std::int64_t> numbers);

// The inbox ("messagelist"), the combat log ("combatloglist") and the news ("newslist"); bad entries
// are logged and left out.
void read_inbox(Mail& mail, std::string_view value, std::int64_t server_time_diff);
void read_combat_log(Mail& mail, std::string_view value, std::int64_t server_time_diff);
void read_news(Mail& mail, std::string_view value, std::int64_t server_time_diff);

}  // namespace tovik_sf_core::gamestate
