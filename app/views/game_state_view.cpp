/*
 * Turns a game state into JSON text in two stages. `from_state` writes the parts one after another
 * into a single buffer and notes where each begins and ends; the joining functions then copy those
 * pieces behind their keys, with null for a part that has no span. `view_text` also reports where
 * the members landed, listed in byte order of their keys. The second stage never reads the
 * GameState, so it can run after the state has changed.
 */
#include "app/views/game_state_view.hpp"

#include "core/gamestate/mod.hpp"
#include "core/gamestate/view_json.hpp"
#include "core/json/append_string.hpp"
#include "core/json/writer.hpp"
#include "core/misc.hpp"
#include "core/rfc3339.hpp"

namespace tovik_sf_lib::view {

namespace gs = tovik_sf_core::gamestate;
namespace tjson = tovik_sf_core::json;

GameStateView::Clock GameStateView::Clock::system() {
  // The cast gives `now` one nanosecond type whatever tick the platform's system_clock uses.
  return {std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now()),
          tovik_sf_core::local_time_zone()};
}

GameStateView GameStateView::from_state(const gs::GameState& state, bool include_lookup) {
  return from_state(state, include_lookup, Clock::system());
}

GameStateView GameStateView::from_state(const gs::GameState& state, bool include_lookup, const Clock& clock,
                                        bool types) {
  GameStateView view;
  // A full state writes some tens of kilobytes; one reservation spares most regrowth.
  view.text_.reserve(64 * 1024);
  // A span is the buffer's growth during one writer, so calls to `put` must not nest: the inner
  // text would land inside the outer part's span.
  const auto put = [&](Part which, const auto& write) {
    const auto begin = view.text_.size();
    tjson::Writer w(view.text_, clock.zone, tjson::Writer::KeyOrder::Bytes,
                    types ? tjson::Writer::Leaves::Types : tjson::Writer::Leaves::Values);
    write(w);
    // Offsets, not pointers, because text_ may move while later parts are appended. A part that
    // writes 7 bytes when the buffer holds 3 gets the span 3 to 10.
    view.parts_[static_cast<std::size_t>(which)] =
        Span{static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(view.text_.size())};
  };
  const auto put_optional = [&](Part which, const auto& record) {
    // An empty record writes nothing and leaves its span unset, which `part` reports as nullopt.
    if (record) put(which, [&](tjson::Writer& w) { gs::write_json(w, *record); });
  };

  put(Part::character, [&](tjson::Writer& w) { gs::write_json(w, state.character); });
  put(Part::tavern, [&](tjson::Writer& w) { gs::write_json(w, state.tavern); });
  put(Part::arena, [&](tjson::Writer& w) { gs::write_json(w, state.arena); });
  put(Part::dungeons, [&](tjson::Writer& w) { gs::write_json(w, state.dungeons); });
  put_optional(Part::fortress, state.fortress);
  put_optional(Part::underworld, state.underworld);
  put_optional(Part::pets, state.pets);
  put_optional(Part::guild, state.guild);
  put(Part::specials, [&](tjson::Writer& w) { gs::write_json(w, state.specials); });
  put(Part::shops, [&](tjson::Writer& w) { gs::write_shops_json(w, state.shops); });
  put(Part::mail, [&](tjson::Writer& w) { gs::write_json(w, state.mail); });
  put(Part::legendary_dungeon, [&](tjson::Writer& w) { gs::write_json(w, state.legendary_dungeon); });
  put(Part::hellevator, [&](tjson::Writer& w) { gs::write_json(w, state.hellevator); });
  put(Part::achievements, [&](tjson::Writer& w) {
    // The brackets are written even without achievements, so an empty list reads as [] and not as
    // null.
    w.begin_array();
    for (const auto& a : state.achievements)
      gs::write_json(w, a);
    w.end_array();
  });
  put(Part::hall_of_fame, [&](tjson::Writer& w) { gs::write_json(w, state.hall_of_fames); });
  if (include_lookup) put(Part::lookup, [&](tjson::Writer& w) { gs::write_json(w, state.lookup); });
  put_optional(Part::blacksmith, state.blacksmith);
  put_optional(Part::witch, state.witch);
  put_optional(Part::world_boss, state.world_boss);

  view.server_time_ = tovik_sf_core::server_time_rfc3339(clock.now, clock.zone);
  return view;
}

// The returned text points into text_, so it must not outlive this object.
std::optional<std::string_view> GameStateView::part(Part which) const {
  const auto& span = parts_[static_cast<std::size_t>(which)];
  if (!span) return std::nullopt;
  return std::string_view(text_).substr(span->begin, span->end - span->begin);
}

namespace {

// The positions of the view's keys in byte order of the keys.
constexpr auto kKeysByBytes = [] {
  // Entry n is the kKeys index of the n-th key in byte order. The list begins 13, 2, 19 for
  // achievements, arena and bag_slots.
  constexpr auto& keys = GameStateView::kKeys;
  std::array<std::uint8_t, keys.size()> order{};
  for (std::size_t k = 0; k < order.size(); ++k)
    order[k] = static_cast<std::uint8_t>(k);
  for (std::size_t k = 1; k < order.size(); ++k) {
    // Insertion sort: key k moves left past each larger one, so the entries before it are in order
    // at every step.
    for (std::size_t j = k; j > 0 && keys[order[j]] < keys[order[j - 1]]; --j) {
      const auto swap = order[j];
      order[j] = order[j - 1];
      order[j - 1] = swap;
    }
  }
  return order;
}();

// Writes the view's object; `spans`, when given, gets each member's span in the order of kKeys.
void append_view_members(std::string& out, const GameStateView& view, tjson::MemberSpan* spans) {
  out += '{';
  // Members must be written with k rising from 0, since only k = 0 goes without a comma.
  const auto member = [&](std::size_t k, const auto& write_value) {
    if (k > 0) out += ',';
    // Taken after the comma, so a span covers key, colon and value but no separator, and the
    // members can be joined again in another order.
    const auto begin = out.size();
    tjson::append_string(out, GameStateView::kKeys[k]);
    out += ':';
    write_value();
    if (spans) spans[k] = {begin, out.size()};
  };
  // Relies on Part and kKeys listing the parts in the same order; a new part needs the same
  // position in both, and a larger kParts.
  for (std::size_t k = 0; k < GameStateView::kParts; ++k) {
    member(k, [&] {
      const auto text = view.part(static_cast<GameStateView::Part>(k));
      out += text ? *text : std::string_view("null");
    });
  }
  member(GameStateView::kParts, [&] { out += std::to_string(view.bag_slots()); });
  member(GameStateView::kParts + 1, [&] { tjson::append_string(out, view.server_time()); });
  out += '}';
}

}  // namespace

void append_view_json(std::string& out, const GameStateView& view) {
  append_view_members(out, view, nullptr);
}

std::string view_to_json(GameStateView view) {
  std::string out;
  out.reserve(view.text_size_hint());
  append_view_json(out, view);
  return out;
}

ViewText view_text(GameStateView view) {
  ViewText written;
  written.text.reserve(view.text_size_hint());
  // One slot per key, as the writer stores at spans[k] without a bounds check.
  std::array<tjson::MemberSpan, GameStateView::kKeys.size()> spans{};
  append_view_members(written.text, view, spans.data());
  written.by_key.reserve(spans.size());
  for (const auto at : kKeysByBytes)
    written.by_key.push_back(spans[at]);
  return written;
}

}  // namespace tovik_sf_lib::view
