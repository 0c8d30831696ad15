/*
 * Works out whether a character needs a mount and sends at most one purchase per run. run_mount
 * leaves early during the attempt pause or while a mount is still running, then subtracts the
 * reserves and walks mount_candidates from the configured number downwards until one passes the
 * checks. Mounts are numbers starting at 1, with 0 for none, and number n is priced at
 * kMountPrices[n - 1], so rows and numbers must stay in step.
 */
#include "app/bot/fortress_pets/mount.hpp"

#include <algorithm>
#include <limits>

#include "app/bot/fortress_pets/fortress/marks.hpp"
#include "app/bot/registries/local_day.hpp"
#include "app/bot/registries/mushroom_budget.hpp"
#include "app/bot/shared/diag.hpp"

namespace tovik_sf_lib::bot::mount {

namespace {

namespace cmd = tovik_sf_core::command::cmd;

struct MountPrice {
  std::uint64_t silver = 0;
  std::uint32_t mushrooms = 0;
};

// Cow, Horse, Tiger, Dragon.
constexpr MountPrice kMountPrices[] = {{100, 0}, {500, 0}, {1000, 1}, {0, 25}};

bool mount_enabled(const BotConfig& config) {
  return config.auto_mount;
}

}  // namespace

// With wanted 3, current 2 and buying lower allowed, the result is 3, 2. With wanted 1 and current
// 3 it is empty, so nothing is bought.
std::vector<std::uint8_t> mount_candidates(const BotConfig& config, std::uint8_t current) {
  const auto wanted = static_cast<std::uint8_t>(static_cast<std::uint8_t>(config.mount_type) + 1);
  std::vector<std::uint8_t> out;
  for (std::uint8_t n = wanted; n >= 1; --n) {
    if (n >= current) out.push_back(n);
    if (!config.auto_mount_buy_lower) break;
  }
  return out;
}

ModuleResult run_mount(module_run::DayContext& day) {
  const auto& c = day.config;
  const auto now = day.now();
  if (const auto last = day.regs.mount_attempts.last_attempt(day.key);
      last && std::chrono::floor<std::chrono::seconds>(now - *last) < kMountAttemptPause)
    return {};
  const auto* state = day.state();
  if (!state) return std::unexpected(module_run::no_state());
  const auto& character = state->character;
  const std::uint8_t current = character.mount ? static_cast<std::uint8_t>(*character.mount) : 0;
  // A mount without an end time counts as still running. One that has run out keeps its number in
  // current, which rules out lower mounts below.
  if (current != 0 && (!character.mount_end || *character.mount_end > now)) return {};
  // The reserve is 100 x min_gold, capped at the largest value because a wrapped product would
  // shrink it.
  const std::uint64_t gold_reserve = c.save_money && !c.exclude_mount_from_save
                                         ? (c.min_gold > std::numeric_limits<std::uint64_t>::max() / 100
                                                ? std::numeric_limits<std::uint64_t>::max()
                                                : c.min_gold * 100)
                                         : 0;
  const std::uint32_t floor =
      c.exclude_mount_from_save_mushrooms ? c.min_mush_mount : std::max(c.min_mush_mount, c.min_mushrooms);
  // Unsigned subtraction would wrap, so a balance at or below the reserve counts as 0. With 5200
  // silver and a reserve of 5000, 200 is left: enough for 100, not for 500.
  const std::uint64_t silver = character.silver > gold_reserve ? character.silver - gold_reserve : 0;
  const auto mushrooms = character.mushrooms;
  for (const auto n : mount_candidates(c, current)) {
    const auto price = kMountPrices[n - 1];
    bool refused = false;
    if (price.mushrooms > 0) {
      // 30 mushrooms less a price of 25 leaves 5, which a floor of 10 refuses. Too few mushrooms
      // clamp to 0, which a floor of 0 lets through; the balance check further down catches that
      // case.
      const auto left_after = mushrooms > price.mushrooms ? mushrooms - price.mushrooms : 0u;
      refused = !c.use_mushrooms_mount || left_after < floor;
      if (!refused && c.mushroom_budget_enabled) {
        const auto today = day.regs.mushroom_ledger.today();
        const auto start = mushroom_budget::period_start_of(today, c.mushroom_budget_period);
        const auto left =
            mushroom_budget::left_this_period(day.regs.mushroom_ledger.mushroom_ledger_read(day.key), start,
                                              mushrooms, c.mushroom_budget_amount);
        refused = left < price.mushrooms;
      }
    }
    if (refused || silver < price.silver || mushrooms < price.mushrooms) continue;
    // Held, nothing is bought or asked: no pause starts, no intent is written and no cheaper mount
    // goes instead.
    return module_run::send_with_line(
        day.session, cmd::BuyMount{static_cast<tovik_sf_core::command::Mount>(n)}, [&] {
          day.regs.mount_attempts.mount_attempt_mark(day.key, now);
          if (price.mushrooms > 0)
            diag::log_spend_intent("mount", price.mushrooms, mushrooms, floor, "buy_mount");
        });
  }
  // Nothing was affordable, so no attempt is marked and the next run may try again at once.
  return {};
}

std::unique_ptr<ModuleFuture> mount_module(const RunContext& context, const BotConfig& config) {
  return module_run::locked_run(context, config, mount_enabled, run_mount);
}

}  // namespace tovik_sf_lib::bot::mount
