/*
 * Decodes what the server sends about others, namely players, guilds, mail and hall of fame pages,
 * into game state records. Number lists are read by fixed position: a list that is too short gives
 * the caller an error, while many unfit values get a fallback. Text lists are split into entries,
 * and a bad entry is skipped so that the rest still arrive. The mail and page readers empty their
 * list first, so each call replaces the earlier content. Server timestamps are shifted by the
 * server's time difference before they are stored as times.
 */
#include "core/gamestate/social.hpp"

#include <fmt/format.h>

#include <limits>

#include "core/gamestate/reader_support.hpp"
#include "core/gamestate/view_json.hpp"
#include "core/log.hpp"
#include "core/rfc3339.hpp"

namespace tovik_sf_core::gamestate {
namespace {

// The static keeps the handle, so log::get runs once, at the first use. The functions below do the
// same for other log categories.
spdlog::logger& social_log() {
  static const auto logger = log::get("tovik_sf_core::gamestate::social");
  return *logger;
}

spdlog::logger& world_log() {
  static const auto logger = log::get("tovik_sf_core::gamestate::keys_world");
  return *logger;
}

spdlog::logger& misc_log() {
  static const auto logger = log::get("tovik_sf_core::misc");
  return *logger;
}

// A remainder by 100 with the number's sign; negative gives the warning and 1.
std::uint8_t hundreds_rest(std::int64_t number, std::string_view name) {
  // In C++ the remainder takes the sign of the dividend: 305 gives 5, -205 gives -5 and so the
  // warning, while -200 gives 0 and passes as 0.
  const auto rest = number % 100;
  if (rest < 0) {
    misc_log().warn("Invalid value for {} in server response: {}", name, rest);
    return 1;
  }
  return static_cast<std::uint8_t>(rest);
}

using detail::split;

// Tells two failures apart: a piece that is not there keeps the error of read_text_at, while a
// piece that is there but is no number of type T gives a parsing error that quotes the text.
template <typename T>
Read<T> parse_piece(std::span<const std::string_view> pieces, std::size_t index, std::string_view name) {
  auto text = read_text_at(pieces, index, name);
  if (!text) return std::unexpected(text.error());
  if (auto n = parse_number<T>(*text)) return *n;
  return std::unexpected(GameError::parsing_error(name, std::string(*text)));
}

// Only listed codes are cast, because the numbering has gaps such as 10, 11 and 13.
// read_combat_log drops an entry whose code gives none, so a new combat type needs a case here
// besides its enumerator.
std::optional<CombatLogType> combat_type_from(std::int64_t code) {
  switch (code) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 12:
    case 14:
    case 15:
    case 16:
    case 25:
    case 26:
    case 27:
    case 109:
      return static_cast<CombatLogType>(code);
    default:
      return std::nullopt;
  }
}

}  // namespace

// The call has to be qualified: inside this member the plain name write_json finds the member
// itself and hides the free function that writes the fields.
void Portrait::write_json(std::string& out) const {
  json::Writer w(out, nullptr, json::Writer::KeyOrder::Declaration);
  gamestate::write_json(w, *this);
}

// Positions count from the start of the portrait and not of the whole player list. A list that
// ends too early gives an error, while a number that is present but does not fit its member is
// replaced by the fallback given with it. Place 10 is not read here; in a player's list it holds
// the race.
Read<Portrait> Portrait::parse(std::span<const std::int64_t> n) {
  Portrait p;
  auto at = [&](std::size_t i, std::string_view name) { return read_number(n, i, name); };
  auto mouth = at(0, "mouth");
  if (!mouth) return std::unexpected(mouth.error());
  p.mouth = fit_or<std::uint8_t>(*mouth, "mouth", 1);
  auto hair = at(1, "hair color");
  if (!hair) return std::unexpected(hair.error());
  // One number carries two values: 305 is colour 3 and hair 5. The colour falls back to 100 when
  // the quotient does not fit a byte, as with 25600, which gives 256.
  p.hair_color = fit_or<std::uint8_t>(*hair / 100, "hair color", 100);
  p.hair = hundreds_rest(*hair, "hair");
  auto brows = at(2, "brows");
  if (!brows) return std::unexpected(brows.error());
  p.brows = hundreds_rest(*brows, "brows");
  auto eyes = at(3, "eyes");
  if (!eyes) return std::unexpected(eyes.error());
  p.eyes = fit_or<std::uint8_t>(*eyes, "eyes", 1);
  auto beards = at(4, "beards");
  if (!beards) return std::unexpected(beards.error());
  p.beards = hundreds_rest(*beards, "beards");
  auto nose = read_u8_or(n, 5, "nose", 1);
  if (!nose) return std::unexpected(nose.error());
  p.nose = *nose;
  auto ears = read_u8_or(n, 6, "ears", 1);
  if (!ears) return std::unexpected(ears.error());
  p.ears = *ears;
  auto extra = read_u8_or(n, 7, "extra", 1);
  if (!extra) return std::unexpected(extra.error());
  p.extra = *extra;
  auto horns = at(8, "horns");
  if (!horns) return std::unexpected(horns.error());
  p.horns = hundreds_rest(*horns, "horns");
  auto special = at(9, "special portrait");
  if (!special) return std::unexpected(special.error());
  p.special_portrait = *special;
  auto gender = at(11, "gender");
  if (!gender) return std::unexpected(gender.error());
  // Positive odd numbers are Female. Zero, even and negative numbers are Male, since a negative
  // odd number leaves -1 and not 1.
  p.gender = *gender % 2 == 1 ? Gender::Female : Gender::Male;
  return p;
}

