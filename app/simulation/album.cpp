#include "app/simulation/album.hpp"

namespace tovik_sf_lib::simulation {

namespace gs = tovik_sf_core::gamestate;

std::vector<gs::ScrapbookItem> player_album_idents(const gs::Equipment& equipment) {
  std::vector<gs::ScrapbookItem> idents;
  for (std::size_t slot = 0; slot < equipment.size(); ++slot) {
    const auto& item = equipment[slot];
    if (!item) continue;
    gs::ScrapbookItem ident;
    ident.model_id = item->model_id;
    ident.color = item->color;
    ident.class_ = item->class_ ? static_cast<std::uint8_t>(*item->class_) : std::uint8_t{255};
    // The album's item category is the slot's `EquipmentSlot` number (Hat 1 .. Shield 10).
    ident.typ = static_cast<std::uint8_t>(slot + 1);
    idents.push_back(ident);
  }
  return idents;
}

bool album_has_ident(const gs::ScrapBook& album, const gs::ScrapbookItem& ident) {
  return album.items.contains(ident);
}

}  // namespace tovik_sf_lib::simulation
