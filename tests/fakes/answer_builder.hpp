#pragma once
// Game answers for the fakes and the tests, written in the game's own "key:value&..." form: a
// synthetic full login from the answer layouts, and `AnswerBuilder` for the parts one test needs
// (the character's tavern, quests, tasks, expeditions and purse). Times are server stamps in
// seconds; without a "timestamp" part the state reads them as local times of the pinned zone.

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovik_sf_test {

inline std::string number_list(std::size_t count,
                               std::initializer_list<std::pair<std::size_t, std::int64_t>> set = {}) {
  std::vector<std::int64_t> n(count, 0);
  for (auto [i, v] : set)
    n[i] = v;
  return fmt::format("{}", fmt::join(n, "/"));
}

// An item of the bag, the worn items or the shops: wire type, model, socket (0 none, 1 empty,
// 10-40 a gem) and price; an item's gem has the power 20.
inline std::string socketed_item(std::int64_t type, std::int64_t sub, std::int64_t socket,
                                 std::int64_t price) {
  return number_list(19, {{0, type},
                          {1, socket},
                          {3, sub},
                          {7, 1},
                          {10, type == 12 ? 0 : 10},
                          {13, price},
                          {16, socket >= 10 ? 20 : 0}});
}

// One item group: wire type, sub type (model), price and a first attribute.
inline std::string item_group(std::int64_t type, std::int64_t sub, std::int64_t attr_kind = 1,
                              std::int64_t attr = 10) {
  return number_list(19, {{0, type}, {3, sub}, {7, attr_kind}, {10, attr}, {13, 500}, {14, 2}, {17, 3}});
}

inline std::string items(std::initializer_list<std::pair<std::int64_t, std::int64_t>> kinds) {
  std::string out;
  for (auto [type, sub] : kinds) {
    if (!out.empty()) out += "/";
    out += item_group(type, sub);
  }
  return out;
}

// `stamp` is the server's time now; times in the answer lie an hour after it.
inline std::string full_login_answer(std::int64_t stamp) {
  const auto t = stamp + 3600;
  std::string a;
  auto add = [&](std::string_view key, const std::string& value) {
    if (!a.empty()) a += "&";
    a += fmt::format("{}:{}", key, value);
  };
  add("timestamp", fmt::format("{}", stamp));
  add("serverversion", "2022");
  add("ownplayername", "Tovik");
  add("owndescription", "A$+B$cC");
  add("ownplayersavecharacter", number_list(45, {{0, 77},   {1, 4711}, {3, 0x10000 + 250},
                                                 {4, 1000}, {5, 2000}, {6, 300},
                                                 {7, 42},   {8, 3},    {9, 1205},
                                                 {11, 2},   {16, 1},   {18, 4},
                                                 {19, 1},   {20, 9},   {21, 0x12303},
                                                 {23, 900}, {24, 50},  {25, 90},
                                                 {26, 20},  {28, 15},  {29, t},
                                                 {30, 100}, {31, 101}, {32, 102},
                                                 {33, 103}, {34, 104}, {35, 5},
                                                 {40, 1}}));
  add("ownplayersavepotions", number_list(10, {{1, 16}, {2, 7}, {4, t}, {5, t}}));
  add("characterstatus",
      number_list(
          23,
          {{1, 1}, {2, 8}, {3, t}, {5, 11}, {6, 6000}, {7, 3}, {8, 4}, {9, t}, {20, t}, {21, t}, {22, t}}));
  add("adventure",
      "0/0/" + number_list(
                   21, {{2, -12}, {3, 5}, {4, 600}, {5, 10}, {6, 20}, {9, -3}, {10, 21}, {16, -1}, {17, 2}}));
  add("questofferitems", items({{1, 1001}, {6, 3}, {0, 0}}));
  add("backpack", items({{6, 1}, {0, 0}, {12, 16}, {15, 31}, {16, 33}, {11, 20}, {17, 4}}));
  add("ownplayersaveequipment",
      items({{6, 1}, {3, 2}, {5, 3}, {4, 4}, {8, 5}, {7, 6}, {9, 7}, {10, 8}, {1, 9}, {2, 10}}));
  add("dummieequipment", items({{6, 11}, {3, 12}}));
  add("storeitemsshakes", items({{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}}));
  add("storeitemsfidget", items({{7, 1}, {8, 2}, {9, 3}, {10, 4}, {12, 5}, {15, 21}}));
  add("itemlevelshop", "250");
  add("arcanetoilet", fmt::format("3/40/{}/1000", t));
  add("toiletstate", "1/2/4");
  add("dice", fmt::format("{}/9", t));
  add("wheel", fmt::format("0/1/{}", t));
  add("events", fmt::format("0/{}/0/0/{}/0/0/0", (1 << 2) | (1 << 19), t));
  add("arena", fmt::format("{}/7/101/102/103", t));
  add("charactergroup", fmt::format("12/13/{}/2/8/{}", t, t));
  add("owngroupname", "Wolves");
  add("owngrouprank", "17");
  add("skipallow", "1");
  add("wagesperhour", "1234");
  add("dragongoldbonus", "55");
  add("usersettings", "de/0/0/0/a");
  add("friendlist", "5,Ann,,12,1;6,Bob,Guild,7,-1;");
  add("maxrank", "120000");
  add("maxrankgroup", "9000");
  add("maxrankFortress", "8000");
  add("maxrankPets", "7000");
  add("maxrankUnderworld", "6000");
  add("inboxcapacity", "100");
  add("messagelist", fmt::format("1,Ann,1,Hello$Cworld,{};2,Guild,0,5,{}", t, t));
  add("combatloglist", fmt::format("9,Bob,1,0,{};10,Eve,0,16,{}", t, t));
  add("newslist", fmt::format("1,Update,{}", t));
  add("owntower", number_list(476, {{3, 200},
                                    {7, 10},
                                    {151, 201},
                                    {155, 11},
                                    {299, 202},
                                    {303, 12},
                                    {146, 2},
                                    {147, 3},
                                    {448, 10},
                                    {449, 5},
                                    {459, 1000},
                                    {463, 50},
                                    {467, t},
                                    {468, 2},
                                    {469, t},
                                    {471, 3},
                                    {475, 9}}));
  add("companionequipment", items({{6, 1}}) + "/" + number_list(171) + "/" + items({{3, 2}}) + "/" +
                                number_list(171) + "/" + items({{1, 1003}}) + "/" + number_list(171));
  add("underworldprice", number_list(30, {{0, 3600}, {1, 100}, {2, 50}}));
  add("underworldupgradeprice", "2/300/20/3/400/30/4/500/40");
  add("Arenarank", "4242");
  add("smith", fmt::format("7/{}", t));
  add("petsrank", "55");
  add("maxpetlevel", "200");
  add("petsdefensetype", "3");
  add("fortresswalllevel", "12");
  add("fortresspricereroll", "99");
  add("woodperhournextlevel", "500");
  add("stoneperhournextlevel", "400");
  add("maxupgradelevel", "20");
  add("fortressGroupPrice", "3600/1000/200/100");
  add("singleportalenemylevel", "260");
  add("gtrank", "3/50");
  add("gtdailypoints", "120");
  add("gtbracketlist", "1/2/3");
  add("gtrankingmax", "999");
  add("gtraidparticipants", "Ann/1/Bob/2");
  add("webshopid", "abc$r 123456 ");
  add("legendaries", "AAAAAA");
  add("iadungeontime", fmt::format("6/{}/{}/{}", t - 7200, t, t + 3600));
  add("iadungeon", number_list(48, {{1, 2},
                                    {2, 800},
                                    {3, 900},
                                    {4, 1000},
                                    {5, 1},
                                    {11, 20005},
                                    {42, 3},
                                    {8, 102},
                                    {14, 10002},
                                    {45, 2},
                                    {15, 1},
                                    {17, 4},
                                    {18, 9},
                                    {19, 1004},
                                    {20, 1},
                                    {25, 4},
                                    {22, -7},
                                    {39, 5}}));
  add("iadungeonstats", "1/2/3/400/5");
  add("iadungeonstatstotal", "6/7/8/9/1000");
  add("iadungeonsoulstones", "3/1/5/40/2/1/0/0/0/0/0/0/0/0/0/0/0/0/7/130/9/-1/4/26");
  add("iadungeon20cost", "12");
  add("iamerchant", "1/10020/3/105/20001/7");
  add("iapendingitems", "1/" + items({{6, 1}}));
  add("otherplayername", "Rival");
  add("otherplayersavecharacter",
      number_list(70, {{1, 9001}, {3, 180}, {18, 5}, {20, 2}, {26, 4}, {66, 10100}}));
  add("otherplayerfriendstatus", "1");
  add("otherplayerfortressrank", "33");
  add("othergroupname", "Bears");
  add("othergrouprank", "4");
  add("othergroupmember", "x,y,z");
  return a;
}

}  // namespace tovik_sf_test

