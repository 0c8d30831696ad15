/*
 * Checks on a fake clock that holds on equipment slots are kept per character and per slot until
 * their deadline, with slot 0 standing for every slot, and that running events are found by
 * number.
 */
#include "app/bot/registries/slot_holds.hpp"

#include <gtest/gtest.h>

#include "tests/support/fake_clock.hpp"

namespace {

using namespace std::chrono_literals;
using tovik_sf_lib::bot::slot_holds::SlotHolds;

TEST(SlotHolds, EverySlotAndFootwearHoldsStandSideBySide) {
  tovik_sf_test::FakeClock clock;
  SlotHolds holds(clock);
  const auto now = clock.system_now();
  EXPECT_FALSE(holds.is_slot_held("s|a", 4));
  holds.hold_slot("s|a", 0, now + 93'600s);
  holds.hold_slot("s|a", 4, now + 259'200s);  // a later footwear hold leaves the every-slot one in place
  EXPECT_TRUE(holds.is_slot_held("s|a", 1));
  EXPECT_TRUE(holds.is_slot_held("s|a", 4));
  EXPECT_FALSE(holds.is_slot_held("s|b", 4));

  // Slot 4 stays held by its own entry, which runs to 259,200 s.
  clock.advance(93'600s);  // the every-slot hold ends at its deadline
  EXPECT_FALSE(holds.is_slot_held("s|a", 1));
  EXPECT_TRUE(holds.is_slot_held("s|a", 4));

  holds.hold_slot("s|a", 4,
                  clock.system_now() + 10s);  // an earlier deadline of the same slot changes nothing
  // Now 259,199 s after the start, one second before the longer deadline; the shorter hold set
  // above has not cut it down.
  clock.advance(259'200s - 93'600s - 1s);
  EXPECT_TRUE(holds.is_slot_held("s|a", 4));
  clock.advance(1s);
  EXPECT_FALSE(holds.is_slot_held("s|a", 4));
}

TEST(SlotHolds, RunningEventsAreFoundByTheirNumber) {
  tovik_sf_core::gamestate::Events events;
  events.active = {tovik_sf_core::gamestate::Event::TidyToiletTime,
                   tovik_sf_core::gamestate::Event::LuckyDay};
  EXPECT_TRUE(tovik_sf_lib::bot::event_set_contains(events, 2));
  EXPECT_TRUE(tovik_sf_lib::bot::event_set_contains(events, 14));
  EXPECT_FALSE(tovik_sf_lib::bot::event_set_contains(events, 11));
  // A number that belongs to no running event, however large, is simply not found.
  EXPECT_FALSE(tovik_sf_lib::bot::event_set_contains(events, 200));
}

}  // namespace
