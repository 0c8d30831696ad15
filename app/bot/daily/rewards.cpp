/*
 * Runs the coupon crawl, then takes the game session and works through unlocks, claimable mail and
 * codes in inbox subjects, in that order. A step that gets something done ends the run, so later
 * steps wait for another run. Held unlocks and claims fall through to the next step, and the
 * registries in the day context remember failed claims and tried codes between runs.
 */
#include "app/bot/daily/rewards.hpp"

#include <algorithm>

#include "app/bot/daily/achievements.hpp"
#include "app/bot/daily/coupon.hpp"
#include "app/bot/daily/coupon_crawl.hpp"
#include "app/bot/registries/cooldowns.hpp"
#include "app/bot/shared/diag.hpp"
#include "core/log.hpp"
#include "core/misc.hpp"

namespace tovik_sf_lib::bot::rewards {

namespace {

bool rewards_code_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

// Requiring both kinds keeps ordinary words and dates out: "SUMMER24" passes, "WELCOME" has no
// digit and "2024-10-31" no letter.
bool rewards_looks_like_code(std::string_view word) {
  if (word.size() < 6 || word.size() > 25) return false;
  bool letter = false, digit = false;
  for (char c : word) {
    if (!rewards_code_char(c)) return false;
    if (c >= '0' && c <= '9')
      digit = true;
    else if (c != '-')
      letter = true;
  }
  return letter && digit;
}

spdlog::logger& rewards_log() {
  static const auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::rewards");
  return *logger;
}

ModuleResult rewards_run(const RunContext& context, const BotConfig& config) {
  // The crawl's own outcome does not decide the run.
  (void)coupon_crawl::coupon_crawl(context, config);
  // The session is requested only once the crawl has returned, so the crawl does not run under
  // this lock.
  return module_run::with_locked_session(context, config, run_rewards);
}

}  // namespace

std::vector<std::string> coupon_codes_in_text(std::string_view text) {
  std::vector<std::string> codes;
  auto take = [&](std::string_view word) {
    // Trimmed of whatever is not a code character; a multi-byte character counts as such bytes.
    while (!word.empty() && !rewards_code_char(word.front()))
      word.remove_prefix(1);
    // A word of punctuation alone is empty by now and fails the length check. Hyphens are code
    // characters and stay: "(ABC-123)!" becomes "ABC-123".
    while (!word.empty() && !rewards_code_char(word.back()))
      word.remove_suffix(1);
    if (!rewards_looks_like_code(word)) return;
    if (std::find(codes.begin(), codes.end(), word) == codes.end()) codes.emplace_back(word);
  };
  std::size_t start = 0, i = 0;
  while (i < text.size()) {
    // A non-zero n is the byte length of the white space found here, which may exceed one. Two
    // separators in a row hand over an empty word, which is refused.
    if (const auto n = tovik_sf_core::white_space_at_start(text.substr(i))) {
      take(text.substr(start, i - start));
      i += n;
      start = i;
    } else {
      ++i;
    }
  }
  // The last word has no white space after it, so the loop never hands it over.
  take(text.substr(start));
  return codes;
}

ModuleResult run_rewards(module_run::DayContext& day) {
  namespace cmd = tovik_sf_core::command::cmd;
  auto* state = day.state();
  if (!state) return std::unexpected(module_run::no_state());
  const auto& c = day.config;
  if (c.auto_unlock_features && !day.regs.feature_unlocks.feature_unlocks_disabled(day.key) &&
      !state->pending_unlocks.empty()) {
    // A held unlock did nothing: the run goes on to the claims, as with nothing to unlock.
    auto unlocked =
        achievements::unlock_feature(day, state->pending_unlocks.front(), "tovik_sf_lib::bot::rewards");
    // Success and failure both end the run here; only a held unlock goes on, with the state
    // fetched again.
    if (!module_run::held(unlocked)) return unlocked;
    state = day.state();
    if (!state) return std::unexpected(module_run::no_state());
  }

  if (c.auto_claim_rewards) {
    // The ids are copied first, so the loop below does not walk the mail list while commands are
    // being sent.
    std::vector<std::int64_t> ids;
    for (const auto& mail : state->mail.claimables)
      if (mail.status != tovik_sf_core::gamestate::ClaimableStatus::Claimed) ids.push_back(mail.msg_id);
    for (const auto id : ids) {
      if (day.regs.claims.claim_cooldown_active(day.key, id)) continue;
      auto sent = module_run::send_with_line(day.session, cmd::ClaimableClaim{id}, [&] {
        rewards_log().info("Rewards: Claiming mail item (msg_id: {})", id);
      });
      // Held, nothing was claimed and the next mail does not go instead: on to the mail codes.
      if (module_run::held(sent)) break;
      // One successful claim ends the run. A failed one is put on cooldown and the loop tries the
      // next id.
      if (sent) return {};
      rewards_log().info("Rewards: claimable {} not ready ({}); skipping ~1h", id, sent.error().to_string());
      day.regs.claims.mark_claim_attempt(day.key, id);
    }
  }

  if (c.open_reward_mail) {
    state = day.state();
    if (!state) return std::unexpected(module_run::no_state());
    // Each call removes repeats within one title only, so a code found in two subjects is caught
    // here.
    std::vector<std::string> candidates;
    for (const auto& message : state->mail.inbox)
      for (auto& code : coupon_codes_in_text(message.title))
        if (std::find(candidates.begin(), candidates.end(), code) == candidates.end())
          candidates.push_back(std::move(code));
    const auto redeemed = day.regs.coupons.load_redeemed_coupons(day.key);
    for (const auto& code : candidates) {
      if (redeemed.contains(code)) continue;
      // Recorded before the attempt, whose result is dropped, so a refused code is not tried again
      // on every run. With two new codes, this run tries the first and the next run skips it and
      // tries the second.
      day.regs.coupons.record_redeemed_coupon(day.key, code);
      rewards_log().info("Rewards: attempting coupon code from mail subject: {}", code);
      (void)coupon::redeem_coupon(code, {state->character.player_id, state->payment_id, state->webshop_id},
                                  day.outbound, day.stop);
      return {};
    }
  }
  return {};
}

std::unique_ptr<ModuleFuture> rewards_module(const RunContext& context, const BotConfig& config) {
  return module_run::unlocked_run(context, config, nullptr, rewards_run);
}

}  // namespace tovik_sf_lib::bot::rewards
