/*
 * Follows a win-ratio simulation from the page's JSON to the reply. The first tests give request
 * texts to read_simulate_request and compare the parsed request or the exact refusal. The next
 * group feeds requests and a hand-built game state to enemy_side and own_side and looks at the
 * fighters they choose. The last group calls commands::simulate_win_ratio with whole argument
 * objects on a session in slot 0, where the reader's refusal comes back behind a prefix naming the
 * argument and the command. Both fixtures start from little or no game state, so a test sets up
 * the progress, companions or equipment it needs first.
 */
#include "app/simulation/sim_request.hpp"

#include <gtest/gtest.h>

#include "app/commands/simulation.hpp"
#include "app/dispatch/bridge.hpp"
#include "app/state.hpp"
#include "core/session.hpp"
#include "core/simulate/fight_rng.hpp"
#include "core/simulate/monsters.hpp"
#include "tests/support/golden.hpp"
#include "tests/support/one_session.hpp"

namespace tovik_sf_lib::simulation {
namespace {

namespace sim = tovik_sf_core::simulate;
namespace gs = tovik_sf_core::gamestate;
using nlohmann::json;

// An object is read by field name and an array by position, and both must give the same request.
// The object form ignores an unknown key such as "extra", while the array form refuses a sixth
// element.
TEST(SimulateRequestTest, ObjectArrayAndTargetForms) {
  struct Case {
    const char* text;
    // An empty value means the text must be refused with exactly the message in refusal; otherwise
    // refusal is unused.
    std::optional<SimulateRequest> expected;
    const char* refusal;
  };
  // The values stand in the order the array form uses: target, with_companions, dungeon_kind,
  // dungeon_key, stage.
  const SimulateRequest tower{SimTarget::tower, true, {}, {}, {}};
  const SimulateRequest full{SimTarget::dungeon, false, "shadow", "Twister", 3};
  // The last three fields may be left out or null, so an array of two elements reads, but one of a
  // single element is refused for its length. Numbers are not coerced: 1 is no boolean, and 2.0 is
  // no stage although it is whole. A stage of -1 has the right type and is refused for its value.
  const Case cases[] = {
      {R"({"target":"tower","with_companions":true})", tower, ""},
      {R"(["tower",true])", tower, ""},
      {R"({"target":{"tower":null},"with_companions":true,"extra":5})", tower, ""},
      {R"(["dungeon",false,"shadow","Twister",3])", full, ""},
      {R"({"target":"dungeon","with_companions":false,"dungeon_kind":"shadow","dungeon_key":"Twister","stage":3})",
       full, ""},
      {R"(["tower",true,null,null,null])", tower, ""},
      {R"(["tower"])", {}, "invalid length 1, expected struct SimulateRequest with 5 elements"},
      {R"(["tower",true,null,null,null,null])",
       {},
       "invalid length 6, expected struct SimulateRequest with 5 elements"},
      {R"("tower")", {}, "invalid type: string \"tower\", expected struct SimulateRequest"},
      {R"(5)", {}, "invalid type: integer `5`, expected struct SimulateRequest"},
      {R"({"with_companions":true})", {}, "missing field `target`"},
      {R"({"target":"arena"})", {}, "missing field `with_companions`"},
      {R"({"target":{"tower":1},"with_companions":true})", {}, "invalid type: integer `1`, expected unit"},
      {R"({"target":{},"with_companions":true})", {}, "invalid value: map, expected map with a single key"},
      {R"({"target":{"tower":null,"arena":null},"with_companions":true})",
       {},
       "invalid value: map, expected map with a single key"},
      {R"({"target":3,"with_companions":true})", {}, "invalid type: integer `3`, expected string or map"},
      {R"({"target":"Tower","with_companions":true})",
       {},
       "unknown variant `Tower`, expected one of `dungeon`, `tower`, `arena`, `companions`"},
      {R"({"target":"arena","with_companions":1})", {}, "invalid type: integer `1`, expected a boolean"},
      {R"({"target":"arena","with_companions":true,"dungeon_key":7})",
       {},
       "invalid type: integer `7`, expected a string"},
      {R"({"target":"arena","with_companions":true,"stage":-1})",
       {},
       "invalid value: integer `-1`, expected u64"},
      {R"({"target":"arena","with_companions":true,"stage":2.0})",
       {},
       "invalid type: floating point `2.0`, expected u64"},
  };
  for (const Case& c : cases) {
    const auto got = read_simulate_request(json::parse(c.text));
    if (c.expected) {
      // ASSERT leaves the whole test here, because the next line dereferences the result; a mere
      // mismatch lets the remaining cases run.
      ASSERT_TRUE(got.has_value()) << c.text << ": " << got.error();
      EXPECT_EQ(*got, *c.expected) << c.text;
    } else {
      ASSERT_FALSE(got.has_value()) << c.text;
      EXPECT_EQ(got.error(), c.refusal) << c.text;
    }
  }
}

// A target object as the page wrote it: a key given twice is two keys, refused as an object of
// another number of keys, wherever the target sits; a repeat elsewhere keeps its later value.
TEST(SimulateRequestTest, ATargetWithItsKeyTwiceIsRefusedFromThePageMessage) {
  // In the third case the second "arena" holds 1, yet the refusal is about the number of keys, so
  // the count is judged before the value. The last case shows that a repeat inside dungeon_key
  // changes nothing: a map there is refused for its type.
  const struct {
    const char* request;
    const char* refusal;  // nothing: it reads
  } cases[] = {
      {R"({"target":{"arena":null,"arena":null},"with_companions":true})",
       "invalid value: map, expected map with a single key"},
      {R"([{"tower":null,"tower":null},true])", "invalid value: map, expected map with a single key"},
      {R"({"with_companions":true,"target":{"arena":null,"arena":1}})",
       "invalid value: map, expected map with a single key"},
      {R"({"target":{"arena":null},"with_companions":true,"extra":{"a":1,"a":2}})", nullptr},
      {R"({"target":{"arena":null},"with_companions":true,"dungeon_key":{"a":1,"a":2}})",
       "invalid type: map, expected a string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    // The message is joined as text and goes through the page parser, because a plain json::parse
    // keeps one entry per key and the repeat would be lost before the reader saw it. The added
    // "}}" closes args and then the message.
    const auto message = dispatch::parse_page_message(
        std::string(R"({"cmd":"simulate_win_ratio","args":{"index":0,"iterations":1,"request":)") +
        c.request + "}}");
    ASSERT_TRUE(message.has_value()) << message.error();
    const auto got = read_simulate_request((*message)["args"]["request"]);
    if (c.refusal == nullptr) {
      EXPECT_TRUE(got.has_value()) << got.error();
    } else {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error(), c.refusal);
    }
  }
}

// Holds a game state with the fighters derived from it. Dungeon progress is read from state at the
// call and may change freely, but builds and me are made from state by rebuild(), so after a
// change to the character or companions they are stale until it runs again.
struct SimSidesFixture : ::testing::Test {
  gs::GameState state;
  sim::FighterBuilds builds;
  sim::BattleFighter me;

