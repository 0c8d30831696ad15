#include "app/link/sessions.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace tovik_sf_lib::link {
namespace {

using Insert = SessionTable::Insert;
using namespace std::chrono_literals;

class SessionTableFill : public ::testing::Test {
 protected:
  Insert hello(const std::string& from) {
    LinkSession session;
    session.peer = from;
    const std::string sid = "s" + std::to_string(next_++);
    const Insert result = table_.insert(sid, std::move(session), now_);
    if (result == Insert::Added) last_sid_[from] = sid;
    return result;
  }
  void pair(const std::string& from) {
    ASSERT_EQ(hello(from), Insert::Added);
    table_.confirm(*table_.find(last_sid_[from]), now_);
  }
  bool holds(const std::string& from) { return table_.find(last_sid_[from]) != nullptr; }

  SessionTable table_;
  std::chrono::steady_clock::time_point now_ = std::chrono::steady_clock::time_point{} + 1h;
  int next_ = 0;
  std::map<std::string, std::string> last_sid_;
};

// One half-open place left beside 63 paired devices, fought over by a flood and a newcomer: a
// place stays with whoever took it for its first moments unless a quieter address asks.
TEST_F(SessionTableFill, AYoungPlaceGoesOnlyToAQuieterAddressOrAnAddressWithPlacesToSpare) {
  for (int i = 0; i < 63; ++i)
    pair("paired");
  // The flood replaces its own place while, at its rate, a place would last its grace anyway;
  // past that its hellos are refused and its place is kept.
  int added = 0;
  while (hello("flood") == Insert::Added)
    ++added;
  EXPECT_GT(added, 1);
  EXPECT_EQ(hello("flood"), Insert::AllYoung);
  EXPECT_TRUE(holds("flood"));

  // A newcomer says hello less often than the flood: it takes the young place, and the flood
  // cannot take it back.
  EXPECT_EQ(hello("newcomer"), Insert::Added);
  EXPECT_FALSE(holds("flood"));
  now_ += 1s;
  EXPECT_EQ(hello("flood"), Insert::AllYoung);
  EXPECT_TRUE(holds("newcomer"));
  // A second newcomer, as quiet, cannot either.
  EXPECT_EQ(hello("other"), Insert::AllYoung);

  // Past its grace the place goes to the next hello, whoever says it.
  now_ += 1s;
  EXPECT_EQ(hello("flood"), Insert::Added);
  EXPECT_FALSE(holds("newcomer"));

  // Paired devices are never given up.
  table_.confirm(*table_.find(last_sid_["flood"]), now_);
  EXPECT_EQ(hello("flood"), Insert::AllPaired);
  EXPECT_EQ(hello("newcomer"), Insert::AllPaired);
  EXPECT_EQ(table_.size(), SessionTable::kMaxSessions);
}

// A flood rotating through many addresses, each saying hello once, holds every half-open place,
// all young: a phone refused once takes one of them when it tries again, its refused try not making
// it look louder, and no first-time address takes it back; a second phone does the same without
// taking the first one's.
TEST_F(SessionTableFill, APhoneTryingAgainTakesTheYoungPlaceOfARotatingFlood) {
  int flood = 0;
  const auto rotating = [&] { return hello("flood-" + std::to_string(flood++)); };
  for (std::size_t i = 0; i < SessionTable::kMaxSessions; ++i)
    ASSERT_EQ(rotating(), Insert::Added);
  EXPECT_EQ(rotating(), Insert::AllYoung);
  EXPECT_EQ(hello("phone"), Insert::AllYoung);
  now_ += 1s;
  EXPECT_EQ(hello("phone"), Insert::Added);
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(rotating(), Insert::AllYoung);
  EXPECT_EQ(hello("second phone"), Insert::AllYoung);
  EXPECT_EQ(hello("second phone"), Insert::Added);
  EXPECT_TRUE(holds("phone"));
  EXPECT_TRUE(holds("second phone"));
}

// Under the same flood, an address that already holds a paired device is no stranger: two more
// devices from it pair at their first try, the second leaving the first its place, while a
// first-time address is still refused once.
TEST_F(SessionTableFill, DevicesFromAPairedAddressTakeTheRotatingFloodsPlacesAtOnce) {
  pair("home");
  int flood = 0;
  const auto rotating = [&] { return hello("flood-" + std::to_string(flood++)); };
  while (table_.size() < SessionTable::kMaxSessions)
    ASSERT_EQ(rotating(), Insert::Added);
  EXPECT_EQ(rotating(), Insert::AllYoung);
  EXPECT_EQ(hello("home"), Insert::Added);
  const std::string first = last_sid_["home"];
  EXPECT_EQ(hello("home"), Insert::Added);
  EXPECT_NE(table_.find(first), nullptr);
  EXPECT_TRUE(holds("home"));
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(rotating(), Insert::AllYoung);
  EXPECT_NE(table_.find(first), nullptr);
  EXPECT_EQ(hello("stranger"), Insert::AllYoung);
}

}  // namespace
}  // namespace tovik_sf_lib::link
