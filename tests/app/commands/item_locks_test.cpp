// Item locks by identity: they follow an item from slot to slot, the file keeps every character's
// entry, a kill before the rename keeps the old file, and a file that does not read is kept aside.

#include <gtest/gtest.h>

#include <csignal>

#include "app/bot/items/item/locks.hpp"
#include "app/commands/items.hpp"
#include "app/files/atomic_file.hpp"
#include "app/state.hpp"
#include "core/session.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/golden.hpp"
#include "tests/support/temp_dir.hpp"

namespace tovik_sf_lib::commands::items {
namespace {

namespace gs = tovik_sf_core::gamestate;

// Exercises the item lock commands on a live session whose backpack starts with one weapon at
// index 3. The fixture points the lock store at a temporary folder before each test and back at
// the default one afterwards. Its helpers build the arguments and call the command functions
// directly, while the tests move items about in the backpack and read item_locks.json to see what
// was stored. The last test needs no session and gives text straight to the file's parser.
gs::Item item_locks_item(std::uint32_t model, std::uint32_t price) {
  gs::Item item;
  item.typ = gs::ItemType::of(gs::ItemType::Kind::Weapon);
  item.full_model_id = model;
  item.price = price;
  return item;
}

class ItemLocksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The store outlives a single test, so it must get this test's folder before the first command
    // runs.
    tovik_sf_lib::bot::item::reset_item_locks_for_testing(
        tovik_sf_lib::files::fixed_data_folder(dir_.path()));
    slot_ = std::make_shared<SessionSlot>();
    slot_->session = std::make_shared<tovik_sf_core::session::Session>();
    auto& backpack = slot_->session->game_state.emplace().character.backpack;
    // Twenty places, empty except for index 3, so slot 4 can stand for an empty place and slot 255
    // for one that does not exist.
    backpack.resize(20);
    backpack[3] = item_locks_item(812, 75);
    state_.sessions->list.slots = {slot_, nullptr};
    state_.sessions->list.infos = {SessionInfo{"s1.sfgame.net", "Anna", ""}, std::nullopt};
  }
  void TearDown() override {
    tovik_sf_lib::bot::item::reset_item_locks_for_testing(tovik_sf_lib::files::default_data_folder());
  }
  // The slot is wider than the command accepts, so that a test can pass 256.
  CommandResult lock(std::uint64_t slot, bool locked, std::uint64_t index = 0) {
    CommandContext context{.state = &state_, .command = "set_item_locked"};
    return set_item_locked(context, {{"index", index}, {"slot", slot}, {"locked", locked}});
  }
  CommandResult locked_slots(std::uint64_t index = 0) {
    CommandContext context{.state = &state_, .command = "get_locked_slots"};
    return get_locked_slots(context, {{"index", index}});
  }
  std::vector<std::optional<gs::Item>>& backpack() { return slot_->session->game_state->character.backpack; }

  tovik_sf_test::TempDir dir_;
  AppState state_;
  std::shared_ptr<SessionSlot> slot_;
};

TEST_F(ItemLocksTest, LocksFollowTheItem) {
  EXPECT_EQ(locked_slots()->dump(), "[]");
  EXPECT_EQ(lock(3, true)->dump(), "true");
  EXPECT_EQ(lock(3, true)->dump(), "true");
  std::swap(backpack()[3], backpack()[7]);
  backpack()[12] = item_locks_item(812, 75);  // the same four numbers: the same item to the locks
  backpack()[13] = item_locks_item(812, 76);
  // 7 holds the moved item and 12 its twin. 13 costs 76 instead of 75, which makes it a different
  // item.
  EXPECT_EQ(locked_slots()->dump(), "[7,12]");
  // The stored text contains the model 812 and the price 75 but no slot number, so the swap did
  // not disturb it. Locking twice left one entry.
  EXPECT_EQ(dir_.read("item_locks.json"),
            "{\n  \"accounts\": {\n    \"s1.sfgame.net|Anna\": [\n      \"1/812/75/0\"\n    ]\n  }\n}");

  // The last unlock keeps the character's entry.
  EXPECT_EQ(lock(12, false)->dump(), "false");
  EXPECT_EQ(lock(12, false)->dump(), "false");
  // The twins share one entry, so unlocking slot 12 unlocked slot 7 as well and the list is empty.
  EXPECT_EQ(dir_.read("item_locks.json"), "{\n  \"accounts\": {\n    \"s1.sfgame.net|Anna\": []\n  }\n}");

  // A new process reads the file again.
  EXPECT_EQ(lock(13, true)->dump(), "true");
  tovik_sf_lib::bot::item::reset_item_locks_for_testing(tovik_sf_lib::files::fixed_data_folder(dir_.path()));
  // Slots 7 and 12 stay out, because the stored lock carries the price 76 of the item at 13.
  EXPECT_EQ(locked_slots()->dump(), "[13]");
}

