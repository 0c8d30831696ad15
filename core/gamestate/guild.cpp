/*
 * Turns the guild parts of a server response into the fields of a Guild: slash-separated save
 * numbers, description text, comma-separated member lists, prices, attackable guilds and chat. The
 * update methods are independent of each other, but four of them share the members vector and
 * match its entries purely by position. Each of those four resizes the vector to the length of its
 * own input, so existing entries keep what another call stored, while entries past the new length
 * are dropped. Numbers are found by fixed index, which is why unreadable pieces mostly become 0
 * instead of being left out.
 */
#include "core/gamestate/guild.hpp"

#include <limits>

#include "core/gamestate/reader_support.hpp"
#include "core/log.hpp"

namespace tovik_sf_core::gamestate {
namespace {

// The logger is looked up on first use and kept in a static, so later calls only return the
// reference.
spdlog::logger& guild_log() {
  static const auto logger = log::get("tovik_sf_core::gamestate::guild");
  return *logger;
}

// A second channel, used for member potion pieces that are not numbers; the other direct warnings
// here go to guild_log.
spdlog::logger& misc_log() {
  static const auto logger = log::get("tovik_sf_core::misc");
  return *logger;
}

using detail::split;

// Narrows the view without copying, so the result lives only as long as the characters behind
// text. Repeated endings go too: "4,7,," becomes "4,7", and a text made only of c becomes empty.
std::string_view without_trailing(std::string_view text, char c) {
  while (!text.empty() && text.back() == c)
    text.remove_suffix(1);
  return text;
}

// The size comes from the band of five the code lies in and the type from code % 5. Code 7 is
// Medium with remainder 2, so Dexterity; code 15 is Large with remainder 0, so Luck. Code 16 lies
// outside the bands and is answered first. The expiry stays empty because the code carries none.
std::optional<Potion> member_potion(std::int64_t code) {
  if (code == 16) return Potion{PotionType::EternalLife, PotionSize::Large, std::nullopt};
  if (code < 1 || code > 15) return std::nullopt;
  static constexpr std::array<PotionType, 5> kByRemainder = {PotionType::Luck, PotionType::Strength,
                                                             PotionType::Dexterity, PotionType::Intelligence,
                                                             PotionType::Constitution};
  const auto size = code <= 5 ? PotionSize::Small : (code <= 10 ? PotionSize::Medium : PotionSize::Large);
  return Potion{kByRemainder[static_cast<std::size_t>(code % 5)], size, std::nullopt};
}

// Reads two neighbouring numbers, the other side at index at and the time right after it. Too few
// numbers is an error, whereas numbers that describe no battle give an empty optional inside a
// successful result.
Read<std::optional<PlannedBattle>> planned_battle(std::span<const std::int64_t> n, std::size_t at,
                                                  std::int64_t diff) {
  TSF_TRY(rest, skip_numbers(n, at, "attacking guild"));
  TSF_TRY(other, read_number(*rest, 0, "gbattle other"));
  TSF_TRY(stamp, read_number(*rest, 1, "gbattle time"));
  const auto time = server_time_to_local(diff, *stamp, "next guild fight");
  // 0 and 1 both count as no battle. The range test has to come before the narrowing cast below,
  // and a missing time also cancels the battle because PlannedBattle has no optional date.
  if (*other == 0 || *other == 1 || !std::in_range<std::uint32_t>(*other) || !time)
    return std::optional<PlannedBattle>{};
  return std::optional<PlannedBattle>(PlannedBattle{static_cast<std::uint32_t>(*other), *time});
}

}  // namespace

// Fields are assigned as they are read, so a read that fails midway returns its error with the
// earlier fields already replaced.
Read<void> Guild::update_save(std::string_view value, std::int64_t diff) {
  std::vector<std::int64_t> n;
  // A piece that is no number is stored as 0 rather than skipped; skipping it would shift every
  // later index.
  for (auto piece : split(value, '/'))
    n.push_back(parse_number<std::int64_t>(trim_white_space(piece)).value_or(0));

  // The count sizes the vector before the per-member reads. Members that stay keep their name,
  // potions and knights, which this method does not read.
  TSF_TRY(count, read_u8_or(n, 3, "member count", 0));
  member_count = *count;
  members.resize(member_count);
  // Member values are stored by column: member i is at the column's start plus i, so member 2 has
  // its level at 66 and its last login at 116. The columns from 64 to 314 start 50 apart, which
  // gives each room for 50 members.
  for (std::size_t i = 0; i < members.size(); ++i) {
    auto& m = members[i];
    TSF_TRY(joined, read_number(n, 445 + i, "member fights joined"));
    // Only the last two decimal digits matter: 211 leaves 11, which is Both. Any other remainder
    // clears the value, since the member may still hold one from an earlier save.
    const auto rest = *joined % 100;
    switch (rest) {
      case 1:
        m.battles_joined = BattlesJoined::Defense;
        break;
      case 10:
        m.battles_joined = BattlesJoined::Attack;
        break;
      case 11:
        m.battles_joined = BattlesJoined::Both;
        break;
      default:
        m.battles_joined.reset();
        note_unknown("member fights joined", rest);
    }
    TSF_TRY(level, read_u16_or(n, 64 + i, "member level", 0));
    m.level = *level;
    TSF_TRY(online, read_number(n, 114 + i, "member last online"));
    m.last_online = server_time_to_local(diff, *online, "member last online");
    TSF_TRY(treasure, read_u16_or(n, 214 + i, "member treasure skill", 0));
    m.treasure_skill = *treasure;
    TSF_TRY(master, read_u16_or(n, 264 + i, "member master skill", 0));
    m.instructor_skill = *master;
    TSF_TRY(rank, read_number(n, 314 + i, "member rank"));
    // The cast is made only for 1 to 4; any other number is logged and treated as Invited, so the
    // save still loads.
    if (*rank >= 1 && *rank <= 4) {
      m.guild_rank = static_cast<GuildRank>(*rank);
    } else {
      guild_log().warn("Unknown guild rank: {}", *rank);
      m.guild_rank = GuildRank::Invited;
    }
    TSF_TRY(portal_fought, read_number(n, 164 + i, "member portal fought"));
    m.portal_fought = server_time_to_local(diff, *portal_fought, "member portal fought");
    TSF_TRY(pet, read_u16_or(n, 390 + i, "member pet skill", 0));
    m.guild_pet_lvl = *pet;
  }
  TSF_TRY(guild_honor, read_u32_or(n, 13, "guild honor", 0));
  honor = *guild_honor;
  TSF_TRY(guild_id, read_u32_or(n, 0, "guild id", 0));
  id = *guild_id;
  TSF_TRY(raids, read_u16_or(n, 8, "finished raids", 0));
  finished_raids = *raids;
  // The attack uses indexes 364 and 365, the defense 366 and 367.
  TSF_TRY(attack, planned_battle(n, 364, diff));
  attacking = *attack;
  TSF_TRY(defense, planned_battle(n, 366, diff));
  defending = *defense;
  // Index 365 is also the time of the attack pair above, so this can be set even when attacking is
  // empty because of its first number.
  TSF_TRY(next_attack, read_time_at(n, 365, "guild next attack time", diff));
  next_attack_possible = *next_attack;
  TSF_TRY(pet, read_u32_or(n, 377, "gpet id", 0));
  pet_id = *pet;
  TSF_TRY(pet_max, read_u16_or(n, 378, "gpet max lvl", 0));
  pet_max_lvl = *pet_max;
  TSF_TRY(last_battle, read_time_at(n, 382, "hydra pet lb", diff));
  hydra.last_battle = *last_battle;
  TSF_TRY(last_full, read_time_at(n, 381, "hydra last defeat", diff));
  hydra.last_full = *last_full;
  // The fallback for both life values is the largest number rather than 0, so it cannot be
  // mistaken for a hydra without life.
  constexpr auto kAllOnes = std::numeric_limits<std::uint64_t>::max();
  TSF_TRY(life, read_u64_or(n, 383, "ghydra clife", kAllOnes));
  hydra.current_life = *life;
  TSF_TRY(max_life, read_u64_or(n, 384, "ghydra max clife", kAllOnes));
  hydra.max_life = *max_life;
  TSF_TRY(attrs, skip_numbers(n, 385, "hydra attributes"));
  read_attributes(*attrs, hydra.attributes);
  // Indexes 6 and 7 each pack two values: the low 16 bits are a skill total and the bits above
  // belong to the portal. For example, 5242980 is 80 * 65536 + 100, giving a treasure total of 100
  // and a portal life of 80.
  TSF_TRY(treasure_total, read_number(n, 6, "guild total treasure skill"));
  total_treasure_skill = static_cast<std::uint16_t>(static_cast<std::uint64_t>(*treasure_total) & 0xFFFF);
  TSF_TRY(instructor_total, read_number(n, 7, "guild total instructor skill"));
  total_instructor_skill = static_cast<std::uint16_t>(static_cast<std::uint64_t>(*instructor_total) & 0xFFFF);
  // The upper part must fit a byte; otherwise life falls back to 100 and the defeated count to 0.
  // A negative number stays negative after the shift and so takes the fallback.
  portal.life_percentage = fit_or<std::uint8_t>(*treasure_total >> 16, "guild portal life p", 100);
  portal.defeated_count = fit_or<std::uint8_t>(*instructor_total >> 16, "guild portal progress", 0);
  return {};
}

// The first section sign separates the emblem, kept as received, from the description. Without one
// the whole text is description and the old emblem stays. The search runs before unescaping, so a
// sign produced by unescaping cannot split the text.
void Guild::update_description(std::string_view value) {
  constexpr std::string_view kSection = "\xC2\xA7";  // "§"
  if (const auto at = value.find(kSection); at != std::string_view::npos) {
    emblem.raw = std::string(value.substr(0, at));
    description = unescape_server_text(value.substr(at + kSection.size()));
  } else {
    description = unescape_server_text(value);
  }
}

void Guild::update_member_names(std::string_view value) {
  const auto names = split(value, ',');
  members.resize(names.size());
  for (std::size_t i = 0; i < names.size(); ++i)
    members[i].name = std::string(names[i]);
}

// Each potion slot takes two numbers, of which only the first, the code, is used.
void Guild::update_member_potions(std::string_view value) {
  std::vector<std::int64_t> codes;
  for (auto piece : split(without_trailing(value, ','), ',')) {
    auto number = parse_number<std::int64_t>(piece);
    if (!number) misc_log().warn("Invalid value for {} in server response: {}", "member potion", piece);
    codes.push_back(number.value_or(0));
  }
  // Six numbers make one member, so 13 codes give two members and the last one is left over.
  members.resize(codes.size() / 6);
  std::size_t at = 0;
  for (auto& member : members) {
    for (auto& potion : member.potions) {
      // Once the codes run out, every remaining slot is cleared, so no potion from an earlier
      // response survives.
      if (at >= codes.size()) {
        guild_log().warn("Invalid member potion len");
        potion.reset();
        continue;
      }
      potion = member_potion(codes[at]);
      at += 2;
    }
  }
}

void Guild::update_member_knights(std::string_view value) {
  std::vector<std::int64_t> knights;
  for (auto piece : split(without_trailing(value, ','), ',')) {
    if (auto number = parse_number<std::int64_t>(piece)) knights.push_back(*number);
  }
  members.resize(knights.size());
  // A count that does not fit a byte becomes 0.
  for (std::size_t i = 0; i < knights.size(); ++i)
    members[i].knights = fit_or<std::uint8_t>(knights[i], "guild knight", 0);
}

// Prices come in pairs: entry k has silver at 2k and mushrooms at 2k + 1, so entry 2 uses indexes
// 4 and 5. The fallbacks are the largest values, so a price that does not fit never looks cheap.
Read<void> Guild::update_upgrade_prices(std::span<const std::int64_t> n) {
  for (std::size_t k = 0; k < upgrade_price.size(); ++k) {
    TSF_TRY(silver, read_u64_or(n, 2 * k, "guild upgr. silver", std::numeric_limits<std::uint64_t>::max()));
    upgrade_price[k].silver = *silver;
    TSF_TRY(mushrooms, read_u16_or(n, 2 * k + 1, "guild upgr. mush", 65535));
    upgrade_price[k].mushrooms = *mushrooms;
  }
  return {};
}

Read<void> Guild::read_fightable_guilds(std::string_view value) {
  fightable_guilds.clear();
  // The closing slash is removed before counting, since it could add a piece and break the
  // multiple of nine.
  const auto pieces = split(without_trailing(value, '/'), '/');
  if (pieces.size() % 9 != 0) {
    guild_log().warn("Invalid fightable targets len");
    return std::unexpected(GameError::parsing_error("Fightable targets invalid length", std::string(value)));
  }
  // A piece that is no number, or too large, becomes 0 without rejecting the guild.
  auto u32 = [](std::string_view p) { return parse_number<std::uint32_t>(p).value_or(0); };
  for (std::size_t at = 0; at < pieces.size(); at += 9) {
    FightableGuild g;
    g.id = u32(pieces[at]);
    // Unescaping follows the split, so characters it produces cannot act as separators.
    g.name = unescape_server_text(pieces[at + 1]);
    g.emblem.raw = std::string(pieces[at + 2]);
    g.number_of_members = parse_number<std::uint8_t>(pieces[at + 3]).value_or(0);
    g.members_min_level = u32(pieces[at + 4]);
    g.members_max_level = u32(pieces[at + 5]);
    g.members_average_level = u32(pieces[at + 6]);
    g.rank = u32(pieces[at + 7]);
    g.honor = u32(pieces[at + 8]);
    fightable_guilds.push_back(std::move(g));
  }
  return {};
}

// The first blank ends the time and the first colon after it ends the user, so later colons stay
// in the message. "18:05 Bob:§ Hi: you" gives user "Bob", message "Hi: you" and 1085 minutes.
std::optional<ChatMessage> read_chat_line(std::string_view piece) {
  const auto space = piece.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const auto time = piece.substr(0, space);
  const auto colon_in_time = time.find(':');
  if (colon_in_time == std::string_view::npos) return std::nullopt;
  auto hours = parse_number<std::uint8_t>(time.substr(0, colon_in_time));
  auto minutes = parse_number<std::uint8_t>(time.substr(colon_in_time + 1));
  if (!hours || !minutes || *hours > 23 || *minutes > 59) return std::nullopt;
  const auto rest = piece.substr(space + 1);
  const auto colon = rest.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto message = rest.substr(colon + 1);
  constexpr std::string_view kSection = "\xC2\xA7";
  // Blanks and section signs may alternate in front of the message, so both are stripped until
  // neither leads.
  while (true) {
    if (message.starts_with(' ')) {
      message.remove_prefix(1);
    } else if (message.starts_with(kSection)) {
      message.remove_prefix(kSection.size());
    } else {
      break;
    }
  }
  return ChatMessage{std::string(rest.substr(0, colon)), unescape_server_text(message),
                     std::chrono::hours(*hours) + std::chrono::minutes(*minutes)};
}

// Lines that do not parse are dropped without an error; the others keep their order.
std::vector<ChatMessage> parse_chat(std::string_view value) {
  std::vector<ChatMessage> out;
  if (value.empty()) return out;
  for (auto piece : split(value, '/')) {
    if (auto line = read_chat_line(piece)) out.push_back(std::move(*line));
  }
  return out;
}

}  // namespace tovik_sf_core::gamestate
