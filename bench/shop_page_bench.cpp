// Reading a large shop page: 1 MB with 300 buttons and 500 scripts.

#include <benchmark/benchmark.h>

#include <string>

#include "core/server/shop_page.hpp"

namespace {

// Scripts and offers come to a little over 600 KB; the filler supplies the rest.
std::string big_shop_page() {
  std::string page = "<html><body><div id=mainContent>";
  // Each script body holds a quoted <div> and a bare <, which are text and not markup, and closes
  // with </Script>, so the end tag has to be matched without regard to case.
  for (int i = 0; i < 500; ++i)
    page += "<script>var x" + std::to_string(i) + " = '<div>' + 1 < 2; /* " + std::string(600, 'S') +
            " */</Script>";
  // The span and the button of an offer share the id b0, b1 and so on, while price and hourglass
  // count sit on the span alone.
  for (int i = 0; i < 300; ++i) {
    const auto id = std::to_string(i);
    page += "<span data-button-id=b" + id + " data-hourglass=" + id + " data-price=250></span>";
    page += "<div class='offer group'><h3>Package " + id + "</h3><p>" + std::string(800, 'p') +
            "</p><button id=b" + id + " data-action=buy-hourglass data-id=" + id +
            ">Buy for 250</button></div>";
  }
  // Whole paragraphs are added, so the page ends just past 1,000,000 bytes.
  while (page.size() < 1'000'000)
    page += "<p>filler text for the page</p>";
  return page + "</div></body></html>";
}

void BM_ReadShopPage(benchmark::State& state) {
  const std::string page = big_shop_page();
  for (auto _ : state) {
    auto read = tovik_sf_core::server::shop::read_shop_page(page);
    benchmark::DoNotOptimize(read);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(page.size()));
}
BENCHMARK(BM_ReadShopPage)->Unit(benchmark::kMillisecond);

}  // namespace