namespace tovik_sf_fake {

class AnswerBuilder {
 public:
  using Stamp = std::int64_t;

  // "characterstatus": what the character does, until when, and the tavern's beer and thirst.
  struct Status {
    enum class Action : std::uint8_t { Idle = 0, CityGuard = 1, Quest = 2 } action = Action::Idle;
    std::uint32_t action_value = 0;  // the guard's hours or the quest's index
    Stamp busy_until = 0;
    std::uint8_t beer_max = 10;
    std::uint32_t thirst = 6000;
    std::uint8_t beer_drunk = 0;
    std::uint64_t calendar_collected = 0;  // days collected so far
    Stamp calendar_next = 0;               // when the calendar may be opened again
  };
  struct Offer {
    std::uint32_t length = 600;
    std::uint32_t xp = 100;
    std::uint32_t silver = 100;
    std::uint8_t location = 1;
  };
  // One daily task: its number in the game's task list, progress, target and points.
  struct Task {
    std::int64_t number = 1;
    std::int64_t current = 0;
    std::int64_t target = 1;
    std::int64_t points = 10;
  };
  struct Chest {
    bool opened = false;
    std::uint32_t points = 0;
    std::vector<std::pair<std::int64_t, std::int64_t>> rewards{};  // reward number, amount
  };
  // One expedition offer: its target number, thirst seconds and two locations.
  struct Expedition {
    std::int64_t target = 21;
    std::uint32_t thirst = 600;
    std::uint8_t location_1 = 1, location_2 = 2;
  };

