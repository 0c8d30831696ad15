#include "core/gamestate/arena.hpp"

#include "core/log.hpp"

namespace tovik_sf_core::gamestate {
namespace {

spdlog::logger& state_log() {
  static const auto logger = log::get("tovik_sf_core::gamestate");
  return *logger;
}

spdlog::logger& misc_log() {
  static const auto logger = log::get("tovik_sf_core::misc");
  return *logger;
}

template <typename T>
std::optional<T> piece_number(std::span<const std::string_view> pieces, std::size_t index,
                              std::string_view name) {
  if (index >= pieces.size()) return std::nullopt;
  auto n = parse_number<T>(pieces[index]);
  if (!n) misc_log().warn("Invalid value for {} in server response: {}", name, pieces[index]);
  return n;
}

}  // namespace

std::uint64_t fight_number_of_key(std::string_view key) {
  const auto digit = key.find_first_of("0123456789");
  if (digit == std::string_view::npos) return 1;
  auto number = parse_number<std::uint64_t>(key.substr(digit));
  if (!number || *number == 0) return 1;
  if (*number > kMaxFightsPerAnswer) {
    state_log().warn(
        "Fight header {} names fight {}, past the {} a response can hold. Reading it as the last one rather "
        "than "
        "sizing a list from it.",
        key, *number, kMaxFightsPerAnswer);
    return kMaxFightsPerAnswer;
  }
  return *number;
}

SingleFight& Fight::entry_for_key(std::optional<Fight>& last_fight, std::string_view key) {
  auto& fight = last_fight ? *last_fight : last_fight.emplace();
  const auto number = static_cast<std::size_t>(fight_number_of_key(key));
  if (fight.fights.size() < number) fight.fights.resize(number);
  return fight.fights[number - 1];
}

FightActionKind fight_action_kind(std::uint32_t code) {
  switch (code) {
    case 0:
    case 1:
      return FightActionKind::Attack;
    case 2:
      return FightActionKind::MushroomCatapult;
    case 3:
      return FightActionKind::Blocked;
    case 4:
      return FightActionKind::Evaded;
    case 5:
      return FightActionKind::MinionAttack;
    case 6:
      return FightActionKind::MinionAttackBlocked;
    case 7:
      return FightActionKind::MinionAttackEvaded;
    case 25:
      return FightActionKind::MinionCrit;
    default:
      return code >= 200 && code <= 250 ? FightActionKind::SummonSpecial : FightActionKind::Unknown;
  }
}

std::optional<Fighter> Fighter::parse(std::span<const std::string_view> pieces) {
  auto typ_number = piece_number<std::int64_t>(pieces, 5, "fighter typ");
  if (!typ_number) return std::nullopt;
  Fighter f;
  const auto v = *typ_number;
  using K = FighterType::Kind;
  if (v == -391 || v == -392 || v == -393) {
    f.typ.kind = K::Companion;
    f.typ.companion = static_cast<command::Companion>(-391 - v);
  } else if (v < 1) {
    f.typ.kind = K::Monster;
    // Negating the smallest number would overflow; it is no monster id anyway.
    const auto id = v == INT64_MIN ? INT64_MAX : -v;
    f.typ.monster_id = fit_or<std::uint16_t>(id, "monster_id", 0);
  } else {
    f.typ.kind = K::Player;
  }
  if (pieces.size() < 15) return std::nullopt;
  for (std::size_t i = 0; i < 5; ++i) {
    auto a = piece_number<std::int64_t>(pieces, 10 + i, "fighter attributes");
    if (!a) return std::nullopt;
    f.attributes[i] = fit_or<std::uint32_t>(*a, "attribute val", 0);
  }
  if (pieces.size() < 28) return std::nullopt;
  auto cls = piece_number<std::int32_t>(pieces, 27, "fighter class");
  if (!cls || *cls < 1 || *cls > 13) return std::nullopt;
  f.class_ = static_cast<Class>(*cls - 1);
  f.id = piece_number<std::int64_t>(pieces, 5, "fighter id").value_or(0);
  const auto name = pieces[6];
  if (auto number = parse_number<std::int64_t>(name)) {
    if (*number >= -770 && *number <= -740) {
      f.typ = FighterType{K::FortressWall, 0, {}};
    } else if (*number == -712) {
      f.typ = FighterType{K::FortressPillager, 0, {}};
    } else if (*number == 0) {
      const auto uwm = pieces[15];
      if (uwm == "-910" || uwm == "-935" || uwm == "-933" || uwm == "-924")
        f.typ = FighterType{K::UnderworldMinion, 0, {}};
    } else if (*number > 0) {
      if (*number == f.id && f.typ.kind == K::Player) {
        f.typ = FighterType{K::Pet, 0, {}};
      } else {
        f.name = std::string(name);
      }
    }
  } else {
    f.name = std::string(name);
  }
  auto level = piece_number<std::uint32_t>(pieces, 7, "fighter lvl");
  auto life = piece_number<std::uint32_t>(pieces, 8, "fighter life");
  if (!level || !life) return std::nullopt;
  f.level = *level;
  f.life = *life;
  return f;
}

}  // namespace tovik_sf_core::gamestate
