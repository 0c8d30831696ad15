#pragma once
// The rewards module: the coupon crawl first, then at most one game action per run: a feature
// unlock, a claimable mail, or a coupon code from an inbox subject.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/bot/engine/mod.hpp"
#include "app/bot/engine/module_run.hpp"

namespace tovik_sf_lib::bot::rewards {

// The words of `text` that look like coupon codes: 6 to 25 ASCII letters, digits and "-" with at
// least one letter and one digit, once trimmed of other characters at both ends; each once, in
// the order of their first appearance.
std::vector<std::string> coupon_codes_in_text(std::string_view text);

ModuleResult run_rewards(module_run::DayContext& day);
std::unique_ptr<ModuleFuture> rewards_module(const RunContext& context, const BotConfig& config);

}  // namespace tovik_sf_lib::bot::rewards
