/*
 * Turns the page's JSON into a SimulateRequest and then builds the two line-ups that fight it out.
 * Reading comes first: read_simulate_request takes an object or a positional array and hands each
 * value to read_field, which fills one shared result, so both forms obey the same type rules.
 * own_side and enemy_side then work from that result, the game state and fighters built
 * beforehand. The readers and enemy_side return failure as text in std::unexpected, and the first
 * failure ends the work.
 */
#include "app/simulation/sim_request.hpp"

#include <fmt/format.h>
#include <array>
#include <string_view>

#include "core/json/reader.hpp"
#include "core/simulate/monsters.hpp"

namespace tovik_sf_lib::simulation {
namespace {

namespace js = tovik_sf_core::json;
namespace sim = tovik_sf_core::simulate;
using sim::BattleFighter;

// The position of a name is its SimTarget value, because read_sim_target casts the index: "arena"
// at 2 becomes SimTarget::arena. Both lists must change together.
constexpr std::array<std::string_view, 4> kTargetNames = {"dungeon", "tower", "arena", "companions"};
// The order is a contract: read_field switches on these positions, array requests are read by
// them, and the first two are the required members.
constexpr std::array<std::string_view, 5> kFields = {"target", "with_companions", "dungeon_kind",
                                                     "dungeon_key", "stage"};
constexpr std::string_view kStruct = "struct SimulateRequest";
constexpr std::string_view kStructLength = "struct SimulateRequest with 5 elements";

// Names the value that was found, for the refusal texts. Scalars go through the reader's own
// describers, while containers are named by kind alone, without their contents.
std::string describe(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return js::describe_bool(v.get<bool>());
    case nlohmann::json::value_t::number_unsigned:
      return js::describe_unsigned(v.get<std::uint64_t>());
    case nlohmann::json::value_t::number_integer:
      return js::describe_signed(v.get<std::int64_t>());
    case nlohmann::json::value_t::number_float:
      return js::describe_float(v.get<double>());
    case nlohmann::json::value_t::string:
      return js::describe_string(v.get_ref<const std::string&>());
    case nlohmann::json::value_t::array:
      return "sequence";
    case nlohmann::json::value_t::object:
    // The page-message reader's mark of an object that gave a key twice.
    case nlohmann::json::value_t::binary:
      return "map";
    default:
      return "value";
  }
}

using Fail = std::unexpected<std::string>;

std::expected<bool, std::string> read_bool(const nlohmann::json& v) {
  if (!v.is_boolean()) return Fail(js::invalid_type(describe(v), "a boolean"));
  return v.get<bool>();
}

// An explicit null counts as left out, so it gives an empty optional instead of a refusal.
std::expected<std::optional<std::string>, std::string> read_text(const nlohmann::json& v) {
  if (v.is_null()) return std::optional<std::string>{};
  if (!v.is_string()) return Fail(js::invalid_type(describe(v), "a string"));
  return std::optional<std::string>(v.get<std::string>());
}

// The unsigned test must come first, since is_number_integer is true for unsigned numbers too.
// What reaches the second test is a signed integer: -1 is refused as a bad value, while 1.5 or "3"
// is refused as a wrong type.
std::expected<std::optional<std::uint64_t>, std::string> read_stage(const nlohmann::json& v) {
  if (v.is_null()) return std::optional<std::uint64_t>{};
  if (v.is_number_unsigned()) return std::optional<std::uint64_t>(v.get<std::uint64_t>());
  if (v.is_number_integer()) return Fail(js::invalid_value(describe(v), "u64"));
  return Fail(js::invalid_type(describe(v), "u64"));
}

// One field by its position in the declaration order.
std::expected<void, std::string> read_field(std::size_t k, const nlohmann::json& v, SimulateRequest& out) {
  // `out` is written only after the value was read successfully, so a refused value leaves its
  // member untouched.
  switch (k) {
    case 0: {
      auto t = read_sim_target(v);
      if (!t) return Fail(t.error());
      out.target = *t;
      return {};
    }
    case 1: {
      auto b = read_bool(v);
      if (!b) return Fail(b.error());
      out.with_companions = *b;
      return {};
    }
    case 2:
    case 3: {
      auto s = read_text(v);
      if (!s) return Fail(s.error());
      (k == 2 ? out.dungeon_kind : out.dungeon_key) = std::move(*s);
      return {};
    }
    // Stands for position 4, the stage; callers keep k below kFields.size().
    default: {
      auto s = read_stage(v);
      if (!s) return Fail(s.error());
      out.stage = *s;
      return {};
    }
  }
}

// Walks one world's dungeons by position and maps each to the identifier that indexes the progress
// list. The number of finished stages serves as the zero-based index of the next one: with 3
// finished, the fourth stage is fought.
std::optional<BattleFighter> first_open_stage(const tovik_sf_core::gamestate::DungeonProgressList& progress,
                                              std::uint8_t world, std::size_t count,
                                              const BattleFighter& own) {
  using Kind = tovik_sf_core::gamestate::DungeonProgress::Kind;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t id = world == sim::kLightWorld ? sim::light_identifier(i) : sim::shadow_identifier(i);
    const auto& p = progress[id];
    if (p.kind != Kind::Open) continue;
    // The first open dungeon decides for its world, even when it has nothing left to fight.
    return sim::stage_opponent(world, id, p.finished_stages, own);
  }
  return std::nullopt;
}

