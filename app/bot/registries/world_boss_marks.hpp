#pragma once
// The World Boss module's shared marks: probes, upgrade buys, refusals, the catapult's hours,
// skipped chests and rerolls of each character.

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/clock.hpp"
#include "core/gamestate/mod.hpp"

namespace tovik_sf_lib::bot::world_boss {

using tovik_sf_core::gamestate::UpgradeOffer;

// The module's memory per character key, each concern behind its own mutex.
class WorldBossMarks {
 public:
  explicit WorldBossMarks(const tovik_sf_core::clock::Clock& clock) : clock_(clock) {}

  // At most one unlock probe per 600 s; an allowed probe moves the mark to now.
  bool world_boss_enter_probe_allowed(std::string_view key);
  // A level-up: every probe mark of keys beginning with "{character key}|" goes.
  void forget_enter_probes(std::string_view character_key);

  void mark_upgrade_buy(std::string_view key);
  std::uint64_t upgrade_buy_wait_secs(std::string_view key) const;

  void note_offer_refusal(std::string_view key, const UpgradeOffer& offer, std::string_view refusal_text,
                          std::uint32_t catalysts);
  std::optional<std::string> wb_cannot_now_cooldown(std::string_view key, const UpgradeOffer& offer) const;
  void forget_offer_refusals(std::string_view key);

  void mark_reroll_refused(std::string_view key);
  bool reroll_refused_recently(std::string_view key) const;
  void forget_reroll_refused(std::string_view key);

  std::uint32_t catapult_build_hours(std::string_view key);
  std::uint32_t catapult_hours_after_refusal(std::string_view key);

  void mark_daily_chests_skipped(std::string_view key);
  bool daily_chests_skipped_recently(std::string_view key) const;
  void record_reroll(std::string_view key);
  std::size_t rerolls_in_last_hour(std::string_view key);
  std::uint64_t count_upgrade_bought(std::string_view key);

 private:
  using Instant = std::chrono::steady_clock::time_point;
  struct OfferRefusal {
    bool short_of_resources = false;
    std::optional<std::uint32_t> catalysts_then;
    std::optional<Instant> until;
  };
  bool within(const std::unordered_map<std::string, Instant>& marks, std::string_view key,
              std::chrono::seconds window) const;

  const tovik_sf_core::clock::Clock& clock_;
  std::shared_mutex probe_mutex_;
  std::map<std::string, Instant, std::less<>> probes_;
  mutable std::mutex buy_mutex_;
  std::unordered_map<std::string, Instant> buys_;
  mutable std::mutex refusal_mutex_;
  std::unordered_map<std::string, std::unordered_map<std::uint64_t, OfferRefusal>> refusals_;
  mutable std::mutex shop_mutex_;
  std::unordered_map<std::string, Instant> shop_left_;
  std::mutex hours_mutex_;
  std::unordered_map<std::string, std::uint32_t> hours_;
  mutable std::mutex chest_mutex_;
  std::unordered_map<std::string, Instant> chests_skipped_;
  std::mutex reroll_mutex_;
  std::unordered_map<std::string, std::vector<Instant>> rerolls_;
  std::mutex count_mutex_;
  std::unordered_map<std::string, std::uint64_t> bought_;
};

}  // namespace tovik_sf_lib::bot::world_boss