// Looks at the lowest byte alone, so 259, which is 256 + 3, is mount 3. A low byte of 0 quietly
// means no mount; 5 and above also gives none but is noted under the caller's name for the value.
std::optional<Mount> mount_from(std::int64_t number, std::string_view name) {
  const auto low = static_cast<std::int64_t>(static_cast<std::uint64_t>(number) & 0xFF);
  if (low >= 1 && low <= 4) return static_cast<Mount>(low);
  if (low > 4) note_unknown(name, low);
  return std::nullopt;
}

// Fills p in place while reading, so an error in the middle leaves the members before it updated
// and the ones after it as they were. A caller that gets an error should not take p for a complete
// player.
Read<void> OtherPlayer::parse(OtherPlayer& p, std::span<const std::int64_t> n,
                              std::int64_t server_time_diff) {
  TSF_TRY(id, read_u32_or(n, 1, "player id", 0));
  p.player_id = *id;
  TSF_TRY(level, read_number(n, 3, "level"));
  // Keeps the low 16 bits instead of falling back when the number is larger: 65636 gives level
  // 100.
  p.level = static_cast<std::uint16_t>(static_cast<std::uint64_t>(*level) & 0xFFFF);
  TSF_TRY(xp, read_u64_or(n, 4, "experience", 0));
  p.experience = *xp;
  TSF_TRY(next, read_u64_or(n, 5, "xp to next lvl", 0));
  p.next_level_xp = *next;
  TSF_TRY(honor, read_u32_or(n, 6, "honor", 0));
  p.honor = *honor;
  TSF_TRY(rank, read_u32_or(n, 7, "rank", 0));
  p.rank = *rank;
  // The portrait starts at number 8, so its gender at place 11 is number 19 here. The size test is
  // needed because subspan past the end is undefined behaviour. A portrait that does not read
  // becomes the default one and does not fail the player.
  auto portrait = Portrait::parse(n.size() > 8 ? n.subspan(8) : std::span<const std::int64_t>{});
  p.portrait = portrait ? *portrait : Portrait{};
  TSF_TRY(race, read_number(n, 18, "char race"));
  // The range test has to come before the cast; other numbers are noted and the player counts as
  // Human.
  if (*race >= 1 && *race <= 8) {
    p.race = static_cast<Race>(*race);
  } else {
    note_unknown("char race", *race);
    p.race = Race::Human;
  }
  // One is taken off as an unsigned number because the smallest signed value minus one would
  // overflow, which is undefined for signed types. A number without a class ends as Warrior.
  TSF_TRY(cls, read_number(n, 20, "character class"));
  // Number 0 is no class, and quiet; the note names the class number, one less than the answer's.
  p.class_ = read_class(static_cast<std::int64_t>(static_cast<std::uint64_t>(*cls) - 1), "character class")
                 .value_or(Class::Warrior);
  TSF_TRY(mount, read_number(n, 21, "character mount"));
  p.mount = mount_from(*mount, "character mount");
  TSF_TRY(armor, read_u64_or(n, 23, "total armor", 0));
  p.armor = *armor;
  TSF_TRY(min_dmg, read_u32_or(n, 24, "min damage", 0));
  p.min_damage = *min_dmg;
  TSF_TRY(max_dmg, read_u32_or(n, 25, "max damage", 0));
  p.max_damage = *max_dmg;
  TSF_TRY(dmg_bonus, read_number(n, 26, "portal dmg bonus"));
  // Unlike the damage and health values around it, a bonus that does not fit fails the whole read
  // instead of becoming 0.
  if (!std::in_range<std::uint32_t>(*dmg_bonus))
    return std::unexpected(GameError::parsing_error("portal dmg bonus", fmt::format("{}", *dmg_bonus)));
  p.portal_dmg_bonus = static_cast<std::uint32_t>(*dmg_bonus);
  TSF_TRY(hp_bonus, read_u32_or(n, 28, "portal hp bonus", 0));
  p.portal_hp_bonus = *hp_bonus;
  TSF_TRY(mount_end, read_time_at(n, 29, "mount end", server_time_diff));
  p.mount_end = *mount_end;
  // Three attribute blocks follow one another, from numbers 30, 35 and 40. Each call gets the rest
  // of the list from its start, so the starts have to stay five apart, one place for each
  // attribute.
  TSF_TRY(basis, skip_numbers(n, 30, "char attr basis"));
  read_attributes(*basis, p.attribute_basis);
  TSF_TRY(adds, skip_numbers(n, 35, "char attr adds"));
  read_attributes(*adds, p.attribute_additions);
  TSF_TRY(bought, skip_numbers(n, 40, "char attr tb"));
  read_attributes(*bought, p.attribute_times_bought);
  TSF_TRY(album, read_number(n, 66, "scrapbook count"));
  // The count arrives raised by 10000, so 10250 means 250 and 10000 means an empty book. At 9999
  // or below, scrapbook_count is left as it was.
  if (*album > 9999) p.scrapbook_count = fit_or<std::uint32_t>(*album - 10000, "scrapbook count", 0);
  TSF_TRY(gladiator, read_u32_or(n, 69, "gladiator lvl", 0));
  p.gladiator_lvl = *gladiator;
  return {};
}

