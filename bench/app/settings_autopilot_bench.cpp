// The settings autopilot's cycle entry under its one lock: a steady pass over a state of 12 held
// entries, 300 log lines and 50 finished trials of 60 days, for one character and for 50 characters
// on 8 threads (the call's time is the lock's wait plus its hold; one thread alone never waits), and
// the state file's text for 1,000 finished trials, read and written.

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "app/bot/settings_autopilot/mod.hpp"
#include "app/files/state_file.hpp"
#include "bench/still_clock.hpp"
#include "core/clock.hpp"

namespace {

namespace ap = tovik_sf_lib::bot::settings_autopilot;
namespace gs = tovik_sf_core::gamestate;
using namespace std::chrono_literals;

// Standing still: every pass after the first finds nothing to write.
using tsf_bench::StillClock;
StillClock ap_bench_clock() {
  return StillClock(StillClock::SystemTime(std::chrono::seconds(1'790'000'000)),
                    StillClock::SteadyTime(std::chrono::seconds(1'000)));
}

std::vector<ap::Tag> ap_bench_days(ap::Date start, int count) {
  std::vector<ap::Tag> out;
  for (int d = 0; d < count; ++d)
    out.push_back(ap::Tag{start + std::chrono::days(d), d % 4 == 1 || d % 4 == 2 ? ap::Arm::B : ap::Arm::A,
                          1.0 + 0.01 * d});
  return out;
}

ap::Zustand ap_bench_state(std::size_t trials) {
  ap::Zustand s;
  // Full for two hours: the quest rule holds its field too.
  s.gedaechtnis.tasche_voll_seit = ap::Instant(std::chrono::seconds(1'790'000'000 - 7200));
  const ap::Date start = std::chrono::sys_days(std::chrono::year(2026) / 1 / 1);
  for (int k = 0; k < 300; ++k)
    s.protokoll.push_back(ap::Zeile{ap::Instant{} + std::chrono::seconds(k), ap::ZeileKind::gesetzt,
                                    "keep_slots_free", ap::Json(std::uint64_t{4}), ap::Json(std::uint64_t{2}),
                                    "tasche-reserve", "eine Zeile des Protokolls mit ihrem Grund"});
  for (std::size_t k = 0; k < trials; ++k) {
    // The three candidates judged (none starts again), the juice trial kept.
    const auto& row = ap::KANDIDATEN[k % 3];
    s.versuche_fertig.push_back(
        ap::Ergebnis{std::string(row.id), std::string(row.feld), ap::Json(row.feld == "juice_enable"),
                     ap::Json(row.feld != "juice_enable"), start, start + std::chrono::days(60), 15, 0.08,
                     0.02, 4.0, row.feld == "juice_enable" ? ap::Urteil::Behalten : ap::Urteil::Zurueck,
                     "nach 15 Bloecken +8 % +/- 2 %, t = 4.00: behalten", ap_bench_days(start, 60)});
  }
  return s;
}

gs::Item ap_bench_potion(gs::PotionType kind) {
  gs::Item item;
  item.typ = gs::ItemType::of(gs::ItemType::Kind::Potion);
  item.typ.potion.typ = kind;
  return item;
}

// A character for whom the rules, the overlay and a kept trial hold 12 fields.
struct ApBenchCharacter {
  tovik_sf_lib::config::BotConfig config;
  gs::GameState game;
  std::vector<ap::StatSnapshot> snapshots;

  ApBenchCharacter() {
    config.settings_autopilot = true;
    config.settings_autopilot_experiments = true;
    config.keep_slots_free = 20;
    config.blacksmith_keep_metal = config.blacksmith_keep_arcane = 100'000;
    config.use_bottles = config.auto_use_main_potions = config.auto_use_const_potions = false;
    config.auto_use_luck_potions = config.auto_use_life_potions = false;
    game.blacksmith = gs::Blacksmith{5, 5, 0, std::nullopt};
    for (auto kind : {gs::PotionType::Strength, gs::PotionType::Constitution, gs::PotionType::Luck,
                      gs::PotionType::EternalLife})
      game.character.backpack.emplace_back(ap_bench_potion(kind));
    game.character.backpack.resize(15, gs::Item{});  // full
    for (int k = 0; k < 2000; ++k) {
      ap::StatSnapshot s;
      s.timestamp = ap::Instant(std::chrono::seconds(1'790'000'000 - 120 * k));
      s.level = 200;
      snapshots.push_back(s);
    }
  }
};

// The data folder in a fresh temporary folder, and every character's file laid in it.
void ap_bench_prepare(std::size_t characters) {
  static const auto root = std::filesystem::temp_directory_path() / "tsf-autopilot-bench";
  std::filesystem::remove_all(root);
  ::setenv("XDG_CONFIG_HOME", root.c_str(), 1);
  ap::forget_states_for_testing();
  const auto text = ap::zustand_to_pretty_json(ap_bench_state(50));
  for (std::size_t k = 0; k < characters; ++k)
    (void)tovik_sf_lib::files::write(
        *ap::settings_autopilot_path("https://s1.sfgame.net/", "Bench" + std::to_string(k)), text);
}

void ap_bench_percentiles(benchmark::State& state, std::vector<double>& micros, const char* name) {
  if (micros.empty()) return;
  std::sort(micros.begin(), micros.end());
  state.counters[std::string(name) + "_p50_us"] = micros[micros.size() / 2];
  state.counters[std::string(name) + "_p99_us"] = micros[micros.size() * 99 / 100];
}

void BM_AutopilotRunOneCharacter(benchmark::State& state) {
  ap_bench_prepare(1);
  StillClock clock = ap_bench_clock();
  ApBenchCharacter c;
  (void)ap::run(c.config, c.game, "https://s1.sfgame.net/", "Bench0", c.snapshots,
                clock);  // loads, sets, writes
  std::vector<double> micros;
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    auto out = ap::run(c.config, c.game, "https://s1.sfgame.net/", "Bench0", c.snapshots, clock);
    micros.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin).count());
    benchmark::DoNotOptimize(out);
  }
  ap_bench_percentiles(state, micros, "hold");
  const auto held =
      ap::zustand_from_json(ap::settings_autopilot_state_json("https://s1.sfgame.net/", "Bench0"));
  state.counters["entries"] = held ? static_cast<double>(held->eintraege.size()) : -1;
}
BENCHMARK(BM_AutopilotRunOneCharacter)->Unit(benchmark::kMicrosecond);

void BM_AutopilotRun50CharactersOn8Threads(benchmark::State& state) {
  constexpr std::size_t kCharacters = 50;
  constexpr std::size_t kThreads = 8;
  ap_bench_prepare(kCharacters);
  StillClock clock = ap_bench_clock();
  const ApBenchCharacter c;
  for (std::size_t k = 0; k < kCharacters; ++k)
    (void)ap::run(c.config, c.game, "https://s1.sfgame.net/", "Bench" + std::to_string(k), c.snapshots,
                  clock);
  std::vector<double> micros;
  for (auto _ : state) {
    std::vector<std::vector<double>> per_thread(kThreads);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        for (std::size_t k = t; k < kCharacters; k += kThreads) {
          const auto begin = std::chrono::steady_clock::now();
          auto out = ap::run(c.config, c.game, "https://s1.sfgame.net/", "Bench" + std::to_string(k),
                             c.snapshots, clock);
          per_thread[t].push_back(
              std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin).count());
          benchmark::DoNotOptimize(out);
        }
      });
    for (auto& thread : threads)
      thread.join();
    for (const auto& list : per_thread)
      micros.insert(micros.end(), list.begin(), list.end());
  }
  ap_bench_percentiles(state, micros, "wait_and_hold");
}
BENCHMARK(BM_AutopilotRun50CharactersOn8Threads)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AutopilotStateWrite1000Trials(benchmark::State& state) {
  const auto s = ap_bench_state(1000);
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto text = ap::zustand_to_pretty_json(s);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_AutopilotStateWrite1000Trials)->Unit(benchmark::kMillisecond);

void BM_AutopilotStateRead1000Trials(benchmark::State& state) {
  const auto text = ap::zustand_to_pretty_json(ap_bench_state(1000));
  for (auto _ : state) {
    auto s = ap::zustand_from_json(text);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_AutopilotStateRead1000Trials)->Unit(benchmark::kMillisecond);

// One significant write of the benchmark's state (50 trials) to the disk, as the pass makes it.
void BM_AutopilotStateFileReplace(benchmark::State& state) {
  ap_bench_prepare(1);
  const auto path = *ap::settings_autopilot_path("https://s1.sfgame.net/", "Bench0");
  const auto s = ap_bench_state(50);
  for (auto _ : state) {
    auto ok = tovik_sf_lib::files::replace(path, ap::zustand_to_pretty_json(s));
    benchmark::DoNotOptimize(ok);
  }
}
BENCHMARK(BM_AutopilotStateFileReplace)->Unit(benchmark::kMillisecond);

}  // namespace