  // Any part, as the game writes it. The fake game server adds the session values and "resources"
  // itself: a login state or a scripted `state` carries neither.
  AnswerBuilder& add(std::string_view key, std::string_view value);
  AnswerBuilder& status(const Status& status);
  AnswerBuilder& quests(const std::array<Offer, 3>& offers);
  // "resources": mushrooms, silver, lucky coins and hourglasses.
  AnswerBuilder& resources(std::uint32_t mushrooms, std::uint64_t silver, std::uint32_t hourglasses = 0,
                           std::uint32_t coins = 0);
  AnswerBuilder& mushroom_skip(bool allowed);
  AnswerBuilder& daily_tasks(const std::vector<Task>& tasks, const std::array<Chest, 3>& chests);
  // "expeditions" with their offers, and "expeditionevent" running from `start` to `end`.
  AnswerBuilder& expeditions(const std::vector<Expedition>& offers, Stamp start, Stamp end);

  // The character save with its level and mount (number, end stamp).
  AnswerBuilder& character_save(std::uint16_t level, std::uint8_t mount = 0, Stamp mount_end = 0);
  // "fortress": building levels, the building going up (its number + 1) and the gem search.
  struct Fortress {
    std::array<std::int64_t, 12> levels{};
    std::int64_t upgrading = 0;
    Stamp upgrade_end = 0;
    Stamp free_reroll = 0;
    std::int64_t enemy = 0;
    std::int64_t gem_target = 0;
    Stamp gem_end = 0;
    Stamp gem_start = 0;
    std::int64_t hall_of_knights = 0;
  };
  AnswerBuilder& fortress(const Fortress& fortress);
  // "fortressunits": Soldier, Magician, Archer.
  AnswerBuilder& fortress_units(const std::array<std::int64_t, 3>& counts,
                                const std::array<std::int64_t, 3>& in_training = {});
  // "fortressstorage": per Wood, Stone, Experience the pit's figure, its limit and its rate; the
  // warehouse limits of Wood and Stone; when the figures were given.
  struct FortressStorage {
    std::array<std::int64_t, 3> last{};
    std::array<std::int64_t, 3> pit_limit{};
    std::array<std::int64_t, 2> store_limit{};
    std::array<std::int64_t, 3> per_hour{};
    Stamp updated = 0;
  };
  AnswerBuilder& fortress_storage(const FortressStorage& storage);
  // "fortressprice": (silver, wood, stone) per building, then the gem search's.
  struct Price {
    std::int64_t silver, wood, stone;
  };
  AnswerBuilder& fortress_prices(const std::array<Price, 12>& buildings, Price gem_search = {});

