#pragma once
// GameStateView: one character's game state as the interface receives it. `from_state` writes each
// part's compact JSON text straight into a buffer the view owns (no JSON tree in between), so the
// caller holds the session's lock only while it runs; `view_to_json` then joins the parts under the
// view's 21 keys without any lock.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/member_spans.hpp"

namespace date {
class time_zone;
}

namespace tovik_sf_core::gamestate {
struct GameState;
}

namespace tovik_sf_lib::view {

class GameStateView {
 public:
  // The 19 parts, in the order of the view's keys (bag_slots and server_time follow them).
  enum class Part : std::uint8_t {
    character,
    tavern,
    arena,
    dungeons,
    fortress,
    underworld,
    pets,
    guild,
    specials,
    shops,
    mail,
    legendary_dungeon,
    hellevator,
    achievements,
    hall_of_fame,
    lookup,
    blacksmith,
    witch,
    world_boss,
  };
  static constexpr std::size_t kParts = 19;
  static constexpr std::array<std::string_view, 21> kKeys{
      "character",    "tavern",   "arena",      "dungeons", "fortress",          "underworld", "pets",
      "guild",        "specials", "shops",      "mail",     "legendary_dungeon", "hellevator", "achievements",
      "hall_of_fame", "lookup",   "blacksmith", "witch",    "world_boss",        "bag_slots",  "server_time"};
  static constexpr std::uint64_t kBagSlots = 5;

  // What the view reads of the machine: its clock and zone (tests pin both).
  struct Clock {
    std::chrono::sys_time<std::chrono::nanoseconds> now;
    const date::time_zone* zone = nullptr;
    static Clock system();
  };

  static GameStateView from_state(const tovik_sf_core::gamestate::GameState& state, bool include_lookup);
  // `types` writes each member of a fixed JSON type as its TypeScript type (see json::Writer::Leaves),
  // for the interface's type generator.
  static GameStateView from_state(const tovik_sf_core::gamestate::GameState& state, bool include_lookup,
                                  const Clock& clock, bool types = false);

  // A part's JSON text; none when it is null (an absent optional part, or lookup not asked for).
  std::optional<std::string_view> part(Part which) const;
  std::uint64_t bag_slots() const { return kBagSlots; }
  const std::string& server_time() const { return server_time_; }
  // About the length of the view's text.
  std::size_t text_size_hint() const { return text_.size() + 512; }

 private:
  struct Span {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
  };
  std::string text_;  // the parts' texts back to back
  std::array<std::optional<Span>, kParts> parts_{};
  std::string server_time_;
};

// The view as one compact JSON object, its 21 keys in order.
std::string view_to_json(GameStateView view);
// The same text appended to `out`, for a view inside a larger reply (the poll's entries).
void append_view_json(std::string& out, const GameStateView& view);

// The view's text (as `view_to_json` writes it) with its 21 members listed in byte order of their
// keys. The parts inside are in that order already, so the object can be written with every key in
// byte order from this one text, without reading it again.
struct ViewText {
  std::string text;
  std::vector<tovik_sf_core::json::MemberSpan> by_key;
};
ViewText view_text(GameStateView view);

}  // namespace tovik_sf_lib::view
