/*
 * Asks a process-wide replaceable function for the attribute to buy and answers with none while no
 * function is set.
 */
#include "app/bot/skills_basket.hpp"

#include <mutex>

namespace tovik_sf_lib::bot::skills {

namespace {

struct ScriptedBasket {
  std::mutex lock;
  SkillsBasketFn basket;
};

ScriptedBasket& scripted_basket() {
  // Not deleted, so the hook stays usable while other static objects are destroyed at exit.
  static auto* made = new ScriptedBasket;
  return *made;
}

}  // namespace

std::optional<tovik_sf_core::command::AttributeType> skills_basket(
    const tovik_sf_core::gamestate::GameState& state, const config::BotConfig& config) {
  // Copied under the lock and called after its release, so the function may itself replace the
  // hook.
  SkillsBasketFn scripted;
  {
    auto& hook = scripted_basket();
    std::lock_guard lock(hook.lock);
    scripted = hook.basket;
  }
  if (scripted) return scripted(state, config);
  return std::nullopt;
}

void set_skills_basket_for_testing(SkillsBasketFn basket) {
  auto& hook = scripted_basket();
  std::lock_guard lock(hook.lock);
  hook.basket = std::move(basket);
}

}  // namespace tovik_sf_lib::bot::skills