// Numbers 1 to 3 give the potion in each slot and numbers 4 to 6 the matching expiry stamps. A
// list of nine numbers or fewer is taken as no potions at all, although the highest place read is
// 6.
ActivePotions read_other_potions(std::span<const std::int64_t> n, std::int64_t server_time_diff) {
  ActivePotions out{};
  if (n.size() <= 9) return out;
  for (std::size_t k = 0; k < 3; ++k) {
    const auto c = n[1 + k];
    // Skipping leaves slot k at its initial value and does not move later potions up, so slots
    // keep the server's order.
    if (c < 1 || c > 16) continue;
    Potion potion;
    if (c == 16) {
      potion = {PotionType::EternalLife, PotionSize::Large, std::nullopt};
    } else {
      // The numbers 1 to 15 run through five types in three sizes. For 7 the remainder is 2,
      // Dexterity, and 7 lies in 6 to 10, so Medium; 15 has remainder 0, which puts Luck at the
      // front of the table, and is Large.
      static constexpr std::array<PotionType, 5> kByRemainder = {
          PotionType::Luck, PotionType::Strength, PotionType::Dexterity, PotionType::Intelligence,
          PotionType::Constitution};
      potion.typ = kByRemainder[static_cast<std::size_t>(c % 5)];
      potion.size = c <= 5 ? PotionSize::Small : (c <= 10 ? PotionSize::Medium : PotionSize::Large);
    }
    potion.expires = server_time_to_local(server_time_diff, n[4 + k], "potion exp");
    // The raw stamp is kept beside the converted time, which depends on the time difference.
    potion.expires_stamp = n[4 + k];
    out[k] = potion;
  }
  return out;
}

// An unknown number is logged and counts as Ignored, so the caller gets a relationship in any
// case.
Relationship relationship_from(std::int32_t number) {
  switch (number) {
    case -1:
      return Relationship::Ignored;
    case 0:
      return Relationship::Normal;
    case 1:
      return Relationship::Friend;
    default:
      misc_log().warn("Invalid value for {} in server response: {}", "other friend", number);
      return Relationship::Ignored;
  }
}

// The first number is not an attribute and is passed over. Each pair holds the slot to write and
// the name for errors, listed in the order of the answer: number 1 goes to slot 3, number 2 to
// slot 1. When the list ends early, the bonuses already written stay and the error names the first
// absent one.
Read<void> read_pet_bonus(std::span<const std::int32_t> numbers, OtherPlayer& player) {
  // Number 1 is Constitution, then Dexterity, Intelligence, Luck, Strength.
  static constexpr std::array<std::pair<std::size_t, std::string_view>, 5> kOrder = {
      {{3, "pet con"}, {1, "pet dex"}, {2, "pet int"}, {4, "pet luck"}, {0, "pet str"}}};
  for (std::size_t i = 0; i < kOrder.size(); ++i) {
    const auto index = i + 1;
    if (index >= numbers.size()) {
      // too_short is given a list of 64-bit numbers, so the 32-bit ones are copied; this happens
      // on the error path alone.
      std::vector<std::int64_t> wide(numbers.begin(), numbers.end());
      return std::unexpected(too_short(kOrder[i].second, index, wide));
    }
    player.attribute_pet_bonus[kOrder[i].first] = fit_or<std::uint32_t>(numbers[index], kOrder[i].second, 0);
  }
  return {};
}

// Null when the id is not held. The pointer leads into the cache itself, so do not keep it across
// insert_player, which may empty the maps.
const OtherPlayer* Lookup::player_by_id(std::uint32_t id) const {
  auto it = players.find(id);
  return it == players.end() ? nullptr : &it->second;
}

