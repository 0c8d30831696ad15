/*
 * Builds a game answer as one text of key:value parts joined by "&". The instance methods lay
 * their arguments out as a separated list and pass it to add, the only place that changes text_,
 * and they return the builder so calls can be chained. Most values are read by position, so unused
 * places are filled with zeros and a shifted index changes the meaning of what follows.
 * black_market_catalog stands apart: it is static and returns JSON without touching the text.
 */
#include "tests/fakes/answer_builder.hpp"

#include "core/base64.hpp"

namespace tovik_sf_fake {

// Key and value go in unescaped, so a "&" inside a value would start a new part. A key added twice
// appears twice; nothing is replaced.
AnswerBuilder& AnswerBuilder::add(std::string_view key, std::string_view value) {
  if (!text_.empty()) text_ += "&";
  text_ += key;
  text_ += ":";
  text_ += value;
  return *this;
}

AnswerBuilder& AnswerBuilder::status(const Status& s) {
  return add("characterstatus",
             tovik_sf_test::number_list(23, {{1, static_cast<std::int64_t>(s.action)},
                                             {2, s.action_value},
                                             {3, s.busy_until},
                                             {5, s.beer_max},
                                             {6, s.thirst},
                                             {7, s.beer_drunk},
                                             {8, static_cast<std::int64_t>(s.calendar_collected)},
                                             {9, s.calendar_next}}));
}

// Two leading numbers are followed by seven per offer, so offer i starts at place 2 + 7 * i: the
// first location is at place 5, the second at 12.
AnswerBuilder& AnswerBuilder::quests(const std::array<Offer, 3>& offers) {
  std::string value = "0/0";
  for (const auto& q : offers)
    value += fmt::format("/0/0/-1/{}/{}/{}/{}", q.location, q.length, q.xp, q.silver);
  return add("adventure", value);
}

AnswerBuilder& AnswerBuilder::resources(std::uint32_t mushrooms, std::uint64_t silver,
                                        std::uint32_t hourglasses, std::uint32_t coins) {
  // The coins are written before the hourglasses, the reverse of the parameter order.
  return add("resources", fmt::format("0/{}/{}/{}/{}/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0", mushrooms, silver, coins,
                                      hourglasses));
}

AnswerBuilder& AnswerBuilder::mushroom_skip(bool allowed) {
  return add("skipallow", allowed ? "1" : "0");
}

AnswerBuilder& AnswerBuilder::daily_tasks(const std::vector<Task>& tasks,
                                          const std::array<Chest, 3>& chests) {
  // The list starts with the number of tasks, and each task then takes four places.
  std::string list = fmt::format("{}", tasks.size());
  for (const auto& t : tasks)
    list += fmt::format("/{}/{}/{}/{}", t.number, t.current, t.target, t.points);
  add("dailytasklist", list);
  std::string preview;
  for (const auto& chest : chests) {
    if (!preview.empty()) preview += "/";
    // The reward count tells a reader how many pairs follow, as chests differ in length: an opened
    // chest with 20 points and the reward (4, 2) becomes "1/20/1/4/2".
    preview += fmt::format("{}/{}/{}", chest.opened ? 1 : 0, chest.points, chest.rewards.size());
    for (auto [kind, amount] : chest.rewards)
      preview += fmt::format("/{}/{}", kind, amount);
  }
  return add("dailytaskrewardpreview", preview);
}

AnswerBuilder& AnswerBuilder::expeditions(const std::vector<Expedition>& offers, Stamp start, Stamp end) {
  std::string list;
  for (const auto& e : offers) {
    if (!list.empty()) list += "/";
    // Each offer takes eight places, with the thirst at place 6 after both locations.
    list += fmt::format("{}/0/0/0/{}/{}/{}/0", e.target, e.location_1, e.location_2, e.thirst);
  }
  add("expeditions", list);
  return add("expeditionevent", fmt::format("{}/{}", start, end));
}

// Writes the same key as fighter_save, so an answer should use one of the two.
AnswerBuilder& AnswerBuilder::character_save(std::uint16_t level, std::uint8_t mount, Stamp mount_end) {
  return add("ownplayersavecharacter",
             tovik_sf_test::number_list(60, {{1, 4711}, {3, level}, {21, mount}, {29, mount_end}}));
}

// The first twelve places are the building levels in order; places not named below stay 0. For the
// gem search the end stamp comes before the start stamp.
AnswerBuilder& AnswerBuilder::fortress(const Fortress& f) {
  std::vector<std::int64_t> n(26, 0);
  for (std::size_t i = 0; i < 12; ++i)
    n[i] = f.levels[i];
  n[12] = f.upgrading;
  n[13] = f.upgrade_end;
  n[18] = f.free_reroll;
  n[19] = f.enemy;
  n[22] = f.gem_target;
  n[23] = f.gem_end;
  n[24] = f.gem_start;
  n[25] = f.hall_of_knights;
  return add("fortress", fmt::format("{}", fmt::join(n, "/")));
}

AnswerBuilder& AnswerBuilder::fortress_units(const std::array<std::int64_t, 3>& counts,
                                             const std::array<std::int64_t, 3>& in_training) {
  return add("fortressunits", tovik_sf_test::number_list(12, {{0, counts[0]},
                                                              {1, counts[1]},
                                                              {2, counts[2]},
                                                              {3, in_training[0]},
                                                              {4, in_training[1]},
                                                              {5, in_training[2]}}));
}

// Wood, Stone and Experience share the order of each group of three. Only Wood and Stone have a
// warehouse limit, so that group is two places wide and the hourly rates start at 8, not 9.
AnswerBuilder& AnswerBuilder::fortress_storage(const FortressStorage& s) {
  std::vector<std::int64_t> n(16, 0);
  for (std::size_t r = 0; r < 3; ++r) {
    n[r] = s.last[r];
    n[3 + r] = s.pit_limit[r];
    n[8 + r] = s.per_hour[r];
  }
  n[6] = s.store_limit[0];
  n[7] = s.store_limit[1];
  n[11] = s.updated;
  return add("fortressstorage", fmt::format("{}", fmt::join(n, "/")));
}

// Each price takes four places with a leading 0, so building b starts at 4 * b and the gem search
// comes last, at 48 to 51.
AnswerBuilder& AnswerBuilder::fortress_prices(const std::array<Price, 12>& buildings, Price gem_search) {
  std::vector<std::int64_t> n;
  for (const auto& p : buildings)
    n.insert(n.end(), {0, p.silver, p.wood, p.stone});
  n.insert(n.end(), {0, gem_search.silver, gem_search.wood, gem_search.stone});
  return add("fortressprice", fmt::format("{}", fmt::join(n, "/")));
}

// The underworld shares the long "owntower" list with other data, which stays 0 here. Its levels
// fill places 448 to 457, while the three stored amounts lie apart at 459, 464 and 473.
AnswerBuilder& AnswerBuilder::underworld(const Underworld& u) {
  std::vector<std::int64_t> tower(476, 0);
  for (std::size_t i = 0; i < 10; ++i)
    tower[448 + i] = u.levels[i];
  tower[459] = u.stored[0];
  tower[464] = u.stored[1];
  tower[473] = u.stored[2];
  tower[468] = u.upgrading;
  tower[469] = u.upgrade_end;
  tower[472] = u.lured_today;
  std::vector<std::int64_t> prices;
  // Three places per building, the first left at 0, make 30 numbers for the ten buildings.
  for (const auto& [silver, souls] : u.prices)
    prices.insert(prices.end(), {0, silver, souls});
  add("owntower", fmt::format("{}", fmt::join(tower, "/")));
  return add("underworldprice", fmt::format("{}", fmt::join(prices, "/")));
}

AnswerBuilder& AnswerBuilder::pets(const Pets& p) {
  std::vector<std::int64_t> n(255, 0);
  // Pet 1 goes to place 2 and pet 100 to place 101. Numbers outside 1 to 100 are skipped, as they
  // would land on places with another meaning or beyond the list.
  for (const auto& [number, level] : p.levels)
    if (number >= 1 && number <= 100) n[number + 1] = level;
  for (std::size_t h = 0; h < 5; ++h)
    n[210 + h] = 20;
  n[231] = p.opponent;
  n[232] = p.next_free_battle;
  n[233] = 1;
  n[235] = p.opponent_pets;
  return add("ownpets", fmt::format("{}", fmt::join(n, "/")));
}

AnswerBuilder& AnswerBuilder::wheel(std::uint32_t spins_today, Stamp next_free) {
  return add("wheel", fmt::format("0/{}/{}", spins_today, next_free));
}

AnswerBuilder& AnswerBuilder::dice(Stamp next_free, std::uint8_t remaining,
                                   const std::array<std::uint8_t, 5>& on_table,
                                   std::pair<std::uint8_t, std::uint32_t> prize) {
  add("dice", fmt::format("{}/{}", next_free, remaining));
  // fmt prints std::uint8_t as a number, so the dice come out as digits and not as raw characters.
  add("dicestatus", fmt::format("{}", fmt::join(on_table, "/")));
  // The game counts the prize's face from 1, one above the die's number.
  if (prize.first != 0) add("dicereward", fmt::format("{}/{}", prize.first + 1, prize.second));
  return *this;
}

// The values are unsigned 64-bit, so large sums of money fit. The stamp is cast to that type as
// well and must not be negative, or it would wrap to a huge number.
AnswerBuilder& AnswerBuilder::idle_game(const IdleGame& g) {
  std::vector<std::uint64_t> n(118, 0);
  for (std::size_t i = 0; i < 10; ++i) {
    n[3 + i] = g.levels[i];
    // Four blocks of ten hold the prices for 1, 10, 25 and 100 levels. A first building costing 7
    // puts 7, 70, 175 and 700 at places 78, 88, 98 and 108.
    n[78 + i] = g.upgrade_cost[i];
    n[88 + i] = g.upgrade_cost[i] * 10;
    n[98 + i] = g.upgrade_cost[i] * 25;
    n[108 + i] = g.upgrade_cost[i] * 100;
  }
  n[63] = static_cast<std::uint64_t>(g.merchant_new_goods);
  n[72] = g.money;
  n[75] = g.sacrifice_runes;
  n[76] = g.runes;
  return add("idle", fmt::format("{}", fmt::join(n, "/")));
}

// Each offer appears twice: its identifier on the shelf's list, in the given order, and its full
// article in "articles". Texts are inserted unescaped, so they must not hold quotes or
// backslashes. Doubled braces are fmt's way to write a single one.
std::string AnswerBuilder::black_market_catalog(const std::vector<MarketOffer>& offers,
                                                std::int64_t refresh_in) {
  std::string ids, articles;
  for (const auto& o : offers) {
    // Both lists grow together, so testing one is enough to place the commas in both.
    if (!ids.empty()) {
      ids += ",";
      articles += ",";
    }
    ids += fmt::format(R"("{}")", o.identifier);
    articles += fmt::format(
        R"({{"identifier":"{}","internalIdentifier":"{}","cost":[{{"type":"{}","amount":{}}}],)"
        R"("content":[{{"type":"{}","amount":{}}}],"limit_actual":{},"limit_max":{},"active":true}})",
        o.identifier, o.identifier, o.currency, o.price, o.goods, o.amount, o.bought, o.limit);
  }
  return fmt::format(
      R"({{"catalog":{{"categories":[{{"identifier":"BlackMarketMixed","refreshAtInSeconds":{},)"
      R"("articleList":[{}]}}],"articles":[{}]}}}})",
      refresh_in, ids, articles);
}

AnswerBuilder& AnswerBuilder::fighter_save(std::uint16_t level, std::uint32_t rank, std::uint32_t attribute,
                                           std::uint8_t class_number) {
  std::vector<std::int64_t> n(60, 0);
  n[1] = 4711;
  n[3] = level;
  n[7] = rank;
  n[18] = 1;
  n[20] = class_number;
  // Places 30 to 34 are the five base attributes, all given the same value.
  for (std::size_t i = 30; i < 35; ++i)
    n[i] = attribute;
  return add("ownplayersavecharacter", fmt::format("{}", fmt::join(n, "/")));
}

AnswerBuilder& AnswerBuilder::arena(Stamp next_free_fight, std::uint8_t fights_for_xp,
                                    const std::array<std::uint32_t, 3>& opponents) {
  return add("arena", fmt::format("{}/{}/{}", next_free_fight, fights_for_xp, fmt::join(opponents, "/")));
}

AnswerBuilder& AnswerBuilder::scrapbook(std::initializer_list<std::uint32_t> positions) {
  std::string bits;
  for (const auto position : positions) {
    // Positions count from 1. For 0 the unsigned subtraction below would wrap and ask for a string
    // of 536870912 bytes.
    if (position == 0) continue;
    const auto byte = (position - 1) / 8;
    // Grows the bytes only when needed, so positions may come in any order and repeat.
    if (bits.size() <= byte) bits.resize(byte + 1, '\0');
    // The highest bit of a byte comes first: position 1 sets 0x80 in byte 0, and position 10 sets
    // 0x40 in byte 1.
    bits[byte] = static_cast<char>(static_cast<unsigned char>(bits[byte]) | (0x80u >> ((position - 1) % 8)));
  }
  return add("scrapbook", tovik_sf_core::base64::encode(bits));
}

AnswerBuilder& AnswerBuilder::hall_of_fame(const std::vector<HofRow>& rows, std::uint32_t players_total) {
  std::string page;
  // Every row opens with ";" and the page closes with one. A row without a guild keeps its empty
  // field, as in ";1,Ann,,5,1000,2", so names must not contain "," or ";".
  for (const auto& row : rows)
    page += fmt::format(";{},{},{},{},1000,{}", row.rank, row.name, row.guild, row.level, row.class_number);
  add("Ranklistplayer", page + ";");
  return add("maxrank", fmt::format("{}", players_total));
}

AnswerBuilder& AnswerBuilder::other_player(const LookedUp& p) {
  std::vector<std::int64_t> n(70, 0);
  n[1] = p.id;
  n[3] = p.level;
  n[7] = p.rank;
  n[18] = 1;
  n[20] = p.class_number;
  for (std::size_t i = 30; i < 35; ++i)
    n[i] = p.attribute;
  add("otherplayername", p.name);
  add("otherplayersavecharacter", fmt::format("{}", fmt::join(n, "/")));
  add("otherplayergroupname", p.guild);
  // The hat is the first of ten slots. An empty slot still needs its 19 zeros, or the items after
  // it would be read from the wrong places.
  std::string equipment =
      p.hat_model != 0 ? tovik_sf_test::item_group(6, p.hat_model) : tovik_sf_test::number_list(19);
  for (int slot = 1; slot < 10; ++slot)
    equipment += "/" + tovik_sf_test::number_list(19);
  return add("otherplayersaveequipment", equipment);
}

AnswerBuilder& AnswerBuilder::fight_result(const FightResult& r) {
  // Nine numbers of the result are followed by 19 zeros where an item would stand.
  return add("fightresult", tovik_sf_test::number_list(
                                9 + 19, {{0, r.won ? 1 : 0}, {2, r.silver}, {3, r.xp}, {5, r.honor}}));
}

AnswerBuilder& AnswerBuilder::guild(const GuildPart& g) {
  std::vector<std::int64_t> n(500, 0);
  n[0] = 77;
  n[3] = static_cast<std::int64_t>(g.members.size());
  // Two figures share one number: the low 16 bits hold the treasure total, the bits above them the
  // portal's life. A life of 100 and a total of 5 give 100 * 65536 + 5 = 6553605.
  n[6] = g.total_treasure | (std::int64_t{g.portal_life} << 16);
  n[7] = g.total_instructor | (std::int64_t{g.portal_defeated} << 16);
  // Member i takes place i in each of seven columns. The columns are 50 wide, so a member with
  // index 50 would overwrite the start of the next one.
  for (std::size_t i = 0; i < g.members.size() && i < 50; ++i) {
    const auto& m = g.members[i];
    n[64 + i] = m.level;
    n[114 + i] = m.last_online;
    n[164 + i] = m.portal_fought;
    n[214 + i] = m.treasure;
    n[264 + i] = m.instructor;
    n[314 + i] = m.rank;
    n[445 + i] = m.joined;
  }
  n[364] = g.attack_other;
  n[365] = g.attack_at;
  n[366] = g.defence_other;
  n[367] = g.defence_at;
  n[377] = g.pet_id;
  // The names keep the order of the columns above; position is all that ties a name to its level
  // and rank.
  std::vector<std::string> names;
  for (const auto& m : g.members)
    names.push_back(m.name);
  add("owngroupname", g.name);
  add("owngrouprank", std::to_string(g.rank));
  add("owngroupsave", fmt::format("{}", fmt::join(n, "/")));
  add("owngroupmember", fmt::format("{}", fmt::join(names, ",")));
  // The two bytes are the UTF-8 form of "§", which separates the emblem from the description.
  add("owngroupdescription", g.emblem + "\xC2\xA7" + g.description);
  add("charactergroup", fmt::format("{}/{}/{}/{}/{}/0", g.own_treasure, g.own_instructor, g.hydra_next,
                                    g.hydra_fights, g.own_pet));
  add("groupskillprice",
      fmt::format("{}/{}/{}/{}/{}/{}", g.prices[0].first, g.prices[0].second, g.prices[1].first,
                  g.prices[1].second, g.prices[2].first, g.prices[2].second));
  if (!g.fightable.empty()) add("fightablegroups", g.fightable);
  return *this;
}

}  // namespace tovik_sf_fake
