// The black market: the judgement of every offer, the choice, the Book's file form and its
// atomic replacement, and the module's reads, pauses and purchases.

#include "app/bot/daily/black_market.hpp"

#include <date/tz.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <csignal>
#include <fstream>

#include "app/bot/engine/module_run.hpp"
#include "app/bot/registries/registries.hpp"
#include "app/files/atomic_file.hpp"
#include "app/files/file_names.hpp"
#include "tests/support/bot_day.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/port_day.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace bm = tovik_sf_lib::bot::black_market;
namespace cmd = tovik_sf_core::command::cmd;
namespace gs = tovik_sf_core::gamestate;
using Goods = gs::BlackMarketGoods::Kind;
using Currency = gs::BlackMarketCurrency::Kind;
using Kind = bm::PurchaseReason::Kind;
using tovik_sf_core::GameError;

// The one key ties the fixture's character, the registry and the Book's file together, so a test
// can seed or read back what the module keeps under it.
constexpr char kMarketKey[] = "https://s1.sfgame.net/|Anna";

// Builds an offer holding one thing at one price, active and not yet bought out of a limit of one,
// so a test that raises bought to 1 gets a sold-out offer. The mixed shelf is the default because
// most cases are about the contents and the price rather than the shelf.
gs::BlackMarketOffer market_offer(Goods goods, std::uint64_t amount, Currency currency, std::uint64_t price,
                                  std::string category = bm::kMixedShelf) {
  gs::BlackMarketOffer offer;
  // The identifier is made from the goods and the price alone. Two offers that differ just in
  // amount, currency or shelf share it, so offers a test tells apart by product_id need different
  // goods or prices.
  offer.identifier = "offer-" + std::to_string(static_cast<int>(goods)) + "-" + std::to_string(price);
  offer.internal_identifier = "int";
  offer.category = std::move(category);
  offer.content = {{{goods, {}}, amount}};
  offer.cost = {{{currency, {}}, price}};
  offer.bought = 0;
  offer.limit = 1;
  offer.active = true;
  return offer;
}

// The permissive baseline: every switch is on, the mushroom guard agrees, the bag has room, and
// both the weekly cap and the coin balance are 100. A refusal in a test therefore comes from the
// offer itself or from what the case changed.
bm::BlackMarketSituation market_situation() {
  bm::BlackMarketSituation s;
  s.may_spend_mushrooms = [](std::uint32_t) { return true; };
  s.week_cap = 100;
  s.lucky_coins = 100;
  s.main_attribute = bm::MainAttribute::Intelligence;
  s.potions = s.lucky_coin_offers = s.hourglasses_for_mushrooms = s.skips_with_hourglasses = true;
  s.free_bag_slot = true;
  return s;
}