// The caller must have checked that builds.companions is filled, because it is dereferenced here
// without a test.
std::vector<BattleFighter> companions_of(const sim::FighterBuilds& builds) {
  std::vector<BattleFighter> side;
  for (const auto& b : *builds.companions)
    side.push_back(BattleFighter::from_build(b));
  return side;
}

}  // namespace

// A plain string and an object with one key are equal: "tower" and {"tower": null} give the same
// target. Names must match exactly, including case.
std::expected<SimTarget, std::string> read_sim_target(const nlohmann::json& value) {
  const std::string* name = nullptr;
  if (value.is_string()) {
    name = &value.get_ref<const std::string&>();
  } else if (value.is_binary()) {
    // An object that gave a key twice: more than one key.
    return Fail(js::invalid_value("map", "map with a single key"));
  } else if (value.is_object()) {
    if (value.size() != 1) return Fail(js::invalid_value("map", "map with a single key"));
    const auto it = value.begin();
    // Points at the key stored in the JSON object, not into the iterator, so it stays valid after
    // this block ends.
    name = &it.key();
    bool known = false;
    for (auto n : kTargetNames)
      known = known || n == *name;
    // Only a known name has its value checked. {"arena": 1} is refused for the 1, while {"x": 1}
    // falls through and is refused as an unknown variant.
    if (known && !it.value().is_null()) return Fail(js::invalid_type(describe(it.value()), "unit"));
  } else {
    return Fail(js::invalid_type(describe(value), "string or map"));
  }
  for (std::size_t i = 0; i < kTargetNames.size(); ++i) {
    if (kTargetNames[i] == *name) return static_cast<SimTarget>(i);
  }
  return Fail(
      fmt::format("unknown variant `{}`, expected one of `dungeon`, `tower`, `arena`, `companions`", *name));
}

std::expected<SimulateRequest, std::string> read_simulate_request(const nlohmann::json& value) {
  SimulateRequest out;
  if (value.is_array()) {
    // At least two elements, because target and with_companions are required. Trailing ones may be
    // missing and keep their defaults: ["arena", true] leaves kind, key and stage empty.
    if (value.size() < 2 || value.size() > kFields.size())
      return Fail(js::invalid_length(value.size(), kStructLength));
    for (std::size_t k = 0; k < value.size(); ++k) {
      if (auto r = read_field(k, value[k], out); !r) return Fail(r.error());
    }
    return out;
  }
  if (!value.is_object()) return Fail(js::invalid_type(describe(value), kStruct));
  // Members in the tree's order (by key, not as the page wrote them): the first bad one in that
  // order is the one reported.
  for (auto it = value.begin(); it != value.end(); ++it) {
    for (std::size_t k = 0; k < kFields.size(); ++k) {
      if (it.key() != kFields[k]) continue;
      if (auto r = read_field(k, it.value(), out); !r) return Fail(r.error());
    }
  }
  // Runs after all values were read, so a bad value is reported before a missing member: {"stage":
  // -1} is refused for the stage, not for the absent target.
  for (std::size_t k = 0; k < 2; ++k) {
    if (!value.contains(kFields[k])) return Fail(js::missing_field(kFields[k]));
  }
  return out;
}