// The reply the inventory page is played in the browser tests.
TEST_F(ItemLocksTest, GoldenReply) {
  ASSERT_TRUE(lock(3, true));
  tovik_sf_test::expect_golden("replies/get_locked_slots/one.json", locked_slots()->dump());
}

TEST_F(ItemLocksTest, Failures) {
  // 255 still fits a u8 and reaches the bag lookup, while 256 below is refused when the arguments
  // are read.
  EXPECT_EQ(lock(255, true).error(), "There is no bag slot 255");
  EXPECT_EQ(lock(4, true).error(), "That slot is empty");
  EXPECT_EQ(lock(256, true).error(),
            "invalid args `slot` for command `set_item_locked`: invalid value: integer `256`, expected u8");
  EXPECT_EQ(lock(3, true, 1).error(), "Invalid session index");
  EXPECT_EQ(locked_slots(5).error(), "Invalid session index");
  // The session stays in its slot, so the index is accepted and the missing game state is what
  // fails.
  slot_->session->game_state.reset();
  EXPECT_EQ(lock(3, true).error(), "No game state");
  EXPECT_EQ(locked_slots().error(), "No game state");

  // With six places, index 5 is position 0 of the extended inventory.
  const auto bag = bag_slot_item(std::vector<std::optional<gs::Item>>(6, gs::Item{}), 5);
  EXPECT_EQ(bag->second.place, tovik_sf_core::command::PlayerItemPlace::ExtendedInventory);
  EXPECT_EQ(bag->second.position, 0u);
}

TEST_F(ItemLocksTest, KilledBeforeTheRenameKeepsTheOldFile) {
  ASSERT_TRUE(lock(3, true));
  const auto before = dir_.read("item_locks.json");
  // SIGKILL ends the whole process, so the interrupted save runs in a child and the test survives
  // to look at the file.
  const auto child = tovik_sf_test::run_in_child([&] {
    files::atomic_file_hooks::before_rename = [] { ::raise(SIGKILL); };
    (void)lock(3, false);
  });
  ASSERT_TRUE(child.killed_by(SIGKILL));
  EXPECT_EQ(dir_.read("item_locks.json"), before);
}

TEST_F(ItemLocksTest, UnreadableFileIsKeptAside) {
  // The closing brackets are missing, so the text is not valid JSON.
  dir_.write("item_locks.json", "{\"accounts\": {\"s1.sfgame.net|Anna\": [\"1/812/75/0\"");
  EXPECT_EQ(locked_slots()->dump(), "[]");
  EXPECT_EQ(dir_.read("item_locks.json.bad"), "{\"accounts\": {\"s1.sfgame.net|Anna\": [\"1/812/75/0\"");

  // A save that cannot be written fails the command but keeps the change for this run.
  std::filesystem::remove(dir_ / "item_locks.json");
  // A folder with something in it takes the file's name, and a rename cannot put a file in its
  // place.
  std::filesystem::create_directories(dir_ / "item_locks.json" / "x");
  const auto failed = lock(3, true);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("Item locks could not be saved (")) << failed.error();
  EXPECT_TRUE(failed.error().ends_with("): the change lasts until the program ends")) << failed.error();
  // The lock is in effect although the command that set it returned an error.
  EXPECT_EQ(locked_slots()->dump(), "[3]");
}

TEST(ItemLocksFileTest, ReaderForms) {
  namespace bi = tovik_sf_lib::bot::item;
  using Accounts = bi::LockedAccounts;
  // Other members are ignored, a character given twice keeps its later list, a key repeated counts once.
  EXPECT_EQ(
      bi::parse_item_locks(R"({"x":[1],"accounts":{"a":["1/2/3/4"],"a":["5/6/7/8","5/6/7/8"],"b":[]}})"),
      (Accounts{{"a", {"5/6/7/8"}}, {"b", {}}}));
  // Each text must give no value rather than an empty set of locks. A character may appear twice,
  // but accounts may not, and text after the object is refused too.
  const char* unreadable[] = {
      "{}",
      R"({"accounts":{"a":["1/2/3/4"]},"accounts":{}})",
      R"({"accounts":{"a":[1]}})",
      R"({"accounts":[]})",
      R"({"accounts":{}} [])",
  };
  for (const char* text : unreadable)
    EXPECT_FALSE(bi::parse_item_locks(text).has_value()) << text;
}

}  // namespace
}  // namespace tovik_sf_lib::commands::items
