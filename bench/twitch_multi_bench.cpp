// twitch_multi_sync on an open slot, as the page sends it every second per shown viewer: a lookup and
// a re-place, over a shell whose page operations cost nothing.

#include <benchmark/benchmark.h>

#include <set>

#include "app/shell.hpp"
#include "app/twitch/twitch_multi.hpp"
#include "bench/bench_home.hpp"

namespace {

// The only state is `labels`. Operations that can fail report success without doing anything, so
// the time measured is that of sync() itself and of the label lookup.
class QuietShell final : public tovik_sf_lib::Shell {
 public:
  std::shared_ptr<tovik_sf_lib::Poster> poster() override { return nullptr; }
  void emit_event(std::string, const nlohmann::json&) override {}
  bool page_ready() const override { return true; }
  tovik_sf_lib::MainWindow* main_window() override { return nullptr; }
  void set_window_event_handler(std::function<void(tovik_sf_lib::WindowEvent)>) override {}
  std::expected<bool, std::string> build_tray(const tovik_sf_lib::TrayConfig&,
                                              tovik_sf_lib::TrayHandlers) override {
    // The value false, not an error: the call succeeded, and it agrees with has_tray() below.
    return false;
  }
  bool has_tray() const override { return false; }
  void quit(int) override {}
  void notify(std::string_view, std::string_view, tovik_sf_lib::NoticeKind) override {}
  std::expected<void, std::string> open_path(const std::filesystem::path&) override { return {}; }
  std::expected<void, std::string> open_uri(const std::string&) override { return {}; }
  std::string restart() override { return {}; }

  bool has_child_view(const std::string& label) override { return labels.contains(label); }
  std::expected<void, std::string> move_child_view(const std::string&, double, double) override { return {}; }
  std::expected<void, std::string> resize_child_view(const std::string&, double, double) override {
    return {};
  }
  std::expected<void, std::string> show_child_view(const std::string&) override { return {}; }

  // This label has to be the one sync() looks up for slot 3. With another label the slot would
  // count as closed, and the benchmark would no longer follow the path of an open viewer.
  std::set<std::string, std::less<>> labels{"twitch-multi-3"};
};

void BM_TwitchMultiSyncOpenSlot(benchmark::State& state) {
  (void)tsf_bench::data_home();
  QuietShell shell;
  const tovik_sf_lib::ViewBounds bounds{12, 40, 480, 270};
  for (auto _ : state) {
    // One iteration is a thousand calls, which lifts the work well above the cost of the loop: a
    // reported 250 microseconds means 250 nanoseconds a call.
    for (int k = 0; k < 1000; ++k)
      benchmark::DoNotOptimize(tovik_sf_lib::twitch_multi::sync(shell, 3, "some_channel", bounds));
  }
  // Counts single calls, so the items-per-second figure needs no division by a thousand.
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_TwitchMultiSyncOpenSlot)->Unit(benchmark::kMicrosecond);

}  // namespace