// Runs each offer alone against a fresh baseline with the case's change applied, and checks both
// the structured reason and the sentence made from it. Where an offer breaks several rules, the
// expected reason also pins the order in which the rules are tried.
TEST(BlackMarket, Judgement) {
  using Change = std::function<void(bm::BlackMarketSituation&)>;
  // Leaves the baseline alone, for cases whose result depends on nothing but the offer.
  const Change none = [](auto&) {};
  struct Case {
    gs::BlackMarketOffer offer;
    Change change;
    bm::PurchaseReason reason;
    std::string text;
  };
  // Breaks two rules at once, the shelf and the number of things inside. The expected ShelfRefused
  // shows that the shelf is judged before the contents.
  auto two_things = market_offer(Goods::Metal, 1, Currency::Mushrooms, 5, "BlackMarketWorldboss");
  two_things.content.push_back(two_things.content.front());
  // The same double contents on the mixed shelf, where the shelf no longer hides the refusal for
  // them.
  auto mixed_two = market_offer(Goods::Metal, 1, Currency::Mushrooms, 5);
  mixed_two.content.push_back(mixed_two.content.front());
  auto two_prices = market_offer(Goods::Metal, 1, Currency::LuckyCoins, 5);
  two_prices.cost.push_back(two_prices.cost.front());
  auto sold_out = market_offer(Goods::Metal, 1, Currency::LuckyCoins, 5);
  sold_out.bought = 1;
  // Copied from the sold-out offer, so it is both inactive and bought. The expected NotOnOffer
  // shows that the active flag is looked at before the purchase count.
  auto inactive = sold_out;
  inactive.active = false;
  auto unknown_currency = market_offer(Goods::Metal, 1, Currency::Unknown, 5);
  // Limits come in pairs around the edge. With 70 spent, a price of 30 reaches the cap of 100
  // exactly and passes, while 31 would make 101. Of 100 coins, paying 60 leaves the reserve of 40
  // and passes, while 61 leaves 39. A stock of 49 hourglasses still allows buying and 50 does not,
  // and for 5 mushrooms 10 hourglasses are enough but 9 are not. A full bag stops a potion
  // whichever of the two currencies pays for it.
  const std::vector<Case> cases = {
      {two_things,
       none,
       {Kind::ShelfRefused, "world boss offers are not bought: catalysts are worth more in the fight"},
       "world boss offers are not bought: catalysts are worth more in the fight"},
      {mixed_two, none, {Kind::Refused, "contains more than one thing"}, "contains more than one thing"},
      {two_prices, none, {Kind::NoSinglePrice}, "the price is not a single amount"},
      {market_offer(Goods::StrengthPotion, 1, Currency::Mushrooms, 5),
       none,
       {Kind::Refused, "a potion this character does not use"},
       "a potion this character does not use"},
      {market_offer(Goods::LifePotion, 1, Currency::LuckyCoins, 5),
       none,
       {Kind::Refused, "a potion this character does not use"},
       "a potion this character does not use"},
      {market_offer(Goods::ConstitutionPotion, 1, Currency::Mushrooms, 5),
       [](auto& s) { s.free_bag_slot = false; },
       {Kind::NoBagSlot},
       "no free slot in the bag"},
      {market_offer(Goods::ConstitutionPotion, 1, Currency::LuckyCoins, 5),
       [](auto& s) { s.free_bag_slot = s.potions = false; },
       {Kind::NoBagSlot},
       "no free slot in the bag"},
      {market_offer(Goods::ConstitutionPotion, 1, Currency::Mushrooms, 5),
       [](auto& s) { s.potions = false; },
       {Kind::Refused, "potions are switched off"},
       "potions are switched off"},
      {market_offer(Goods::Hourglasses, 10, Currency::Mushrooms, 5), none, {Kind::WillBuy}, "will be bought"},
      {market_offer(Goods::Hourglasses, 9, Currency::Mushrooms, 5),
       none,
       {Kind::Refused, "too few hourglasses for the mushrooms"},
       "too few hourglasses for the mushrooms"},
      {market_offer(Goods::Hourglasses, 10, Currency::Mushrooms, 5),
       [](auto& s) { s.hourglasses = 49; },
       {Kind::WillBuy},
       "will be bought"},
      {market_offer(Goods::Hourglasses, 10, Currency::Mushrooms, 5),
       [](auto& s) { s.hourglasses = 50; },
       {Kind::HourglassStock, {}, 50, 50},
       "50 hourglasses left, bought only below 50"},
      {market_offer(Goods::Hourglasses, 10, Currency::Mushrooms, 5),
       [](auto& s) { s.skips_with_hourglasses = false; },
       {Kind::Refused, "quests are not skipped with hourglasses, so they would only pile up"},
       "quests are not skipped with hourglasses, so they would only pile up"},
      {market_offer(Goods::Metal, 1, Currency::Mushrooms, 5),
       none,
       {Kind::Refused, "only potions and hourglasses are bought for mushrooms"},
       "only potions and hourglasses are bought for mushrooms"},
      {market_offer(Goods::Metal, 1, Currency::LuckyCoins, 5), none, {Kind::WillBuy}, "will be bought"},
      {market_offer(Goods::Unknown, 1, Currency::LuckyCoins, 5),
       none,
       {Kind::Refused, "contents this version does not know"},
       "contents this version does not know"},
      {unknown_currency,
       none,
       {Kind::Refused, "paid in a currency this version does not know"},
       "paid in a currency this version does not know"},
      {inactive, none, {Kind::NotOnOffer}, "not on offer"},
      {sold_out, none, {Kind::BoughtThisWeek}, "already bought this week"},
      {market_offer(Goods::IntelligencePotion, 1, Currency::Mushrooms, 30),
       [](auto& s) { s.spent_week = 70; },
       {Kind::WillBuy},
       "will be bought"},
      {market_offer(Goods::IntelligencePotion, 1, Currency::Mushrooms, 31),
       [](auto& s) { s.spent_week = 70; },
       {Kind::WeeklyCap, {}, 70, 100, 31},
       "31 mushrooms would pass the weekly cap (70 of 100 used this black market week)"},
      {market_offer(Goods::IntelligencePotion, 1, Currency::Mushrooms, 1),
       [](auto& s) { s.week_cap = 0; },
       {Kind::WeeklyCap, {}, 0, 0, 1},
       "1 mushrooms would pass the weekly cap (0 of 0 used this black market week)"},
      {market_offer(Goods::IntelligencePotion, 1, Currency::Mushrooms, 8),
       [](auto& s) { s.may_spend_mushrooms = [](std::uint32_t) { return false; }; },
       {Kind::MushroomGuard, {}, 8},
       "8 mushrooms would break the reserve or the spending limit"},
      {market_offer(Goods::Metal, 1, Currency::LuckyCoins, 60),
       [](auto& s) { s.lucky_coin_reserve = 40; },
       {Kind::WillBuy},
       "will be bought"},
      {market_offer(Goods::Metal, 1, Currency::LuckyCoins, 61),
       [](auto& s) { s.lucky_coin_reserve = 40; },
       {Kind::LuckyCoinReserve, {}, 100, 61, 40},
       "61 lucky coins would leave fewer than the reserve of 40 (100 now)"},
  };
  for (const auto& c : cases) {
    // Built anew for every case, because the change edits it in place and would otherwise leak
    // into the cases after it.
    auto s = market_situation();
    c.change(s);
    const auto decisions = bm::judge_black_market_offers(std::span(&c.offer, 1), s);
    // An assertion that stops the test, since the next lines index the first decision.
    ASSERT_EQ(decisions.size(), 1u);
    // The reason is compared with its numbers, so a right kind with wrong figures fails too. The
    // expected text labels the case in the failure message.
    EXPECT_EQ(decisions[0].reason, c.reason) << c.text;
    EXPECT_EQ(bm::purchase_reason_text(decisions[0].reason), c.text);
  }
  // No offers give no decisions, rather than an entry saying that nothing was found.
  EXPECT_TRUE(bm::judge_black_market_offers({}, market_situation()).empty());
}

