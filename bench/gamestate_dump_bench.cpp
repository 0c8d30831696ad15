// The game state dump of a large state (5,000 looked-up players, 1,000 hall-of-fame rows, 500 items,
// 50 guild members with chat, 100 pets): bytes per second on one core and heap requests per dump,
// the buffer reserved from the last dump's size as the engine does; beside it nlohmann's dump of the
// same document, the yardstick run side by side.

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <nlohmann/json.hpp>

#include "bench/alloc_counter.hpp"
#include "core/gamestate/mod.hpp"
#include "core/log.hpp"
#include "core/response.hpp"
#include "tests/fakes/answer_builder.hpp"

namespace {

using tovik_sf_core::Response;
namespace gs = tovik_sf_core::gamestate;

gs::GameState dump_bench_state() {
  tovik_sf_core::log::set_setup([](spdlog::logger& logger) { logger.set_level(spdlog::level::err); });
  auto login = Response::parse(tovik_sf_test::full_login_answer(1'714'564'800),
                               Response::LocalTime{std::chrono::seconds(1'714'564'800)});
  auto state = std::move(*gs::GameState::create(std::move(*login)));
  const auto item = state.character.equipment[0].value_or(gs::Item{});
  for (std::size_t k = 0; k < 5000; ++k) {
    gs::OtherPlayer player;
    player.player_id = static_cast<std::uint32_t>(100'000 + k);
    player.name = "Player " + std::to_string(k);
    player.guild = "Guild " + std::to_string(k % 50);
    player.equipment = state.character.equipment;
    state.lookup.insert_player(std::move(player));
  }
  for (std::uint32_t k = 0; k < 1000; ++k)
    state.hall_of_fames.players.push_back(gs::HallOfFamePlayer{
        k + 1, "Hero " + std::to_string(k), "Guild", 300, 1000 + k, gs::Class::Mage, {}});
  state.character.backpack.assign(500, item);
  auto& guild = state.guild_or_new();
  for (std::size_t k = 0; k < 50; ++k) {
    gs::GuildMember member;
    member.name = "Member " + std::to_string(k);
    guild.members.push_back(member);
    guild.chat.push_back(gs::ChatMessage{member.name, "Hello, \"guild\"\n", std::chrono::minutes(k)});
  }
  auto& pets = state.pets_or_new();
  for (std::size_t k = 0; k < 100; ++k)
    pets.habitats[k % 5].pets[k / 5].stats = gs::PetStats{};
  return state;
}

void BM_GameStateDump(benchmark::State& bench) {
  const auto state = dump_bench_state();
  // One dump first, as the engine has made one before: the buffer's size and the writers' sort
  // scratch are then known, so the count is the steady state's.
  std::string first;
  state.write_json(first);
  std::size_t last_size = first.size();
  const auto before = tovik_sf_bench::allocations();
  for (auto _ : bench) {
    std::string text;
    text.reserve(last_size + last_size / 8);
    state.write_json(text);
    last_size = text.size();
    benchmark::DoNotOptimize(text);
  }
  bench.counters["allocs"] = benchmark::Counter(static_cast<double>(tovik_sf_bench::allocations() - before),
                                                benchmark::Counter::kAvgIterations);
  bench.counters["bytes"] = static_cast<double>(last_size);
  bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * last_size));
}
BENCHMARK(BM_GameStateDump)->Unit(benchmark::kMillisecond);

// The same document read into nlohmann's DOM once, then dumped.
void BM_GameStateDumpNlohmann(benchmark::State& bench) {
  std::string text;
  dump_bench_state().write_json(text);
  const auto document = nlohmann::json::parse(text);
  std::size_t size = 0;
  for (auto _ : bench) {
    const std::string dumped = document.dump();
    size = dumped.size();
    benchmark::DoNotOptimize(dumped);
  }
  bench.counters["bytes"] = static_cast<double>(size);
  bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * size));
}
BENCHMARK(BM_GameStateDumpNlohmann)->Unit(benchmark::kMillisecond);

}  // namespace
