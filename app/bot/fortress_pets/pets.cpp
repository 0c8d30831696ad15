/*
 * Takes one turn for the account's pets: a habitat dungeon fight is tried first, then a duel, and
 * only if neither ends the run do feeding and brewing follow. run_pets drives this and reads the
 * session state again before each part, because a command's answer can change it. What the server
 * refused or ignored is kept in day.regs under the character's key: pets marked as maxed, habitats
 * on hold and duels over for today. Habitats are handled by index, so Shadow, Light, Earth, Fire,
 * Water must keep the same order in the tables, the thresholds and HabitatType.
 */
#include "app/bot/fortress_pets/pets.hpp"

#include <date/date.h>

#include <algorithm>
#include <string_view>

#include "app/battle_history/battle_history.hpp"
#include "app/bot/fortress_pets/pet_marks.hpp"
#include "app/bot/registries/mushroom_budget.hpp"
#include "app/bot/registries/slot_holds.hpp"
#include "core/log.hpp"

namespace tovik_sf_lib::bot::pets {

namespace {

namespace cmd = tovik_sf_core::command::cmd;
using tovik_sf_core::LocalDateTime;
using tovik_sf_core::command::Class;
using tovik_sf_core::gamestate::GameState;

spdlog::logger& pets_log() {
  static auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::pets");
  return *logger;
}

// The class of each pet by habitat and position: W warrior, M mage, S scout.
constexpr std::array<std::string_view, 5> kPetClasses = {
    "SWWMMMSSSWMMSSWWMWWS",  // Shadow
    "WWMMSSMWWMMSSMMWWWMS",  // Light
    "WWSSWSMMWWSWSSMMMWWW",  // Earth
    "SSWMMSSMWMMSSSSSMWMW",  // Fire
    "MWWWWSWSSWMMMWMMWMWS",  // Water
};

enum class PetAttribute : std::uint8_t { Strength, Dexterity, Intelligence, Constitution, Luck };

// Indexed like kPetClasses, so Shadow pairs with Constitution and Water with Strength.
// pets_main_attribute yields only Dexterity, Intelligence or Strength, so Shadow and Fire never
// match a class.
constexpr std::array<PetAttribute, 5> kHabitatAttribute = {
    PetAttribute::Constitution, PetAttribute::Dexterity, PetAttribute::Intelligence, PetAttribute::Luck,
    PetAttribute::Strength};

// Classes outside the two listed groups fall to Strength, so a class added to the enum later is
// treated as a Strength class until it gets a case here.
PetAttribute pets_main_attribute(Class c) {
  switch (c) {
    case Class::Scout:
    case Class::Assassin:
    case Class::DemonHunter:
    case Class::PlagueDoctor:
      return PetAttribute::Dexterity;
    case Class::Mage:
    case Class::Druid:
    case Class::Bard:
    case Class::Necromancer:
      return PetAttribute::Intelligence;
    default:
      return PetAttribute::Strength;
  }
}

// Lower ranks are fed first. The habitat of the class's main attribute gets 0, then Shadow 1, Fire
// 2 and the rest 3. For a Mage that gives Earth 0, Shadow 1, Fire 2, and both Light and Water 3.
int pets_habitat_rank(std::size_t habitat, Class c) {
  if (kHabitatAttribute[habitat] == pets_main_attribute(c)) return 0;
  if (habitat == 0) return 1;
  if (habitat == 3) return 2;
  return 3;
}

std::string_view pets_habitat_name(HabitatType h) {
  return tovik_sf_core::command::name_of(h);
}

// A maximum of 0 is read as no value and replaced by 100. habitat_fruit_need applies the same rule
// on its own, so both have to change together.
std::uint16_t pets_cap(const Pets& pets) {
  return pets.max_pet_level == 0 ? 100 : pets.max_pet_level;
}

// The position is the pet's index inside its habitat, not its id, and must stay below the 20
// letters of a row. Habitat 0, position 3 reads M, so the mage switch decides.
bool pets_class_ignored(const config::BotConfig& c, std::size_t habitat, std::size_t position) {
  switch (kPetClasses[habitat][position]) {
    case 'W':
      return c.pets_feed_ignore_warrior;
    case 'M':
      return c.pets_feed_ignore_mage;
    default:
      return c.pets_feed_ignore_scout;
  }
}

bool pets_has_usable(const Habitat& h) {
  return std::any_of(h.pets.begin(), h.pets.end(), [](const auto& p) { return p.level > 0; });
}

}  // namespace

// Takes the strongest usable pet of each unfinished habitat and compares the habitats by margin. A
// level 30 pet against a level 25 enemy (+5) beats a level 40 pet against a level 42 enemy (-2).
// Returns nothing when every habitat is finished or has no pet above level 0.
std::optional<DungeonPick> pet_dungeon_pick(const Pets& pets) {
  std::optional<DungeonPick> best;
  std::uint32_t best_fights = 0;
  for (std::size_t h = 0; h < pets.habitats.size(); ++h) {
    const auto& habitat = pets.habitats[h];
    if (habitat.exploration.finished) continue;
    // With >= in the test below, the last of several equally strong pets wins.
    const tovik_sf_core::gamestate::Pet* strongest = nullptr;
    for (const auto& pet : habitat.pets)
      if (pet.level > 0 && (!strongest || pet.level >= strongest->level)) strongest = &pet;
    if (!strongest) continue;
    const auto& e = habitat.exploration;
    // Both levels are widened to signed 64 bits, so a stronger enemy gives a negative margin. The
    // enemy position is one past the fights already won: 4 wins mean position 5.
    DungeonPick pick{
        static_cast<std::int64_t>(strongest->level) - static_cast<std::int64_t>(e.next_fight_lvl),
        strongest->id,
        e.fights_won + 1,
        strongest->level,
        e.next_fight_lvl,
        static_cast<HabitatType>(h)};
    // On equal margins the habitat with fewer wins is preferred, and on equal wins the later
    // habitat, because of the <=. best_fights has to move together with best for this to hold.
    if (!best || pick.margin > best->margin || (pick.margin == best->margin && e.fights_won <= best_fights)) {
      best = pick;
      best_fights = e.fights_won;
    }
  }
  return best;
}

std::vector<std::pair<HabitatType, std::uint32_t>> habitat_level_totals(
    const std::array<Habitat, 5>& habitats) {
  std::vector<std::pair<HabitatType, std::uint32_t>> totals;
  for (std::size_t h = 0; h < habitats.size(); ++h) {
    std::uint32_t total = 0;
    for (const auto& pet : habitats[h].pets)
      total += pet.level;
    totals.emplace_back(static_cast<HabitatType>(h), total);
  }
  return totals;
}

// Adds up the fruits left under the daily limit. With a limit of 3, a pet that ate 1 adds 2, one
// that ate 3 adds nothing, and pets at level 0 or at the cap are skipped. juice_step can hold this
// amount back from brewing.
std::uint32_t habitat_fruit_need(const Habitat& habitat, std::uint16_t max_pet_level,
                                 std::uint32_t daily_limit) {
  const std::uint16_t cap = max_pet_level == 0 ? 100 : max_pet_level;
  std::uint32_t need = 0;
  for (const auto& pet : habitat.pets)
    if (pet.level > 0 && pet.level < cap && pet.fruits_today < daily_limit)
      need += daily_limit - pet.fruits_today;
  return need;
}

// Filters first, then sorts by the configured mode and, if wanted, by the class's habitat rank.
// Both sorts are stable, so their order matters: the later one groups the habitats and the earlier
// one survives inside equal ranks.
std::vector<FeedCandidate> feed_candidates(module_run::DayContext& day, const Pets& pets,
                                           const PetStepInputs& inputs, LocalDateTime now) {
  const auto& c = day.config;
  const auto cap = pets_cap(pets);
  // The cap filters only while some usable pet is still below it. If none is, the cap is ignored
  // and the server's answer, kept by feed_step as a maxed mark, decides instead.
  bool any_below = false;
  for (const auto& habitat : pets.habitats)
    for (const auto& pet : habitat.pets)
      any_below = any_below || (pet.level > 0 && pet.level < cap);
  if (!any_below)
    pets_log().debug(
        "Pets: every pet reads as capped at level {}: ignoring the cap and letting the server decide", cap);
  std::vector<FeedCandidate> out;
  for (std::size_t h = 0; h < pets.habitats.size(); ++h) {
    const auto& habitat = pets.habitats[h];
    if (habitat.fruits == 0) continue;
    // feed_step sets a hold after repeated feeds without effect; it drops the whole habitat, not
    // just one pet.
    if (day.regs.pet_marks.habitat_on_hold(day.key, static_cast<std::uint8_t>(h), now)) continue;
    for (std::size_t p = 0; p < habitat.pets.size(); ++p) {
      const auto& pet = habitat.pets[p];
      if (pet.level == 0 || (any_below && pet.level >= cap) || pet.fruits_today >= inputs.daily_limit)
        continue;
      if (day.regs.pet_marks.pet_is_maxed(day.key, pet.id) || pets_class_ignored(c, h, p)) continue;
      // The fruit counts are copied into the candidate because feed_step compares them with the
      // numbers after the feed.
      out.push_back({pet.id, pet.level, pet.fruits_today, p, habitat.fruits, static_cast<HabitatType>(h)});
    }
  }
  using Mode = config::PetsFeedMode;
  auto by_id_desc = [](const FeedCandidate& a, const FeedCandidate& b) { return a.id > b.id; };
  switch (c.pets_feed_mode) {
    case Mode::LowestLevel:
      std::stable_sort(out.begin(), out.end(),
                       [](const auto& a, const auto& b) { return a.level < b.level; });
      break;
    case Mode::HighestLevel:
      std::stable_sort(out.begin(), out.end(),
                       [](const auto& a, const auto& b) { return a.level > b.level; });
      break;
    case Mode::HighestIndex:
      std::stable_sort(out.begin(), out.end(), by_id_desc);
      break;
    case Mode::PriorityList: {
      const auto& list = c.pet_custom_order;
      if (list.empty()) {
        std::stable_sort(out.begin(), out.end(), by_id_desc);
        break;
      }
      // A pet that is not in the list gets list.size() as its rank, so it lands behind the listed
      // ones. With the list {7, 3}, pet 7 ranks 0, pet 3 ranks 1 and any other pet 2.
      auto rank = [&](std::uint32_t id) {
        return static_cast<std::size_t>(std::find(list.begin(), list.end(), id) - list.begin());
      };
      std::stable_sort(out.begin(), out.end(),
                       [&](const auto& a, const auto& b) { return rank(a.id) < rank(b.id); });
      break;
    }
    default:
      break;
  }
  if (c.pets_by_class && inputs.character_class) {
    const auto cls = *inputs.character_class;
    std::stable_sort(out.begin(), out.end(), [&](const auto& a, const auto& b) {
      return pets_habitat_rank(static_cast<std::size_t>(a.habitat), cls) <
             pets_habitat_rank(static_cast<std::size_t>(b.habitat), cls);
    });
  }
  return out;
}

// Feeds at most one fruit per call and reports Done when it took or could not be judged. The first
// accepted feed without effect marks the pet as maxed; the next one in a row pauses the habitat
// for an hour, which keeps a stuck habitat from having its pets marked one after another.
std::expected<StepOutcome, tovik_sf_core::GameError> feed_step(module_run::DayContext& day, const Pets& pets,
                                                               const PetStepInputs& inputs) {
  const auto& c = day.config;
  if (!c.auto_pets_feed || c.pets_feed_mode == config::PetsFeedMode::None) return StepOutcome::Nothing;
  // The limit is on the fruits eaten today by all pets together. With a limit of 20, a sum of 19
  // still allows one more feed.
  if (c.pet_feed_max_amount_enable) {
    std::uint64_t eaten = 0;
    for (const auto& habitat : pets.habitats)
      for (const auto& pet : habitat.pets)
        eaten += pet.fruits_today;
    if (eaten >= c.pet_feed_max_amount) return StepOutcome::Nothing;
  }
  const auto now = day.now();
  const auto candidates = feed_candidates(day, pets, inputs, now);
  if (candidates.empty()) return StepOutcome::Nothing;
  const auto fed = candidates.front();
  const auto habitat_index = static_cast<std::uint8_t>(fed.habitat);
  const auto habitat_name = pets_habitat_name(fed.habitat);
  auto sent = module_run::send_with_line(day.session, cmd::PetFeed{fed.id, 0}, [&] {
    pets_log().info(
        "Pets: feeding pet {} (habitat {}, lvl {}) with fruit type {} (fruits available: {}, keep: {})",
        fed.id, habitat_name, fed.level, 0, fed.habitat_fruits, 0);
  });
  // Held, no fruit went out: this step does nothing and no other pet is fed instead.
  if (module_run::held(sent)) return StepOutcome::Nothing;
  if (!sent) {
    // Only this answer is turned into a mark; any other error ends the step and reaches the
    // caller.
    if (log_gate::error_text(sent.error()).find("maxed out") == std::string::npos)
      return std::unexpected(sent.error());
    day.regs.pet_marks.mark_pet_maxed(day.key, fed.id);
    pets_log().debug("Pets: pet {} is maxed out: skipping it from now on", fed.id);
    return StepOutcome::Nothing;
  }
  // The feed is judged on refreshed numbers. Without them it counts as Done and the hold stays
  // untouched, so a failed refresh cannot mark a pet as full.
  if (!day.session.send(cmd::Update{})) {
    pets_log().debug("Pets: no refresh after feeding pet {}: not judging this feed", fed.id);
    return StepOutcome::Done;
  }
  // Starts as true so that a missing state is not read as a failed feed.
  bool took = true;
  if (const auto* state = day.state(); state && state->pets) {
    const auto& habitat = state->pets->habitats[habitat_index];
    // Either sign is enough: the habitat's fruit count moved, or this pet's count for today did.
    took = habitat.fruits != fed.habitat_fruits;
    for (const auto& pet : habitat.pets)
      if (pet.id == fed.id && pet.fruits_today != fed.fruits_today) took = true;
  }
  const auto today = pet_marks::local_day_text(now);
  if (took) {
    // A feed that took ends the row of failures. On the same day noted is kept, so the warning is
    // not repeated; on a new day the record starts over.
    day.regs.pet_marks.update_hold(day.key, habitat_index, [&](pet_marks::HabitatHold& hold) {
      if (hold.day != today) {
        hold = pet_marks::HabitatHold{today, std::nullopt, 0, 0};
      } else {
        hold.count = 0;
        hold.until.reset();
      }
    });
    return StepOutcome::Done;
  }
  bool paused = false, first_notice = false;
  std::optional<LocalDateTime> until;
  // First miss of the day: count becomes 1 and the pet is marked below. Second miss in a row:
  // count becomes 2, until lies an hour ahead and no pet is marked. The pause does not reset the
  // count, so another miss after it on the same day pauses the habitat again at once.
  day.regs.pet_marks.update_hold(day.key, habitat_index, [&](pet_marks::HabitatHold& hold) {
    if (hold.day != today) {
      hold = pet_marks::HabitatHold{today, std::nullopt, 1, 1};
      first_notice = true;
    } else if (hold.count <= 0) {
      hold.count = 1;
      first_notice = hold.noted == 0;
      hold.noted = 1;
    } else {
      ++hold.count;
      hold.until = now + std::chrono::seconds(3600);
      paused = true;
      until = hold.until;
    }
  });
  if (paused) {
    pets_log().info(
        "Pets: feeding {} still does not take (pet {}, fruit type {}, {} fruits): {} feeding paused until "
        "{}, no pet "
        "marked as full",
        habitat_name, fed.id, 0, fed.habitat_fruits, habitat_name,
        date::format("%H:%M", date::local_seconds{
                                  std::chrono::floor<std::chrono::seconds>(*until).time_since_epoch()}));
    return StepOutcome::Nothing;
  }
  day.regs.pet_marks.mark_pet_maxed(day.key, fed.id);
  if (first_notice)
    pets_log().warn(
        "[{}] Pets: feeding {} did not take: pet {} accepted fruit type {} and neither its fed-today ({}) "
        "nor the {} {} "
        "fruits moved. Skipping this pet today; if it happens again, {} feeding pauses for an hour instead "
        "of marking "
        "more {} pets as full",
        day.session.character_name(), habitat_name, fed.id, 0, fed.fruits_today, fed.habitat_fruits,
        habitat_name, habitat_name, habitat_name);
  else
    pets_log().debug(
        "Pets: feeding pet {} was accepted but changed nothing (fruits still {}, fed-today still {}): "
        "skipping this "
        "pet for today",
        fed.id, fed.habitat_fruits, fed.fruits_today);
  return StepOutcome::Nothing;
}

// Brews in the first habitat, in index order, whose spare fruits reach its threshold, and sends at
// most one brew per call. It draws on the same fruits as feed_step, so whichever runs first
// decides what is left for the other.
std::expected<StepOutcome, tovik_sf_core::GameError> juice_step(module_run::DayContext& day, const Pets& pets,
                                                                const PetStepInputs& inputs) {
  const auto& c = day.config;
  if (!c.juice_enable) return StepOutcome::Nothing;
  const std::array<std::uint32_t, 5> thresholds = {c.juice_min_shadow, c.juice_min_light, c.juice_min_earth,
                                                   c.juice_min_fire, c.juice_min_water};
  for (std::size_t h = 0; h < pets.habitats.size(); ++h) {
    // A threshold of 0 switches brewing off for the habitat. Any other value is raised to at least
    // 10, so a setting of 4 acts as 10.
    if (thresholds[h] == 0) continue;
    const auto threshold = std::max<std::uint32_t>(thresholds[h], 10);
    const auto& habitat = pets.habitats[h];
    std::uint32_t spare = habitat.fruits;
    if (c.pets_by_class && inputs.character_class) {
      // With feeding by class on, brewing is limited to Shadow, Fire and the habitat of the main
      // attribute, and the fruits the pets can still eat today are held back.
      const bool keeps =
          h == 0 || h == 3 || kHabitatAttribute[h] == pets_main_attribute(*inputs.character_class);
      if (!keeps) continue;
      const auto need = habitat_fruit_need(habitat, pets.max_pet_level, inputs.daily_limit);
      // The comparison keeps the unsigned subtraction from wrapping. 25 fruits with a need of 6
      // leave 19 to brew from; with a need of 30 they leave 0.
      spare = spare > need ? spare - need : 0;
    }
    if (spare < threshold) continue;
    const auto habitat_type = static_cast<HabitatType>(h);
    auto sent = module_run::send_with_line(day.session, cmd::BrewPotion{habitat_type}, [&] {
      pets_log().info("Pets: brewing juice from {} ({} fruits, threshold {})",
                      pets_habitat_name(habitat_type), spare, threshold);
    });
    // Held, nothing was brewed: this step does nothing and no other habitat is brewed instead.
    if (module_run::held(sent)) return StepOutcome::Nothing;
    if (!sent) return std::unexpected(sent.error());
    return StepOutcome::Done;
  }
  return StepOutcome::Nothing;
}

namespace {

// Sent ends the run in run_pets; Steps lets it go on to the next fight or to feeding and brewing.
enum class PetFight : std::uint8_t { Sent, Steps };

// Fights only when the game has given a time for the next free fight and that time is more than 90
// seconds past. Without a time no fight is started.
std::expected<PetFight, tovik_sf_core::GameError> pets_dungeon(module_run::DayContext& day,
                                                               const GameState& state, LocalDateTime now) {
  const auto& c = day.config;
  const auto& pets = *state.pets;
  const auto& next = pets.next_free_exploration;
  const bool due = next && now > *next + std::chrono::seconds(90);
  if (!next && c.auto_pets_dungeons && c.pet_dungeons_enable &&
      day.regs.log_gate.log_throttled(day.key + "|pet_dungeon_no_timer", 360))
    pets_log().info(
        "Pets: not fighting a pet dungeon: the game sends no time for the next free fight, and on this "
        "account that "
        "has meant every fight cost a mushroom");
  if (!c.auto_pets_dungeons || !c.pet_dungeons_enable) return PetFight::Steps;
  if (!due) {
    pets_log().debug("Pets: Free exploration on cooldown");
    return PetFight::Steps;
  }
  const auto pick = pet_dungeon_pick(pets);
  if (!pick) {
    pets_log().debug("Pets: Free exploration available but no explorable habitat with a usable pet found");
    return PetFight::Steps;
  }
  const auto name = pets_habitat_name(pick->habitat);
  pets_log().info(
      "Pets: Fighting habitat {} dungeon pos {} with pet {} (pet lvl {}, enemy lvl {}, margin {:+})", name,
      pick->enemy_pos, pick->pet_id, pick->pet_level, pick->enemy_level, pick->margin);
  if (auto sent = day.session.send(cmd::FightPetDungeon{false, pick->habitat, pick->enemy_pos, pick->pet_id});
      !sent)
    return std::unexpected(sent.error());
  battle_history::record_fight(day.state(), day.key, battle_history::BattleKind::PetDungeon, "Pet Dungeon",
                               nullptr, fmt::format("{} Dungeon", name));
  return PetFight::Sent;
}

constexpr std::string_view kDuel = "pet_duel";

// What a duel spends: the free duel or a mushroom, and the habitat's fight of the day.
std::string duel_state_text(const GameState& state) {
  // Two equal texts mean that the duel changed nothing. Opponent 812, stamp 500, 14 mushrooms and
  // only the second habitat having fought gives 812/500/14/0/1/0/0/0.
  if (!state.pets) return {};
  const auto& opponent = state.pets->opponent;
  std::string text =
      fmt::format("{}/{}/{}", opponent.id, opponent.next_free_battle_stamp, state.character.mushrooms);
  for (const auto& habitat : state.pets->habitats)
    text += habitat.battled_opponent ? "/1" : "/0";
  return text;
}

std::expected<PetFight, tovik_sf_core::GameError> pets_duel(module_run::DayContext& day,
                                                            const GameState& state, LocalDateTime now) {
  const auto& c = day.config;
  const auto& pets = *state.pets;
  if (!c.auto_pets_arena || pets.opponent.pet_count == 0 || day.regs.pet_marks.pet_duels_over_today(day.key))
    return PetFight::Steps;
  const auto& next = pets.opponent.next_free_battle;
  // A missing time counts as free. When the duel is not free, it takes both the all-habitats
  // setting and the mushroom guard's consent to spend 1.
  const bool free = !next || *next < now;
  const bool guard =
      c.pets_arena_all_habitats &&
      day.regs.mushroom_guard.mushroom_guard(mushroom_budget::mushroom_state_of(state), c, day.key, 1);
  if (!free && !guard) {
    pets_log().debug(
        "Pets: the free duel is spent. The habitats that have not fought today still could, for a mushroom "
        "each, "
        "which is \"Fight the pet arena with every habitat\" on the Mushrooms page.");
    return PetFight::Steps;
  }
  auto totals = habitat_level_totals(pets.habitats);
  std::stable_sort(totals.begin(), totals.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  std::optional<std::pair<HabitatType, std::uint32_t>> chosen;
  for (const auto& entry : totals) {
    const auto& habitat = pets.habitats[static_cast<std::size_t>(entry.first)];
    if (!habitat.battled_opponent && pets_has_usable(habitat)) {
      chosen = entry;
      break;
    }
  }
  if (!chosen) {
    pets_log().debug("Pets: PvP: every habitat has battled today or has no usable pet");
    return PetFight::Steps;
  }
  // Taken before the send because the answer may change the state that pets and state refer to;
  // before is compared with the new balance afterwards.
  const auto opponent = pets.opponent.id;
  const auto before = state.character.mushrooms;
  auto watched = module_run::send_watched(
      day, kDuel, duel_state_text,
      [&] {
        return module_run::send_with_line(day.session, cmd::FightPetOpponent{chosen->first, opponent}, [&] {
          pets_log().info("Pets: PvP duel vs opponent {} using {} (total pet lvl {}, {})", opponent,
                          pets_habitat_name(chosen->first), chosen->second, free ? "free" : "paid for");
        });
      },
      "tovik_sf_lib::bot::pets",
      "Pets: the game's answer to a duel left the opponent, the next free duel, the habitats that "
      "fought and the mushrooms as they were, so no duel is fought until one of them changes or the "
      "day turns");
  if (watched.waited) {
    pets_log().trace("Pets: PvP: waiting, the last duel's answer left the pet arena as it was");
    return PetFight::Steps;
  }
  auto& sent = watched.sent;
  if (sent) {
    if (!free) {
      const auto* now_state = day.state();
      const auto after = now_state ? now_state->character.mushrooms : before;
      pets_log().info("Pets: that duel cost {} mushroom(s), balance {} -> {}",
                      before > after ? before - after : 0u, before, after);
    }
    battle_history::record_fight(day.state(), day.key, battle_history::BattleKind::PetArena, "Pet Arena",
                                 nullptr, std::string("Pet Opponent"));
    return PetFight::Sent;
  }
  // The server's own text, without the display's "Server responded with error: ".
  const auto& text = sent.error().text();
  if (sent.error().kind() == tovik_sf_core::GameError::Kind::ServerError &&
      text.find("already have a pvp pet of this class today") != std::string::npos) {
    pets_log().info(
        "Pets: the server allows no more pet duels today ({}); leaving the pet arena until tomorrow", text);
    // The mark makes later runs of the day skip the duel at the top. Sent is returned although no
    // duel was fought, which ends this run.
    day.regs.pet_marks.mark_pet_duels_over(day.key);
    return PetFight::Sent;
  }
  return std::unexpected(sent.error());
}

bool pets_enabled(const BotConfig& config) {
  return config.auto_pets;
}

}  // namespace

// A missing state at the start is an error, but one that disappears between the parts ends the run
// quietly. A fight that went out also ends the run, so feeding and brewing wait for a run without
// one; those two may both act in the same run.
ModuleResult run_pets(module_run::DayContext& day) {
  const auto* state = day.state();
  if (!state) return std::unexpected(module_run::no_state());
  if (!state->pets) return {};
  const auto now = day.now();
  for (auto fight : {pets_dungeon, pets_duel}) {
    state = day.state();
    if (!state || !state->pets) return {};
    auto sent = fight(day, *state, now);
    if (!sent) return std::unexpected(sent.error());
    if (*sent == PetFight::Sent) return {};
  }
  state = day.state();
  if (!state || !state->pets) return {};
  PetStepInputs inputs;
  // A pet may eat 9 fruits a day while event 3 is in the set, otherwise 3.
  inputs.daily_limit = event_set_contains(state->specials.events, 3) ? 9 : 3;
  inputs.character_class = state->character.class_;
  const bool feed_first = day.config.pet_juice_priority == config::PetJuicePriority::FeedFirst;
  using Step = std::expected<StepOutcome, tovik_sf_core::GameError> (*)(module_run::DayContext&, const Pets&,
                                                                        const PetStepInputs&);
  // The second step reads the state again, so it works with the fruits the first one left. An
  // error in the first keeps the second from running.
  const std::array<std::pair<Step, std::string_view>, 2> steps =
      feed_first ? std::array<std::pair<Step, std::string_view>, 2>{{{feed_step, "fed a pet"},
                                                                     {juice_step, "brewed juice"}}}
                 : std::array<std::pair<Step, std::string_view>, 2>{
                       {{juice_step, "brewed juice"}, {feed_step, "fed a pet"}}};
  for (const auto& [step, done_text] : steps) {
    state = day.state();
    if (!state || !state->pets) return {};
    // A copy, so the step's numbers stay those from before its commands while the live state moves
    // on.
    const Pets copy = *state->pets;
    auto outcome = step(day, copy, inputs);
    if (!outcome) return std::unexpected(outcome.error());
    if (*outcome == StepOutcome::Done) pets_log().debug("Pets: {} this cycle", done_text);
  }
  return {};
}

std::unique_ptr<ModuleFuture> pets_module(const RunContext& context, const BotConfig& config) {
  return module_run::locked_run(context, config, pets_enabled, run_pets);
}

}  // namespace tovik_sf_lib::bot::pets