  void SetUp() override {
    state.character.name = "Hero";
    state.character.level = 10;
    state.character.attribute_basis = {50, 50, 50, 50, 50};
    rebuild();
  }
  // The order matters: me is made from builds.character, so builds has to be renewed first.
  void rebuild() {
    builds = sim::FighterBuild::for_character(state);
    me = sim::BattleFighter::from_build(builds.character);
  }
  // finished also serves as the zero-based index of the next monster: 2 finished floors lead to
  // dungeon_monsters(...)[2]. The index is translated by light_identifier and is not itself the
  // key of the progress table.
  void open_light(std::size_t index, std::uint16_t finished) {
    state.dungeons.light[sim::light_identifier(index)] = {gs::DungeonProgress::Kind::Open, finished};
  }
  void open_shadow(std::size_t index, std::uint16_t finished) {
    state.dungeons.shadow[sim::shadow_identifier(index)] = {gs::DungeonProgress::Kind::Open, finished};
  }
  // Takes the request by value so that a test can pass {}, which takes the dungeon path without a
  // key.
  std::expected<std::vector<sim::BattleFighter>, std::string> enemies(SimulateRequest r) {
    return enemy_side(state, r, me, builds);
  }
  static SimulateRequest keyed(std::optional<std::string> kind, std::string key,
                               std::optional<std::uint64_t> stage) {
    return SimulateRequest{SimTarget::dungeon, false, std::move(kind), std::move(key), stage};
  }
};

using EnemySideTest = SimSidesFixture;

// Without a key the dungeon comes from progress. Light dungeon 0 with 2 floors finished gives
// monster 2, although light dungeon 1 is open too.
TEST_F(EnemySideTest, FirstOpenDungeon) {
  EXPECT_EQ(enemies({}).error(), "No open dungeon found to simulate against");
  open_light(0, 2);
  open_light(1, 0);
  auto side = enemies({});
  ASSERT_TRUE(side.has_value());
  EXPECT_EQ(*side->at(0).name, sim::dungeon_monsters(sim::kLightWorld, 0)[2].name);

  // An exhausted first light dungeon moves to the shadow world, even with later light ones open.
  open_light(0, 10);
  // Light dungeon 1 is still open at floor 0 here, but the search does not go on to it, and no
  // shadow dungeon is open yet.
  EXPECT_EQ(enemies({}).error(), "No open dungeon found to simulate against");
  open_shadow(3, 1);
  side = enemies({});
  ASSERT_TRUE(side.has_value());
  EXPECT_EQ(*side->at(0).name, sim::dungeon_monsters(sim::kShadowWorld, 3)[1].name);

  // The dungeon kind without a key plays no part.
  SimulateRequest r;
  // With a key an unknown kind is refused, as "Light/Tower" is in KeyedDungeonsAndTower.
  r.dungeon_kind = "nonsense";
  EXPECT_TRUE(enemies(r).has_value());
}

TEST_F(EnemySideTest, TrainingCampHasNoKnownOpponentAndPyramidsEndInTheMirror) {
  open_light(29, 0);
  EXPECT_EQ(enemies({}).error(), "No open dungeon found to simulate against");
  // Stages count from 0 and the message counts floors from 1, so stage 0 is reported as floor 1.
  EXPECT_EQ(enemies(keyed("light", "TrainingCamp", 0)).error(), "Dungeon TrainingCamp has no floor 1");
  auto mirror = enemies(keyed("light", "PyramidsofMadness", 9));
  ASSERT_TRUE(mirror.has_value());
  // Stage 9 has no monster of its own: the opponent carries the player's health and attributes.
  EXPECT_EQ(mirror->at(0).health, me.health);
  EXPECT_EQ(mirror->at(0).attributes, me.attributes);
}

TEST_F(EnemySideTest, KeyedDungeonsAndTower) {
  // A key without a kind is looked up in the light world, and stage 99 picks monster 99 with no
  // progress recorded for the Tower.
  auto last = enemies(keyed(std::nullopt, "Tower", 99));
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(*last->at(0).name, sim::dungeon_monsters(sim::kLightWorld, sim::kTowerIdentifier)[99].name);
  EXPECT_EQ(enemies(keyed("light", "Tower", 100)).error(), "Dungeon Tower has no floor 101");
  // The stage is 18446744073709551615, and the message names one more than that. A 64-bit addition
  // would wrap and report floor 0.
  EXPECT_EQ(enemies(keyed("light", "Tower", UINT64_MAX)).error(),
            "Dungeon Tower has no floor 18446744073709551616");
  // Kind and key are matched by exact case. The two worlds even spell one key differently,
  // "PyramidsofMadness" in light and "PyramidsOfMadness" in shadow.
  EXPECT_EQ(enemies(keyed("Light", "Tower", 0)).error(), "Unknown dungeon: Light/Tower");
  EXPECT_EQ(enemies(keyed("shadow", "PyramidsofMadness", 0)).error(),
            "Unknown dungeon: shadow/PyramidsofMadness");
  EXPECT_TRUE(enemies(keyed("shadow", "PyramidsOfMadness", 0)).has_value());
  EXPECT_TRUE(enemies(keyed("shadow", "Twister", std::nullopt)).has_value());

  // The tower target takes its floor from progress, not from the request: 99 finished gives
  // monster 99, and 100 finished leaves none.
  SimulateRequest t{SimTarget::tower, false, {}, {}, {}};
  EXPECT_EQ(enemies(t).error(), "Tower is not open");
  open_light(sim::kTowerIndex, 99);
  ASSERT_TRUE(enemies(t).has_value());
  EXPECT_EQ(*enemies(t)->at(0).name, sim::dungeon_monsters(sim::kLightWorld, sim::kTowerIdentifier)[99].name);
  open_light(sim::kTowerIndex, 100);
  EXPECT_EQ(enemies(t).error(), "No tower enemy found at current level");
  // Writes to the same entry that open_light(sim::kTowerIndex, ...) filled. The table is keyed by
  // identifier, so the index must not be used here.
  state.dungeons.light[sim::kTowerIdentifier].kind = gs::DungeonProgress::Kind::Finished;
  EXPECT_EQ(enemies(t).error(), "Tower is not open");
}

TEST_F(EnemySideTest, ArenaMirrorAndCompanions) {
  auto arena = enemies({SimTarget::arena, false, {}, {}, {}});
  ASSERT_TRUE(arena.has_value());
  EXPECT_EQ(arena->at(0).id, me.id);
  // Compares the pointers, not the text: the mirror shares the player's name object.
  EXPECT_EQ(arena->at(0).name.get(), me.name.get());

  SimulateRequest comp{SimTarget::companions, true, {}, {}, {}};
  EXPECT_EQ(enemies(comp).error(), "No companions available");
  // Asking for companions when there are none leaves the player alone on the own side, whereas the
  // companions target is refused.
  EXPECT_EQ(own_side(builds, me, true).size(), 1u);
  state.dungeons.companions.emplace();
  // builds was made before the companions existed; without this call both sides would still lack
  // them.
  rebuild();
  auto right = enemies(comp);
  ASSERT_TRUE(right.has_value());
  ASSERT_EQ(right->size(), 3u);
  const auto left = own_side(builds, me, true);
  // Three companions come first and the player last, so left[3] is the player.
  ASSERT_EQ(left.size(), 4u);
  EXPECT_EQ(left[3].id, me.id);
  EXPECT_EQ(left[0].fighter_class, sim::Class::Warrior);
  EXPECT_EQ(left[2].fighter_class, sim::Class::Scout);
  // Companions on the two sides are separate fighters with their own ids, unlike the arena mirror,
  // which keeps the player's id.
  EXPECT_NE(left[0].id, right->at(0).id);
  EXPECT_EQ(own_side(builds, me, false).size(), 1u);
}

// Calls the command as the dispatcher would, with call.state pointing at the fixture's own app.
// The added session has no game state until a test emplaces one.
struct SimulateWinRatioTest : ::testing::Test {
  AppState app;
  dispatch::CommandContext call;

