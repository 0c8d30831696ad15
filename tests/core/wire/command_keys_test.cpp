/*
 * Checks the log text and keys made from commands, the keys made from server addresses and
 * character names, and two shared records: commands held back after a send, and recent sends per
 * character. The records belong to no object and outlive a test, so the two tests that use them
 * take different character keys. Instants are passed in instead of waited for, which keeps the
 * time checks exact.
 */
#include "core/wire/command_keys.hpp"

#include <gtest/gtest.h>

namespace tovik_sf_core::wire {
namespace {

using namespace command;

TEST(CommandKeysTest, LogTextKeyAndReadOnly) {
  // A withheld command logs its name alone, so neither the digest nor a mail address can reach a
  // log.
  EXPECT_EQ(command_log_text(cmd::Login{"hero", "digest", 1}), "Login (payload withheld)");
  EXPECT_EQ(command_log_text(cmd::ChangeMailAddress{"a", "b", "c", "d"}),
            "ChangeMailAddress (payload withheld)");
  EXPECT_EQ(command_log_text(cmd::Fight{"x", false}), "Fight { name: \"x\", use_mushroom: false }");
  // Custom puts its own name into the key, so two different custom commands do not share one
  // entry.
  EXPECT_EQ(command_key(cmd::Custom{"PlayerToilettWash", {}}), "Custom:PlayerToilettWash");
  EXPECT_EQ(command_key(cmd::BuyBeer{}), "BuyBeer");
  EXPECT_EQ(command_key(cmd::Fight{"x", false}), "Fight");
  for (const Command& c :
       {Command(cmd::Update{}), Command(cmd::ViewPlayer{"x"}), Command(cmd::HallOfFamePage{1}),
        Command(cmd::Login{}), Command(cmd::CheckArena{}), Command(cmd::UpdateDungeons{})}) {
    EXPECT_TRUE(is_read_only_command(c)) << command_name(c);
  }
  // A Custom command counts as changing something even when its name, here View, sounds harmless.
  for (const Command& c : {Command(cmd::SSOLogin{}), Command(cmd::Register{}),
                           Command(cmd::Custom{"View", {}}), Command(cmd::BuyBeer{})}) {
    EXPECT_FALSE(is_read_only_command(c)) << command_name(c);
  }
}

TEST(CommandKeysTest, CharacterAndServerKeys) {
  EXPECT_EQ(character_key("https://S1.Test//", "ÄRGER"), character_key("https://s1.test", "ärger"));
  EXPECT_EQ(character_key("https://s1.test/", "Hero"), "https://s1.test|hero");
  // Lowering depends on context: the last Σ of a word becomes ς, and İ becomes i plus a combining
  // dot, so the text can gain code points.
  EXPECT_EQ(unicode_lower("ΣΑΣ İ"), "σας i̇");
  EXPECT_EQ(server_key("not a url"), "official");
  EXPECT_EQ(server_key("https://s3.sfgame.net/"), "official");
  EXPECT_EQ(server_key("https://S12.PandoraSF.com/"), "pandorasf");
  EXPECT_EQ(server_key("http://my.server-1.test:8080/"), "private-my_server-1_test");
  // This address parses but has no host, so it gets a key of its own instead of the "official"
  // fallback for unparsable text.
  EXPECT_EQ(server_key("mailto:x"), "private-unknown");
  EXPECT_EQ(server_key("http://bücher.test/"), "private-b_cher_test");
  EXPECT_EQ(server_rules_for_url("not a url"), protocol::kOfficialRules);
  EXPECT_EQ(server_rules_for_url("https://s1.pandorasf.com/"), protocol::kLegacyRules);
}

TEST(CommandKeysTest, HoldBackRegistry) {
  const Command fight = cmd::Fight{"x", false};
  EXPECT_FALSE(hold_back_entry("holder", fight));
  const auto t0 = Clock::now();
  record_command_send_at("holder", fight, t0);
  record_command_send_at("holder", cmd::Fight{"other", true}, t0);
  record_command_send_at("holder", fight, t0);
  // Three sends give two repeats: the first only opens the entry, and the Fight with another name
  // counts because the key ignores those fields.
  EXPECT_EQ(hold_back_entry("holder", fight)->repeats, 2u);
  record_command_send_at("holder", cmd::Update{}, t0);
  EXPECT_FALSE(hold_back_entry("holder", cmd::Update{}));
  remove_hold_back("holder", fight);
  EXPECT_FALSE(hold_back_entry("holder", fight));
  // One held purchase holds back that product, not every other one.
  record_command_send_at("holder", cmd::ShopCheckout{"mushrooms_10"}, t0);
  EXPECT_TRUE(hold_back_entry("holder", cmd::ShopCheckout{"mushrooms_10"}));
  EXPECT_FALSE(hold_back_entry("holder", cmd::ShopCheckout{"gold_pack"}));
  remove_hold_back("holder", cmd::ShopCheckout{"mushrooms_10"});
  EXPECT_EQ(hold_back_duration(0), std::chrono::seconds(600));
  EXPECT_EQ(hold_back_duration(1), std::chrono::seconds(1200));
  // The wait doubles from 600 seconds: 600 * 2^5 = 19200, while 600 * 2^6 = 38400 is capped at
  // 21600. The cap must also hold for huge counts, where a plain shift would be undefined.
  EXPECT_EQ(hold_back_duration(5), std::chrono::seconds(19200));
  EXPECT_EQ(hold_back_duration(6), std::chrono::seconds(21600));
  EXPECT_EQ(hold_back_duration(4000000000u), std::chrono::seconds(21600));
}

TEST(CommandKeysTest, HourlySendLogDropsOldInstants) {
  const auto now = Clock::now() + std::chrono::hours(2);
  for (int k = 0; k < 3; ++k)
    note_request_sent_at("https://send.test/", "Sender", now - std::chrono::minutes(61));
  for (int k = 0; k < 10; ++k)
    note_request_sent_at("https://send.test/", "Sender", now - std::chrono::minutes(59));
  // Of 13 noted sends the three that are 61 minutes old drop out, and the differently spelled
  // address and name still find the other ten.
  EXPECT_EQ(last_command_send_at("https://SEND.test", "sender", now), 10u);
  EXPECT_EQ(last_command_send_at("https://send.test/", "nobody", now), 0u);
}

}  // namespace
}  // namespace tovik_sf_core::wire
