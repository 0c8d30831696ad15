/*
 * Turns the number lists of an answer into wheel, calendar, task, chest and event theme values.
 * The wheel keeps state between calls: the active wheels name a kind, the layouts tell what lies
 * on the fields of that kind, and a result is looked up through both, so they have to be in place
 * before it can be named. With no active wheel known, a result goes through a fixed code table
 * instead. A code that is not recognised does not fail a reader but gives a fallback value.
 */
#include "core/gamestate/rewards.hpp"

#include <fmt/format.h>

#include <limits>

#include "core/gamestate/reader_support.hpp"
#include "core/log.hpp"

namespace tovik_sf_core::gamestate {
namespace {

spdlog::logger& rewards_log() {
  static const auto logger = log::get("tovik_sf_core::gamestate::rewards");
  return *logger;
}

// The offset within a range of five is the habitat, so 13 gives a SpecialEgg with habitat value 2.
// Codes in the gaps, such as 6 or 16, give nothing, which `update_result` takes as a sign that the
// number is a plain amount.
std::optional<PetItemType> pet_item_from(std::int64_t code) {
  using K = PetItemType::Kind;
  if (code >= 1 && code <= 5) return PetItemType{K::Egg, static_cast<HabitatType>(code - 1)};
  if (code >= 11 && code <= 15) return PetItemType{K::SpecialEgg, static_cast<HabitatType>(code - 11)};
  if (code == 21) return PetItemType{K::GoldenEgg, HabitatType::Shadow};
  if (code == 22) return PetItemType{K::Nest, HabitatType::Shadow};
  if (code >= 31 && code <= 35) return PetItemType{K::Fruit, static_cast<HabitatType>(code - 31)};
  return std::nullopt;
}

}  // namespace

// The list is a count followed by four numbers per wheel, so wheel 1 is read from positions 5 to
// 8. The wheels are gathered aside and stored only once all are read; a failure leaves the earlier
// state whole.
Read<void> WheelOfFortune::update_active(std::span<const std::int64_t> n, std::int64_t diff,
                                         LocalDateTime now) {
  TSF_TRY(count, read_u64_or(n, 0, "wheels active count", 0));
  std::vector<ActiveWheel> wheels;
  // The count is trusted only as far as the list reaches.
  for (std::uint64_t i = 0; i < *count; ++i) {
    const auto base = static_cast<std::size_t>(4 * i);
    ActiveWheel w;
    TSF_TRY(kind, read_u8_or(n, base + 1, "active wheel kind", 0));
    w.kind = *kind;
    TSF_TRY(today, read_u8_or(n, base + 2, "wheel turns today", 0));
    w.turns_today = *today;
    TSF_TRY(total, read_u32_or(n, base + 3, "wheel turns total", 0));
    w.turns_total = *total;
    TSF_TRY(next, read_number(n, base + 4, "wheel next free"));
    w.next_free_turn = server_time_to_local(diff, *next, "wheel next free");
    wheels.push_back(w);
  }
  active = std::move(wheels);
  // An empty list clears the wheels but keeps the previous `spins_today` and `next_free_spin`,
  // which otherwise follow the first wheel.
  if (active.empty()) return {};
  const auto& first = active.front();
  spins_today = first.turns_today;
  if (first.turns_today == 0) {
    next_free_spin.reset();
  } else if (!first.next_free_turn) {
    next_free_spin = std::chrono::floor<std::chrono::seconds>(now) + std::chrono::days(1);
  } else {
    auto next = *first.next_free_turn;
    if (next < now) {
      // Moves a past time forward by whole days, keeping its time of day: 2 days and 3 hours
      // behind rounds up to 3 days, which lands 21 hours ahead of now.
      const auto behind = std::chrono::ceil<std::chrono::days>(now - next);
      next += behind;
    }
    next_free_spin = next;
  }
  return {};
}

// After the count, each wheel has six leading numbers, the last of them not read here, and then a
// resource and size pair per field. `layouts` is replaced only when the whole list was read.
Read<void> WheelOfFortune::update_layouts(std::span<const std::int64_t> n) {
  TSF_TRY(count, read_u64_or(n, 0, "wheels config count", 0));
  std::vector<WheelLayout> out;
  std::size_t p = 1;
  for (std::uint64_t l = 0; l < *count; ++l) {
    WheelLayout layout;
    TSF_TRY(kind, read_u8_or(n, p, "wheel kind", 0));
    layout.kind = *kind;
    TSF_TRY(size, read_u64_or(n, p + 1, "wheel size", 0));
    TSF_TRY(turns, read_u8_or(n, p + 2, "wheel max turns", 0));
    layout.max_turns = *turns;
    TSF_TRY(coins, read_u32_or(n, p + 3, "wheel token price", 0));
    layout.lucky_coin_price = *coins;
    TSF_TRY(mushrooms, read_u32_or(n, p + 4, "wheel mushroom price", 0));
    layout.mushroom_price = *mushrooms;
    // A size past the list's end fails at the list's end rather than sizing anything from it.
    for (std::uint64_t f = 0; f < *size; ++f) {
      const auto at = p + 6 + static_cast<std::size_t>(2 * f);
      TSF_TRY(resource, read_number(n, at, "wheel field resource"));
      TSF_TRY(field_size, read_u8_or(n, at + 1, "wheel field size", 0));
      layout.fields.push_back({*resource, *field_size});
    }
    // Wheels vary in length, so the next start depends on the fields just read: a wheel at 1 with
    // two fields ends at 10, and the next begins at 11.
    p += 6 + 2 * layout.fields.size();
    out.push_back(std::move(layout));
  }
  layouts = std::move(out);
  return {};
}

// Lists that are too short or have another second number leave the coins alone; an amount that
// does not fit 32 bits sets them to 0.
void WheelOfFortune::update_resource(std::span<const std::int64_t> n) {
  if (n.size() >= 3 && n[1] == 5) {
    lucky_coins = std::in_range<std::uint32_t>(n[2]) ? static_cast<std::uint32_t>(n[2]) : 0;
  }
}

// With active wheels, held or sent along, the first number is a field index into the layout;
// otherwise it is a reward code. `guess` matters only for the codes, where it stands in for an
// unset `upgraded` and lets code 3 settle it.
Read<void> WheelOfFortune::update_result(std::span<const std::int64_t> n,
                                         const std::string_view* active_value, std::int64_t diff,
                                         LocalDateTime now, bool guess) {
  if (!active.empty() || active_value != nullptr) {
    if (active_value != nullptr) {
      // Has to come before the lookup, which uses the kind of the first active wheel. A text that
      // is no list is passed over, and the wheels already held serve instead.
      if (auto wheels = into_list(*active_value, "wheels active")) {
        TSF_TRY(applied, update_active(*wheels, diff, now));
      }
    }
    TSF_TRY(index, read_number(n, 0, "wheel result field"));
    TSF_TRY(amount, read_number(n, 1, "wheel result amount"));
    const auto kind = active.empty() ? 0 : active.front().kind;
    WheelRewardType typ = WheelRewardType::Unknown;
    for (const auto& layout : layouts) {
      if (layout.kind != kind) continue;
      // Only the first layout of the kind counts. An index outside its fields, or no such layout
      // at all, still stores the amount, with the type Unknown.
      if (*index >= 0 && static_cast<std::uint64_t>(*index) < layout.fields.size()) {
        const auto& field = layout.fields[static_cast<std::size_t>(*index)];
        const bool big = field.size != 0;
        switch (field.resource) {
          case 3:
            typ = WheelRewardType::Mushrooms;
            break;
          case 4:
            typ = big ? WheelRewardType::SilverXL : WheelRewardType::Silver;
            break;
          case 6:
            typ = big ? WheelRewardType::WoodXL : WheelRewardType::Wood;
            break;
          case 7:
            typ = big ? WheelRewardType::StoneXL : WheelRewardType::Stone;
            break;
          case 8:
            typ = WheelRewardType::Arcane;
            break;
          case 10:
            typ = WheelRewardType::Souls;
            break;
          case 24:
            typ = big ? WheelRewardType::ExperienceXL : WheelRewardType::Experience;
            break;
          default:
            break;
        }
      }
      break;
    }
    result = WheelReward{typ, {}, static_cast<std::uint64_t>(*amount)};
    return {};
  }
  TSF_TRY(code, read_number(n, 0, "wheel reward typ"));
  TSF_TRY(amount, read_number(n, 1, "wheel reward amount"));
  // A value learned from an earlier result wins over `guess`. It is read before the switch, so
  // what code 3 learns applies from the next result on.
  const bool up = upgraded.value_or(guess);
  WheelReward reward{WheelRewardType::Unknown, {}, static_cast<std::uint64_t>(*amount)};
  switch (*code) {
    case 0:
      reward.typ = WheelRewardType::Mushrooms;
      break;
    case 1:
      reward.typ = up ? WheelRewardType::Arcane : WheelRewardType::Wood;
      break;
    case 2:
      reward.typ = WheelRewardType::ExperienceXL;
      break;
    case 3:
      if (!guess) {
        reward.typ = WheelRewardType::Stone;
      } else if (auto pet = pet_item_from(*amount)) {
        // Here the second number is the pet item's code, not an amount, so the amount becomes 1:
        // with 12 the reward is one SpecialEgg.
        reward = WheelReward{WheelRewardType::PetItem, *pet, 1};
        upgraded = true;
      } else {
        reward.typ = WheelRewardType::Stone;
        upgraded = false;
      }
      break;
    case 4:
      reward.typ = WheelRewardType::SilverXL;
      break;
    case 5:
      reward = WheelReward{WheelRewardType::Item, {}, 1};
      break;
    case 6:
      reward.typ = WheelRewardType::WoodXL;
      break;
    case 7:
      reward.typ = WheelRewardType::Experience;
      break;
    case 8:
      reward.typ = WheelRewardType::StoneXL;
      break;
    case 9:
      reward.typ = up ? WheelRewardType::Souls : WheelRewardType::Silver;
      break;
    default:
      rewards_log().warn("unknown wheel reward type: {}", *code);
  }
  result = reward;
  return {};
}

// Reads code and amount pairs, replacing the old rewards; a last number without a partner is
// ignored.
void Calendar::update_rewards(std::span<const std::int64_t> n) {
  rewards.clear();
  for (std::size_t k = 0; k + 1 < n.size(); k += 2) {
    const auto code = n[k];
    CalendarReward r;
    r.amount = n[k + 1];
    using T = CalendarRewardType;
    if (code >= 1 && code <= 8) {
      static constexpr std::array<T, 8> kFirst = {T::Silver, T::Mushrooms, T::Experience, T::Wood,
                                                  T::Stone,  T::Souls,     T::Arcane,     T::Runes};
      r.typ = kFirst[static_cast<std::size_t>(code - 1)];
    } else if (code == 10) {
      r.typ = T::Item;
    } else if (code >= 11 && code <= 15) {
      r.typ = T::Attribute;
      // Attributes count from 1 here, so code 11 gives value 1, whereas the habitats and potions
      // below start at 0.
      r.attribute = static_cast<AttributeType>(code - 10);
    } else if (code >= 16 && code <= 20) {
      r.typ = T::Fruit;
      r.habitat = static_cast<HabitatType>(code - 16);
    } else if (code == 21) {
      r.typ = T::LevelUp;
    } else if (code == 22) {
      r.typ = T::Potion;
      r.potion = PotionType::EternalLife;
    } else if (code == 23) {
      r.typ = T::TenQuicksandGlasses;
    } else if (code >= 24 && code <= 28) {
      r.typ = T::Potion;
      r.potion = static_cast<PotionType>(code - 24);
    } else {
      rewards_log().warn("Unknown calendar reward: {}", code);
      r.typ = T::Unknown;
    }
    rewards.push_back(r);
  }
}

// Shared by the reward pairs and the chests. Numbers 1 to 10 are cast straight to the kind, so the
// first ten kinds must keep their order; the same holds for the four that start at LegendaryGem.
// An unknown number keeps the default kind.
RewardType reward_type_from(std::int64_t number) {
  using K = RewardType::Kind;
  RewardType t;
  if (number >= 1 && number <= 10) {
    t.kind = static_cast<K>(number - 1);
  } else if (number >= 11 && number <= 15) {
    t.kind = K::Fruit;
    t.habitat = static_cast<HabitatType>(number - 11);
  } else if (number >= 16 && number <= 19) {
    t.kind = static_cast<K>(static_cast<int>(K::LegendaryGem) + (number - 16));
  } else if (number >= 20 && number <= 22) {
    t.kind = K::Gem;
  } else if (number >= 23 && number <= 29) {
    static constexpr std::array<K, 7> kRest = {K::FruitBasket, K::XP,   K::Egg,  K::QuicksandGlass,
                                               K::Honor,       K::Beer, K::Frame};
    t.kind = kRest[static_cast<std::size_t>(number - 23)];
  } else if (number >= 30 && number <= 33) {
    t.kind = K::Mount;
    t.mount = static_cast<command::Mount>(number - 29);
  } else {
    rewards_log().warn("Unknown reward type: {}", number);
  }
  return t;
}

// An amount that does not fit becomes 0 and its reward stays in the list; an unpaired last number
// is dropped.
std::vector<Reward> rewards_from_pairs(std::span<const std::int64_t> n) {
  std::vector<Reward> out;
  for (std::size_t i = 0; i + 1 < n.size(); i += 2) {
    out.push_back({reward_type_from(n[i]), fit_or<std::uint64_t>(n[i + 1], "reward amount", 0)});
  }
  return out;
}

// The names are indexed by the enum's value, so `TaskType` must list its kinds in the order of
// tasks.def.
std::string_view task_type_name(TaskType typ) {
  static constexpr std::string_view kNames[] = {
#define TSF_TASK_KIND(kind) #kind,
#include "core/gamestate/tasks.def"
#undef TSF_TASK_KIND
  };
  return kNames[static_cast<std::size_t>(typ)];
}

Task Task::parse(std::span<const std::int64_t, 4> n) {
  struct Row {
    std::int64_t number;
    TaskType typ;
    std::uint8_t payload;
  };
  static constexpr Row kRows[] = {
#define TSF_TASK_ROW(number, kind, payload) {number, TaskType::kind, payload},
#include "core/gamestate/tasks.def"
#undef TSF_TASK_ROW
  };
  Task task;
  // The numbers run without gaps from 1, so the row of a number is at number - 1.
  constexpr auto kCount = static_cast<std::int64_t>(std::size(kRows));
  // Compares just the first and last rows, so the rows between them must be kept in number order
  // when tasks.def is edited.
  static_assert(kRows[0].number == 1 && kRows[kCount - 1].number == kCount);
  if (n[0] >= 1 && n[0] <= kCount) {
    const auto& row = kRows[n[0] - 1];
    task.typ = row.typ;
    task.payload = row.payload;
  } else {
    rewards_log().warn("Unknown task: {} {}", bracket_list(n), n[0]);
  }
  task.current = fit_or<std::uint64_t>(n[1], "current ti", 0);
  // A fallback of 0 would put the task at its target from the start, so a target that does not fit
  // becomes the largest value.
  task.target = fit_or<std::uint64_t>(n[2], "target ti", std::numeric_limits<std::uint64_t>::max());
  task.point_reward = fit_or<std::uint32_t>(n[3], "reward ti", 0);
  return task;
}

namespace {

// A chest is opened flag, required points, reward count, then type and amount pairs. `next` is set
// only on success: a chest at 0 with two rewards puts it at 7.
Read<RewardChest> read_chest(std::span<const std::int64_t> n, std::size_t t, std::size_t& next) {
  RewardChest chest;
  TSF_TRY(opened, read_number(n, t, "multi reward chest"));
  chest.opened = *opened != 0;
  TSF_TRY(points, read_number(n, t + 1, "multi reward chest"));
  if (!std::in_range<std::uint32_t>(*points))
    return std::unexpected(
        GameError::parsing_error("reward chest required points", fmt::format("{}", *points)));
  chest.required_points = static_cast<std::uint32_t>(*points);
  TSF_TRY(count, read_number(n, t + 2, "multi reward chest"));
  if (*count < 0)
    return std::unexpected(GameError::parsing_error("reward chest count", fmt::format("{}", *count)));
  // A count past the list's end fails at the end of the list, never sizing anything from it.
  for (std::int64_t j = 0; j < *count; ++j) {
    const auto at = t + 3 + 2 * static_cast<std::size_t>(j);
    TSF_TRY(typ, read_number(n, at, "rchest rewards"));
    TSF_TRY(amount, read_number(n, at + 1, "rchest rewards"));
    chest.rewards.push_back({reward_type_from(*typ), fit_or<std::uint64_t>(*amount, "reward amount", 0)});
  }
  next = t + 3 + 2 * chest.rewards.size();
  return chest;
}

}  // namespace

std::array<RewardChest, 3> RewardChest::parse_three(std::span<const std::int64_t> n) {
  std::array<RewardChest, 3> chests{};
  std::size_t t = 0;
  for (auto& chest : chests) {
    std::size_t next = t;
    auto read = read_chest(n, t, next);
    if (read) {
      chest = std::move(*read);
      // The start moves only past a chest that was read. After a failure the remaining chests are
      // tried at the same place, so they stay default too, with a warning for each.
      t = next;
    } else {
      rewards_log().warn("Bad task rewards: {}", read.error());
    }
  }
  return chests;
}

// The theme is the third number, and its value is the enum's own value, so the enumerators must
// keep their numbers. A number outside the accepted ones is noted and gives Unknown; one that
// cannot be read is an error.
Read<EventTheme> event_theme_from(std::span<const std::int64_t> n) {
  TSF_TRY(theme, read_number(n, 2, "event task theme"));
  if ((*theme >= 2 && *theme <= 18) || *theme == 245) return static_cast<EventTheme>(*theme);
  note_unknown("event task theme", *theme);
  return EventTheme::Unknown;
}

TSF_GS_DEFINE_NAME_OF(RewardType::Kind, TSF_REWARD_KINDS)

}  // namespace tovik_sf_core::gamestate
