#pragma once
// The legendary dungeon's choices: the fight-or-flee weighing and the scores of the two doors.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/bot/dungeons/legendary_dungeon/bookkeeping.hpp"
#include "app/bot/registries/mushroom_budget.hpp"
#include "core/command/command.hpp"
#include "core/gamestate/legendary_dungeon.hpp"
#include "core/gamestate/mod.hpp"

namespace tovik_sf_lib::bot::legendary_dungeon {

// The weighing with the estimate's losses, its keys and keep_keys, at health share `lp` (percent).
LdFightVerdict ld_fight_or_flee(const LdEstimate& estimate, double lp);
inline LdFightVerdict ld_fight_or_flee(const LdEstimate& estimate) {
  const double lp = estimate.max_hp <= 0
                        ? 0
                        : static_cast<double>(std::max<std::int64_t>(estimate.effective_hp, 0)) * 100 /
                              static_cast<double>(estimate.max_hp);
  return ld_fight_or_flee(estimate, lp);
}

struct LdDoorSettings {
  std::uint32_t keep_keys = 1;
  std::uint8_t trial_risk = 50;  // at most 100
  std::uint8_t escape_hp_percent = 25;
  bool take_sacrificial = false, take_cursed = false, take_hungry = true, climb = true, rechner = true;
};
LdDoorSettings ld_door_settings(const config::BotConfig& config);

// A door without a score is one the program takes only when nothing better is offered.
std::pair<std::optional<std::int32_t>, std::optional<std::int32_t>> ld_door_scores(
    const std::array<tovik_sf_core::gamestate::Door, 2>& doors, std::uint32_t keys, std::uint32_t share,
    std::uint32_t floor, const LdDoorSettings& settings);

// The door the bot goes through: door 1 when it has a score and door 0's value (its score, a
// negative one counted as -1, -1 unscored) is below it; else door 0. The view shows the same.
std::size_t ld_door_choice(const std::pair<std::optional<std::int32_t>, std::optional<std::int32_t>>& scores);

struct LdDoorPick {
  std::pair<std::optional<std::int32_t>, std::optional<std::int32_t>> scores;
  std::size_t position = 0;
};
// The scores of the run's two doors and the one the bot goes through.
LdDoorPick ld_door_pick(const LegendaryDungeon& ld, const config::BotConfig& config);

// The health share in whole percent (64-bit product saturating; 0 when max_hp <= 0 or the quotient
// does not fit 32 bits), of the given health.
std::uint32_t ld_share_of(std::int64_t hp, std::int64_t max_hp);
// value × percent / 100, the product saturating at the 64-bit limits, the division truncating.
std::int64_t ld_percent_of(std::int64_t value, std::int64_t percent);
// The share of the run's effective health.
std::uint32_t ld_health_share(const LegendaryDungeon& ld);
std::uint8_t ld_filled(const std::array<std::optional<tovik_sf_core::gamestate::DungeonEffect>, 3>& slots);

// --- the ladder ------------------------------------------------------------------------------------

struct LdAction {
  enum class Kind : std::uint8_t {
    Enter,
    BuyLife,
    TakeItem,
    PickGem,
    PickDoor,
    FightMonster,
    EscapeMonster,
    CollectKey,
    Interact,
    DeclineOffer,
    RoomInteract,
    LeaveRoom,
    BuyBlessing,
    BuyCurse,
    PlayRPC,
    ForcedContinue,
  };
  Kind kind = Kind::ForcedContinue;
  tovik_sf_core::command::EventType theme = tovik_sf_core::command::EventType::Unknown;  // Enter, BuyLife
  std::uint32_t amount = 0;  // BuyLife: mushrooms; BuyBlessing, BuyCurse: keys
  tovik_sf_core::command::PlayerItemPosition pos{};
  tovik_sf_core::command::ItemCommandIdent ident{};
  tovik_sf_core::command::GemOfFateType gem = tovik_sf_core::command::GemOfFateType::Unknown;
  std::uint64_t door = 0;
  tovik_sf_core::command::DoorType door_type = tovik_sf_core::command::DoorType::Unknown;
  tovik_sf_core::command::DungeonEffectType effect = tovik_sf_core::command::DungeonEffectType::Unknown;
  tovik_sf_core::command::RpsChoice hand = tovik_sf_core::command::RpsChoice::Rock;

