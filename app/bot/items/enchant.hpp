#pragma once
// The Enchant module: buys at most one of the witch's enchantments per run, for the character's own
// equipment first and then for a companion's weapon or gloves; saves up when silver is short, and
// remembers an (enchantment, item) pair the witch refused.

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "app/bot/items/enchant_marks.hpp"
#include "app/bot/shared/module_forward.hpp"
#include "app/config/bot_config.hpp"
#include "core/error.hpp"
#include "core/gamestate/mod.hpp"

namespace tovik_sf_lib::bot::enchant {

// SipHash-1-3 (zero keys) of the item's full state: equal items share it, any change moves it.
std::uint64_t item_fingerprint(const tovik_sf_core::gamestate::Item& item);

std::expected<void, tovik_sf_core::GameError> run_enchant(module_run::DayContext& day);
std::unique_ptr<ModuleFuture> enchant_module(const RunContext& context, const config::BotConfig& config);

}  // namespace tovik_sf_lib::bot::enchant