// Goes from name to id to player, so it is null when either step finds nothing.
const OtherPlayer* Lookup::player_by_name(const std::string& name) const {
  auto it = name_to_id.find(name);
  return it == name_to_id.end() ? nullptr : player_by_id(it->second);
}

// Adds the player or replaces the entry of the same id, and keeps the name index in step. A player
// without a name or with id 0 is not stored, since neither lookup could find it properly.
void Lookup::insert_player(OtherPlayer player) {
  if (player.name.empty() || player.player_id == 0) {
    social_log().debug("Skipping a player lookup that came back empty");
    return;
  }
  // The cache is bounded by dropping everything at 3000 players, not by removing the oldest. Both
  // maps are cleared together, so no name is left pointing at a player that is gone.
  if (players.size() >= 3000) {
    players.clear();
    name_to_id.clear();
  }
  name_to_id[player.name] = player.player_id;
  // The id is copied first because the player is moved into the map by the same call that needs it
  // as the key.
  const auto id = player.player_id;
  players.insert_or_assign(id, std::move(player));
}

Read<void> OtherGuild::update_numbers(std::string_view value, std::int64_t diff) {
  std::vector<std::int64_t> n;
  for (auto piece : split(value, '/')) {
    if (piece.empty()) {
      // An empty piece counts as 0 and keeps its place; leaving it out would shift the positions
      // that follow.
      n.push_back(0);
      continue;
    }
    auto number = parse_number<std::int64_t>(piece);
    // The first piece that is not a number ends the list, so positions behind it count as absent
    // and give an error if they are needed.
    if (!number) break;
    n.push_back(*number);
  }
  TSF_TRY(count, read_u8_or(n, 3, "member count", 0));
  member_count = *count;
  TSF_TRY(raids, read_u16_or(n, 8, "raid count", 0));
  finished_raids = *raids;
  TSF_TRY(guild_honor, read_u32_or(n, 13, "other guild honor", 0));
  honor = *guild_honor;
  // The list only grows here. Members already present keep what this function does not write, and
  // entries beyond member_count stay in the list, so the count and the list's size may differ.
  if (members.size() < member_count) members.resize(member_count);
  for (std::size_t k = 0; k < member_count; ++k) {
    auto& m = members[k];
    // Each property has its own block with one place per member. For member 2 the level is number
    // 66, the last activity 116, treasure 216, instructor 266, rank 316 and pet level 392. The
    // level block from 64 meets the activity block at 114, which leaves room for 50 members.
    TSF_TRY(level, read_u16_or(n, 64 + k, "other guild member level", 0));
    m.level = *level;
    TSF_TRY(active, read_time_at(n, 114 + k, "other guild member active", diff));
    m.last_active = *active;
    TSF_TRY(treasure, read_u16_or(n, 214 + k, "other guild member treasure levels", 0));
    m.treasure_lvl = *treasure;
    TSF_TRY(instructor, read_u16_or(n, 264 + k, "other guild member instructor levels", 0));
    m.instructor_lvl = *instructor;
    TSF_TRY(rank, read_number(n, 314 + k, "other guild member ranks"));
    if (*rank >= 1 && *rank <= 4) {
      m.rank = static_cast<GuildRank>(*rank);
    } else {
      // An unknown rank is noted and lowered to Member, so no one gains a higher rank from a bad
      // number.
      note_unknown("other guild member ranks", *rank);
      m.rank = GuildRank::Member;
    }
    TSF_TRY(pet, read_u16_or(n, 390 + k, "other guild pet levels", 0));
    m.pet_lvl = *pet;
  }
  return {};
}

std::vector<Claimable> collect_claimables(std::string_view value, std::int64_t diff) {
  std::vector<Claimable> out;
  const auto pieces = split(value, '/');
  // An entry is a run of six pieces, and an incomplete run at the end is ignored: 14 pieces give
  // two claimables and leave two pieces unread.
  for (std::size_t at = 0; at + 6 <= pieces.size(); at += 6) {
    const auto run = std::span<const std::string_view>(pieces).subspan(at, 6);
    auto id = parse_i64_or_warn(run[0], "msg_id");
    auto typ = parse_i64_or_warn(run[2], "claimable typ");
    auto start = parse_i64_or_warn(run[4], "p reward start");
    auto end = parse_i64_or_warn(run[5], "p reward end");
    // The tests come after all four parses, so each unreadable number gets its own warning before
    // the run is dropped.
    if (!id || !typ || !start || !end) continue;
    Claimable c;
    c.msg_id = *id;
    // The whole piece is compared before its first character is used, so "12" is not taken for
    // status 1. An unknown status becomes Claimed, which does not offer it as open.
    if (run[1] == "0" || run[1] == "1" || run[1] == "2") {
      c.status = static_cast<ClaimableStatus>(run[1][0] - '0');
    } else {
      social_log().warn("Unknown claimable status: {}", run[1]);
      c.status = ClaimableStatus::Claimed;
    }
    // Only 10 to 12 are cast; other types silently become SupermanDelivery, without a log line.
    c.typ = *typ >= 10 && *typ <= 12 ? static_cast<ClaimableType>(*typ) : ClaimableType::SupermanDelivery;
    c.name = std::string(run[3]);
    c.received = server_time_to_local(diff, *start, "p start");
    c.claimable_until = server_time_to_local(diff, *end, "p end");
    out.push_back(std::move(c));
  }
  return out;
}