  static LdAction of(Kind kind) { return LdAction{kind}; }
  bool operator==(const LdAction&) const = default;
};

// The fallback rungs, tried in this order when a state has no known command or stops moving.
inline constexpr std::array<LdAction::Kind, 7> kLdFallbackLadder = {
    LdAction::Kind::ForcedContinue, LdAction::Kind::Interact,   LdAction::Kind::RoomInteract,
    LdAction::Kind::DeclineOffer,   LdAction::Kind::CollectKey, LdAction::Kind::FightMonster,
    LdAction::Kind::LeaveRoom};

std::string_view name_of(LdAction::Kind kind);
// Enter(theme), BuyLife { theme, mushrooms }, PickDoor { pos, typ }, ...; rungs print bare.
std::string debug_text(const LdAction& action);
tovik_sf_core::command::Command ld_command(const LdAction& action);
// The Info line written before the command goes out.
std::string ld_action_line(const LdAction& action);

// "Room|Type|Encounter" for a room, else "Discriminant(n)".
std::string ld_state_label(const tovik_sf_core::gamestate::LegendaryDungeonStatus& status);
// The status carries the run (DoorSelect, PickGem, Healing, Room, TakeItem).
bool ld_has_run(tovik_sf_core::gamestate::LegendaryDungeonStatus::Kind kind);

// What one module run keeps between passes that the ladder reads and writes.
struct LdRunState {
  std::string key;
  std::uint32_t repeat_count = 0;
  std::uint32_t unknown_count = 0;
  bool early_entry = false;
  bool reentry_due = false;  // this pass took a due re-entry check
  std::optional<LdTraceDecision> decision;
  std::optional<std::array<LdTraceDoor, 2>> doors;
  // What the choice does once the pass's command goes out (its lines, counts and records): a command
  // that is held leaves none of it behind.
  std::vector<std::function<void()>> on_send;
};

struct LdDecideEnv {
  LdMarks& marks;
  mushroom_budget::MushroomGuard& guard;
  const tovik_sf_core::gamestate::GameState& state;
  tovik_sf_core::LocalDateTime now;
};

// The health share (percent) at which a healing run goes back in: 100 after a refused early
// re-entry, else the setting when set, else 1 in the event's last 45 minutes, else what the
// calculator says reaching and beating the next boss needs.
std::uint32_t ld_reentry_target(const LegendaryDungeon& ld,
                                const tovik_sf_core::gamestate::LegendaryDungeonEvent& event,
                                const config::BotConfig& config, bool early_refused,
                                tovik_sf_core::LocalDateTime now);

// A healing run's numbers and whether it buys a life now: the heal is known, the share (with the
// lives bought this run) is under the re-entry target and at most 80 %, the switch is on, the guard
// allows the cost and the run's budget (0: none) holds it. Nothing is counted here.
struct LdHealingPlan {
  std::uint8_t healed = 0;
  std::uint32_t target = 0;
  std::uint32_t cost = 0, spent = 0, budget = 0;
  bool revive = false;
};
LdHealingPlan ld_healing_plan(const tovik_sf_core::gamestate::LegendaryDungeonStatus& status,
                              const LegendaryDungeon& ld, const config::BotConfig& config,
                              const tovik_sf_core::gamestate::GameState& state, LdMarks& marks,
                              mushroom_budget::MushroomGuard& guard, std::string_view key,
                              tovik_sf_core::LocalDateTime now);

// What one pass compares with the last to see whether the run moved: the state's label, floor,
// health and keys.
std::string ld_fingerprint(const tovik_sf_core::gamestate::LegendaryDungeonStatus& status,
                           const LegendaryDungeon& ld);
// The repeat count the next pass decides with, from the memo the module keeps between passes.
std::uint32_t ld_next_repeat_count(const std::optional<LdProgressMemo>& memo, const std::string& fingerprint);

// The command for a room status, `repeat_count` the passes the state has not moved; none when the
// room asks for nothing.
std::optional<LdAction> ld_room_action(const tovik_sf_core::gamestate::LegendaryDungeonStatus& status,
                                       const LegendaryDungeon& ld, std::uint32_t repeat_count,
                                       const config::BotConfig& config);

// At most one action for the status; side effects on the registries and the run records.
std::optional<LdAction> ld_decide(const tovik_sf_core::gamestate::LegendaryDungeonStatus& status,
                                  LdRunState& run, const config::BotConfig& config, LdDecideEnv& env);

}  // namespace tovik_sf_lib::bot::legendary_dungeon
