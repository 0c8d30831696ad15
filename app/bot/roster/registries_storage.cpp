/*
 * Owns the bot's registries and hands out the process-wide set of them. Storage holds the
 * registries by value, and a Registries object makes one Storage and binds its public names to the
 * members inside it. process_registries() creates the shared set on first use and publishes it
 * through an atomic pointer, which the testing function clears so that the next call builds a new
 * set. Sets made this way are not deleted, so a reference taken from one stays usable after it has
 * been replaced.
 */
#include "app/bot/registries/registries.hpp"

#include <atomic>
#include <mutex>
#include <vector>

#include "app/bot/arena/combat_marks.hpp"
#include "app/bot/arena/scrapbook_index_marks.hpp"
#include "app/bot/arena/scrapbook_marks.hpp"
#include "app/bot/daily/black_market_marks.hpp"
#include "app/bot/daily/coupon_crawl_marks.hpp"
#include "app/bot/daily/coupon_marks.hpp"
#include "app/bot/daily/dice_game_marks.hpp"
#include "app/bot/daily/wheel_marks.hpp"
#include "app/bot/dungeons/event_marks.hpp"
#include "app/bot/dungeons/legendary_dungeon/marks.hpp"
#include "app/bot/engine/server_start.hpp"
#include "app/bot/fortress_pets/fortress/marks.hpp"
#include "app/bot/fortress_pets/pet_marks.hpp"
#include "app/bot/guild/guild_fights_marks.hpp"
#include "app/bot/guild/guild_portal_marks.hpp"
#include "app/bot/guild/guild_rules_marks.hpp"
#include "app/bot/items/attribute_worth_marks.hpp"
#include "app/bot/items/blacksmith_marks.hpp"
#include "app/bot/items/enchant_marks.hpp"
#include "app/bot/items/item/marks.hpp"
#include "app/bot/items/potion_marks.hpp"
#include "app/bot/items/skills_marks.hpp"
#include "app/bot/items/wash_marks.hpp"
#include "app/bot/registries/activity_events.hpp"
#include "app/bot/registries/cooldowns.hpp"
#include "app/bot/registries/day_marks.hpp"
#include "app/bot/registries/decision_tally.hpp"
#include "app/bot/registries/level_gates.hpp"
#include "app/bot/registries/log_gate.hpp"
#include "app/bot/registries/module_habits.hpp"
#include "app/bot/registries/mushroom_budget.hpp"
#include "app/bot/registries/registries_testing.hpp"
#include "app/bot/registries/savings.hpp"
#include "app/bot/registries/scrapbook_cache.hpp"
#include "app/bot/registries/slot_holds.hpp"
#include "app/bot/registries/tavern_marks.hpp"
#include "app/bot/registries/world_boss_marks.hpp"
#include "app/bot/shared/arena_odds_marks.hpp"
#include "app/bot/shared/diag.hpp"
#include "app/bot/shared/dungeon_marks.hpp"
#include "app/bot/shared/task_points_marks.hpp"
#include "core/clock.hpp"

namespace tovik_sf_lib::bot {

// Every registry by value, in the order they are made: some refer to ones made before them.
struct Registries::Storage {
  // Members are initialised in the order of their declarations below, whatever the order of this
  // list, so a registry that takes another must be declared after it. Registries that take no
  // argument, such as level_gates, dice and wash_refusals, are left out here and
  // default-constructed at their place in that order. The clock must outlive the storage, since
  // registries such as WorldBossMarks keep a reference to it.
  Storage(const tovik_sf_core::clock::Clock& clock, const files::DataFolder& data_folder,
          const date::time_zone* zone)
      : log_gate(clock),
        decision_tally(data_folder),
        activity_events(clock),
        module_habits(data_folder),
        day_marks(clock, zone),
        day_counters(clock, data_folder, zone),
        mushroom_ledger(clock, data_folder, zone),
        mushroom_guard(clock, log_gate, mushroom_ledger),
        cooldowns(clock),
        claims(clock),
        refusals(clock),
        wheel(clock, day_marks, cooldowns, activity_events),
        savings_goals(clock),
        tavern(clock, data_folder, zone),
        hof_caches(clock, data_folder),
        scrapbook_index(clock, hof_caches, log_gate),
        hof_names(clock, data_folder, log_gate),
        hof_crawl(clock),
        album(clock, data_folder, activity_events, zone),
        combat_decisions(clock),
        slot_holds(clock),
        items(clock),
        attribute_worth(clock),
        event_marks(clock, data_folder),
        guild_fights(data_folder),
        portal_latch(data_folder),
        guild_marks(clock),
        fortress(clock),
        pet_marks(clock, data_folder, zone),
        tavern_chores(clock),
        coupons(data_folder),
        coupon_crawl(clock),
        black_market(data_folder),
        smith(clock),
        dungeon(clock),
        world_boss(clock),
        skills_choices(clock),
        potions(clock),
        legendary_dungeon(clock) {}

