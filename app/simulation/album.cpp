#include "app/simulation/album.hpp"

#include <optional>

namespace tovik_sf_lib::simulation {

namespace gs = tovik_sf_core::gamestate;

namespace {

// The album's item category by the item's own kind (Hat 1 .. Shield 10), not by where it is worn:
// an Assassin's second weapon is a weapon. Nothing for the kinds that are no equipment.
std::optional<std::uint8_t> album_category(gs::ItemType::Kind kind) {
  using Kind = gs::ItemType::Kind;
  switch (kind) {
    case Kind::Hat:
      return 1;
    case Kind::BreastPlate:
      return 2;
    case Kind::Gloves:
      return 3;
    case Kind::FootWear:
      return 4;
    case Kind::Amulet:
      return 5;
    case Kind::Belt:
      return 6;
    case Kind::Ring:
      return 7;
    case Kind::Talisman:
      return 8;
    case Kind::Weapon:
      return 9;
    case Kind::Shield:
      return 10;
    default:
      return std::nullopt;
  }
}

}  // namespace

std::vector<gs::ScrapbookItem> player_album_idents(const gs::Equipment& equipment) {
  std::vector<gs::ScrapbookItem> idents;
  for (const auto& item : equipment) {
    if (!item) continue;
    const auto category = album_category(item->typ.kind);
    if (!category) continue;
    gs::ScrapbookItem ident;
    ident.model_id = item->model_id;
    ident.color = item->color;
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