std::vector<BattleFighter> own_side(const sim::FighterBuilds& builds, const BattleFighter& character,
                                    bool with_companions) {
  std::vector<BattleFighter> side;
  // Asking for companions that do not exist is no error; the character then fights alone.
  if (with_companions && builds.companions) side = companions_of(builds);
  side.push_back(character);
  return side;
}

std::expected<std::vector<BattleFighter>, std::string> enemy_side(
    const tovik_sf_core::gamestate::GameState& state, const SimulateRequest& request,
    const BattleFighter& character, const sim::FighterBuilds& builds) {
  using Kind = tovik_sf_core::gamestate::DungeonProgress::Kind;
  const auto& dungeons = state.dungeons;
  switch (request.target) {
    case SimTarget::dungeon: {
      // Without a key the request's kind and stage are not looked at. The light world is searched
      // first, and the shadow world only when light yields no opponent.
      if (!request.dungeon_key) {
        auto f = first_open_stage(dungeons.light, sim::kLightWorld, sim::kLightDungeonCount, character);
        if (!f) f = first_open_stage(dungeons.shadow, sim::kShadowWorld, sim::kShadowDungeonCount, character);
        if (!f) return Fail("No open dungeon found to simulate against");
        return std::vector<BattleFighter>{std::move(*f)};
      }
      const std::string kind = request.dungeon_kind.value_or("light");
      const std::string& key = *request.dungeon_key;
      // Stays empty for a kind other than "light" or "shadow". An empty optional equals neither
      // world, so both searches are skipped and the request ends as an unknown dungeon.
      std::optional<std::uint8_t> world;
      if (kind == "light") world = sim::kLightWorld;
      if (kind == "shadow") world = sim::kShadowWorld;
      std::optional<std::uint8_t> id;
      if (world == sim::kLightWorld) {
        for (std::size_t i = 0; i < sim::kLightDungeonCount; ++i) {
          if (sim::kLightDungeonKeys[i] == key) id = sim::light_identifier(i);
        }
      } else if (world == sim::kShadowWorld) {
        for (std::size_t i = 0; i < sim::kShadowDungeonCount; ++i) {
          if (sim::kShadowDungeonKeys[i] == key) id = sim::shadow_identifier(i);
        }
      }
      // An id is found only after the world was set, so past this point both optionals can be
      // dereferenced.
      if (!id) return Fail(fmt::format("Unknown dungeon: {}/{}", kind, key));
      const std::uint64_t s = request.stage.value_or(0);
      std::optional<BattleFighter> f;
      // The comparison is made on the full 64-bit number before the cast to size_t, so a huge
      // stage cannot be narrowed into a valid one.
      if (s < sim::dungeon_stage_count(*world, *id)) {
        f = sim::stage_opponent(*world, *id, static_cast<std::size_t>(s), character);
      }
      if (!f) {
        // The one-based floor, also for the largest stage number.
        const std::string floor =
            s == UINT64_MAX ? std::string("18446744073709551616") : fmt::format("{}", s + 1);
        // Stages count from zero and floors from one: stage 10 is reported as floor 11.
        return Fail(fmt::format("Dungeon {} has no floor {}", key, floor));
      }
      return std::vector<BattleFighter>{std::move(*f)};
    }
    case SimTarget::tower: {
      const auto& p = dungeons.light[sim::kTowerIdentifier];
      if (p.kind != Kind::Open) return Fail("Tower is not open");
      // The count of finished stages is also the index of the next enemy, so 99 finished selects
      // rows[99] and 100 means the tower is done.
      if (p.finished_stages >= 100) return Fail("No tower enemy found at current level");
      const auto rows = sim::dungeon_monsters(sim::kLightWorld, sim::kTowerIdentifier);
      // Guards the indexing below on its own, in case the table holds fewer rows than the limit
      // above allows.
      if (p.finished_stages >= rows.size()) return Fail("No tower enemy found at current level");
      return std::vector<BattleFighter>{BattleFighter::from_monster(rows[p.finished_stages])};
    }
    case SimTarget::arena:
      // The arena opponent is a copy of the player's own character.
      return std::vector<BattleFighter>{character};
    case SimTarget::companions:
      if (!builds.companions) return Fail("No companions available");
      return companions_of(builds);
  }
  // Reached only by a target value outside the enum, which read_sim_target does not produce.
  return Fail("No open dungeon found to simulate against");
}

}  // namespace tovik_sf_lib::simulation