// The inputs are listed against the expected preference, so a choice that merely took the first
// offer would fail.
TEST(BlackMarket, ChoiceOrderAndTexts) {
  const auto potion = market_offer(Goods::ConstitutionPotion, 1, Currency::Mushrooms, 5);
  const auto glasses_coins = market_offer(Goods::Hourglasses, 20, Currency::LuckyCoins, 5);
  const auto glasses_mush = market_offer(Goods::Hourglasses, 20, Currency::Mushrooms, 5);
  const auto metal_coins = market_offer(Goods::Metal, 300, Currency::LuckyCoins, 7);
  const auto other = market_offer(Goods::Wood, 3, Currency::LuckyCoins, 7, "BlackMarketContraband");
  const std::vector<gs::BlackMarketOffer> first = {other, glasses_coins, potion};
  auto decisions = bm::judge_black_market_offers(first, market_situation());
  EXPECT_EQ(decisions.back().offer.category, "BlackMarketContraband");  // the mixed shelf first
  // The potion wins although it stands last in the input and the hourglasses cost coins, so
  // potions come before hourglasses.
  EXPECT_EQ(bm::choose_black_market_purchase(decisions)->offer, potion);
  const std::vector<gs::BlackMarketOffer> second = {glasses_mush, metal_coins};
  decisions = bm::judge_black_market_offers(second, market_situation());
  // Both offers would be bought. The metal paid in lucky coins is preferred to the hourglasses
  // paid in mushrooms, again against the input order.
  EXPECT_EQ(bm::choose_black_market_purchase(decisions)->offer, metal_coins);
  // With no decisions the choice is an empty optional, which callers must test before reading the
  // offer.
  EXPECT_FALSE(bm::choose_black_market_purchase({}));

  // A potion is named without its amount, whereas goods that are counted lead with it, as in 300
  // metal.
  EXPECT_EQ(bm::black_market_offer_name(potion), "the constitution potion");
  EXPECT_EQ(bm::black_market_offer_name(metal_coins), "300 metal");
  EXPECT_EQ(
      bm::black_market_offer_name(market_offer(Goods::GuildTournamentTickets, 2, Currency::LuckyCoins, 1)),
      "2 Hellevator key cards");
  EXPECT_EQ(bm::black_market_price_text(potion.cost), "5 mushrooms");
  EXPECT_EQ(bm::black_market_price_text(metal_coins.cost), "7 lucky coins");
  // An empty cost list takes the same wording as a price that is not a single amount, so the text
  // needs no guard from its caller.
  EXPECT_EQ(bm::black_market_price_text({}), "no single price");
  EXPECT_EQ(bm::shelf_rule_text("Elsewhere"), "a black market shelf this version does not know");
  EXPECT_EQ(bm::main_attribute_of(tovik_sf_core::command::Class::DemonHunter), bm::MainAttribute::Dexterity);
}