  // "owntower" and "underworldprice": building levels and (silver, souls) prices, the building going
  // up (its number + 1) until `upgrade_end`, what the pits hold and the day's lures.
  struct Underworld {
    std::array<std::int64_t, 10> levels{};
    std::array<std::pair<std::int64_t, std::int64_t>, 10> prices{};
    std::int64_t upgrading = 0;
    Stamp upgrade_end = 0;
    std::array<std::int64_t, 3> stored{};  // Souls, Silver, Thirst for Adventure
    std::int64_t lured_today = 0;
  };
  AnswerBuilder& underworld(const Underworld& underworld);
  // "ownpets": levels by pet number (1 to 100), every habitat explored, the arena opponent.
  struct Pets {
    std::vector<std::pair<std::size_t, std::int64_t>> levels;
    std::int64_t opponent = 0;
    std::int64_t opponent_pets = 0;
    Stamp next_free_battle = 0;
  };
  AnswerBuilder& pets(const Pets& pets);

  // "wheel": the day's paid turns and when the next free one comes.
  AnswerBuilder& wheel(std::uint32_t spins_today, Stamp next_free);
  // "dice": when the next free game comes and how many are left today; "dicestatus": the dice on the
  // table (0 for none) and "dicereward": the prize (a face, 1 to 6; none for 0) and its amount.
  AnswerBuilder& dice(Stamp next_free, std::uint8_t remaining,
                      const std::array<std::uint8_t, 5>& on_table = {},
                      std::pair<std::uint8_t, std::uint32_t> prize = {});
  // "idle": the Arena Manager's buildings by number (Seat first), the money, the runes and what a
  // sacrifice would give now; each building's price for 10, 25 and 100 levels is 10, 25 and 100 times
  // its price for one.
  struct IdleGame {
    std::array<std::uint32_t, 10> levels{};
    std::array<std::uint64_t, 10> upgrade_cost{};
    std::uint64_t money = 0;
    std::uint64_t runes = 0;
    std::uint64_t sacrifice_runes = 0;
    Stamp merchant_new_goods = 0;  // a real stamp: the game always sends one
  };
  AnswerBuilder& idle_game(const IdleGame& game);

  // The shop service's catalogue (a `Scripted::shop_json`): one "BlackMarketMixed" shelf refreshing
  // after `refresh_in` seconds, holding these offers.
  struct MarketOffer {
    std::string identifier;
    std::string goods;  // "POTION_CON", "HOURGLASSES", ...
    std::uint64_t amount = 1;
    std::string currency;  // "COINS" (mushrooms) or "LUCKY_COINS"
    std::uint64_t price = 0;
    std::uint32_t bought = 0, limit = 1;
  };
  static std::string black_market_catalog(const std::vector<MarketOffer>& offers, std::int64_t refresh_in);

