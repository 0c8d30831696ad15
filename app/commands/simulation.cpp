/*
 * Answers questions about one character's fights: who waits in the arena, what runes and gear a
 * player has, and how often a battle would be won. Once its arguments pass, a command takes the
 * session through hold_session and keeps the lock until its answer is built. The arena and
 * scouting commands take the write lock, since they may send a player lookup that changes the game
 * state; the others read the state as it stands under the shared lock. Fights go from FighterBuild
 * to BattleFighter and then to the engine or the battle log. Failures leave as the error text of
 * the result.
 */
#include "app/commands/simulation.hpp"

#include <array>

#include <fmt/format.h>
#include <limits>
#include <mutex>
#include <shared_mutex>

#include "app/commands/session_view.hpp"
#include "app/dispatch/args.hpp"
#include "app/simulation/battle_log.hpp"
#include "app/simulation/gear_analysis.hpp"
#include "app/simulation/scout.hpp"
#include "app/simulation/sim_request.hpp"
#include "app/state.hpp"
#include "core/command/command.hpp"
#include "core/json/reader.hpp"
#include "core/log.hpp"
#include "core/session.hpp"
#include "core/simulate/engine.hpp"

namespace tovik_sf_lib::commands {
namespace {

namespace sim = tovik_sf_core::simulate;
using dispatch::CommandResult;

const std::shared_ptr<spdlog::logger>& simulation_log() {
  // Fetched on the first call and kept from then on; a local static is initialised thread-safely,
  // so commands running at once can share it.
  static const auto made = tovik_sf_core::log::get("tovik_sf_lib::commands::simulation");
  return made;
}

// A u64 column that must fit 32 bits; refused in the u64 reader's words.
std::expected<std::uint32_t, std::string> u32_within(const dispatch::CommandContext& call,
                                                     std::string_view key, std::uint64_t v) {
  // 4294967295 still passes and 4294967296 is refused. Without this test the cast below would keep
  // only the low 32 bits, and 4294967296 would run as 0.
  if (v > std::numeric_limits<std::uint32_t>::max()) {
    return std::unexpected(dispatch::invalid_args_text(
        key, call.command,
        tovik_sf_core::json::invalid_value(tovik_sf_core::json::describe_unsigned(v), "u32")));
  }
  return static_cast<std::uint32_t>(v);
}

// The "request" column as a simulation request.
std::expected<simulation::SimulateRequest, std::string> request_arg(const dispatch::CommandContext& call,
                                                                    const nlohmann::json& raw) {
  auto request = simulation::read_simulate_request(raw);
  if (!request) return std::unexpected(dispatch::invalid_args_text("request", call.command, request.error()));
  return request;
}

// The arena commands send while they hold the session; a session is all they need to start.
constexpr SessionAnswers kArenaSessionAnswers = {kInvalidSessionIndex, "No game state available", {}};
// With the third text filled in, hold_session also refuses a session that has no game state. The
// commands using these answers dereference game_state without a test of their own and depend on
// that.
constexpr SessionAnswers kSimulationStateAnswers = {kInvalidSessionIndex, "No game state available",
                                                    "No game state available"};

// An opponent's portrait as the page draws it.
dispatch::ReplyJson portrait_dto(const tovik_sf_core::gamestate::Portrait& p) {
  dispatch::ReplyJson out;
// The included list expands this once per field, so the JSON key is the field's own name, and a
// field added to the list reaches the reply with no change here.
#define TSF_PORTRAIT_FIELD(name, type) out[#name] = static_cast<type>(p.name);
#include "core/gamestate/portrait_fields.def"
  return out;
}

// The arena's opponents in slot order, each looked up once when the state does not know it yet;
// the write lock is held by the caller. Unknown ones are left out.
std::expected<std::vector<const tovik_sf_core::gamestate::OtherPlayer*>, std::string> arena_opponents(
    tovik_sf_core::session::Session& session) {
  // kArenaSessionAnswers lets a session without a state through, so the test has to come before
  // the first dereference.
  if (!session.game_state) return std::unexpected(std::string("No game state available"));
  // The ids are copied because a send below may change or drop the state, and a loop running over
  // arena.enemy_ids itself could be left on freed memory.
  std::vector<std::uint32_t> ids;
  for (std::uint32_t id : session.game_state->arena.enemy_ids) {
    if (id != 0) ids.push_back(id);
  }
  for (std::uint32_t id : ids) {
    // An opponent already known costs no request. When an earlier send dropped the state, the test
    // is false and the next lookup is still sent.
    if (session.game_state && session.game_state->lookup.player_by_id(id) != nullptr) continue;
    // A failed lookup only shortens the answer; one that dropped the state is followed by a send
    // that logs in again.
    (void)session.send_command(
        tovik_sf_core::command::Command(tovik_sf_core::command::cmd::ViewPlayer{std::to_string(id)}));
  }
  if (!session.game_state) return std::unexpected(std::string("No game state available"));
  // Pointers are gathered only after the last send, as a send may change the lookup they point
  // into. They hold as long as the caller keeps the write lock and sends nothing more. With slots
  // 5, 0 and 9 and a failed lookup of 9, the result has player 5 alone.
  std::vector<const tovik_sf_core::gamestate::OtherPlayer*> found;
  for (std::uint32_t id : ids) {
    if (const auto* p = session.game_state->lookup.player_by_id(id)) found.push_back(p);
  }
  return found;
}

}  // namespace

// `held` has to outlive the row loop: the player pointers reach into the session's state, which
// only the lock keeps from changing.
CommandResult get_arena_opponents(dispatch::CommandContext& call,
                                  const dispatch::args::get_arena_opponents& args) {
  auto held =
      hold_session<std::unique_lock<std::shared_mutex>>(*call.state, args.index, kArenaSessionAnswers);
  if (!held) return std::unexpected(held.error());
  auto players = arena_opponents(*held->session);
  if (!players) return std::unexpected(players.error());
  auto out = dispatch::ReplyJson::array();
  for (const auto* p : *players) {
    dispatch::ReplyJson row;
    row["id"] = p->player_id;
    row["name"] = p->name;
    row["level"] = p->level;
    row["class"] = std::string(tovik_sf_core::command::name_of(p->class_));
    row["race"] = std::string(tovik_sf_core::command::name_of(p->race));
    row["honor"] = p->honor;
    row["rank"] = p->rank;
    // A player without a guild gets an explicit null, so the key is present in each row.
    row["guild"] = p->guild ? dispatch::ReplyJson(*p->guild) : dispatch::ReplyJson(nullptr);
    row["portrait"] = portrait_dto(p->portrait);
    out.push_back(std::move(row));
  }
  return out;
}

CommandResult scout_player(dispatch::CommandContext& call, const dispatch::args::scout_player& args) {
  // Trimmed and checked before the lock is taken, so a blank name neither waits for the session
  // nor reaches the server.
  const std::string name = simulation::trim_name(args.raw_name);
  if (name.empty()) return std::unexpected(std::string("No player name given"));
  auto held =
      hold_session<std::unique_lock<std::shared_mutex>>(*call.state, args.index, kArenaSessionAnswers);
  if (!held) return std::unexpected(held.error());
  auto* session = held->session;
  // A player the state already holds is reported from that stored data; the server is not asked
  // for a newer copy.
  const tovik_sf_core::gamestate::OtherPlayer* player =
      session->game_state ? session->game_state->lookup.player_by_name(name) : nullptr;
  if (player == nullptr) {
    auto sent =
        session->send_command(tovik_sf_core::command::Command(tovik_sf_core::command::cmd::ViewPlayer{name}));
    // Unlike in arena_opponents, a failed send ends the command, because there is no other player
    // to report on.
    if (!sent) return std::unexpected(sent.error().to_string());
    if (!session->game_state) return std::unexpected(std::string("No game state available"));
    // Looked up anew through the session, since the send may have changed the state. A send that
    // succeeds can still leave the name unknown, which the next test turns into an error.
    player = session->game_state->lookup.player_by_name(name);
    if (player == nullptr) {
      return std::unexpected(
          fmt::format("The server does not know a player called '{}'", dispatch::quoted_arg(name)));
    }
  }
  return simulation::scout_report(*player, *session->game_state);
}

// Sums the rune values over each opponent's equipment. An opponent without such runes still gets a
// row, with six zeros.
CommandResult scout_arena(dispatch::CommandContext& call, const dispatch::args::scout_arena& args) {
  auto held =
      hold_session<std::unique_lock<std::shared_mutex>>(*call.state, args.index, kArenaSessionAnswers);
  if (!held) return std::unexpected(held.error());
  auto players = arena_opponents(*held->session);
  if (!players) return std::unexpected(players.error());
  using tovik_sf_core::gamestate::RuneType;
  auto out = dispatch::ReplyJson::array();
  for (const auto* p : *players) {
    // Fire, cold, lightning resistance, then fire, cold, lightning damage; wrapping sums.
    std::array<std::uint32_t, 6> sums{};
    for (const auto& item : p->equipment) {
      // Both an empty equipment slot and an item without a rune are passed over before the rune is
      // read.
      if (!item || !item->rune) continue;
      const std::uint32_t v = item->rune->value;
      switch (item->rune->typ) {
        case RuneType::FireResistance:
          sums[0] += v;
          break;
        case RuneType::ColdResistence:
          sums[1] += v;
          break;
        case RuneType::LightningResistance:
          sums[2] += v;
          break;
        // Counts towards all three resistances: a fire rune of 10 and a total rune of 5 give 15
        // fire, 5 cold and 5 lightning.
        case RuneType::TotalResistence:
          sums[0] += v;
          sums[1] += v;
          sums[2] += v;
          break;
        case RuneType::FireDamage:
          sums[3] += v;
          break;
        case RuneType::ColdDamage:
          sums[4] += v;
          break;
        case RuneType::LightningDamage:
          sums[5] += v;
          break;
        // Runes of other kinds have no column in the row and add nothing.
        default:
          break;
      }
    }
    dispatch::ReplyJson row;
    row["name"] = p->name;
    row["level"] = p->level;
    row["fire_res"] = sums[0];
    row["cold_res"] = sums[1];
    row["light_res"] = sums[2];
    row["fire_dmg"] = sums[3];
    row["cold_dmg"] = sums[4];
    row["light_dmg"] = sums[5];
    out.push_back(std::move(row));
  }
  return out;
}

CommandResult simulate_arena_winrates(dispatch::CommandContext& call,
                                      const dispatch::args::simulate_arena_winrates& args) {
  auto held =
      hold_session<std::unique_lock<std::shared_mutex>>(*call.state, args.index, kArenaSessionAnswers);
  if (!held) return std::unexpected(held.error());
  auto players = arena_opponents(*held->session);
  if (!players) return std::unexpected(players.error());
  // The dereference holds because arena_opponents succeeds only with a state present, and nothing
  // is sent after it.
  const auto builds = sim::FighterBuild::for_character(*held->session->game_state);
  // Built once and used against each opponent; only the character itself fights here, without
  // companions.
  const sim::BattleFighter me = sim::BattleFighter::from_build(builds.character);
  auto out = dispatch::ReplyJson::array();
  for (const auto* p : *players) {
    const sim::BattleFighter them = sim::equipment_bonuses(*p);
    // Each side is a pointer with a count of one, so this is a single fighter against another,
    // repeated for up to 1000 battles per opponent while the write lock is held.
    const sim::SimOutcome outcome = sim::simulate_fight({&me, 1}, {&them, 1}, 1000, false);
    dispatch::ReplyJson row;
    row["name"] = p->name;
    row["level"] = p->level;
    // A run whose first battle broke off measured nothing; 0.0 would read as a sure loss.
    row["win_ratio"] =
        outcome.fights == 0 ? dispatch::ReplyJson(nullptr) : dispatch::ReplyJson(outcome.win_ratio);
    out.push_back(std::move(row));
  }
  return out;
}

CommandResult simulate_battle(dispatch::CommandContext& call, const dispatch::args::simulate_battle& args) {
  // Read before the session is locked, so a malformed request is refused without waiting for a
  // send to finish.
  auto request = request_arg(call, *args.request);
  if (!request) return std::unexpected(request.error());
  auto held =
      hold_session<std::shared_lock<std::shared_mutex>>(*call.state, args.index, kSimulationStateAnswers);
  if (!held) return std::unexpected(held.error());
  const tovik_sf_core::gamestate::GameState* state = &*held->session->game_state;
  const sim::FighterBuilds builds = sim::FighterBuild::for_character(*state);
  const sim::BattleFighter character = sim::BattleFighter::from_build(builds.character);
  auto left = simulation::own_side(builds, character, request->with_companions);
  // The enemy side also gets the character's own fighter and builds, since the opponent can be its
  // mirror or its companions. It can fail, so it is checked before the fight starts.
  auto right = simulation::enemy_side(*state, *request, character, builds);
  if (!right) return std::unexpected(right.error());
  // Both sides are moved into the log and must not be used after this call.
  const auto log = simulation::log_battle(std::move(left), std::move(*right),
                                          request->target == simulation::SimTarget::arena);
  return simulation::battle_log_json(log);
}

CommandResult list_dungeons(dispatch::CommandContext& call, const dispatch::args::list_dungeons& args) {
  auto held =
      hold_session<std::shared_lock<std::shared_mutex>>(*call.state, args.index, kSimulationStateAnswers);
  if (!held) return std::unexpected(held.error());
  const tovik_sf_core::gamestate::GameState* state = &*held->session->game_state;
  // The rows are built before `held` is destroyed, so the references into the state stay valid for
  // the whole call.
  return simulation::dungeon_rows(state->dungeons, state->character);
}

CommandResult analyze_gear(dispatch::CommandContext& call, const dispatch::args::analyze_gear& args) {
  auto held =
      hold_session<std::shared_lock<std::shared_mutex>>(*call.state, args.index, kSimulationStateAnswers);
  if (!held) return std::unexpected(held.error());
  const tovik_sf_core::gamestate::GameState* state = &*held->session->game_state;
  // Works on the stored character alone; no send is made, so the shared lock is enough.
  return simulation::analyze_gear_of(state->character);
}

CommandResult simulate_win_ratio(dispatch::CommandContext& call,
                                 const dispatch::args::simulate_win_ratio& args) {
  // Both arguments are checked before the lock, the iterations first, so with two bad arguments
  // the caller hears about the iterations.
  auto iterations = u32_within(call, "iterations", args.iterations);
  if (!iterations) return std::unexpected(iterations.error());
  auto request = request_arg(call, *args.request);
  if (!request) return std::unexpected(request.error());

  auto held =
      hold_session<std::shared_lock<std::shared_mutex>>(*call.state, args.index, kSimulationStateAnswers);
  if (!held) return std::unexpected(held.error());
  const auto& state = *held->session->game_state;

  std::uint32_t count = *iterations;
  // Too large a count is cut down, not refused: 5,000,000 runs as 1,000,000. Only the log tells,
  // as the reply carries nothing but the ratio.
  if (count > kMaxSimulationIterations) {
    simulation_log()->info("simulate_win_ratio: {} iterations asked, clamped to {}", count,
                           kMaxSimulationIterations);
    count = kMaxSimulationIterations;
  }
  const sim::FighterBuilds builds = sim::FighterBuild::for_character(state);
  const sim::BattleFighter character = sim::BattleFighter::from_build(builds.character);
  const auto left = simulation::own_side(builds, character, request->with_companions);
  auto right = simulation::enemy_side(state, *request, character, builds);
  if (!right) return std::unexpected(right.error());
  // The whole run happens under the session's read lock, so a send for this character waits until
  // it ends. This is why the count is limited above.
  const sim::SimOutcome outcome =
      sim::simulate_fight(left, *right, count, request->target == simulation::SimTarget::arena);
  // A run whose first battle broke off measured nothing; 0.0 would read as a sure loss.
  if (count > 0 && outcome.fights == 0) return dispatch::ReplyJson(nullptr);
  // A count of 0 also ends here: the null answer above is kept for runs that were asked to fight,
  // so the caller gets the ratio the engine gives for no battles.
  return dispatch::ReplyJson(outcome.win_ratio);
}

}  // namespace tovik_sf_lib::commands
