#pragma once
// What the engine's tests share: a clock that records every sleep and passes it at once, a session
// with a game state, and scripted sends.

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/bot/engine/engine.hpp"
#include "app/bot/engine/mod.hpp"
#include "app/bot/registries/registries.hpp"
#include "app/files/state_file.hpp"
#include "core/session.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/temp_dir.hpp"

namespace tovik_sf_test {

// Every sleep is noted and passes at once (unless stopped).
class RecordingClock final : public tovik_sf_core::clock::Clock {
 public:
  SystemTime system_now() const override { return inner_.system_now(); }
  SteadyTime steady_now() const override { return inner_.steady_now(); }
  bool sleep_for(Duration duration, std::stop_token stop) override {
    if (stop.stop_requested()) return false;
    {
      std::lock_guard lock(mutex_);
      sleeps_.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(duration));
    }
    inner_.advance(duration);
    if (on_sleep) on_sleep(duration);
    return !stop.stop_requested();
  }
  bool sleep_until(SteadyTime deadline, std::stop_token stop) override {
    return sleep_for(deadline - steady_now(), stop);
  }
  std::vector<std::chrono::milliseconds> sleeps() const {
    std::lock_guard lock(mutex_);
    return sleeps_;
  }
  void advance(Duration duration) { inner_.advance(duration); }
  void set_system_now(SystemTime now) { inner_.set_system_now(now); }
  std::function<void(Duration)> on_sleep;

 private:
  FakeClock inner_;
  mutable std::mutex mutex_;
  std::vector<std::chrono::milliseconds> sleeps_;
};

inline std::shared_ptr<tovik_sf_lib::SessionSlot> make_slot(std::string name = "Anna",
                                                            std::string server = "https://s1.sfgame.net/",
                                                            std::uint16_t level = 10) {
  auto slot = std::make_shared<tovik_sf_lib::SessionSlot>();
  auto session = std::make_shared<tovik_sf_core::session::Session>();
  session->server_url = *tovik_sf_core::Url::parse(server);
  session->login_data = tovik_sf_core::session::DirectLogin{std::move(name), ""};
  session->game_state.emplace();
  session->game_state->character.level = level;
  slot->session = std::move(session);
  return slot;
}

// A module run's context for Anna of s1 on `slot`, with files in `folder`: what a module run over
// its own port (and so the real wait) needs.
inline tovik_sf_lib::bot::RunContext anna_run_context(std::shared_ptr<tovik_sf_lib::SessionSlot> slot,
                                                      tovik_sf_core::clock::Clock& clock,
                                                      tovik_sf_lib::bot::Registries& regs,
                                                      const std::filesystem::path& folder) {
  tovik_sf_lib::bot::RunContext context;
  context.session = std::move(slot);
  context.character_name = "Anna";
  context.server = "https://s1.sfgame.net/";
  context.env = tovik_sf_lib::bot::EngineEnv{&clock, &regs, tovik_sf_lib::files::fixed_data_folder(folder)};
  return context;
}

// A configuration whose cycles are short and plain.
inline tovik_sf_lib::config::BotConfig quiet_config() {
  tovik_sf_lib::config::BotConfig config;
  config.humanize_enabled = false;
  config.event_priority_mode = false;
  config.poll_interval_secs = 5;
  // The tavern-day and arena modules would play the fake character's day; these tests watch the loop alone.
  config.auto_quest = config.auto_cityguard = config.auto_do_tasks = false;
  config.auto_arena = config.auto_scrapbook = false;
  config.auto_fortress = config.auto_underworld = config.auto_pets = config.auto_mount = false;
  // So would the daily chores; the coupon crawl would also ask the maker's real service.
  config.auto_calendar = config.auto_clear_inbox = config.auto_lucky_turn = false;
  config.auto_claim_rewards = config.auto_unlock_features = config.early_game_auto_unlock_features = false;
  config.open_reward_mail = config.auto_coupon_crawl = false;
  // So would the dungeons, the world boss and the blacksmith.
  config.auto_dungeon = config.auto_tower = config.auto_dungeon_portal = config.auto_world_boss = false;
  config.auto_legendary_dungeon = config.auto_hellevator = false;
  config.blacksmith_upgrade = config.blacksmith_add_gem_slot = config.blacksmith_dismantle = false;
  // So would the guild.
  config.auto_guild = false;
  return config;
}

}  // namespace tovik_sf_test
