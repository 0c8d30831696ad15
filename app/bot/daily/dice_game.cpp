/*
 * Plays the dice game one command at a time, deciding from the game state and the shared marks
 * what the next roll is. run_dice checks the daily limit, tells a keeping roll from a new game,
 * sends the roll and then updates the marks. DiceMarks carries two facts between runs: how many
 * games were started on a day and whether the current game had its keeping roll. The marks change
 * after a successful send, so a held or failed roll leaves them as they were. The face to keep
 * comes from dice_keep_face, fed with the faces of the running events.
 */
#include "app/bot/daily/dice_game.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "app/bot/engine/module_run.hpp"
#include "app/bot/registries/local_day.hpp"
#include "app/bot/registries/log_gate.hpp"
#include "app/bot/shared/task_points.hpp"
#include "core/log.hpp"

namespace tovik_sf_lib::bot::dice_game {

namespace {

spdlog::logger& dice_log() {
  static const auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::dice_game");
  return *logger;
}

std::size_t dice_count_of(std::span<const Face> dice, Face face) {
  return static_cast<std::size_t>(std::count(dice.begin(), dice.end(), face));
}

// Numbers the local calendar day as days since the epoch, so the count starts over when the local
// date changes and not after 24 hours.
std::uint32_t dice_day_number(const tovik_sf_core::clock::Clock& clock) {
  return static_cast<std::uint32_t>(local_day::local_date(clock.system_now()).time_since_epoch().count());
}

}  // namespace

// A count stored for another day reads as 0 without being erased; count_game replaces it when the
// next game starts.
std::uint32_t DiceMarks::dice_games_today(std::string_view character_key, std::uint32_t day) const {
  return marks_.with(character_key, [&](auto& marks) -> std::uint32_t {
    const auto found = marks.find(character_key);
    if (found == marks.end() || !found->second.games || found->second.games->first != day) return 0;
    return found->second.games->second;
  });
}

void DiceMarks::count_game(std::string_view character_key, std::uint32_t day) {
  marks_.with(character_key, [&](auto& marks) {
    auto& games = marks[std::string(character_key)].games;
    // With 3 games stored for day 20000, a game on day 20001 first resets the pair to 20001 and 0,
    // and the increment below makes it 1. A character without a pair takes the same path.
    if (!games || games->first != day) games = std::pair<std::uint32_t, std::uint32_t>{day, 0};
    ++games->second;
  });
}

bool DiceMarks::dice_rerolled(std::string_view character_key) const {
  return marks_.with(character_key, [&](auto& marks) {
    const auto found = marks.find(character_key);
    return found != marks.end() && found->second.rerolled;
  });
}

// Setting true creates the character's entry if needed. Setting false touches an existing entry
// alone, as a missing one already reads as false.
void DiceMarks::set_dice_rerolled(std::string_view character_key, bool rerolled) {
  marks_.with(character_key, [&](auto& marks) {
    if (rerolled) {
      marks[std::string(character_key)].rerolled = true;
    } else if (const auto found = marks.find(character_key); found != marks.end()) {
      found->second.rerolled = false;
    }
  });
}

std::vector<Face> event_dice_faces(const tovik_sf_core::gamestate::GameState& state, bool event_planner,
                                   bool event_dice) {
  using tovik_sf_core::gamestate::Event;
  struct Row {
    Event event;
    std::array<Face, 2> faces;
    // How many of the two faces apply; with 1 the second is filler and stays out of the result.
    std::size_t count;
  };
  // Row order is a priority: dice_keep_face takes the first event face that two dice show, so with
  // several events running the earlier row wins.
  static constexpr std::array<Row, 5> kRows = {{
      {Event::GloriousGoldGalore, {Face::Silver, Face::ReRoll}, 1},
      {Event::DaysOfDoomedSouls, {Face::Souls, Face::ReRoll}, 1},
      {Event::ForgeFrenzyFestival, {Face::Arcane, Face::ReRoll}, 1},
      {Event::SandsOfTimeSpecial, {Face::Hourglass, Face::ReRoll}, 1},
      {Event::FantasticFortressFestivity, {Face::Stone, Face::Wood}, 2},
  }};
  std::vector<Face> faces;
  if (!event_planner || !event_dice) return faces;
  for (const auto& row : kRows) {
    if (!state.specials.events.active.contains(row.event)) continue;
    faces.insert(faces.end(), row.faces.begin(), row.faces.begin() + static_cast<std::ptrdiff_t>(row.count));
  }
  return faces;
}

// Take the dice Wood, Stone, Stone, Wood, Souls. Without event faces or prioritise, Wood and Stone
// tie at two and Wood is kept because its die comes first. With prioritise the fixed order below
// puts Stone before Wood, so Stone is kept.
Face dice_keep_face(std::span<const Face> dice, bool prioritise, std::span<const Face> event_faces) {
  for (Face face : event_faces)
    if (dice_count_of(dice, face) >= 2) return face;
  if (prioritise) {
    for (Face face : {Face::Souls, Face::Arcane, Face::Hourglass, Face::Silver, Face::Stone, Face::Wood})
      if (dice_count_of(dice, face) >= 2) return face;
  }
  Face best = Face::ReRoll;
  std::size_t most = 0;
  for (Face face : dice) {
    // ReRoll is no candidate, so it is returned only when no die shows another face.
    if (face == Face::ReRoll) continue;
    const auto count = dice_count_of(dice, face);
    if (count > most) {
      best = face;
      most = count;
    }
  }
  return best;
}

std::string_view prize_name(Face win_typ) {
  switch (win_typ) {
    case Face::Silver:
      return "Silver";
    case Face::Stone:
      return "Stone";
    case Face::Wood:
      return "Wood";
    case Face::Souls:
      return "Souls";
    case Face::Arcane:
      return "Arcane Splinters";
    case Face::Hourglass:
      return "Hourglasses";
    case Face::ReRoll:
      break;
  }
  return "a prize";
}

void record_dice_prize(const tovik_sf_core::gamestate::GameState* state,
                       activity_events::ActivityEvents& events, std::string_view character_key,
                       std::optional<Face> type_before, std::uint32_t amount_before) {
  if (!state || !state->tavern.dice_game.reward) return;
  const auto& reward = *state->tavern.dice_game.reward;
  if (reward.amount == 0 || reward.win_typ == Face::ReRoll) return;
  // The same type and amount as before the roll is taken as the old reward still standing, so it
  // is not pushed a second time.
  if (type_before == reward.win_typ && amount_before == reward.amount) return;
  events.push_activity_event(
      character_key, "Won {amount} {reward} at the Dice Game", "success",
      {{"amount", fmt::format("{}", reward.amount)}, {"reward", std::string(prize_name(reward.win_typ))}});
}

std::expected<void, tovik_sf_core::GameError> run_dice(module_run::DayContext& day) {
  namespace cmd = tovik_sf_core::command::cmd;
  const auto* state = day.state();
  if (!state) return std::unexpected(module_run::no_state());
  const auto& c = day.config;
  auto& marks = day.regs.dice;
  const auto today = dice_day_number(day.clock);
  const bool plan_wants_dice =
      task_points::plan_task_points(day.regs, *state, c, day.key, day.now()).dice_wanted;
  const auto n = marks.dice_games_today(day.key, today);
  // A limit of 0 means no limit, and a task plan that wants dice overrides it. With a limit of 3
  // and 3 games counted, the run ends here unless the plan wants dice.
  if (!(n < c.dice_game_max_try || c.dice_game_max_try == 0 || plan_wants_dice)) {
    dice_log().debug("Dice: daily limit reached ({} of {} games)", n, c.dice_game_max_try);
    return {};
  }
  const auto& game = state->tavern.dice_game;
  const bool mid = std::any_of(game.current_dice.begin(), game.current_dice.end(),
                               [](Face f) { return f != Face::ReRoll; });
  // Dice whose keeping roll is already spent count as a finished game, so the next roll is a new
  // game.
  const bool keeping = mid && !marks.dice_rerolled(day.key);
  const auto now = std::chrono::floor<std::chrono::seconds>(day.now());
  const bool free = !game.next_free || *game.next_free <= now;
  // A keeping roll may go out before the next free game is ready; a new game may not.
  if (game.remaining == 0 || (!free && !keeping)) {
    dice_log().trace("Dice: skip (remaining={}, free_ready={}, mid_game={})", game.remaining, free, keeping);
    return {};
  }
  // Type and amount are copied before the send, because the state read afterwards may hold a
  // different reward.
  const std::optional<Face> type_before =
      game.reward ? std::optional<Face>(game.reward->win_typ) : std::nullopt;
  const std::uint32_t amount_before = game.reward ? game.reward->amount : 0;

  cmd::RollDice roll{tovik_sf_core::command::RollDicePrice::Free, {}};
  // A new game sends ReRoll in every slot. A keeping roll overwrites the slots that hold the kept
  // face: Souls, Wood, Souls becomes Souls, ReRoll, Souls in those slots.
  roll.dices.fill(Face::ReRoll);
  std::optional<Face> event_face;  // the kept face, when the running event multiplies it
  if (keeping) {
    const auto faces = event_dice_faces(*state, c.event_planner, c.event_dice);
    const Face keep = dice_keep_face(game.current_dice, c.dice_game_prioritize_souls_epic, faces);
    // An event face can also win through the most-shown rule with a single die, so the list is
    // searched again here instead of assuming that two dice showed it.
    if (std::find(faces.begin(), faces.end(), keep) != faces.end()) event_face = keep;
    for (std::size_t i = 0; i < roll.dices.size() && i < game.current_dice.size(); ++i)
      if (game.current_dice[i] == keep) roll.dices[i] = keep;
  }
  // The keeping line belongs to the roll: a roll the wait holds writes none.
  const auto sent = module_run::send_with_line(day.session, roll, [&] {
    if (event_face && day.regs.log_gate.log_throttled(day.key + "|dice_event_face", 60))
      dice_log().info("Dice: keeping {}, which the running event multiplies",
                      tovik_sf_core::command::name_of(*event_face));
  });
  // A held roll is no error and must leave the marks alone; counting it would use up a game of the
  // daily limit for nothing.
  if (module_run::held(sent)) {
    dice_log().trace("Dice: skip (the last {}'s answer left the game as it was)",
                     keeping ? "keeping roll" : "new game");
    return {};
  }
  if (!sent) return std::unexpected(sent.error());
  if (!keeping) marks.count_game(day.key, today);
  // True after a keeping roll and false after a new game, which is what allows the new dice their
  // own keeping roll.
  marks.set_dice_rerolled(day.key, keeping);
  record_dice_prize(day.state(), day.regs.activity_events, day.key, type_before, amount_before);
  return {};
}

std::unique_ptr<ModuleFuture> dice_game_module(const RunContext& context, const config::BotConfig& config) {
  return module_run::locked_run(
      context, config, [](const config::BotConfig& c) { return c.auto_dice_game; }, run_dice);
}

}  // namespace tovik_sf_lib::bot::dice_game
