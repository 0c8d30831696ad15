#include <string>

#include <benchmark/benchmark.h>

#include "core/command/json_form.hpp"

namespace {

namespace command = tovik_sf_core::command;

// A command with records, as the interface sends it, and a unit command given by name.
constexpr const char* kBuyShop =
    R"({"BuyShop":{"shop_pos":{"typ":"Magic","pos":1},"new_pos":{"place":"MainInventory","position":2},)"
    R"("item_ident":{"typ":1,"full_model_id":2,"price":3,"mush_price":4}}})";

void BM_CommandJsonParseRecords(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(command::parse_command_json(kBuyShop));
}
BENCHMARK(BM_CommandJsonParseRecords);

// The name lookup runs over the whole table: the last name is the worst case.
void BM_CommandJsonParseLastUnit(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(command::parse_command_json(R"("ShopCatalog")"));
}
BENCHMARK(BM_CommandJsonParseLastUnit);

void BM_CommandJsonWrite(benchmark::State& state) {
  const auto parsed = command::parse_command_json(kBuyShop);
  for (auto _ : state)
    benchmark::DoNotOptimize(command::to_json_value(*parsed));
}
BENCHMARK(BM_CommandJsonWrite);

}  // namespace
