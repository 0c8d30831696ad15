// The third level of the key dispatch: fights, the hellevator keys ("gt..."), the looked-up guild
// ("othergroup...") and the claimable mail.

#include <fmt/format.h>

#include "core/gamestate/mod.hpp"
#include "core/log.hpp"

namespace tovik_sf_core::gamestate {
namespace {

spdlog::logger& fights_log() {
  static const auto logger = log::get("tovik_sf_core::gamestate::keys_fights");
  return *logger;
}

using Result = std::expected<void, GameError>;

#define TSF_TRY(var, expr) \
  auto var = (expr);       \
  if (!var) return std::unexpected(std::move(var).error())

Result ok() {
  return {};
}

std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> out;
  while (true) {
    const auto at = text.find(sep);
    out.push_back(text.substr(0, at));
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + 1);
  }
  return out;
}

HellevatorActive& hellevator_active(GameState& s) {
  return s.hellevator.active ? *s.hellevator.active : s.hellevator.active.emplace();
}

std::uint32_t u32_or_zero(std::string_view text) {
  return parse_number<std::uint32_t>(trim_white_space(text)).value_or(0);
}

// Grows the floor list to `count` floors, never past the cap.
bool grow_floors(std::vector<HellevatorRaidFloor>& floors, std::uint64_t count, std::string_view key) {
  if (count > kMaxRaidFloors) {
    fights_log().warn("{} names raid floor {}, past the {} a guild can have; the entry is skipped.", key,
                      count, kMaxRaidFloors);
    return false;
  }
  if (floors.size() < count) floors.resize(static_cast<std::size_t>(count));
  return true;
}

void read_participants(HellevatorActive& active, std::string_view value, bool yesterday,
                       std::string_view key) {
  const auto pieces = split(value, '/');
  for (auto& floor : active.guild_raid_floors)
    (yesterday ? floor.yesterday_assigned : floor.today_assigned).clear();
  for (std::size_t i = 0; i + 1 < pieces.size(); i += 2) {
    auto floor = parse_number<std::uint64_t>(pieces[i + 1]);
    if (!floor || *floor == 0) continue;
    if (!grow_floors(active.guild_raid_floors, *floor, key)) continue;
    auto& target = active.guild_raid_floors[static_cast<std::size_t>(*floor - 1)];
    (yesterday ? target.yesterday_assigned : target.today_assigned).emplace_back(pieces[i]);
  }
}

}  // namespace

Result GameState::update_fights(const AnswerKey& k, Pending& pending, std::int64_t diff,
                                const AnswerView& answer) {
  const auto key = k.key;
  const auto value = k.value;
  // Prefix rules come before the table by length.
  if (key.size() >= 8 && key.starts_with("winnerid")) return update_character(k, pending, diff, answer);
  if (key.size() == 11) {
    // "fightresult", "fightheader" and "fightgroups" are read by the fight reader.
    return update_character(k, pending, diff, answer);
  }
  if (key.size() > 11 && key.starts_with("fightheader")) return update_character(k, pending, diff, answer);
  if (key == "fightversion" || key == "fightadditionalplayers") return ok();
  if (key.size() >= 5 && key.size() <= 7 && key.starts_with("fight"))
    return update_character(k, pending, diff, answer);

  if (key == "reward" || key == "gtchest" || key == "gtpreviewreward") return ok();
  if (key == "gtrank") {
    auto& active = hellevator_active(*this);
    const auto text = trim_white_space(value);
    if (const auto slash = text.find('/'); slash != std::string_view::npos) {
      active.guild_rank = u32_or_zero(text.substr(0, slash));
      active.guild_rank_of = u32_or_zero(text.substr(slash + 1));
    } else {
      active.guild_rank = u32_or_zero(text);
      active.guild_rank_of = 0;
    }
    return ok();
  }
  if (key == "gtdailypoints") {
    hellevator_active(*this).guild_points_today = into_u32(value, "gtdaily").value_or(0);
    return ok();
  }
  if (key == "gtbracketlist") {
    hellevator_active(*this).brackets =
        into_list_i32(value, "gtbracketlist").value_or(std::vector<std::int32_t>{});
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
    g.members.resize(names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
      g.members[i].name = std::string(names[i]);
    return ok();
  }
  if (key == "othergroupdescription") {
    auto& g = pending.guild_or_new();
    constexpr std::string_view kSection = "\xC2\xA7";  // "§"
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
