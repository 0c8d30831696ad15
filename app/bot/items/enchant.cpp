/*
 * Walks a fixed table of enchantments against the character's worn items, then against each
 * companion's weapon and gloves, and sends at most one purchase before the run ends. A candidate
 * drops out when it is not offered, is excluded by the config, has no unenchanted item in its
 * slot, or was refused earlier for that exact item. A shortage of silver does not stop the walk;
 * it holds a savings goal, which is cleared again by a purchase or by a full walk that met no
 * shortage. The refusal memory outlives the run and is guarded by a mutex.
 */
#include "app/bot/items/enchant.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <limits>

#include "app/bot/engine/module_run.hpp"
#include "app/bot/items/item/text_forms.hpp"
#include "app/bot/registries/registries.hpp"
#include "app/bot/registries/savings.hpp"
#include "core/log.hpp"
#include "core/wire/command_keys.hpp"

namespace tovik_sf_lib::bot::enchant {

namespace {

namespace cmd = tovik_sf_core::command::cmd;
namespace gs = tovik_sf_core::gamestate;
using tovik_sf_core::command::Companion;
using tovik_sf_core::command::EquipmentSlot;

spdlog::logger& enchant_log() {
  static auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::enchant");
  return *logger;
}

// Ties an enchantment to the slot it goes on and to the config flag that switches it off, read as
// `c.*row.exclude`. A row's position in the table is also its index into the witch's offers, so
// moving a row would pair offers with the wrong slots.
struct EnchantRow {
  gs::Enchantment enchantment;
  EquipmentSlot slot;
  bool config::BotConfig::*exclude;
};
// The witch's order.
const std::array<EnchantRow, 9> kEnchantRows = {{
    {gs::Enchantment::SwordOfVengeance, EquipmentSlot::Weapon, &config::BotConfig::exclude_enchant_weapon},
    {gs::Enchantment::MariosBeard, EquipmentSlot::BreastPlate,
     &config::BotConfig::exclude_enchant_breastplate},
    {gs::Enchantment::ManyFeetBoots, EquipmentSlot::FootWear, &config::BotConfig::exclude_enchant_shoes},
    {gs::Enchantment::ShadowOfTheCowboy, EquipmentSlot::Gloves, &config::BotConfig::exclude_enchant_hands},
    {gs::Enchantment::AdventurersArchaeologicalAura, EquipmentSlot::Hat,
     &config::BotConfig::exclude_enchant_helmet},
    {gs::Enchantment::ThirstyWanderer, EquipmentSlot::Belt, &config::BotConfig::exclude_enchant_belt},
    {gs::Enchantment::UnholyAcquisitiveness, EquipmentSlot::Amulet,
     &config::BotConfig::exclude_enchant_amulet},
    {gs::Enchantment::TheGraveRobbersPrayer, EquipmentSlot::Ring, &config::BotConfig::exclude_enchant_ring},
    {gs::Enchantment::RobberBaronRitual, EquipmentSlot::Talisman,
     &config::BotConfig::exclude_enchant_talisman},
}};

// Silver the run may spend. With `save_money` on, `min_gold` is kept back at 100 silver per gold:
// a `min_gold` of 5 with 1,200 silver leaves 700, and with 400 silver leaves 0.
std::uint64_t enchant_spendable(const gs::GameState& state, const config::BotConfig& c) {
  if (!c.save_money) return state.character.silver;
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  // Caps the reserve at the maximum, since a wrapped product would turn a huge `min_gold` into a
  // small reserve and release the silver.
  const std::uint64_t reserve = c.min_gold > kMax / 100 ? kMax : c.min_gold * 100;
  return state.character.silver > reserve ? state.character.silver - reserve : 0;
}

// The item in the slot when it could take the enchantment.
const gs::Item* enchant_target(const gs::Equipment& equipment, EquipmentSlot slot) {
  // Slot numbers start at 1 and the array at 0. The returned pointer points into `equipment` and
  // is good only as long as that lives.
  const auto& item = equipment[static_cast<std::size_t>(slot) - 1];
  if (!item || item->enchantment) return nullptr;
  return &*item;
}

}  // namespace

bool EnchantRefusals::enchant_refused(std::string_view key) const {
  std::lock_guard lock(mutex_);
  return refused_.contains(key);
}

// Returns true only for a refusal it has stored. On false nothing is remembered, and the caller
// has to pass the error on.
bool EnchantRefusals::note_enchant_refusal(std::string_view key, const tovik_sf_core::GameError& error) {
  if (error.kind() != tovik_sf_core::GameError::Kind::ServerError) return false;
  const std::string text = tovik_sf_core::wire::unicode_lower(error.text());
  if (text.find("cannot enchant") == std::string::npos && text.find("itemtype") == std::string::npos)
    return false;
  std::lock_guard lock(mutex_);
  refused_.emplace(key);
  return true;
}

// The item's full text, so any changed field (a wash too) asks the witch again.
std::uint64_t item_fingerprint(const gs::Item& it) {
  return bot::item::fingerprint(bot::item::item_text(it));
}

std::expected<void, tovik_sf_core::GameError> run_enchant(module_run::DayContext& day) {
  const auto& c = day.config;
  auto& goals = day.regs.savings_goals;
  auto& refusals = day.regs.enchant_refusals;
  const auto* state = day.state();
  if (!state) return std::unexpected(module_run::no_state());
  // Without a witch nothing can be bought, so a goal held by an earlier run is dropped.
  if (!state->witch) {
    goals.savings_goal_clear(day.key);
    return {};
  }
  const gs::Witch witch = *state->witch;
  const std::uint64_t spendable = enchant_spendable(*state, c);
  bool saving = false;

  for (const auto& row : kEnchantRows) {
    // The index comes from the row's address, so `row` must stay a reference into the table; a
    // copy would make the subtraction meaningless.
    const auto offered = witch.enchantments[static_cast<std::size_t>(&row - kEnchantRows.data())];
    if (!offered || c.*row.exclude) continue;
    const gs::Item* item = enchant_target(state->character.equipment, row.slot);
    if (!item) continue;
    const auto name = gs::name_of(row.enchantment);
    // The fingerprint ties a refusal to this exact item, so a replaced or changed item gets a new
    // key and is tried again.
    const std::string key = fmt::format("{}|{}|{}", day.key, name, item_fingerprint(*item));
    if (refusals.enchant_refused(key)) continue;
    // The price is the same for every row, so once it is too high no later candidate can be bought
    // in this run either. With a price of 1,000 and 700 spendable, the goal is held and `saving`
    // stops the final clear from undoing it.
    if (spendable < witch.enchantment_price) {
      goals.savings_goal_hold(day.key, witch.enchantment_price, "an enchantment");
      saving = true;
      continue;
    }
    // A recognised refusal ends the run as a success, and the stored key lets the next run move on
    // to another slot. Any other error goes to the caller and leaves the pair open for another
    // try.
    if (auto sent = day.session.send(cmd::WitchEnchant{{*offered}}); !sent) {
      if (!refusals.note_enchant_refusal(key, sent.error())) return sent;
      enchant_log().info(
          "Enchant: the witch will not put {} on what is in that slot. Leaving it alone until the item is "
          "replaced; the other slots go next cycle.",
          name);
      return {};
    }
    goals.savings_goal_clear(day.key);
    return {};
  }

  // Reached only when nothing was sent for the character's own equipment, whether for lack of
  // candidates or of silver.
  if (state->dungeons.companions) {
    const auto companions = *state->dungeons.companions;
    for (std::size_t who = 0; who < companions.size(); ++who) {
      // The array index doubles as the companion's enum value, so both must keep the same order.
      const auto companion = static_cast<Companion>(who);
      const auto companion_name = tovik_sf_core::command::name_of(companion);
      for (const auto& row : kEnchantRows) {
        if (row.slot != EquipmentSlot::Weapon && row.slot != EquipmentSlot::Gloves) continue;
        const auto offered = witch.enchantments[static_cast<std::size_t>(&row - kEnchantRows.data())];
        if (!offered || c.*row.exclude) continue;
        const gs::Item* item = enchant_target(companions[who].equipment, row.slot);
        if (!item) continue;
        const auto name = gs::name_of(row.enchantment);
        // The companion's name is part of the key, so a refusal here does not block the same
        // enchantment and item for the character or another companion.
        const std::string key =
            fmt::format("{}|{}|{}|{}", day.key, companion_name, name, item_fingerprint(*item));
        if (refusals.enchant_refused(key)) continue;
        if (spendable < witch.enchantment_price) {
          goals.savings_goal_hold(day.key, witch.enchantment_price, "a companion enchantment");
          saving = true;
          continue;
        }
        auto sent =
            module_run::send_with_line(day.session, cmd::WitchEnchantCompanion{{*offered}, companion}, [&] {
              enchant_log().debug("Enchant: Enchanting {} companion's {} slot", companion_name,
                                  tovik_sf_core::command::name_of(row.slot));
            });
        // Held, nothing went to the witch: the run ends without the line, and no other slot goes instead.
        if (module_run::held(sent)) return sent;
        // Tested after the hold, so a command that never went out is not examined as a refusal by
        // the witch.
        if (!sent) {
          if (!refusals.note_enchant_refusal(key, sent.error())) return sent;
          enchant_log().info(
              "Enchant: the witch will not put {} on what the {} companion wears in that slot. Leaving it "
              "alone "
              "until the item is replaced.",
              name, companion_name);
          return {};
        }
        goals.savings_goal_clear(day.key);
        return {};
      }
    }
  }
  // No candidate was short of silver, so a goal left from an earlier run no longer has a purpose.
  if (!saving) goals.savings_goal_clear(day.key);
  return {};
}

std::unique_ptr<ModuleFuture> enchant_module(const RunContext& context, const config::BotConfig& config) {
  // `run_enchant` does not look at `auto_enchant` itself; the switch is handed over here as the
  // predicate.
  return module_run::locked_run(
      context, config, [](const config::BotConfig& c) { return c.auto_enchant; }, run_enchant);
}

}  // namespace tovik_sf_lib::bot::enchant
