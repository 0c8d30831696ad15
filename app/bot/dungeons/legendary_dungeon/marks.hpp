#pragma once
// The Legendary Dungeon module's memory between runs, shared by every bot: progress and parks,
// run counters, notices and the last weighing of each character (memory only).

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/clock.hpp"

namespace tovik_sf_lib::bot::legendary_dungeon {

struct LdEstimate {
  std::int64_t effective_hp = 0;
  std::int64_t max_hp = 0;
  double kampf = 0, kampf_oben = 0, boss = 0, boss_oben = 0, flucht_fehl = 0, flucht_schaden = 0, flucht = 0,
         weg_bis_boss = 0;
  std::uint32_t etage = 0, etagen_bis_boss = 0, keys = 0, keep_keys = 0;
  std::uint8_t escape_hp_percent = 0;
  bool climb = false, rechner = false;
};

struct LdFightVerdict {
  bool kaempfen = false;
  double verlust_kampf = 0, verlust_flucht = 0, schluessel_wert = 0, tod_kampf = 0, tod_flucht = 0, lp = 0;
};

struct LdProgressMemo {
  std::optional<std::string> fingerprint;
  std::optional<tovik_sf_core::clock::Clock::SteadyTime> parked_until;
  std::uint64_t rung = 0;
  std::uint32_t repeat_count = 0;
};

struct LdWeighing {
  LdEstimate estimate;
  LdFightVerdict verdict;
};

// Per character key, each map behind its own mutex; nothing is kept on disk, so a restart forgets
// parks, refusals, counters and notices.
class LdMarks {
 public:
  explicit LdMarks(const tovik_sf_core::clock::Clock& clock) : clock_(clock) {}

  std::optional<LdProgressMemo> progress(std::string_view key);
  bool parked(std::string_view key);
  // Sets fingerprint, count and rung; the park time stays.
  void store_progress(std::string_view key, std::optional<std::string> fingerprint,
                      std::uint32_t repeat_count, std::uint64_t rung);
  // Parked for 900 s with fingerprint, rung and count cleared.
  void park_character(std::string_view key);

  std::uint32_t revive_spent(std::string_view key);
  void add_revive_spent(std::string_view key, std::uint32_t mushrooms);
  std::int32_t life_bought(std::string_view key);
  void add_life_bought(std::string_view key);
  void reset_run_counters(std::string_view key);

  // The unknown-theme warning, once per key.
  void unknown_theme_notice(std::string_view key);
  void mark_early_reentry_refused(std::string_view key);
  bool early_reentry_refused(std::string_view key);
  // Once per key and maximum health; the last run record is closed as died in every case.
  void out_of_health_notice(std::string_view key, std::int64_t hp, std::int64_t max_hp);
  // True when the summary differs from the one last noted for the key (and notes it).
  bool note_run_summary(std::string_view key, const std::string& summary);
  // The 10-point healing notice.
  void healing_notice(std::string_view key, std::uint8_t healed);
  // True the first time the key is seen healing.
  bool first_healing_sighting(std::string_view key);
  // Due when never taken or taken 900 s ago or more; a due check stores now.
  bool reentry_check(std::string_view key);
  // Whether reentry_check would be due now; stores nothing.
  bool reentry_due(std::string_view key);

  void store_weighing(std::string_view key, LdWeighing weighing);
  std::optional<LdWeighing> last_weighing(std::string_view key);

 private:
  bool reentry_due_locked(std::string_view key) const;

  const tovik_sf_core::clock::Clock& clock_;
  std::mutex memo_mutex_;
  std::unordered_map<std::string, LdProgressMemo> memo_;
  std::mutex revive_mutex_;
  std::unordered_map<std::string, std::uint32_t> revive_;
  std::mutex life_mutex_;
  std::unordered_map<std::string, std::int32_t> life_;
  std::mutex theme_mutex_;
  std::unordered_map<std::string, bool> theme_warned_;
  std::mutex refused_mutex_;
  std::unordered_map<std::string, bool> refused_;
  std::mutex health_mutex_;
  std::unordered_map<std::string, std::int64_t> out_of_health_;
  std::mutex summary_mutex_;
  std::unordered_map<std::string, std::string> summaries_;
  std::mutex healing_mutex_;
  std::unordered_map<std::string, std::uint8_t> healing_logged_;
  std::mutex seen_mutex_;
  std::unordered_map<std::string, bool> healing_seen_;
  std::mutex reentry_mutex_;
  std::unordered_map<std::string, tovik_sf_core::clock::Clock::SteadyTime> reentry_;
  std::mutex weighing_mutex_;
  std::unordered_map<std::string, LdWeighing> weighings_;
};

}  // namespace tovik_sf_lib::bot::legendary_dungeon
