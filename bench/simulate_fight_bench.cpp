// Fight engine throughput: an arena pair of level-500 characters, a full dungeon basket with ten
// candidates, a loop of the bare draws and arithmetic a battle needs (the ceiling), and thread
// scaling. Counter: battles per second. (The engine allocates nothing per battle: its states and
// matchup cache live on the stack; heaptrack on this program shows it.)

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/simulate/basket.hpp"
#include "core/simulate/constants.hpp"
#include "core/simulate/engine.hpp"

namespace {

using namespace tovik_sf_core::simulate;

constexpr std::uint32_t kBattlesPerCall = 1000;

BattleFighter character(Class c, std::uint32_t main_attribute, double health) {
  BattleFighter f;
  f.name = std::make_shared<const std::string>("Level 500");
  f.fighter_class = c;
  f.level = 500;
  f.health = health;
  f.attributes = {main_attribute / 3, main_attribute / 3, main_attribute / 3, 60000, 12000};
  f.attributes[class_rules(c).main_attribute] = main_attribute;
  f.main_weapon = {2800, 5400, 40, kFire};
  f.second_weapon = c == Class::Assassin ? f.main_weapon : FighterWeapon{0, 0, 0, kNoWeapon};
  f.armor = 12000;
  f.resistances = {30, 35, 40};
  f.crit_multiplier = 2.6;
  f.gladiator = 12;
  return f;
}

const std::vector<BattleFighter>& arena_left() {
  static const std::vector<BattleFighter> side = {character(Class::Warrior, 52000, 180e6)};
  return side;
}
const std::vector<BattleFighter>& arena_right() {
  static const std::vector<BattleFighter> side = {character(Class::Scout, 50000, 150e6)};
  return side;
}

void BM_ArenaPair(benchmark::State& state) {
  set_thread_state(0x5eed + static_cast<std::uint64_t>(state.thread_index()));
  std::uint64_t wins = 0;
  for (auto _ : state) {
    const SimOutcome out = simulate_fight(arena_left(), arena_right(), kBattlesPerCall, true);
    wins += out.wins;
    benchmark::DoNotOptimize(out);
  }
  const double battles = static_cast<double>(state.iterations()) * kBattlesPerCall;
  state.counters["battles/s"] = benchmark::Counter(battles, benchmark::Counter::kIsRate);
  state.counters["win_ratio"] =
      benchmark::Counter(static_cast<double>(wins) / battles, benchmark::Counter::kAvgThreads);
}
// Alone on CPU time, the figure the fight guard compares with the bare draws; in threads on real
// time, for the scaling.
BENCHMARK(BM_ArenaPair);
BENCHMARK(BM_ArenaPair)->UseRealTime()->Threads(1)->Threads(2)->Threads(4)->Threads(8);

// Two Warriors, each blocking the other's blows.
void BM_ArenaWarriors(benchmark::State& state) {
  static const std::vector<BattleFighter> right = {character(Class::Warrior, 50000, 150e6)};
  set_thread_state(0x5eed);
  for (auto _ : state)
    benchmark::DoNotOptimize(simulate_fight(arena_left(), right, kBattlesPerCall, true));
  state.counters["battles/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBattlesPerCall,
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ArenaWarriors);

// Every class against the Scout: the class rules' spread of cost.
void BM_ArenaClasses(benchmark::State& state) {
  const Class c = static_cast<Class>(state.range(0));
  const std::vector<BattleFighter> left = {character(c, 52000, 180e6)};
  set_thread_state(0x5eed);
  for (auto _ : state)
    benchmark::DoNotOptimize(simulate_fight(left, arena_right(), kBattlesPerCall, true));
  state.SetLabel(std::string(class_name(c)));
  state.counters["battles/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBattlesPerCall,
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ArenaClasses)->DenseRange(0, 12);

// Blows per battle of the arena pair, counted through the public turn API.
double blows_per_battle() {
  struct Count : BlowObserver {
    std::uint64_t blows = 0;
    void on_blow(double, bool) override { ++blows; }
  } count;
  std::uint64_t turns = 0;
  FightRng rng(1);
  const int battles = 2000;
  for (int i = 0; i < battles; ++i) {
    FighterState a = FighterState::make(arena_left()[0], arena_right()[0], true);
    FighterState b = FighterState::make(arena_right()[0], arena_left()[0], true);
    std::uint32_t round = 0;
    const bool a_opens = rng.coin() == 0;
    FighterState& first = a_opens ? a : b;
    FighterState& second = a_opens ? b : a;
    for (;;) {
      ++turns;
      if (attack(first, second, round, rng, count)) break;
      ++turns;
      if (attack(second, first, round, rng, count)) break;
    }
  }
  return static_cast<double>(turns) / battles;
}

// The ceiling: per turn the same draws (an evasion check, two unit reals) and the same damage
// arithmetic, with nothing of the engine around it.
void BM_ArenaDrawsOnly(benchmark::State& state) {
  const double turns = blows_per_battle();
  const auto whole_turns = static_cast<std::uint32_t>(std::lround(turns));
  FightRng seeds(0x5eed);
  double sink = 0;
  for (auto _ : state) {
    for (std::uint32_t b = 0; b < kBattlesPerCall; ++b) {
      FightRng rng(seeds.next());
      double health[2] = {180e6, 150e6};
      std::uint32_t round = 0;
      rng.coin();
      for (std::uint32_t t = 0; t < whole_turns; ++t) {
        ++round;
        const bool lands = (t & 1) ? rng.percent() >= 25 : rng.coin() == 0;
        if (!lands) continue;
        const double r1 = rng.unit();
        const double r2 = rng.unit();
        double damage = (1e6 + (2e6 + 1 - 1e6) * r1) * ((static_cast<double>(round) - 1) * kRoundScale + 1);
        if (r2 < 0.3) damage *= 2.5;
        health[t & 1] -= damage;
      }
      sink += health[0] + health[1];
    }
  }
  benchmark::DoNotOptimize(sink);
  state.counters["turns/battle"] = turns;
  state.counters["battles/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBattlesPerCall,
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ArenaDrawsOnly);

// A basket of 70 entries (every light dungeon but the Tower and Training Camp, every shadow dungeon
// and the Tower, each at the stage nearest level 500) and ten candidates with three companions.
struct BasketSetup {
  std::vector<BattleFighter> candidates;
  std::vector<BattleFighter> companions;
  std::vector<BasketEntry> basket;
};

std::uint16_t stage_near_level(std::uint8_t kind, std::uint8_t identifier, std::uint16_t level) {
  const auto rows = dungeon_monsters(kind, identifier);
  std::uint16_t best = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (std::abs(rows[i].level - level) < std::abs(rows[best].level - level))
      best = static_cast<std::uint16_t>(i);
  }
  return best;
}

const BasketSetup& basket_setup() {
  static const BasketSetup setup = [] {
    BasketSetup s;
    std::vector<DungeonProgress> light(kLightDungeonCount);
    std::vector<DungeonProgress> shadow(kShadowDungeonCount);
    for (std::size_t i = 0; i < light.size(); ++i) {
      light[i] = {ProgressState::Open, stage_near_level(kLightWorld, light_identifier(i), 500)};
    }
    for (std::size_t i = 0; i < shadow.size(); ++i) {
      shadow[i] = {ProgressState::Open, stage_near_level(kShadowWorld, shadow_identifier(i), 500)};
    }
    const BattleFighter own = character(Class::Warrior, 52000, 180e6);
    s.basket = dungeon_basket(DungeonsProgress{light, shadow}, true, true, 1, own);
    for (int i = 0; i < 10; ++i)
      s.candidates.push_back(character(Class::Warrior, 50000 + 500 * i, 180e6));
    for (Class c : {Class::Warrior, Class::Mage, Class::Scout}) {
      BattleFighter companion = character(c, 40000, 120e6);
      companion.is_companion = true;
      s.companions.push_back(companion);
    }
    return s;
  }();
  return setup;
}

void BM_DungeonBasket(benchmark::State& state) {
  const BasketSetup& s = basket_setup();
  std::uint64_t battles = 0;
  std::uint64_t seed = 1;
  for (auto _ : state) {
    const auto scores = basket_win_ratios(s.candidates, s.companions, s.basket, seed++);
    for (const BasketScore& score : scores)
      battles += score.fights;
    battles += 40 * s.basket.size();  // the pilot
    benchmark::DoNotOptimize(scores);
  }
  state.counters["entries"] = static_cast<double>(s.basket.size());
  state.counters["battles/s"] = benchmark::Counter(static_cast<double>(battles), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DungeonBasket)->Unit(benchmark::kMillisecond);

}  // namespace