  void SetUp() override {
    call.state = &app;
    call.command = "simulate_win_ratio";
    tovik_sf_test::add_session(app);
  }
  tovik_sf_core::session::Session& session() { return *app.sessions->list.slots[0]->session; }
  dispatch::CommandResult run(const char* text) {
    return commands::simulate_win_ratio(call, json::parse(text));
  }
};

TEST_F(SimulateWinRatioTest, AnswersAndRefusals) {
  EXPECT_EQ(run(R"({"index":0,"iterations":10,"request":["arena",false]})").error(),
            "No game state available");
  EXPECT_EQ(run(R"({"index":1,"iterations":10,"request":["arena",false]})").error(), "Invalid session index");
  EXPECT_EQ(run(R"({"index":0,"iterations":10,"request":["arena"]})").error(),
            "invalid args `request` for command `simulate_win_ratio`: invalid length 1, expected struct "
            "SimulateRequest with 5 elements");
  // 4294967296 is 2^32, one more than a u32 can hold, so the value is refused and not cut down to
  // 0.
  EXPECT_EQ(
      run(R"({"index":0,"iterations":4294967296,"request":["arena",false]})").error(),
      "invalid args `iterations` for command `simulate_win_ratio`: invalid value: integer `4294967296`, "
      "expected u32");
  EXPECT_EQ(run(R"({"index":0,"request":["arena",false]})").error(),
            "command simulate_win_ratio missing required key iterations");

  // st refers into the optional's storage, so later changes reach the command without storing the
  // state again.
  auto& st = session().game_state.emplace();
  st.character.name = "Hero";
  st.character.level = 100;
  st.character.attribute_basis = {500, 500, 500, 500, 500};
  st.character.equipment[8] = gs::Item{};
  st.character.equipment[8]->typ = gs::ItemType::of(gs::ItemType::Kind::Weapon);
  st.character.equipment[8]->typ.min_dmg = 100;
  st.character.equipment[8]->typ.max_dmg = 200;
  // No battles give a share of 0.0, not the result of dividing by zero.
  EXPECT_EQ(run(R"({"index":0,"iterations":0,"request":["arena",false]})").value().json(),
            dispatch::ReplyJson(0.0));
  const auto ratio = run(R"({"index":0,"iterations":4000,"request":["arena",false]})");
  ASSERT_TRUE(ratio.has_value());
  ASSERT_TRUE(ratio->json().is_number_float());
  // A mirror fight is even, so the share should lie near 0.5. Over 4000 independent fights its
  // standard deviation is about sqrt(0.25 / 4000) = 0.008, so a tolerance of 0.05 is some six
  // deviations wide and holds without a fixed seed.
  EXPECT_NEAR(ratio->json().get<double>(), 0.5, 0.05);
  EXPECT_EQ(run(R"({"index":0,"iterations":10,"request":["tower",false]})").error(), "Tower is not open");
}

// The Simulation page's two kinds of reply: a share, and null for a run whose first battle broke
// off (the mirror's health is far more than a million passes of blows take). The seed is pinned.
TEST_F(SimulateWinRatioTest, RepliesAsThePageReadsThem) {
  auto& st = session().game_state.emplace();
  st.character.name = "Ann";
  st.character.level = 50;
  st.character.attribute_basis = {500, 100, 100, 500, 100};
  auto& weapon = st.character.equipment[8].emplace();
  weapon.typ = gs::ItemType::of(gs::ItemType::Kind::Weapon);
  weapon.typ.min_dmg = 300;
  weapon.typ.max_dmg = 500;
  st.dungeons.light[sim::light_identifier(0)] = {gs::DungeonProgress::Kind::Open, 9};
  const char* dungeon =
      R"({"index":0,"iterations":200,"request":["dungeon",false,"light","DesecratedCatacombs",9]})";
  // The golden share depends on the random draws, so the seed is set right before the run; a draw
  // in between would shift the result.
  sim::set_thread_state(7);
  const auto ratio = run(dungeon);
  ASSERT_TRUE(ratio.has_value()) << ratio.error();
  tovik_sf_test::expect_golden("replies/simulate_win_ratio/ratio.json", ratio->dump());

  // 4'000'000'000 still fits an unsigned 32-bit value, whose maximum is 4'294'967'295.
  st.character.attribute_basis = {1, 100, 100, 4'000'000'000u, 100};
  st.dungeons.portal.emplace().player_hp_bonus = 65'535;
  const auto broken = run(R"({"index":0,"iterations":200,"request":["arena",false]})");
  // A battle that breaks off is still a successful reply and not a refusal.
  ASSERT_TRUE(broken.has_value()) << broken.error();
  tovik_sf_test::expect_golden("replies/simulate_win_ratio/broken.json", broken->dump());
}

}  // namespace
}  // namespace tovik_sf_lib::simulation
