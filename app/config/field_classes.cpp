#include "app/config/field_classes.hpp"

#include <algorithm>
#include <string>

#include "core/misc.hpp"

namespace tovik_sf_lib::config {

const std::array<SpendField, 48> kSpendFields = {{
    {"beer_ignores_mushroom_reserve", SpendClass::SwitchOn},
    {"beer_auto_detect_free", SpendClass::SwitchOn},
    {"beer_on_events", SpendClass::SwitchOn},
    {"use_enchantment_beer", SpendClass::SwitchOn},
    {"skip_quests_with_mush", SpendClass::SwitchOn},
    {"use_mushrooms_arena", SpendClass::SwitchOn},
    {"use_mushrooms_scrapbook", SpendClass::SwitchOn},
    {"use_mushrooms_dungeon", SpendClass::SwitchOn},
    {"use_mushrooms_tower", SpendClass::SwitchOn},
    {"use_mushrooms_expedition", SpendClass::SwitchOn},
    {"use_mushrooms_hellevator", SpendClass::SwitchOn},
    {"use_mushrooms_legendary", SpendClass::SwitchOn},
    {"use_mushrooms_mount", SpendClass::SwitchOn},
    {"world_boss_use_mushrooms", SpendClass::SwitchOn},
    {"exclude_mount_from_save_mushrooms", SpendClass::SwitchOn},
    {"ss_use_mushrooms", SpendClass::SwitchOn},
    {"ss_album_push_mushrooms", SpendClass::SwitchOn},
    {"speedrun_spend_mushrooms", SpendClass::SwitchOn},
    {"buy_better_items_mushrooms", SpendClass::SwitchOn},
    {"shop_refresh_with_mushrooms", SpendClass::SwitchOn},
    {"black_market_hourglasses_for_mushrooms", SpendClass::SwitchOn},
    {"time_machine_mushrooms", SpendClass::SwitchOn},
    {"buy_life_potions_with_mush", SpendClass::SwitchOn},
    {"auto_lucky_turn_for_mush", SpendClass::SwitchOn},
    {"auto_gamble_mushrooms", SpendClass::SwitchOn},
    {"guild_donate_mushrooms", SpendClass::SwitchOn},
    {"guild_upgrade_with_mushrooms", SpendClass::SwitchOn},
    {"fortress_partner_use_mushroom_reroll", SpendClass::SwitchOn},
    {"mushroom_budget_amount", SpendClass::Raise},
    {"beer_buy_amount", SpendClass::Raise},
    {"beer_event_amount", SpendClass::Raise},
    {"legendary_dungeon_revive_mushroom_budget", SpendClass::Raise},
    {"world_boss_max_mushroom_spend", SpendClass::Raise},
    {"ss_mushrooms_per_day", SpendClass::Raise},
    {"max_item_mushroom_price", SpendClass::Raise},
    {"black_market_max_mushrooms_week", SpendClass::Raise},
    {"time_machine_mushrooms_per_day", SpendClass::Raise},
    {"use_mush_for_browse_bottles", SpendClass::Raise},
    {"gamble_bet_mushrooms", SpendClass::Raise},
    {"min_mushrooms", SpendClass::Lower},
    {"gamble_keep_mushrooms", SpendClass::Lower},
    {"min_mush_mount", SpendClass::Lower},
    {"mushrooms_hold_for_griffin", SpendClass::AnyChange},
    {"mushroom_budget_enabled", SpendClass::AnyChange},
    {"mushroom_budget_period", SpendClass::AnyChange},
    {"use_mushrooms_arena_xp_only", SpendClass::AnyChange},
    {"buy_all_items_without_mushrooms", SpendClass::AnyChange},
    {"collect_free_mushroom", SpendClass::AnyChange},
}};

bool is_never_touched_field(std::string_view name) {
  return std::find(kNeverTouchedFields.begin(), kNeverTouchedFields.end(), name) != kNeverTouchedFields.end();
}

SpendClass field_spend_class(std::string_view name) {
  for (const auto& field : kSpendFields)
    if (field.name == name) return field.spend;
  const std::string lower = tovik_sf_core::ascii_lower(name);
  for (const char* part : {"mush", "pilz", "beer"})
    if (lower.find(part) != std::string::npos) return SpendClass::AnyChange;
  return SpendClass::NoSpend;
}

}  // namespace tovik_sf_lib::config
