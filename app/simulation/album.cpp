/*
 * Reduces each worn item to the four fields the album identifies it by, so the result can be
 * looked up in the album's item set.
 */
#include "app/simulation/album.hpp"

#include <optional>

namespace tovik_sf_lib::simulation {

namespace gs = tovik_sf_core::gamestate;

std::vector<gs::ScrapbookItem> player_album_idents(const gs::Equipment& equipment) {
  std::vector<gs::ScrapbookItem> idents;
  for (const auto& item : equipment) {
    if (!item) continue;
    // A kind that maps to no equipment slot has no category and gives no ident.
    const auto category = gs::equipment_slot_of(item->typ.kind);
    if (!category) continue;
    gs::ScrapbookItem ident;
    ident.model_id = item->model_id;
    ident.color = item->color;
    // An item without a class is marked 255.
    ident.class_ = item->class_ ? static_cast<std::uint8_t>(*item->class_) : std::uint8_t{255};
    ident.typ = *category;
    idents.push_back(ident);
  }
  return idents;
}

bool album_has_ident(const gs::ScrapBook& album, const gs::ScrapbookItem& ident) {
  return album.items.contains(ident);
}

}  // namespace tovik_sf_lib::simulation
