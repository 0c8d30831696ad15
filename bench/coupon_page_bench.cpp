// The coupon crawl's page scan over a 2 MB page of 10,000 list items, of which only every 500th
// offers a code, so the scan walks the whole page: it must stay linear in the page's size.

#include <benchmark/benchmark.h>

#include <string>

#include "app/bot/daily/coupon_crawl.hpp"

namespace {

std::string coupon_bench_page(int items) {
  std::string page = "<html><body><ul>";
  for (int i = 0; i < items; ++i) {
    const std::string word = i % 500 == 499 ? "Redeem" : "Collect";
    page += "<li class=\"code-row\">" + word + " <b>CODE" + std::to_string(100000 + i) +
            "</b> for a prize <span>" + std::string(150, 'x') + "</span></li>\n";
  }
  while (page.size() < static_cast<std::size_t>(items) * 200)
    page += "<p>filler text for the page</p>";
  return page + "</ul></body></html>";
}

void BM_CouponPageScan(benchmark::State& state) {
  const std::string page = coupon_bench_page(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto codes = tovik_sf_lib::bot::coupon_crawl::scan_coupon_page(page);
    benchmark::DoNotOptimize(codes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(page.size()));
}
// 10,000 items make the 2 MB page; the smaller one shows the time grows with the size alone.
BENCHMARK(BM_CouponPageScan)->Arg(2'500)->Arg(10'000)->Unit(benchmark::kMillisecond);

}  // namespace
