// The third level of the key dispatch: fights, the hellevator keys ("gt..."), the looked-up guild
// ("othergroup...") and the claimable mail.

#include <fmt/format.h>

#include "core/gamestate/mod.hpp"
#include "core/gamestate/reader_support.hpp"
#include "core/log.hpp"

namespace tovik_sf_core::gamestate {
namespace {

spdlog::logger& fights_log() {
  static const auto logger = log::get("tovik_sf_core::gamestate::keys_fights");
  return *logger;
}

using Result = std::expected<void, GameError>;

using detail::ok;

using detail::split;

// Creates the active state when there is none, so a branch that calls this leaves
// hellevator.active set even when its value is unreadable.
HellevatorActive& hellevator_active(GameState& s) {
  return s.hellevator.active ? *s.hellevator.active : s.hellevator.active.emplace();
}

std::uint32_t u32_or_zero(std::string_view text) {
  return parse_number<std::uint32_t>(trim_white_space(text)).value_or(0);
}

// Grows the floor list to `count` floors, never past the cap.
bool grow_floors(std::vector<HellevatorRaidFloor>& floors, std::uint64_t count, std::string_view key) {
  // The count comes straight from the answer, so it is checked before the resize; otherwise one
  // large number would make the list allocate that many floors.
  if (count > kMaxRaidFloors) {
    fights_log().warn("{} names raid floor {}, past the {} a guild can have; the entry is skipped.", key,
                      count, kMaxRaidFloors);
    return false;
  }
  if (floors.size() < count) floors.resize(static_cast<std::size_t>(count));
  return true;
}

// The value alternates name and floor, split at '/'. With "a/2/b/1" the list grows to at least two
// floors, "a" goes to index 1 and "b" to index 0. A last name without a floor is left out.
void read_participants(HellevatorActive& active, std::string_view value, bool yesterday,
                       std::string_view key) {
  const auto pieces = split(value, '/');
  // Empties the chosen day's names on the floors already known, so a repeated key replaces them
  // instead of adding to them. The other day's names stay.
  for (auto& floor : active.guild_raid_floors)
    (yesterday ? floor.yesterday_assigned : floor.today_assigned).clear();
  for (std::size_t i = 0; i + 1 < pieces.size(); i += 2) {
    auto floor = parse_number<std::uint64_t>(pieces[i + 1]);
    // Floors count from 1. A 0 has to be skipped here because the index below is the floor minus
    // one, which would wrap to a huge number.
    if (!floor || *floor == 0) continue;
    if (!grow_floors(active.guild_raid_floors, *floor, key)) continue;
    // Taken only after grow_floors, whose resize can move the floors in memory and would leave an
    // earlier reference dangling.
    auto& target = active.guild_raid_floors[static_cast<std::size_t>(*floor - 1)];
    (yesterday ? target.yesterday_assigned : target.today_assigned).emplace_back(pieces[i]);
  }
}

spdlog::logger& arena_log() {
  static const auto logger = log::get("tovik_sf_core::gamestate::arena");
  return *logger;
}

// Uses just the leading digits, because the value may go on with other text: read_actions looks
// for "fightversion:" in the same value. "123fightversion:1" gives winner 123. Without a leading
// digit nothing is changed.
void read_winner(std::optional<Fight>& last_fight, std::string_view key, std::string_view value) {
  const auto run = value.substr(0, std::min(value.size(), value.find_first_not_of("0123456789")));
  if (run.empty()) return;
  auto id = parse_number<std::uint32_t>(run);
  if (!id) {
    fights_log().error("Invalid winner id: {}", run);
    return;
  }
  Fight::entry_for_key(last_fight, key).winner_id = *id;
}

void read_header(std::optional<Fight>& last_fight, std::string_view key, std::string_view value) {
  auto& entry = Fight::entry_for_key(last_fight, key);
  const auto pieces = split(value, '/');
  // A short list clears both fighters, so none from an earlier header remains, and does not fail
  // the answer. The limit also keeps first(47) and subspan(47) below within the list, as std::span
  // requires.
  if (pieces.size() < 60) {
    entry.fighter_a.reset();
    entry.fighter_b.reset();
    arena_log().warn("Fighter response too short");
    return;
  }
  const std::span<const std::string_view> all(pieces);
  entry.fighter_a = Fighter::parse(all.first(47));
  entry.fighter_b = Fighter::parse(all.subspan(47));
}

Result read_result(std::optional<Fight>& last_fight, const AnswerKey& k) {
  const bool pillage = k.sub_key.starts_with("fortresspillage");
  TSF_TRY(n, into_list(k.value, "fight result"));
  // The fight is created before the empty test: an empty list still leaves a fight behind, but
  // does not mark it as having a result.
  auto& fight = last_fight ? *last_fight : last_fight.emplace();
  if (n->empty()) return ok();
  fight.has_result = true;
  fight.has_player_won = (*n)[0] != 0;
  if (n->size() < 3) return std::unexpected(too_short("fight silver change", 2, *n));
  fight.silver_change = (*n)[2];
  // A list of 3 to 19 numbers sets the win flag and the silver and leaves the fields in this block
  // as they were.
  if (n->size() >= 20) {
    TSF_TRY(xp, read_u64_or(*n, 3, "fight xp", 0));
    fight.xp_change = *xp;
    TSF_TRY(mushrooms, read_u8_or(*n, 4, "fight mushrooms", 0));
    fight.mushroom_change = *mushrooms;
    TSF_TRY(honor, read_number(*n, 5, "fight honor"));
    fight.honor_change = *honor;
    TSF_TRY(pre, read_u32_or(*n, 7, "fight rank pre", 0));
    fight.rank_pre_fight = *pre;
    TSF_TRY(post, read_u32_or(*n, 8, "fight rank post", 0));
    fight.rank_post_fight = *post;
    TSF_TRY(rest, skip_numbers(*n, 9, "fight item"));
    if (rest->size() < kItemNumbers) {
      fight.item_won.reset();
    } else {
      TSF_TRY(item, Item::parse(rest->first(kItemNumbers)));
      if (*item) fight.item_won = std::move(*item);
    }
  }
  // Has to follow the block above, which may have stored an honor change from index 5; for a
  // pillage that is set back to 0.
  if (pillage) {
    fight.honor_change = 0;
    auto at = [&](std::size_t i) -> std::uint64_t {
      return i < n->size() && (*n)[i] > 0 ? static_cast<std::uint64_t>((*n)[i]) : 0;
    };
    fight.fortress_loot = FortressLoot{at(22), at(21)};
  }
  return ok();
}

void read_groups(std::optional<Fight>& last_fight, std::string_view value) {
  auto& fight = last_fight ? *last_fight : last_fight.emplace();
  std::vector<std::string_view> pieces;
  auto rest = value;
  // Cuts off at most four pieces and drops text after a fourth comma: "5,9,Red,Blue,x" gives 5, 9,
  // Red and Blue. With fewer than three commas the loop ends early and the ids below stay empty.
  for (int i = 0; i < 4; ++i) {
    const auto comma = rest.find(',');
    pieces.push_back(rest.substr(0, comma));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  std::optional<std::uint32_t> attacker;
  std::optional<std::uint32_t> defender;
  if (pieces.size() == 4) {
    attacker = parse_number<std::uint32_t>(pieces[0]);
    defender = parse_number<std::uint32_t>(pieces[1]);
  }
  if (!attacker || !defender) {
    arena_log().warn("Invalid fight group: {}", value);
    return;
  }
  fight.group_attacker_id = attacker;
  fight.group_defender_id = defender;
  fight.group_attacker_name = std::string(pieces[2]);
  fight.group_defender_name = std::string(pieces[3]);
}

// The value is a comma list of triples: who acts, the action code and the new life. They are
// decoded only for a fight version below 2, which is first looked up in other keys of the same
// answer.
Result read_actions(std::optional<Fight>& last_fight, const AnswerKey& k, const AnswerView& answer) {
  const auto n = fight_number_of_key(k.key);
  std::optional<std::string_view> version;
  // The winner key of the same fight decides the version when it exists. The plain "fightversion"
  // key counts only in an answer without that winner key.
  if (const auto* winner = answer.find(fmt::format("winnerid{}", n))) {
    constexpr std::string_view kMark = "fightversion:";
    if (const auto at = winner->value.find(kMark); at != std::string_view::npos)
      version = winner->value.substr(at + kMark.size());
  } else if (const auto* plain = answer.find("fightversion")) {
    version = plain->value;
  }
  auto& entry = Fight::entry_for_key(last_fight, k.key);
  // Cleared before the version is checked, so a missing, unreadable or higher version leaves an
  // empty list and not the actions of an earlier read.
  entry.actions.clear();
  if (!version) return ok();
  auto number = parse_number<std::uint32_t>(*version);
  if (!number || *number >= 2) return ok();
  const auto fields = split(k.value, ',');
  for (std::size_t i = 0; i + 3 <= fields.size(); i += 3) {
    // An unreadable code goes on as 0, while an unreadable pid or life ends the key with an error;
    // actions added before it stay in the list.
    const auto code = parse_u32_or_warn(fields[i + 1], "fight action");
    auto acting = parse_number<std::int64_t>(fields[i]);
    if (!acting) return std::unexpected(GameError::parsing_error("action pid", std::string(fields[i])));
    auto life = parse_number<std::int64_t>(fields[i + 2]);
    if (!life)
      return std::unexpected(GameError::parsing_error("action new life", std::string(fields[i + 2])));
    entry.actions.push_back({*acting, *life, fight_action_kind(code.value_or(0))});
  }
  return ok();
}

}  // namespace

Result GameState::update_fights(const AnswerKey& k, Pending& pending, std::int64_t diff,
                                const AnswerView& answer) {
  const auto key = k.key;
  const auto value = k.value;
  // Prefix rules come before the table by length.
  if (key.size() >= 8 && key.starts_with("winnerid")) {
    read_winner(last_fight, key, value);
    return ok();
  }
  // Settles the whole length: an 11-character key not matched here goes straight to
  // update_character, so a new key of that length must be added inside this block.
  if (key.size() == 11) {
    if (key == "fightresult") return read_result(last_fight, k);
    if (key == "fightheader") {
      read_header(last_fight, key, value);
      return ok();
    }
    if (key == "fightgroups") {
      read_groups(last_fight, value);
      return ok();
    }
    return update_character(k, pending, diff, answer);
  }
  if (key.size() > 11 && key.starts_with("fightheader")) {
    read_header(last_fight, key, value);
    return ok();
  }
  // Both are too long for the "fight" rule below and would go on to update_character. read_actions
  // looks "fightversion" up in the answer by itself.
  if (key == "fightversion" || key == "fightadditionalplayers") return ok();
  if (key.size() >= 5 && key.size() <= 7 && key.starts_with("fight"))
    return read_actions(last_fight, k, answer);

  if (key == "reward" || key == "gtchest" || key == "gtpreviewreward") return ok();
  if (key == "gtrank") {
    auto& active = hellevator_active(*this);
    const auto text = trim_white_space(value);
    // "12/340" gives rank 12 of 340. Without a slash the whole text is the rank and the second
    // number becomes 0.
    if (const auto slash = text.find('/'); slash != std::string_view::npos) {
      active.guild_rank = u32_or_zero(text.substr(0, slash));
      active.guild_rank_of = u32_or_zero(text.substr(slash + 1));
    } else {
      active.guild_rank = u32_or_zero(text);
      active.guild_rank_of = 0;
    }
    return ok();
  }
  // This key and the three after it fall back to 0 or an empty list when the value is unreadable,
  // so such a value does not fail the answer.
  if (key == "gtdailypoints") {
    hellevator_active(*this).guild_points_today = into_u32(value, "gtdaily").value_or(0);
    return ok();
  }
  if (key == "gtbracketlist") {
    hellevator_active(*this).brackets =
        into_list_u32(value, "gtbracketlist").value_or(std::vector<std::uint32_t>{});
    return ok();
  }
  if (key == "gtbonus") {
    const auto n = into_list(value, "gt bonus").value_or(std::vector<std::int64_t>{});
    auto bonus = HellevatorTreatBonus::parse(n);
    hellevator_active(*this).daily_treat_bonus = bonus ? std::optional(*bonus) : std::nullopt;
    return ok();
  }
  if (key == "gtmonster") {
    const auto n = into_list(value, "h monster").value_or(std::vector<std::int64_t>{});
    auto monster = HellevatorMonster::parse(n);
    hellevator_active(*this).current_monster = monster ? std::optional(*monster) : std::nullopt;
    return ok();
  }
  if (key == "gtdailyreward" || key == "gtdailyrewardnext" || key == "gtdailyrewardyesterday") {
    // The key is already known to be one of three, so its length tells them apart: 13 is today, 17
    // next and 22 yesterday.
    const std::string_view name = key.size() == 13 ? "hdrtd" : (key.size() == 17 ? "hdrnd" : "hdryd");
    const auto n = into_list(value, name).value_or(std::vector<std::int64_t>{});
    auto& active = hellevator_active(*this);
    auto& target = key.size() == 13 ? active.rewards_today
                                    : (key.size() == 17 ? active.rewards_next : active.rewards_yesterday);
    target = HellevatorDailyReward::parse(n);
    return ok();
  }
  if (key == "gtdailyrewardclaimed") {
    // Yesterday's reward is dropped only when the same answer has no "gtdailyreward" key. Unlike
    // the branches around it, this one creates no active state.
    if (hellevator.active && !answer.contains("gtdailyreward")) hellevator.active->rewards_yesterday.reset();
    return ok();
  }
  if (key == "gtmonsterreward") {
    const auto n = into_list(value, "gt m reward").value_or(std::vector<std::int64_t>{});
    hellevator_active(*this).update_monster_rewards(n);
    return ok();
  }
  if (key == "gtraidfights") {
    const auto n = into_list(value, "gt raids").value_or(std::vector<std::int64_t>{});
    return hellevator_active(*this).update_raid_floors(n, diff);
  }
  if (key == "gtranking") {
    hall_of_fames.hellevator = hellevator_hof_entries(value);
    return ok();
  }
  if (key == "gtrankingmax") {
    auto total = into_u32(value, "gt rank max");
    hall_of_fames.hellevator_total = total ? std::optional<std::uint32_t>(*total) : std::nullopt;
    return ok();
  }
  if (key == "gtraidparticipants" || key == "gtraidparticipantsyesterday") {
    read_participants(hellevator_active(*this), value, key.size() == 27, key);
    return ok();
  }
  if (key == "othergroup") return pending.guild_or_new().update_numbers(value, diff);
  if (key == "pendingrewards") {
    mail.claimables = collect_claimables(value, diff);
    return ok();
  }
  if (key == "pendingreward") {
    TSF_TRY(n, into_list(value, "pending item"));
    auto items =
        Item::parse_all(std::span<const std::int64_t>(*n).first(n->size() - n->size() % kItemNumbers));
    // "pendingreward" and "pendingrewardressources" fill the same open claimable. Whichever comes
    // first creates it, and each replaces only its own part.
    auto& open = mail.open_claimable ? *mail.open_claimable : mail.open_claimable.emplace();
    open.items = std::move(items);
    return ok();
  }
  if (key == "pendingrewardressources") {
    TSF_TRY(n, into_list(value, "pendingrewardressources"));
    auto& open = mail.open_claimable ? *mail.open_claimable : mail.open_claimable.emplace();
    open.resources = pending_resources_from_pairs(*n);
    return ok();
  }
  if (key == "othergroupname") {
    pending.guild_or_new().name = std::string(value);
    return ok();
  }
  if (key == "othergrouprank") {
    TSF_TRY(rank, into_u32(value, "other group rank"));
    pending.guild_or_new().rank = *rank;
    return ok();
  }
  if (key == "othergroupfightcost") {
    TSF_TRY(cost, into_u32(value, "other group fighting cost"));
    pending.guild_or_new().attack_cost = *cost;
    return ok();
  }
  if (key == "othergroupmember") {
    const auto names = split(value, ',');
    auto& g = pending.guild_or_new();
    // resize keeps the other fields of members already in the list, and the names are then matched
    // to them by position. A shorter list drops members from the end.
    g.members.resize(names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
      g.members[i].name = std::string(names[i]);
    return ok();
  }
  if (key == "othergroupdescription") {
    auto& g = pending.guild_or_new();
    constexpr std::string_view kSection = "\xC2\xA7";  // "§"
    // The first "§" separates emblem from description: "abc§Hello" gives emblem "abc" and
    // description "Hello", and a later "§" stays in the text. The sign takes two bytes in UTF-8,
    // so the size of kSection is skipped and not a single byte.
    if (const auto at = value.find(kSection); at != std::string_view::npos) {
      g.emblem.raw = std::string(value.substr(0, at));
      g.description = unescape_server_text(value.substr(at + kSection.size()));
    } else {
      g.emblem.raw.clear();
      g.description = unescape_server_text(value);
    }
    return ok();
  }
  return update_character(k, pending, diff, answer);
}

}  // namespace tovik_sf_core::gamestate