// Covers the Book's text both ways, then its place on disk: the encoded file name, the takeover of
// an older name and the handling of a file that cannot be parsed.
TEST(BlackMarket, BookFileForm) {
  // Absent instants are written as null rather than left out, and a negative instant is kept as it
  // is. The exact string fixes the order of the keys as well.
  EXPECT_EQ(bm::serialise_book({std::int64_t{1700}, 80, std::nullopt, std::int64_t{-5}}),
            R"({"week_end":1700,"spent":80,"next_read":null,"quiet_until":-5})");
  // Reading is lenient about what is missing and strict about what is wrong. Absent or null fields
  // take their defaults, unknown keys are skipped and the order of keys is free. A negative
  // amount, a repeated key, text after the object or a wrong type refuses the whole Book instead
  // of giving half of one.
  const struct {
    std::string text;
    std::optional<bm::Book> book;
  } cases[] = {
      {R"({"spent":7})", bm::Book{{}, 7, {}, {}}},
      {R"({"quiet_until":3,"x":[1],"week_end":null})", bm::Book{{}, 0, {}, 3}},
      {R"({"spent":-1})", std::nullopt},
      {R"({"spent":1,"spent":2})", std::nullopt},
      {R"({"spent":1} {})", std::nullopt},
      {R"({"next_read":"soon"})", std::nullopt},
      {"{", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(bm::parse_book(c.text), c.book) << c.text;

  tovik_sf_test::TempDir dir;
  bm::BlackMarketBooks books(tovik_sf_lib::files::fixed_data_folder(dir.path()));
  const auto path = *books.book_path("Srv|Ann Lee");
  EXPECT_EQ(path.filename(), tovik_sf_lib::files::encode("Srv|Ann Lee") + ".json");
  // An old-named Book is carried over; the old file stays.
  std::filesystem::create_directories(dir.path() / "black-market");
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // next line reads the Book.
  std::ofstream(dir.path() / "black-market" / "Srv_Ann_Lee.json") << R"({"spent":9})";
  // This read is what carries the Book over: it returns the old amount and leaves a file under the
  // encoded name, as the next check shows.
  EXPECT_EQ(books.black_market_book("Srv|Ann Lee").spent, 9u);
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "black-market" / "Srv_Ann_Lee.json"));
  // A torn Book is kept aside and the default is used.
  std::ofstream(*books.book_path("other")) << R"({"spent":)";
  // The caller gets a default Book instead of an error, and the unreadable text stays beside it
  // under the added ending for a person to look at.
  EXPECT_EQ(books.black_market_book("other"), bm::Book{});
  EXPECT_TRUE(std::filesystem::exists(books.book_path("other")->string() + ".bad"));
}