  // The arena and the album. "ownplayersavecharacter" of a fighter: level, Hall-of-Fame rank, class
  // number (1 Warrior ... 13) and every base attribute at `attribute`.
  AnswerBuilder& fighter_save(std::uint16_t level, std::uint32_t rank, std::uint32_t attribute,
                              std::uint8_t class_number = 1);
  // "arena": the next free fight (0: free now), today's XP fights and the three opponents' ids.
  AnswerBuilder& arena(Stamp next_free_fight, std::uint8_t fights_for_xp,
                       const std::array<std::uint32_t, 3>& opponents = {});
  // "scrapbook": the album's bits with these positions set (1 to 800 monsters, above that items).
  AnswerBuilder& scrapbook(std::initializer_list<std::uint32_t> positions);
  // "Ranklistplayer" (one Hall-of-Fame page) and "maxrank" (the players in all).
  struct HofRow {
    std::uint32_t rank = 1;
    std::string name{};
    std::string guild{};  // empty: no guild
    std::uint32_t level = 1;
    std::uint32_t class_number = 1;
  };
  AnswerBuilder& hall_of_fame(const std::vector<HofRow>& rows, std::uint32_t players_total);
  // A looked-up player ("otherplayer..."), wearing one hat of `hat_model` when it is not 0.
  struct LookedUp {
    std::string name{};
    std::uint32_t id = 1;
    std::uint16_t level = 1;
    std::uint32_t rank = 1;
    std::uint32_t attribute = 10;
    std::uint8_t class_number = 1;
    std::string guild{};
    std::int64_t hat_model = 0;
  };
  AnswerBuilder& other_player(const LookedUp& player);
  // "fightresult" of an arena fight, without a won item.
  struct FightResult {
    bool won = true;
    std::int64_t silver = 0;
    std::int64_t xp = 0;
    std::int64_t honor = 0;
  };
  AnswerBuilder& fight_result(const FightResult& result);

  // The own guild: its save, member names, description, skill prices, the character's own guild
  // record ("charactergroup") and, when given, the attack board.
  struct GuildMemberRow {
    std::string name{};
    std::uint16_t level = 100;
    std::uint8_t rank = 3;    // 1 leader, 2 officer, 3 member, 4 invited
    std::uint8_t joined = 0;  // 0 none, 1 defence, 10 attack, 11 both
    Stamp last_online = 0;
    Stamp portal_fought = 0;
    std::uint16_t treasure = 1;
    std::uint16_t instructor = 1;
  };
  struct GuildPart {
    std::string name = "Wolves";
    std::vector<GuildMemberRow> members{};
    std::uint32_t attack_other = 0;  // 0: no attack planned
    Stamp attack_at = 0;             // also the guild's next possible attack
    std::uint32_t defence_other = 0;
    Stamp defence_at = 0;
    std::uint8_t portal_life = 100;
    std::uint8_t portal_defeated = 0;
    std::uint16_t total_treasure = 0;
    std::uint16_t total_instructor = 0;
    std::uint32_t pet_id = 0;
    std::uint32_t rank = 10;
    std::string emblem = "1";
    std::string description{};
    std::uint16_t own_treasure = 0;
    std::uint16_t own_instructor = 0;
    std::uint16_t own_pet = 0;
    Stamp hydra_next = 0;
    std::uint16_t hydra_fights = 0;
    std::array<std::pair<std::int64_t, std::int64_t>, 3> prices{
        {{100, 0}, {100, 0}, {100, 0}}};  // silver, mushrooms
    std::string fightable{};              // "fightablegroups" as the game writes it; none when empty
  };
  AnswerBuilder& guild(const GuildPart& guild);

  const std::string& text() const { return text_; }
  bool empty() const { return text_.empty(); }

 private:
  std::string text_;
};

}  // namespace tovik_sf_fake