// Reads (type, amount) pairs and ignores a single number left over at the end. An amount that does
// not fit, such as a negative one, counts as 1 here, where rewards_from_pairs counts 0.
std::vector<Reward> pending_resources_from_pairs(std::span<const std::int64_t> n) {
  std::vector<Reward> out;
  for (std::size_t i = 0; i + 1 < n.size(); i += 2) {
    out.push_back({reward_type_from(n[i]), fit_or<std::uint64_t>(n[i + 1], "c amount", 1)});
  }
  return out;
}

void read_inbox(Mail& mail, std::string_view value, std::int64_t server_time_diff) {
  mail.inbox.clear();
  for (auto raw : split(value, ';')) {
    const auto entry = trim_white_space(raw);
    if (entry.empty()) continue;
    auto read = [&]() -> Read<InboxEntry> {
      std::vector<std::string_view> pieces;
      auto rest = entry;
      // Splits at the first three commas only, because the title may hold commas itself; the date
      // is then cut off at the last comma. "12,Bob,0,Hi, you,1700" gives id 12, sender Bob,
      // unread, title "Hi, you" and date 1700.
      for (int i = 0; i < 3; ++i) {
        const auto at = rest.find(',');
        if (at == std::string_view::npos) break;
        pieces.push_back(rest.substr(0, at));
        rest.remove_prefix(at + 1);
      }
      pieces.push_back(rest);
      if (pieces.size() < 4)
        return std::unexpected(GameError::too_short_response("msg title/date", 3, bracket_texts(pieces)));
      const auto comma = pieces[3].rfind(',');
      if (comma == std::string_view::npos)
        return std::unexpected(GameError::parsing_error("title/msg comma", std::string(entry)));
      const auto title = pieces[3].substr(0, comma);
      const auto date = pieces[3].substr(comma + 1);
      InboxEntry e;
      // The title doubles as the message type: 3 and 5 stand for guild messages, and a title with
      // any character other than a digit is a normal one. Other titles made up of digits, and an
      // empty title, are errors.
      if (title == "3") {
        e.msg_typ = MessageType::GuildKicked;
      } else if (title == "5") {
        e.msg_typ = MessageType::GuildInvite;
      } else if (title.find_first_not_of("0123456789") != std::string_view::npos) {
        e.msg_typ = MessageType::Normal;
      } else {
        return std::unexpected(GameError::parsing_error("msg typ", std::string(title)));
      }
      auto stamp = parse_number<std::int64_t>(date);
      if (!stamp) return std::unexpected(GameError::parsing_error("msg date", std::string(date)));
      e.date = server_time_to_local(server_time_diff, *stamp, "msg_date");
      e.from = std::string(pieces[1]);
      auto id = parse_number<std::int32_t>(pieces[0]);
      if (!id) return std::unexpected(GameError::parsing_error("msg_id", std::string(pieces[0])));
      e.msg_id = *id;
      e.title = unescape_server_text(title);
      e.read = pieces[2] == "1";
      return e;
    };
    auto e = read();
    if (e) {
      mail.inbox.push_back(std::move(*e));
    } else {
      world_log().warn("Invalid msg: {} {}", entry, e.error());
    }
  }
}

void read_combat_log(Mail& mail, std::string_view value, std::int64_t server_time_diff) {
  mail.combat_log.clear();
  for (auto entry : split(value, ';')) {
    const auto pieces = split(entry, ',');
    // Entries with nothing but empty pieces, such as the one after a closing semicolon, are passed
    // over without a log line.
    if (std::all_of(pieces.begin(), pieces.end(), [](std::string_view p) { return p.empty(); })) continue;
    auto read = [&]() -> Read<CombatLogEntry> {
      CombatLogEntry e;
      auto id = parse_piece<std::int64_t>(pieces, 0, "combat msg_id");
      if (!id) return std::unexpected(id.error());
      auto code = parse_piece<std::int64_t>(pieces, 3, "battle t");
      if (!code) return std::unexpected(code.error());
      auto stamp = parse_piece<std::int64_t>(pieces, 4, "combat log time");
      if (!stamp) return std::unexpected(stamp.error());
      auto time = server_time_to_local(server_time_diff, *stamp, "combat time");
      if (!time) return std::unexpected(GameError::parsing_error("combat time", std::string(pieces[4])));
      // The type is checked after the time because the error for an unknown code names the time of
      // the fight.
      auto typ = combat_type_from(*code);
      if (!typ) {
        return std::unexpected(GameError::parsing_error(
            "combat mt",
            fmt::format("{} @ {}", *code, datetime_to_rfc3339(LocalDateTime{*time}, local_time_zone()))));
      }
      auto name = read_text_at(pieces, 1, "clog player");
      if (!name) return std::unexpected(name.error());
      auto won = read_text_at(pieces, 2, "clog won");
      if (!won) return std::unexpected(won.error());
      e.msg_id = *id;
      e.battle_type = *typ;
      e.time = *time;
      e.player_name = std::string(*name);
      e.won = *won == "1";
      return e;
    };
    auto e = read();
    if (e) {
      mail.combat_log.push_back(std::move(*e));
    } else {
      world_log().debug("Unable to parse combat log entry: {} - {}", bracket_texts(pieces), e.error());
    }
  }
}