  // Declared first because mushroom_guard, scrapbook_index and hof_names are handed it in their
  // constructors. Destruction runs in reverse, so those three are gone before the gate is.
  bot::log_gate::ThrottledLogGate log_gate;
  bot::decision_tally::DecisionTally decision_tally;
  bot::level_gates::LevelGates level_gates;
  // Must stay above wheel and album, which both receive it.
  bot::activity_events::ActivityEvents activity_events;
  bot::module_habits::ModuleHabits module_habits;
  bot::day_marks::DayMarks day_marks;
  bot::day_marks::DayCounters day_counters;
  bot::mushroom_budget::MushroomLedger mushroom_ledger;
  // Takes log_gate and mushroom_ledger, so it cannot move above either of them.
  bot::mushroom_budget::MushroomGuard mushroom_guard;
  bot::diag::FeatureUnlockStopList feature_unlocks;
  bot::cooldowns::Cooldowns cooldowns;
  bot::cooldowns::Claims claims;
  bot::cooldowns::Refusals refusals;
  // Takes three earlier members: day_marks, cooldowns and activity_events. Moved above one of
  // them, it would be handed a registry whose constructor has not run yet.
  bot::wheel::WheelOfFortune wheel;
  bot::dice_game::DiceMarks dice;
  bot::savings::SavingsGoals savings_goals;
  bot::tavern_marks::TavernMarks tavern;
  bot::scrapbook_cache::HofCacheRegistry hof_caches;
  // Needs hof_caches, declared just above, as well as log_gate.
  bot::scrapbook_index::ScrapbookIndex scrapbook_index;
  bot::scrapbook::HofNameSweep hof_names;
  bot::scrapbook::HofCrawl hof_crawl;
  bot::arena_odds::VanishedNames vanished_names;
  bot::scrapbook::AlbumProgress album;
  bot::arena_odds::CalibrationCache calibrations;
  bot::combat::CombatDecisions combat_decisions;
  bot::slot_holds::SlotHolds slot_holds;
  bot::item::ItemMemory items;
  bot::attribute_worth::WorthMemo attribute_worth;
  bot::event_marks::EventMarks event_marks;
  bot::guild_fights::GuildFightMemory guild_fights;
  bot::guild_portal::PortalLatch portal_latch;
  bot::guild_rules::GuildMarks guild_marks;
  bot::NoGuildTimer no_guild_timer;
  bot::fortress::FortressMarks fortress;
  bot::fortress::MountAttempts mount_attempts;
  bot::pet_marks::PetMarks pet_marks;
  bot::tavern::TavernChores tavern_chores;
  bot::coupon::CouponRecords coupons;
  bot::coupon_crawl::CouponCrawlState coupon_crawl;
  bot::black_market::BlackMarketBooks black_market;
  bot::blacksmith::SmithMarks smith;
  bot::dungeon::DungeonMarks dungeon;
  bot::world_boss::WorldBossMarks world_boss;
  bot::skills::SkillsChoices skills_choices;
  bot::skills::SkillPriceFloors skill_floors;
  bot::task_points::TaskProgressBaselines task_baselines;
  bot::enchant::EnchantRefusals enchant_refusals;
  bot::wash::WashRefusals wash_refusals;
  bot::potion::PotionMarks potions;
  bot::legendary_dungeon::LdMarks legendary_dungeon;
};

// The storage has to exist before the names are bound to its members, so storage_ must be declared
// ahead of them in the class. Each name stands for the object inside the storage and not for a
// copy: WorldBossMarks, for one, holds mutexes and cannot be copied. A new registry needs a member
// in Storage, a line in this list and a name in the class; it needs a line in Storage's own list
// only if its constructor takes arguments.
Registries::Registries(const tovik_sf_core::clock::Clock& clock, files::DataFolder data_folder,
                       const date::time_zone* zone)
    : storage_(std::make_unique<Storage>(clock, data_folder, zone)),
      log_gate(storage_->log_gate),
      decision_tally(storage_->decision_tally),
      level_gates(storage_->level_gates),
      activity_events(storage_->activity_events),
      module_habits(storage_->module_habits),
      day_marks(storage_->day_marks),
      day_counters(storage_->day_counters),
      mushroom_ledger(storage_->mushroom_ledger),
      mushroom_guard(storage_->mushroom_guard),
      feature_unlocks(storage_->feature_unlocks),
      cooldowns(storage_->cooldowns),
      claims(storage_->claims),
      refusals(storage_->refusals),
      wheel(storage_->wheel),
      dice(storage_->dice),
      savings_goals(storage_->savings_goals),
      tavern(storage_->tavern),
      hof_caches(storage_->hof_caches),
      scrapbook_index(storage_->scrapbook_index),
      hof_names(storage_->hof_names),
      hof_crawl(storage_->hof_crawl),
      vanished_names(storage_->vanished_names),
      album(storage_->album),
      calibrations(storage_->calibrations),
      combat_decisions(storage_->combat_decisions),
      slot_holds(storage_->slot_holds),
      items(storage_->items),
      attribute_worth(storage_->attribute_worth),
      event_marks(storage_->event_marks),
      guild_fights(storage_->guild_fights),
      portal_latch(storage_->portal_latch),
      guild_marks(storage_->guild_marks),
      no_guild_timer(storage_->no_guild_timer),
      fortress(storage_->fortress),
      mount_attempts(storage_->mount_attempts),
      pet_marks(storage_->pet_marks),
      tavern_chores(storage_->tavern_chores),
      coupons(storage_->coupons),
      coupon_crawl(storage_->coupon_crawl),
      black_market(storage_->black_market),
      smith(storage_->smith),
      dungeon(storage_->dungeon),
      world_boss(storage_->world_boss),
      skills_choices(storage_->skills_choices),
      skill_floors(storage_->skill_floors),
      task_baselines(storage_->task_baselines),
      enchant_refusals(storage_->enchant_refusals),
      wash_refusals(storage_->wash_refusals),
      potions(storage_->potions),
      legendary_dungeon(storage_->legendary_dungeon) {}

// Defaulted here and not in the class, because destroying the storage needs the full definition of
// Storage, which only this file has.
Registries::~Registries() = default;

namespace {

// The slot for the process-wide set; null means that none has been made yet or that the last one
// was retired. As a function's static it is ready even when another file's static initialiser asks
// for the registries.
std::atomic<Registries*>& current_registries() {
  static std::atomic<Registries*> current{nullptr};
  return current;
}

}  // namespace

// Returns the current set, making it if there is none. Once a set exists, a call costs a single
// atomic load and no lock. The acquire load pairs with the release store below, so a thread that
// sees the pointer also sees the finished object behind it.
Registries& process_registries() {
  Registries* current = current_registries().load(std::memory_order_acquire);
  if (current != nullptr) return *current;
  static std::mutex making;
  std::lock_guard lock(making);
  // Looked up again under the lock: if two threads both found null above, the second one to get
  // the mutex finds the first one's set here and does not make another.
  current = current_registries().load(std::memory_order_acquire);
  if (current == nullptr) {
    // Never deleted, so references stay valid even for code that runs during the process's static
    // destruction. If the constructor throws, nothing is stored and the next call tries again.
    current = new Registries(tovik_sf_core::clock::system_clock(), files::default_data_folder());
    current_registries().store(current, std::memory_order_release);
  }
  return *current;
}

// Retires the current set without making a new one; the next process_registries() call does that.
// References taken earlier still point at the old set with its old marks, so a test has to fetch
// the registries again to see the fresh ones.
void renew_process_registries_for_testing() {
  static std::mutex retiring;
  // Keeps the old sets reachable; the vector is itself on the heap and not destroyed at exit.
  static std::vector<Registries*>* retired = new std::vector<Registries*>;
  std::lock_guard lock(retiring);
  // The exchange takes the pointer and clears the slot in one step, so a set is retired once. A
  // second call in a row gets null and adds nothing.
  if (Registries* old = current_registries().exchange(nullptr, std::memory_order_acq_rel))
    retired->push_back(old);
}

}  // namespace tovik_sf_lib::bot
