#pragma once
// The process-wide set of bot registries that all bots, their modules and some interface commands
// share. Each registry is its own small class with its own mutex; no operation holds two of them.
// Tests build their own set with a fake clock and a temporary data folder.
//
// The registries live in storage made by roster/registries_storage.cpp, above the modules whose
// marks it holds; this header names them only, so a change to one registry's header rebuilds the
// files that use that registry and no others. A file that uses a member includes its header itself.

#include <memory>

#include "app/files/state_file.hpp"

namespace date {
class time_zone;
}

namespace tovik_sf_core::clock {
class Clock;
}

namespace tovik_sf_lib::bot {

class NoGuildTimer;
namespace activity_events {
class ActivityEvents;
}
namespace arena_odds {
class CalibrationCache;
class VanishedNames;
}  // namespace arena_odds
namespace attribute_worth {
class WorthMemo;
}
namespace black_market {
class BlackMarketBooks;
}
namespace blacksmith {
class SmithMarks;
}
namespace combat {
class CombatDecisions;
}
namespace cooldowns {
class Claims;
class Cooldowns;
class Refusals;
}  // namespace cooldowns
namespace coupon {
class CouponRecords;
}
namespace coupon_crawl {
class CouponCrawlState;
}
namespace day_marks {
class DayCounters;
class DayMarks;
}  // namespace day_marks
namespace decision_tally {
class DecisionTally;
}
namespace diag {
class FeatureUnlockStopList;
}
namespace dice_game {
class DiceMarks;
}
namespace dungeon {
class DungeonMarks;
}
namespace enchant {
class EnchantRefusals;
}
namespace event_marks {
class EventMarks;
}
namespace fortress {
class FortressMarks;
class MountAttempts;
}  // namespace fortress
namespace guild_fights {
class GuildFightMemory;
}
namespace guild_portal {
class PortalLatch;
}
namespace guild_rules {
class GuildMarks;
}
namespace item {
class ItemMemory;
}
namespace legendary_dungeon {
class LdMarks;
}
namespace level_gates {
class LevelGates;
}
namespace log_gate {
class ThrottledLogGate;
}
namespace module_habits {
class ModuleHabits;
}
namespace mushroom_budget {
class MushroomGuard;
class MushroomLedger;
}  // namespace mushroom_budget
namespace pet_marks {
class PetMarks;
}
namespace potion {
class PotionMarks;
}
namespace savings {
class SavingsGoals;
}
namespace scrapbook {
class AlbumProgress;
class HofCrawl;
class HofNameSweep;
}  // namespace scrapbook
namespace scrapbook_cache {
class HofCacheRegistry;
}
namespace scrapbook_index {
class ScrapbookIndex;
}
namespace skills {
class SkillPriceFloors;
class SkillsChoices;
}  // namespace skills
namespace slot_holds {
class SlotHolds;
}
namespace task_points {
class TaskProgressBaselines;
}
namespace tavern {
class TavernChores;
}
namespace tavern_marks {
class TavernMarks;
}
namespace wash {
class WashRefusals;
}
namespace wheel {
class WheelOfFortune;
}
namespace world_boss {
class WorldBossMarks;
}

struct Registries {
  // `zone`: the time zone of "today"; the machine's (TZ, else the system's) when null.
  Registries(const tovik_sf_core::clock::Clock& clock, files::DataFolder data_folder,
             const date::time_zone* zone = nullptr);
  ~Registries();

  Registries(const Registries&) = delete;
  Registries& operator=(const Registries&) = delete;

 private:
  struct Storage;
  // Made first: every member below refers into it.
  std::unique_ptr<Storage> storage_;

 public:
  bot::log_gate::ThrottledLogGate& log_gate;
  bot::decision_tally::DecisionTally& decision_tally;
  bot::level_gates::LevelGates& level_gates;
  bot::activity_events::ActivityEvents& activity_events;
  bot::module_habits::ModuleHabits& module_habits;
  bot::day_marks::DayMarks& day_marks;
  bot::day_marks::DayCounters& day_counters;
  bot::mushroom_budget::MushroomLedger& mushroom_ledger;
  bot::mushroom_budget::MushroomGuard& mushroom_guard;
  bot::diag::FeatureUnlockStopList& feature_unlocks;
  bot::cooldowns::Cooldowns& cooldowns;
  bot::cooldowns::Claims& claims;
  bot::cooldowns::Refusals& refusals;
  bot::wheel::WheelOfFortune& wheel;
  bot::dice_game::DiceMarks& dice;
  bot::savings::SavingsGoals& savings_goals;
  bot::tavern_marks::TavernMarks& tavern;
  bot::scrapbook_cache::HofCacheRegistry& hof_caches;
  bot::scrapbook_index::ScrapbookIndex& scrapbook_index;
  bot::scrapbook::HofNameSweep& hof_names;
  bot::scrapbook::HofCrawl& hof_crawl;
  bot::arena_odds::VanishedNames& vanished_names;
  bot::scrapbook::AlbumProgress& album;
  bot::arena_odds::CalibrationCache& calibrations;
  bot::combat::CombatDecisions& combat_decisions;
  bot::slot_holds::SlotHolds& slot_holds;
  bot::item::ItemMemory& items;
  bot::attribute_worth::WorthMemo& attribute_worth;
  bot::event_marks::EventMarks& event_marks;
  bot::guild_fights::GuildFightMemory& guild_fights;
  bot::guild_portal::PortalLatch& portal_latch;
  bot::guild_rules::GuildMarks& guild_marks;
  bot::NoGuildTimer& no_guild_timer;
  bot::fortress::FortressMarks& fortress;
  bot::fortress::MountAttempts& mount_attempts;
  bot::pet_marks::PetMarks& pet_marks;
  bot::tavern::TavernChores& tavern_chores;
  bot::coupon::CouponRecords& coupons;
  bot::coupon_crawl::CouponCrawlState& coupon_crawl;
  bot::black_market::BlackMarketBooks& black_market;
  bot::blacksmith::SmithMarks& smith;
  bot::dungeon::DungeonMarks& dungeon;
  bot::world_boss::WorldBossMarks& world_boss;
  bot::skills::SkillsChoices& skills_choices;
  bot::skills::SkillPriceFloors& skill_floors;
  bot::task_points::TaskProgressBaselines& task_baselines;
  bot::enchant::EnchantRefusals& enchant_refusals;
  bot::wash::WashRefusals& wash_refusals;
  bot::potion::PotionMarks& potions;
  bot::legendary_dungeon::LdMarks& legendary_dungeon;
};

// The program's one set: the system clock and the data folder in the user's configuration folder.
// Made on first use and never destroyed (bot threads may still use it while the process exits).
Registries& process_registries();

}  // namespace tovik_sf_lib::bot