// A news entry is read flag, title and timestamp, and the timestamp also serves as the entry's
// first member. Pieces after the third are ignored.
void read_news(Mail& mail, std::string_view value, std::int64_t server_time_diff) {
  static const auto logger = log::get("tovik_sf_core::gamestate");
  mail.news_inbox.clear();
  for (auto raw : split(value, ';')) {
    const auto entry = trim_white_space(raw);
    if (entry.empty()) continue;
    const auto fields = split(entry, ',');
    auto read = [&]() -> Read<NewsEntry> {
      // Two length tests, so that the error names the first piece that is absent: the title at 1
      // or the timestamp at 2.
      if (fields.size() < 2)
        return std::unexpected(GameError::too_short_response("news title", 1, std::string(entry)));
      if (fields.size() == 2)
        return std::unexpected(GameError::too_short_response("news timestamp", 2, std::string(entry)));
      auto id = parse_number<std::int64_t>(fields[2]);
      if (!id) return std::unexpected(GameError::parsing_error("invalid news ts", std::string(entry)));
      auto date = server_time_to_local(server_time_diff, *id, "msg_date");
      if (!date) return std::unexpected(GameError::parsing_error("msg date", fmt::format("{}", *id)));
      return NewsEntry{*id, unescape_server_text(fields[1]), *date, fields[0] == "1"};
    };
    auto e = read();
    if (e) {
      mail.news_inbox.push_back(std::move(*e));
    } else {
      logger->warn("Invalid msg: {} {}", entry, e.error());
    }
  }
}

}  // namespace tovik_sf_core::gamestate

