// Loading a character's configuration through its three layers, and copying a configuration.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/config/bot_config_json.hpp"
#include "app/config/methods.hpp"

namespace {

namespace config = tovik_sf_lib::config;
namespace methods = tovik_sf_lib::config::methods;
namespace fs = std::filesystem;

void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

class LayeredFolder {
 public:
  LayeredFolder() {
    std::string pattern = (fs::temp_directory_path() / "tsf-bench-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    storage_ = {root_, [](std::string_view server) { return methods::sanitize_file_name(server); }};
    write(methods::global_stufe_path(root_),
          R"({"auto_quest": false, "min_mushrooms": 40, "stufen_format": 1})");
    write(
        methods::server_stufe_path(storage_, root_, kServer),
        R"({"fortress_max_levels": {"Wall": 3, "Quarry": 5}, "arena_mode": "Scrapbook", "stufen_format": 1})");
    config::BotConfig own = config::BotConfig::defaults();
    own.min_gold = 1000;
    own.active_windows = {{480, 1320, 127}};
    own.whiteboard_links = {{config::ModuleId::Quest, config::ModuleId::Tavern}};
    own.notify_muted = {"a", "b"};
    (void)methods::save_for_character(storage_, own, kServer, kName);
  }
  ~LayeredFolder() { fs::remove_all(root_); }
  const methods::Storage& storage() const { return storage_; }

  static constexpr const char* kServer = "https://s1.example.net/";
  static constexpr const char* kName = "Hero";

 private:
  fs::path root_;
  methods::Storage storage_;
};

void BM_LoadCharacterThroughLayers(benchmark::State& state) {
  LayeredFolder folder;
  for (auto _ : state) {
    auto loaded = methods::load_for_character(folder.storage(), LayeredFolder::kServer, LayeredFolder::kName);
    benchmark::DoNotOptimize(loaded);
  }
}
BENCHMARK(BM_LoadCharacterThroughLayers);

void BM_BotConfigCopy(benchmark::State& state) {
  config::BotConfig source = config::BotConfig::defaults();
  source.notify_muted = {"one", "two"};
  source.active_windows = {{480, 1320, 127}};
  for (auto _ : state) {
    config::BotConfig copy = source.clone();
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_BotConfigCopy);

void BM_BotConfigFromText(benchmark::State& state) {
  const std::string text = config::bot_config_to_pretty_json(config::BotConfig::defaults());
  for (auto _ : state) {
    auto read = config::bot_config_from_text(text);
    benchmark::DoNotOptimize(read);
  }
}
BENCHMARK(BM_BotConfigFromText);

}  // namespace