// Kills a process in the middle of a save and checks that the earlier contents survive. This holds
// if the new text goes to another file first and takes the real name in one step.
TEST(BlackMarket, AKillBeforeTheRenameKeepsTheOldBook) {
  tovik_sf_test::TempDir dir;
  bm::BlackMarketBooks books(tovik_sf_lib::files::fixed_data_folder(dir.path()));
  books.save_black_market_book("k", {{}, 50, {}, {}});
  // The save runs in a child, so the signal ends that process and not the test run.
  const pid_t child = ::fork();
  if (child == 0) {
    // Set after the fork, in the child's own copy of memory, so the parent's later file work is
    // not touched by the hook.
    tovik_sf_lib::files::atomic_file_hooks::before_rename = [] { ::raise(SIGKILL); };
    // If the hook did not fire, the child would go on to exit normally with 0, and the parent's
    // check for a death by signal would fail.
    books.save_black_market_book("k", {{}, 80, {}, {}});
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  // A new object on the same folder takes its Book from disk, not from anything the first object
  // may hold in memory.
  bm::BlackMarketBooks fresh(tovik_sf_lib::files::fixed_data_folder(dir.path()));
  // 50 is the amount saved before the fork; 80 would mean that the interrupted save had already
  // replaced the file.
  EXPECT_EQ(fresh.black_market_book("k").spent, 50u);
}

// A bot day in which the market is switched on and a potion can be bought: a weekly cap of 100
// mushrooms, 200 in hand with no minimum to keep, and room in the backpack. Tests script the
// answers, run the module and then look at the commands sent, the log and the Book.
struct MarketDay : tovik_sf_test::BotDay {
  explicit MarketDay(tovik_sf_test::FakeClock::SystemTime start = tovik_sf_test::FakeClock::default_start(),
                     const char* zone = "UTC")
      : tovik_sf_test::BotDay({.start = start, .zone = zone, .key = kMarketKey}) {
    config.black_market_enabled = true;
    config.black_market_max_mushrooms_week = 100;
    config.min_mushrooms = 0;
    session.state->character.mushrooms = 200;
    session.state->character.backpack.resize(3);
  }
  // Each call makes a new context over the same session, registry and clock. Calling it twice
  // therefore plays two successive runs of one day, with the first run's Book and catalogue still
  // in place.
  tovik_sf_lib::bot::ModuleResult run() {
    auto day = context();
    return bm::run_black_market(day);
  }
  // One mixed shelf that refreshes 48 hours after the fake clock's present time. The tests that
  // expect next_read at 48 hours plus 300 seconds count from this instant.
  gs::BlackMarket catalogue(std::vector<gs::BlackMarketOffer> offers) const {
    gs::BlackMarket market;
    gs::BlackMarketCategory mixed;
    mixed.identifier = bm::kMixedShelf;
    mixed.refresh_at =
        std::chrono::time_point_cast<std::chrono::nanoseconds>(clock.system_now()) + std::chrono::hours(48);
    market.categories = {mixed};
    market.offers = std::move(offers);
    return market;
  }
  // The catalogue answer, then a purchase answer with the given outcome.
  void script(gs::BlackMarket market, bool success, bool completed, std::uint32_t cost) {
    // The steps answer the commands in the order they are sent, so the catalogue must be queued
    // before the purchase. The market is captured by value because the step runs after this
    // function has returned.
    session.steps.push_back([market](gs::GameState& s) {
      s.black_market = market;
      return std::expected<void, GameError>{};
    });
    // The call itself succeeds whatever the outcome. Whether the purchase worked is told by the
    // two flags of the shop's answer, which is how a test gets an answer that arrived without
    // confirming anything.
    session.steps.push_back([=](gs::GameState& s) {
      s.last_shop_answer = gs::ShopAnswer{success, completed, std::string("42"), std::nullopt};
      // Mushrooms leave the character just when the shop both accepted and completed the purchase,
      // so the balance the module logs afterwards agrees with the outcome.
      if (success && completed) s.character.mushrooms -= cost;
      return std::expected<void, GameError>{};
    });
  }
  // Whole seconds since the epoch, the unit in which the Book keeps its instants.
  std::int64_t now() const {
    return std::chrono::floor<std::chrono::seconds>(clock.system_now()).time_since_epoch().count();
  }
  // Returns the raw text on disk, so a test can check what was really written without going
  // through the parser.
  std::string book_file() {
    std::ifstream in(*regs.black_market.book_path(kMarketKey));
    return {std::istreambuf_iterator<char>(in), {}};
  }
};

// The shelf restocks an hour after the catalogue came, whatever the clocks do in between: the
// known catalogue is judged until that instant and read anew after it.
TEST(BlackMarket, TheRestockIsAnHourAfterTheReceiptAcrossAChangeOfTheClocks) {
  using namespace std::chrono;
  using LocalDateTime = tovik_sf_core::LocalDateTime;
  // Builds a wall clock time without a zone, so times that are skipped or shown twice can be
  // written down as they stand.
  const auto berlin = [](local_days day, minutes at) { return LocalDateTime(day) + at; };
  // The run at 01:00Z in autumn tells the two readings of 02:30 apart: the first showing is 00:30Z
  // and has passed, the second would be 01:30Z and has not. In spring the runs at 01:15Z and
  // 01:35Z stand on either side of the restock at 01:30Z.
  const struct {
    const char* name;
    LocalDateTime received;  // Berlin wall clock
    sys_seconds now;         // when the module runs
    bool reads;              // the restock has passed
  } cases[] = {
      // 01:30 CET is 00:30Z; the clocks skip 02:00-03:00, so the restock is 03:30 CEST (01:30Z).
      {"spring, before the restock", berlin(local_days{2024y / March / 31}, 90min),
       sys_days{2024y / March / 31} + 75min, false},
      {"spring, after it", berlin(local_days{2024y / March / 31}, 90min),
       sys_days{2024y / March / 31} + 95min, true},
      // 01:30 CEST is 23:30Z; the restock is 02:30 CEST (00:30Z), the first of the two 02:30s.
      {"autumn, after the restock", berlin(local_days{2024y / October / 27}, 90min),
       sys_days{2024y / October / 27} + 60min, true},
      {"autumn, before it", berlin(local_days{2024y / October / 27}, 90min),
       sys_days{2024y / October / 27} + 20min, false},
      // Received in the hour shown twice, read as its first showing (00:30Z): the restock is 01:30Z.
      {"autumn, received in the repeated hour", berlin(local_days{2024y / October / 27}, 150min),
       sys_days{2024y / October / 27} + 120min, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The day's zone must be Berlin, because the receipt is handed over as a Berlin wall clock
    // time and becomes an instant through that zone.
    MarketDay day(time_point_cast<tovik_sf_test::FakeClock::SystemTime::duration>(c.now), "Europe/Berlin");
    std::optional<gs::BlackMarket> market;
    std::optional<gs::ShopAnswer> answer;
    // The restock is given as 3600 seconds after the receipt. The lists of articles are empty, so
    // no purchase comes into the case.
    gs::BlackMarket::parse(
        market, answer,
        R"({"catalog":{"categories":[{"identifier":"BlackMarketMixed","refreshAtInSeconds":3600,)"
        R"("articleList":[]}],"articles":[]}})",
        c.received);
    ASSERT_TRUE(market);
    day.session.state->black_market = market;
    ASSERT_TRUE(day.run());
    // Looks for a catalogue request among the commands sent, as that is the sign that the known
    // catalogue was no longer taken as current.
    const bool read = std::any_of(day.session.sent.begin(), day.session.sent.end(), [](const auto& sent) {
      return sent.kind() == tovik_sf_core::command::CommandKind::ShopCatalog;
    });
    EXPECT_EQ(read, c.reads);
  }
}

TEST(BlackMarket, NothingSwitchedOnOnlySaysSoOnceAnHour) {
  MarketDay day;
  // The other two switches stay at the fixture's values, which the expected sentence shows to be
  // off.
  day.config.black_market_potions = false;
  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::black_market"});
  ASSERT_TRUE(day.run());
  // The clock has not moved since the first run, so this one falls within the same hour and must
  // stay silent.
  ASSERT_TRUE(day.run());
  EXPECT_EQ(
      logs.count("Black market: switched on, but neither potions, lucky coin offers nor hourglasses are, "
                 "so there is nothing to buy"),
      1u);
  // With nothing to buy, even the catalogue is not asked for.
  EXPECT_TRUE(day.session.sent.empty());
}

TEST(BlackMarket, AFailedReadPausesSixHours) {
  MarketDay day;
  // The call succeeds but the shop's answer reports a failure with a message, which the log line
  // must pass on.
  day.session.steps.push_back([](gs::GameState& s) {
    s.last_shop_answer = gs::ShopAnswer{false, false, std::nullopt, std::string("maintenance")};
    return std::expected<void, GameError>{};
  });
  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::black_market"});
  ASSERT_TRUE(day.run());
  EXPECT_TRUE(logs.contains(
      "Black market: could not read the offers (the shop said: maintenance). Asking again in 6 hours."));
  // One second short of the pause: the count of commands stays at one.
  day.clock.advance(std::chrono::hours(6) - std::chrono::seconds(1));
  ASSERT_TRUE(day.run());
  EXPECT_EQ(day.session.sent.size(), 1u);
  // At exactly six hours the pause is over, so its end belongs to the time when asking is allowed.
  day.clock.advance(std::chrono::seconds(1));
  // This time the call itself fails. The run still has to return a value, so a server error here
  // does not end the day's work.
  day.session.steps.push_back(
      [](gs::GameState&) { return std::unexpected(GameError::server_error("busy")); });
  ASSERT_TRUE(day.run());
  EXPECT_EQ(day.session.sent.size(), 2u);
}

TEST(BlackMarket, AConfirmedPurchaseIsBookedAndTheNextRunJudgesTheSameCatalogue) {
  MarketDay day;
  // The week ends in an hour with 50 already spent, so the purchase of 30 must add up to 80 within
  // the same week and not start a new count.
  day.regs.black_market.save_black_market_book(kMarketKey, {day.now() + 3600, 50, {}, {}});
  const auto potion = market_offer(Goods::ConstitutionPotion, 1, Currency::Mushrooms, 30);
  day.script(day.catalogue({potion}), true, true, 30);
  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::black_market", "tovik_sf_lib::bot::diag"});
  ASSERT_TRUE(day.run());
  // The catalogue and the checkout go out in one run; the second command is examined next.
  ASSERT_EQ(day.session.sent.size(), 2u);
  EXPECT_EQ(day.session.sent[1].get_if<cmd::ShopCheckout>()->product_id, potion.identifier);
  // A purchase leaves week_end as it was. The next read is six hours off (21600 seconds), and a
  // confirmed purchase sets no pause.
  EXPECT_EQ(day.book_file(), fmt::format(R"({{"week_end":{},"spent":80,"next_read":{},"quiet_until":null}})",
                                         day.now() + 3600, day.now() + 21600));
  EXPECT_TRUE(
      logs.contains("Black market: bought the constitution potion for 30 mushrooms. Mushrooms 200 before, "
                    "170 after; 80 of 100 used this black market week. Order 42."));
  EXPECT_TRUE(logs.contains("module=black_market amount=30 balance=200->170"));
  // Bought out now: the week is done and the shelf is read again after its refresh.
  ASSERT_TRUE(day.run());
  // Still the two commands of the first run, so the known catalogue was judged again without a
  // request.
  EXPECT_EQ(day.session.sent.size(), 2u);
  // With nothing left to buy, the next read moves from six hours to five minutes after the shelf's
  // refresh: 172800 + 300 seconds from now.
  EXPECT_EQ(day.regs.black_market.black_market_book(kMarketKey).next_read, day.now() + 48 * 3600 + 300);
}

TEST(BlackMarket, AnUnconfirmedPurchasePausesAndForgetsTheCatalogue) {
  MarketDay day;
  // Accepted but not completed: the answer arrives without an error and yet must not count as a
  // purchase.
  day.script(day.catalogue({market_offer(Goods::Metal, 100, Currency::LuckyCoins, 10)}), true, false, 0);
  day.config.black_market_lucky_coin_offers = true;
  // The lucky coins are kept with the wheel, not with the character, so the balance has to be set
  // there.
  day.session.state->specials.wheel.lucky_coins = 500;
  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::black_market"});
  ASSERT_TRUE(day.run());
  EXPECT_TRUE(
      logs.contains("Black market: buying 100 metal for 10 lucky coins did not work (the shop did not "
                    "confirm it). Not trying again for 6 hours."));
  // The kept catalogue is gone, so a later run has to read the shelf again before it judges
  // anything.
  EXPECT_FALSE(day.regs.black_market.black_market_offers(kMarketKey, &*day.session.state));
  // The pause is stored in the Book, as 21600 seconds from now.
  EXPECT_EQ(day.regs.black_market.black_market_book(kMarketKey).quiet_until, day.now() + 21600);
}

// A held purchase is neither a failure nor a success: no pause, no amount booked, and no turning
// to the next best offer. Once the state changes, the same purchase is tried again.
TEST(BlackMarket, AHeldPurchaseBuysNothingElseAndPausesNothing) {
  // On the port the module really sends through: the purchase's last answer left the world as it is.
  tovik_sf_test::PortDay day({.start = tovik_sf_test::FakeClock::default_start(), .key = kMarketKey});
  day.config.black_market_enabled = true;
  day.config.black_market_max_mushrooms_week = 100;
  day.config.min_mushrooms = 0;
  day.config.black_market_lucky_coin_offers = true;
  day.state().character.mushrooms = 200;
  day.state().character.backpack.resize(3);
  day.state().specials.wheel.lucky_coins = 500;
  const auto potion = market_offer(Goods::ConstitutionPotion, 1, Currency::Mushrooms, 30);
  const auto metal = market_offer(Goods::Metal, 100, Currency::LuckyCoins, 10);
  // Used just to build the catalogue. Both days begin at the same default start, so the shelf's
  // refresh lies 48 hours ahead for the port's day too.
  MarketDay shelves;
  const auto market = shelves.catalogue({potion, metal});
  day.state().black_market = market;  // as the purchase finds the world
  // The hold is taken while the catalogue is in the state, so that it matches the world the run
  // sees after its own read.
  day.session.hold(cmd::ShopCheckout{potion.identifier});
  // Removed again to make the run fetch the catalogue; the step below puts back the identical one,
  // and the world is then the same as when the hold was made.
  day.state().black_market.reset();
  day.session.steps.push_back([market](gs::GameState& s) {
    s.black_market = market;
    return std::expected<void, GameError>{};
  });
  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::black_market", "tovik_sf_lib::bot::diag"});
  ASSERT_TRUE(day.run(bm::run_black_market));
  // The potion is held back and the metal, which the 500 coins would pay for, is not bought in its
  // place.
  ASSERT_EQ(day.session.sent.size(), 1u);  // the catalogue
  EXPECT_FALSE(logs.contains("did not work"));
  // No intent is logged either, since a purchase that is not sent must not look like one that was
  // begun.
  EXPECT_FALSE(logs.contains("(intent)"));
  const auto book = day.regs.black_market.black_market_book(kMarketKey);
  EXPECT_FALSE(book.quiet_until);
  EXPECT_EQ(book.spent, 0u);
  // The catalogue stays current, and once the world moves the next run asks for the same offer, not
  // the metal.
  day.state().character.backpack.resize(4);
  // The fourth backpack slot has changed the state, so the hold no longer applies. No further
  // catalogue request goes out, which leaves the checkout as the second command.
  ASSERT_TRUE(day.run(bm::run_black_market));
  ASSERT_EQ(day.session.sent.size(), 2u);
  EXPECT_EQ(day.session.sent[1].get_if<cmd::ShopCheckout>()->product_id, potion.identifier);
}

// A price of 30 against a cap of 20 can fit in no part of the week, so the module waits for the
// shelf to change instead of asking every six hours.
TEST(BlackMarket, TheWeeklyCapEndsTheWeekWithItsNote) {
  MarketDay day;
  day.config.black_market_max_mushrooms_week = 20;
  // A purchase answer is queued although none should be used; the single command sent shows that
  // the checkout was not tried.
  day.script(day.catalogue({market_offer(Goods::ConstitutionPotion, 1, Currency::Mushrooms, 30)}), true, true,
             30);
  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::black_market"});
  ASSERT_TRUE(day.run());
  EXPECT_EQ(day.session.sent.size(), 1u);
  EXPECT_TRUE(
      logs.contains("Black market: nothing more to buy this week (the constitution potion: 30 mushrooms "
                    "would pass the weekly cap (0 of 20 used this black market week)). Looking again when "
                    "the offers change, Wed 03.01. 00:00."));
  // The note names the refresh itself, 48 hours on, while the Book holds an instant 300 seconds
  // later.
  EXPECT_EQ(day.regs.black_market.black_market_book(kMarketKey).next_read, day.now() + 48 * 3600 + 300);
}

}  // namespace