namespace tovik_sf_core::gamestate {
namespace {

spdlog::logger& hof_log() {
  static const auto logger = log::get("tovik_sf_core::gamestate");
  return *logger;
}

// Keeps empty pieces, so "a,,b" gives three, and returns at least one piece even for an empty
// text. hellevator_hof_entries relies on that when it takes the first piece without a size test.
std::vector<std::string_view> split_fields(std::string_view text, char sep) {
  std::vector<std::string_view> out;
  while (true) {
    const auto at = text.find(sep);
    out.push_back(text.substr(0, at));
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + 1);
  }
  return out;
}

// Works like parse_piece but also logs a warning when the text is no number; a piece that is not
// there is returned as an error without that warning.
template <typename T>
Read<T> read_field(std::span<const std::string_view> fields, std::size_t index, std::string_view name) {
  auto text = read_text_at(fields, index, name);
  if (!text) return std::unexpected(text.error());
  if (auto n = parse_number<T>(*text)) return *n;
  static const auto misc = log::get("tovik_sf_core::misc");
  misc->warn("Invalid value for {} in server response: {}", name, *text);
  return std::unexpected(GameError::parsing_error(name, std::string(*text)));
}

std::optional<std::string> guild_of(std::string_view text) {
  return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

// Common page rules: trim ";" at both ends, split, read each entry, log and skip the bad ones.
template <typename Entry, typename ReadEntry>
void read_page(std::vector<Entry>& list, std::string_view value, ReadEntry read_entry) {
  list.clear();
  // Without the trim, a separator at either end would make an empty entry that gets logged as a
  // bad one. Empty entries in the middle still reach read_entry.
  while (!value.empty() && value.front() == ';')
    value.remove_prefix(1);
  while (!value.empty() && value.back() == ';')
    value.remove_suffix(1);
  if (value.empty()) return;
  for (auto entry : split_fields(value, ';')) {
    // Three outcomes: an empty optional stops the page, a held error is logged and skipped, and a
    // held value is stored. The double dereference below goes through the optional and then the
    // result.
    std::optional<Read<Entry>> read = read_entry(entry);
    if (!read) break;  // the page ends here
    if (*read) {
      list.push_back(std::move(**read));
    } else {
      hof_log().warn("{}", read->error());
    }
  }
}

}  // namespace

// The rank is tested before the length, so an entry without a readable rank is warned about, while
// one with a rank but fewer than three pieces is dropped silently.
std::vector<HellevatorHofEntry> hellevator_hof_entries(std::string_view value) {
  std::vector<HellevatorHofEntry> out;
  for (auto entry : split_fields(value, ';')) {
    const auto f = split_fields(entry, ',');
    auto rank = parse_number<std::uint64_t>(f[0]);
    if (!rank) {
      misc_log().warn("Invalid value for {} in server response: {}", "hh rank", f[0]);
      continue;
    }
    if (f.size() < 3) continue;
    auto tokens = parse_number<std::uint64_t>(f[2]);
    if (!tokens) {
      misc_log().warn("Invalid value for {} in server response: {}", "hh tokens", f[2]);
      continue;
    }
    out.push_back({*rank, std::string(f[1]), *tokens});
  }
  return out;
}

std::optional<command::Flag> parse_flag(std::string_view code) {
  if (code.empty()) return std::nullopt;
  // The known codes are searched only for texts of two characters; others go straight to the debug
  // line. An empty code returns earlier and is not logged, so having no flag is quiet.
  if (code.size() == 2) {
    for (const auto& v : command::enum_info<command::Flag>().variants) {
      const auto flag = static_cast<command::Flag>(v.number);
      if (command::code_of(flag) == code) return flag;
    }
  }
  static const auto command_log = log::get("tovik_sf_core::command");
  command_log->debug("No flag icon for country code: {}", code);
  return std::nullopt;
}

Read<std::uint32_t> read_field_u32(std::span<const std::string_view> fields, std::size_t index,
                                   std::string_view name) {
  return read_field<std::uint32_t>(fields, index, name);
}

Read<std::int64_t> read_field_i64(std::span<const std::string_view> fields, std::size_t index,
                                  std::string_view name) {
  return read_field<std::int64_t>(fields, index, name);
}

// Places 0 to 5 all have to be there and their numbers readable, otherwise the entry is refused;
// only the guild may be an empty text, which is stored as none.
Read<HallOfFamePet> parse_hof_pet(std::string_view entry) {
  const auto f = split_fields(entry, ',');
  HallOfFamePet pet;
  auto rank = read_field_u32(f, 0, "hof pet rank");
  if (!rank) return std::unexpected(rank.error());
  pet.rank = *rank;
  auto name = read_text_at(f, 1, "hof pet player");
  if (!name) return std::unexpected(name.error());
  pet.name = std::string(*name);
  auto guild = read_text_at(f, 2, "hof pet guild");
  if (!guild) return std::unexpected(guild.error());
  pet.guild = guild_of(*guild);
  auto collected = read_field_u32(f, 3, "hof pets collected");
  if (!collected) return std::unexpected(collected.error());
  pet.collected = *collected;
  auto honor = read_field_u32(f, 4, "hof pets fame");
  if (!honor) return std::unexpected(honor.error());
  pet.honor = *honor;
  auto unknown = read_field_i64(f, 5, "hof pets uk");
  if (!unknown) return std::unexpected(unknown.error());
  pet.unknown = *unknown;
  return pet;
}

Read<std::uint8_t> read_hof_guild_attack(std::span<const std::string_view> fields) {
  return read_field<std::uint8_t>(fields, 5, "hof guild atk");
}

void read_hof_players(HallOfFames& hof, std::string_view value) {
  read_page(hof.players, value, [](std::string_view entry) -> std::optional<Read<HallOfFamePlayer>> {
    // A rank followed by empty name and guild, three zeros and an empty flag, as in "51,,,0,0,0,",
    // is filler past the last player. It ends the page, so the filler behind it is neither parsed
    // nor logged.
    if (entry.ends_with(",,,0,0,0,")) return std::nullopt;
    const auto f = split_fields(entry, ',');
    // The inner lambda is called at once. Its early returns are errors of the entry, kept apart
    // from the outer lambda's empty result, which would end the page.
    return [&]() -> Read<HallOfFamePlayer> {
      HallOfFamePlayer p;
      auto rank = read_field_u32(f, 0, "hof player rank");
      if (!rank) return std::unexpected(rank.error());
      auto name = read_text_at(f, 1, "hof player name");
      if (!name) return std::unexpected(name.error());
      auto guild = read_text_at(f, 2, "hof player guild");
      if (!guild) return std::unexpected(guild.error());
      auto level = read_field_u32(f, 3, "hof player level");
      if (!level) return std::unexpected(level.error());
      auto honor = read_field_u32(f, 4, "hof player fame");
      if (!honor) return std::unexpected(honor.error());
      auto cls = read_field_i64(f, 5, "hof player class");
      if (!cls) return std::unexpected(cls.error());
      // A class outside 1 to 13 refuses the entry, where OtherPlayer::parse falls back to Warrior.
      // The test also covers the cast below, which takes one off because the enumeration starts
      // one lower than the answer.
      if (*cls < 1 || *cls > 13) {
        social_log().warn("Invalid hof class: {} - {}", *cls, bracket_texts(f));
        return std::unexpected(GameError::parsing_error("hof player class", fmt::format("{}", *cls)));
      }
      p.rank = *rank;
      p.name = std::string(*name);
      p.guild = guild_of(*guild);
      p.level = *level;
      p.honor = *honor;
      p.class_ = static_cast<Class>(*cls - 1);
      // The flag is the one optional piece: an entry with six pieces is complete and has no flag.
      p.flag = parse_flag(f.size() > 6 ? f[6] : std::string_view{});
      return p;
    }();
  });
}

// Guild pages have no filler test, so the lambda never ends the page and reading goes on to the
// last entry.
void read_hof_guilds(HallOfFames& hof, std::string_view value) {
  read_page(hof.guilds, value, [](std::string_view entry) -> std::optional<Read<HallOfFameGuild>> {
    const auto f = split_fields(entry, ',');
    return [&]() -> Read<HallOfFameGuild> {
      HallOfFameGuild g;
      auto rank = read_field_u32(f, 0, "hof guild rank");
      if (!rank) return std::unexpected(rank.error());
      auto name = read_text_at(f, 1, "hof guild name");
      if (!name) return std::unexpected(name.error());
      auto leader = read_text_at(f, 2, "hof guild leader");
      if (!leader) return std::unexpected(leader.error());
      auto members = read_field_u32(f, 3, "hof guild member");
      if (!members) return std::unexpected(members.error());
      auto honor = read_field_u32(f, 4, "hof guild fame");
      if (!honor) return std::unexpected(honor.error());
      auto attacked = read_hof_guild_attack(f);
      if (!attacked) return std::unexpected(attacked.error());
      g.rank = *rank;
      g.name = std::string(*name);
      g.leader = std::string(*leader);
      g.member_count = *members;
      g.honor = *honor;
      g.is_attacked = *attacked == 1;
      return g;
    }();
  });
}

namespace {

// Serves any entry type with rank, name, guild, upgrade and honor. The error names speak of
// fortresses even when an underworld entry is being read.
template <typename Entry>
Read<Entry> fortress_like(std::span<const std::string_view> f) {
  Entry e;
  auto rank = read_field_u32(f, 0, "hof ft rank");
  if (!rank) return std::unexpected(rank.error());
  auto name = read_text_at(f, 1, "hof ft player");
  if (!name) return std::unexpected(name.error());
  auto guild = read_text_at(f, 2, "hof ft guild");
  if (!guild) return std::unexpected(guild.error());
  auto upgrade = read_field_u32(f, 3, "hof ft collected");
  if (!upgrade) return std::unexpected(upgrade.error());
  auto honor = read_field_u32(f, 4, "hof ft fame");
  if (!honor) return std::unexpected(honor.error());
  e.rank = *rank;
  e.name = std::string(*name);
  e.guild = guild_of(*guild);
  e.upgrade = *upgrade;
  e.honor = *honor;
  return e;
}

}  // namespace

void read_hof_fortresses(HallOfFames& hof, std::string_view value) {
  read_page(hof.fortresses, value, [](std::string_view entry) -> std::optional<Read<HallOfFameFortress>> {
    return fortress_like<HallOfFameFortress>(split_fields(entry, ','));
  });
}

void read_hof_underworlds(HallOfFames& hof, std::string_view value) {
  read_page(hof.underworlds, value, [](std::string_view entry) -> std::optional<Read<HallOfFameUnderworld>> {
    const auto f = split_fields(entry, ',');
    auto e = fortress_like<HallOfFameUnderworld>(f);
    // The failed result is passed on as a value, not as an empty optional, so read_page logs it
    // and goes on to the next entry.
    if (!e) return e;
    auto unknown = read_field_i64(f, 5, "hof pets uk");
    if (!unknown) return std::unexpected(unknown.error());
    e->unknown = *unknown;
    return e;
  });
}

void read_hof_pets(HallOfFames& hof, std::string_view value) {
  read_page(hof.pets, value, [](std::string_view entry) -> std::optional<Read<HallOfFamePet>> {
    return parse_hof_pet(entry);
  });
}

TSF_GS_DEFINE_NAME_OF(GuildRank, TSF_GUILD_RANKS)
TSF_GS_DEFINE_NAME_OF(CombatLogType, TSF_COMBAT_LOG_TYPES)
TSF_GS_DEFINE_NAME_OF(MessageType, TSF_MESSAGE_TYPES)
TSF_GS_DEFINE_NAME_OF(ClaimableType, TSF_CLAIMABLE_TYPES)
TSF_GS_DEFINE_NAME_OF(ClaimableStatus, TSF_CLAIMABLE_STATUSES)

}  // namespace tovik_sf_core::gamestate
