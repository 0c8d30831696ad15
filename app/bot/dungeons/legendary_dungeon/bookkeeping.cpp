/*
 * Keeps what the dungeon bot knows between steps: learned health losses, records of past choices,
 * and small per-character marks. Outcomes go into per-band totals, which are blended with fixed
 * starting values into mean losses; the estimate scales those means by the active effects, and the
 * continue decision and the summary text work from that estimate. Totals and choice records are
 * read from JSON files on first use, then held in memory under a mutex, and a changed state is
 * turned into text under that mutex. The marks live in memory only, with a separate mutex for each
 * kind. Merchant picks and the event check are plain functions of their arguments.
 */
#include "app/bot/dungeons/legendary_dungeon/bookkeeping.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>

#include "app/files/file_names.hpp"
#include "app/files/paths.hpp"
#include "app/files/state_file.hpp"
#include "core/json/append_string.hpp"
#include "core/json/fields.hpp"
#include "core/log.hpp"
#include "core/misc.hpp"
#include "core/random.hpp"
#include "core/wire/command_keys.hpp"

namespace tovik_sf_lib::bot::legendary_dungeon {

namespace {

namespace gs = tovik_sf_core::gamestate;
namespace json = tovik_sf_core::json;
using gs::GemOfFateEffect;
using tovik_sf_core::command::DungeonEffectType;

// Indexed by the band from ld_band and given in per cent of maximum health. This is the mean loss
// assumed before any fight has been recorded.
constexpr std::array<double, 4> kLdFightPrior = {13.5, 14.5, 14.0, 20.0};
// A pessimistic loss that goes with the mean above. ld_band_means moves it in proportion when the
// learned mean drifts away from the starting one.
constexpr std::array<double, 4> kLdFightUpper = {14.9, 16.0, 17.2, 22.0};
constexpr std::array<double, 4> kLdBossPrior = {17.9, 25.5, 25.5, 47.8};
constexpr std::array<double, 4> kLdBossUpper = {19.6, 28.1, 28.1, 52.5};
// Unlike the neighbouring tables, these are fractions from 0 to 1, because they are failure rates
// and not health losses.
constexpr std::array<double, 4> kLdFailPrior = {0.40, 0.48, 0.58, 0.62};
constexpr std::array<double, 4> kLdDamagePrior = {13.0, 17.0, 17.5, 20.5};
// The starting mean counts as much as this many observed samples, so a few unusual fights cannot
// swing the result, and the divisor is above zero even when nothing has been recorded.
constexpr double kLdPriorWeight = 5;
constexpr double kLdFailPriorWeight = 10;
// Extra health points demanded for each floor still missing to the next multiple of 25, by band.
// Used by ld_may_continue when the calculator is switched off.
constexpr std::array<std::int64_t, 4> kLdNeedStep = {2, 10, 11, 13};
constexpr std::size_t kLdMaxFileBytes = std::size_t{1} << 20;

// The order is part of the format: serialise_gelernt, the switch in ld_read_gelernt_field and the
// array form accepted by parse_gelernt all rely on these positions. Move one and the others must
// move with it.
constexpr std::array<std::string_view, 8> kGelerntKeys = {
    "kampf_n",     "kampf_summe",          "boss_n",          "boss_summe", "flucht_versuche",
    "flucht_fehl", "flucht_schaden_summe", "flucht_schaden_n"};

// Turns a percentage into a fraction and limits it to 0 to 1, so that 25 gives 0.25 and 140 gives
// 1.0. The limit keeps factors such as 1 - p from going negative.
double ld_power(std::int64_t p) {
  return static_cast<double>(std::clamp<std::int64_t>(p, 0, 100)) / 100.0;
}

void ld_append_double(std::string& out, double v) {
  // JSON has no spelling for infinity or NaN, so such a value is written as zero to keep the file
  // parseable.
  if (!std::isfinite(v)) v = 0;
  auto text = fmt::format("{}", v);
  // A whole number may be formatted without a decimal point; adding ".0" turns 3 into 3.0, so the
  // text still shows a floating-point value.
  if (text.find_first_of(".eE") == std::string::npos) text += ".0";
  out += text;
}

template <typename T>
void ld_append_array(std::string& out, const std::array<T, 4>& values) {
  out += '[';
  for (std::size_t i = 0; i < 4; ++i) {
    if (i) out += ',';
    if constexpr (std::is_same_v<T, double>)
      ld_append_double(out, values[i]);
    else
      out += fmt::format("{}", values[i]);
  }
  out += ']';
}

// Reads exactly four numbers and fails on fewer or more. After a failure the target may already be
// partly overwritten, so the caller has to discard it, as parse_gelernt does.
template <typename T>
json::Result<void> ld_read_four(json::Reader& in, std::array<T, 4>& into) {
  if (in.peek_ws() != '[') return std::unexpected(in.peek_error(json::invalid_type("a value", "a sequence")));
  in.bump();
  if (auto level = in.enter(); !level) return level;
  bool first = true;
  std::size_t n = 0;
  while (true) {
    auto more = in.seq_has_next(first);
    if (!more) return std::unexpected(more.error());
    if (!*more) break;
    // Checked before the element is stored, which keeps the index inside the four slots when the
    // input is longer.
    if (n == 4) return std::unexpected(in.error(json::invalid_length(5, "an array of four")));
    if constexpr (std::is_same_v<T, double>) {
      auto v = json::read_f64(in);
      if (!v) return std::unexpected(v.error());
      into[n] = *v;
    } else {
      if (auto v = json::read_unsigned_into(in, into[n]); !v) return v;
    }
    ++n;
  }
  in.leave();
  if (n != 4) return std::unexpected(in.error(json::invalid_length(n, "an array of four")));
  return {};
}

// The index is a position in kGelerntKeys, whether it came from a key name or from the place in an
// array. The default case is index 7, so callers must not pass anything larger.
json::Result<void> ld_read_gelernt_field(json::Reader& in, Gelernt& g, std::size_t index) {
  switch (index) {
    case 0:
      return ld_read_four(in, g.kampf_n);
    case 1:
      return ld_read_four(in, g.kampf_summe);
    case 2:
      return ld_read_four(in, g.boss_n);
    case 3:
      return ld_read_four(in, g.boss_summe);
    case 4:
      return ld_read_four(in, g.flucht_versuche);
    case 5:
      return ld_read_four(in, g.flucht_fehl);
    case 6:
      return ld_read_four(in, g.flucht_schaden_summe);
    default:
      return ld_read_four(in, g.flucht_schaden_n);
  }
}

}  // namespace

// Groups floors in blocks of 25: 1 to 25 give 0, 26 to 50 give 1, 51 to 75 give 2, and everything
// above gives 3. Raising floor 0 to 1 first avoids an unsigned wrap that would put it in the last
// band. The result is a valid index for all the four-entry tables.
std::size_t ld_band(std::uint32_t floor) {
  return std::min<std::size_t>((std::max<std::uint32_t>(floor, 1) - 1) / 25, 3);
}

// --- learned statistics ----------------------------------------------------------------------------

std::string serialise_gelernt(const Gelernt& g) {
  std::string out = "{";
  const auto field = [&](std::string_view key, const auto& values) {
    // The text starts with the brace alone, so a length above one means that a field has already
    // been written and a comma is due.
    if (out.size() > 1) out += ',';
    json::append_string(out, key);
    out += ':';
    ld_append_array(out, values);
  };
  field(kGelerntKeys[0], g.kampf_n);
  field(kGelerntKeys[1], g.kampf_summe);
  field(kGelerntKeys[2], g.boss_n);
  field(kGelerntKeys[3], g.boss_summe);
  field(kGelerntKeys[4], g.flucht_versuche);
  field(kGelerntKeys[5], g.flucht_fehl);
  field(kGelerntKeys[6], g.flucht_schaden_summe);
  field(kGelerntKeys[7], g.flucht_schaden_n);
  out += '}';
  return out;
}

// Accepts the object form that serialise_gelernt writes, and also a plain array holding the eight
// fields in key order. Any error rejects the whole text, so half-read totals never reach the
// store.
std::optional<Gelernt> parse_gelernt(std::string_view text) {
  if (text.size() > kLdMaxFileBytes) return std::nullopt;
  json::Reader in(text, 8);
  Gelernt g;
  json::Result<void> read;
  if (in.peek_ws() == '[') {
    in.bump();
    if (auto level = in.enter(); !level) return std::nullopt;
    bool first = true;
    std::size_t n = 0;
    while (true) {
      auto more = in.seq_has_next(first);
      if (!more) return std::nullopt;
      if (!*more) break;
      // Without the count check a ninth array would land in the default case of the field switch
      // and overwrite the last field.
      if (n == 8 || !ld_read_gelernt_field(in, g, n)) return std::nullopt;
      ++n;
    }
    in.leave();
    if (n != 8) return std::nullopt;
  } else {
    read = json::read_fields(in, "struct Gelernt",
                             {kGelerntKeys[0], kGelerntKeys[1], kGelerntKeys[2], kGelerntKeys[3],
                              kGelerntKeys[4], kGelerntKeys[5], kGelerntKeys[6], kGelerntKeys[7]},
                             0xFF, [&](std::size_t index) { return ld_read_gelernt_field(in, g, index); });
    if (!read) return std::nullopt;
  }
  if (!in.finish()) return std::nullopt;
  return g;
}

// Empty when there is no folder provider or it yields no folder. The store then still works, but
// only in memory.
std::optional<std::filesystem::path> GelerntStore::ld_rechner_path() const {
  const auto folder = data_folder_ ? data_folder_() : std::nullopt;
  if (!folder) return std::nullopt;
  return *folder / "ld_rechner.json";
}

// The caller must hold mutex_. The file is consulted once per store; after that value_ is set,
// even if only to empty totals, and later calls return at once.
void GelerntStore::load_locked() {
  if (value_) return;
  // A missing or unreadable file reads as nothing learned; an unreadable one is kept aside.
  value_ = files::load(ld_rechner_path(), [](const std::string& text) {
             return parse_gelernt(text);
           }).value_or(Gelernt{});
}

// Returns a copy, so the caller can go on reading it after the mutex is released while other
// threads record outcomes.
Gelernt GelerntStore::snapshot() {
  const std::lock_guard lock(mutex_);
  load_locked();
  return *value_;
}

// Works out the means while the lock is held, which spares copying the whole set of totals. The
// band must be below 4.
LdBandMeans GelerntStore::band_means(std::size_t b) {
  const std::lock_guard lock(mutex_);
  load_locked();
  return ld_band_means(*value_, b);
}

LdBandMeans ld_band_means(const Gelernt& g, std::size_t b) {
  LdBandMeans m;
  // Weighted mean of samples and starting value. In band 0 with two fights that lost 20 each, this
  // is (40 + 5 * 13.5) / (2 + 5), about 15.4; with no fights it is exactly 13.5.
  m.fight = (g.kampf_summe[b] + kLdPriorWeight * kLdFightPrior[b]) / (g.kampf_n[b] + kLdPriorWeight);
  m.boss = (g.boss_summe[b] + kLdPriorWeight * kLdBossPrior[b]) / (g.boss_n[b] + kLdPriorWeight);
  // The same blend, but attempts are yes-or-no events, so the starting rate carries the heavier
  // weight of 10 samples.
  m.flee_fail =
      (g.flucht_fehl[b] + kLdFailPriorWeight * kLdFailPrior[b]) / (g.flucht_versuche[b] + kLdFailPriorWeight);
  m.flee_damage = (g.flucht_schaden_summe[b] + kLdPriorWeight * kLdDamagePrior[b]) /
                  (g.flucht_schaden_n[b] + kLdPriorWeight);
  // Keeps the ratio between the upper value and the mean: if the mean rises from 13.5 to 15.4, the
  // upper value rises from 14.9 to about 17.0.
  m.fight_upper = kLdFightUpper[b] * (m.fight / kLdFightPrior[b]);
  m.boss_upper = kLdBossUpper[b] * (m.boss / kLdBossPrior[b]);
  return m;
}

// Needs mutex_ held and value_ loaded, since it dereferences value_. It only prepares the path and
// text, and leaves the write itself to the caller.
std::optional<files::LatestWrite::Due> GelerntStore::save_due_locked() {
  auto path = ld_rechner_path();
  if (!path) return std::nullopt;
  return writes_.due(std::move(*path), serialise_gelernt(*value_));
}

namespace {

std::unique_ptr<GelerntStore>& gelernt_slot() {
  // The slot is allocated once and never freed, so code that runs during program shutdown can
  // still reach the store. The static initialisation also makes the first call from several
  // threads create just one.
  static auto* slot =
      new std::unique_ptr<GelerntStore>(std::make_unique<GelerntStore>(files::default_data_folder()));
  return *slot;
}

}  // namespace

GelerntStore& gelernt_store() {
  return *gelernt_slot();
}

// Destroys the previous store, so a reference obtained earlier from gelernt_store() must not be
// used afterwards.
void reset_gelernt_for_testing(files::DataFolder data_folder) {
  gelernt_slot() = std::make_unique<GelerntStore>(std::move(data_folder));
}

// --- the calculator --------------------------------------------------------------------------------

LdEffectFactors ld_effect_multipliers(const LegendaryDungeon& ld) {
  // Effects of the same sort multiply instead of adding up: two gems that each cut monster damage
  // by 20 per cent give 0.8 * 0.8 = 0.64.
  LdEffectFactors f;
  const auto apply = [&f](std::optional<GemOfFateEffect> kind, std::int64_t power, bool advantage) {
    if (!kind) return;
    const double p = ld_power(power);
    switch (*kind) {
      case GemOfFateEffect::EscapeChance:
        // A higher factor is good here, so an advantage raises it. In the two damage cases below a
        // higher factor is bad, so the signs are swapped: an advantage of 20 gives 1.2 here and
        // 0.8 there.
        f.flee_chance_factor *= advantage ? 1 + p : 1 - p;
        break;
      case GemOfFateEffect::DamageFromEscape:
        f.flee_damage_factor *= advantage ? 1 - p : 1 + p;
        break;
      case GemOfFateEffect::DamageFromMonsters:
        f.fight_factor *= advantage ? 1 - p : 1 + p;
        break;
      default:
        break;
    }
  };
  for (const auto& gem : ld.active_gems) {
    apply(gem.advantage, gem.advantage_pwr, true);
    apply(gem.disadvantage, gem.disadvantage_pwr, false);
  }
  for (const auto& curse : ld.curses) {
    if (!curse) continue;
    const double p = ld_power(curse->strength);
    // A strength of 0 would otherwise yield a factor of 1 and hide the curse, so a fixed factor
    // takes its place. The flee curse and the flee blessing below treat 0 in the same way.
    if (curse->typ == DungeonEffectType::BrokenArmor) f.fight_factor *= curse->strength == 0 ? 1.5 : 1 + p;
    if (curse->typ == DungeonEffectType::Panderous)
      f.flee_chance_factor *= curse->strength == 0 ? 0.75 : 1 - p;
  }
  for (const auto& blessing : ld.blessings) {
    if (!blessing) continue;
    // This blessing counts only while uses remain. It sets a flag and leaves fight_factor alone,
    // because boss fights still need the factor.
    if (blessing->typ == DungeonEffectType::OneHitWonder && blessing->remaining_uses > 0) f.fight_free = true;
    if (blessing->typ == DungeonEffectType::EscapeAssistant)
      f.flee_chance_factor *= blessing->strength == 0 ? 1.25 : 1 + ld_power(blessing->strength);
  }
  return f;
}

// Health after the remaining poison and recovery ticks have run out. With max_hp 2000 and
// current_hp 1000, poison with 3 uses at strength 5 takes 300, recovery with 2 uses at strength 10
// gives 400, and the result is 1100.
std::int64_t ld_effective_health(const LegendaryDungeon& ld) {
  // A negative maximum becomes 0, which keeps the clamp at the end valid, since its lower bound
  // may not exceed its upper one.
  const std::int64_t cap = std::max<std::int64_t>(ld.max_hp, 0);
  const auto term = [cap](const gs::DungeonEffect& e) {
    std::int64_t product = 0;
    // Uses times maximum health times strength can exceed 64 bits. Either overflow yields the
    // largest possible term instead of a wrapped value that could turn a loss into a gain.
    if (__builtin_mul_overflow(static_cast<std::int64_t>(e.remaining_uses), cap, &product) ||
        __builtin_mul_overflow(product, static_cast<std::int64_t>(std::min<std::uint32_t>(e.strength, 100)),
                               &product))
      return std::numeric_limits<std::int64_t>::max() / 100;
    return product / 100;
  };
  // Loss and gain meet before the clamp: only an overflow stops at the largest value.
  const auto add = [](std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<std::int64_t>::max() : sum;
  };
  std::int64_t loss = 0, gain = 0;
  for (const auto& curse : ld.curses)
    if (curse && curse->typ == DungeonEffectType::Poisoned) loss = add(loss, term(*curse));
  for (const auto& blessing : ld.blessings)
    if (blessing && blessing->typ == DungeonEffectType::RoadToRecovery) gain = add(gain, term(*blessing));
  // Both sides are at least 0, so the difference cannot overflow.
  const std::int64_t left = std::max<std::int64_t>(ld.current_hp, 0) - loss;
  return std::clamp<std::int64_t>(add(left, gain), 0, cap);
}

// Combines three inputs: the run's state, the settings and the learned means for the current band.
// Losses are in per cent of maximum health, while flucht_fehl is a fraction.
LdEstimate ld_calculator_estimate(const LegendaryDungeon& ld, const config::BotConfig& config) {
  const auto f = ld_effect_multipliers(ld);
  LdEstimate e;
  e.effective_hp = ld_effective_health(ld);
  e.max_hp = ld.max_hp;
  e.etage = ld.current_floor;
  e.keys = ld.keys;
  e.keep_keys = config.legendary_dungeon_keep_keys;
  e.escape_hp_percent = config.legendary_dungeon_escape_hp_percent;
  e.climb = config.legendary_dungeon_climb;
  e.rechner = config.legendary_dungeon_rechner;
  const auto m = gelernt_store().band_means(ld_band(ld.current_floor));
  // A free fight removes the loss from ordinary fights only; the boss figures below keep using the
  // plain factor.
  const double fight = f.fight_free ? 0 : f.fight_factor;
  e.kampf = m.fight * fight;
  e.kampf_oben = m.fight_upper * fight;
  e.boss = m.boss * f.fight_factor;
  e.boss_oben = m.boss_upper * f.fight_factor;
  // The effects act on the chance of success, so the failure rate is turned round, scaled and
  // turned back. A failure rate of 0.40 with factor 1.25 gives 1 - 0.60 * 1.25 = 0.25; the clamp
  // catches factors that push success above 1.
  e.flucht_fehl = std::clamp(1 - (1 - m.flee_fail) * f.flee_chance_factor, 0.0, 1.0);
  e.flucht_schaden = m.flee_damage * f.flee_damage_factor;
  e.flucht = e.flucht_schaden * e.flucht_fehl;
  // Floors divisible by 25 are boss floors and give 0; floor 20 gives 5.
  e.etagen_bis_boss = ld.current_floor % 25 == 0 ? 0 : 25 - ld.current_floor % 25;
  // Takes the cheaper of fighting and fleeing. NaN is sorted out first, because comparisons with
  // it are false and std::min would then depend on the order of its arguments.
  const double per_floor = std::isnan(e.kampf)    ? e.flucht
                           : std::isnan(e.flucht) ? e.kampf
                                                  : std::min(e.kampf, e.flucht);
  // Half of the remaining floors are charged at the cheaper loss, then the boss is added. On floor
  // 20 with starting values and no effects, fleeing costs 13.0 * 0.40 = 5.2, so the way costs 5 *
  // 0.5 * 5.2 + 17.9 = 30.9.
  e.weg_bis_boss = e.etagen_bis_boss * 0.5 * per_floor + e.boss;
  return e;
}

// The escape threshold applies in every mode. Without climb it is the only test; with climb, one
// of two stricter tests follows, chosen by the rechner setting.
bool ld_may_continue(const LdEstimate& e) {
  std::int64_t product = 0;
  // On overflow the product is held at the limit on the side of max_hp's sign. A setting above 100
  // per cent counts as 100.
  if (__builtin_mul_overflow(
          e.max_hp, static_cast<std::int64_t>(std::min<std::uint8_t>(e.escape_hp_percent, 100)), &product))
    product =
        e.max_hp < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
  const std::int64_t threshold = product / 100;
  if (!e.climb) return e.effective_hp > threshold;
  if (e.effective_hp <= threshold) return false;
  const std::int64_t hp = std::max<std::int64_t>(e.effective_hp, 0);
  if (e.rechner) {
    const double share = e.max_hp <= 0 ? 0 : static_cast<double>(hp) * 100 / static_cast<double>(e.max_hp);
    const double after = share - e.kampf_oben;
    // With enough health for the way to the boss, one more bad fight must still leave enough: at
    // 60 per cent, a need of 30.9 and an upper loss of 14.9, 45.1 remains and the answer is yes.
    // When health is already below the need, what is left after the fight only has to exceed one
    // failed escape.
    return share >= e.weg_bis_boss ? after >= e.weg_bis_boss : after > e.flucht_schaden;
  }
  std::int64_t share = 0;
  if (e.max_hp > 0) {
    std::int64_t scaled = 0;
    // Saturates before the division, so a huge health value gives a large share and not a negative
    // one.
    if (__builtin_mul_overflow(hp, std::int64_t{100}, &scaled))
      scaled = std::numeric_limits<std::int64_t>::max();
    const std::int64_t q = scaled / e.max_hp;
    // A share that does not fit 32 bits counts as 0, which leads to a refusal, because the need
    // below is at least 22.
    share = q > std::numeric_limits<std::uint32_t>::max() ? 0 : q;
  }
  // Sets 14 points aside before comparing, so a share of 50 counts as 36.
  const std::int64_t margin = std::max<std::int64_t>(share - 14, 0);
  const auto rest = e.etage % 25;
  // On floor 45 the remainder is 20 and the band is 1, so the need is 22 + 5 * 10 = 72, which
  // takes a share of at least 86. The need is capped at 100.
  const std::int64_t needed =
      rest == 0 ? 22 : std::min<std::int64_t>(22 + (25 - rest) * kLdNeedStep[ld_band(e.etage)], 100);
  return margin >= needed;
}

std::string ld_calculator_summary(const LdFightVerdict& v, const LdEstimate& e) {
  // The key part appears only when keys have a value in the comparison, and the death part below
  // only when one of the two risks is above 0; this keeps the usual line short.
  const std::string keys =
      v.schluessel_wert > 0 ? fmt::format(" \u2212 Schl\u00fcssel {:.1f} %", v.schluessel_wert) : "";
  const std::string death =
      v.tod_kampf > 0 || v.tod_flucht > 0
          ? fmt::format(" (Tod: Kampf {:.0f} %, Flucht {:.0f} %)", v.tod_kampf * 100, v.tod_flucht * 100)
          : "";
  // Death risks and the escape failure rate are fractions and are multiplied by 100 for display;
  // the health share and the losses already are percentages.
  return fmt::format(
      "Etage {}, {:.0f} % LP: Kampf {:.1f} %{} gegen Flucht {:.0f} % \u00d7 {:.1f} % = {:.1f} %{} \u2192 {}",
      e.etage, v.lp, v.verlust_kampf, keys, e.flucht_fehl * 100, e.flucht_schaden, v.verlust_flucht, death,
      v.kaempfen ? "Kampf" : "Flucht");
}

// Compares health before and after an action and adds the loss to the totals of the floor where
// the action started. Samples that would distort the means are dropped.
void gelernt_record_outcome(const LdPendingOutcome& p, const LegendaryDungeon& ld,
                            gs::LegendaryDungeonStatus::Kind status) {
  using Kind = gs::LegendaryDungeonStatus::Kind;
  if (status == Kind::Unavailable || status == Kind::NotEntered || status == Kind::Ended ||
      status == Kind::Unknown)
    return;
  // Losses are measured against maximum health, so if that changed in between, the two health
  // values no longer share a scale.
  if (ld.max_hp != p.max_hp_before) return;
  const std::int64_t hp_after = ld.current_hp;
  // A fatal fight shows only the health that was left, not the full damage, and would pull the
  // mean down.
  if (p.is_fight && hp_after <= 0) return;
  const auto b = ld_band(p.floor);
  gelernt_store().update([&](Gelernt& g) {
    if (p.max_hp_before <= 0) return;
    const double max_before = static_cast<double>(p.max_hp_before);
    if (p.is_fight) {
      if (p.factors.fight_free || p.factors.fight_factor <= 0) return;
      // Dividing by the factor below stores the loss as if no effect were active: 18 per cent lost
      // under a factor of 1.5 is kept as 12. The estimate multiplies by the current factor again.
      const double loss = static_cast<double>(p.hp_before - hp_after) * 100 / max_before;
      if (!(loss > 0 && loss <= 100)) return;
      if (p.boss) {
        g.boss_n[b] += 1;
        g.boss_summe[b] += loss / p.factors.fight_factor;
      } else {
        g.kampf_n[b] += 1;
        g.kampf_summe[b] += loss / p.factors.fight_factor;
      }
      return;
    }
    if (p.hp_before <= 0) return;
    // Health below 0 counts as 0 here, so a fatal escape loses at most what was left. A gain in
    // health makes the loss negative and is rejected by the next check.
    const double loss =
        static_cast<double>(p.hp_before - std::max<std::int64_t>(hp_after, 0)) * 100 / max_before;
    if (!(loss >= 0 && loss <= 100)) return;
    // A single success or failure cannot be divided by a chance factor, so attempts are counted
    // only when no effect changes the chance. The tolerance absorbs rounding from multiplied
    // factors.
    if (std::abs(p.factors.flee_chance_factor - 1) < 1e-9) {
      g.flucht_versuche[b] += 1;
      // A loss of up to 0.5 per cent still counts as a successful escape. Death counts as a
      // failure whatever the loss.
      if (loss > 0.5 || hp_after <= 0) g.flucht_fehl[b] += 1;
      if (loss <= 0.5 && hp_after > 0) return;
    }
    // Damage is learned from survived failures only, and also when the chance was altered, since
    // the damage factor can be divided out.
    if (hp_after > 0 && loss > 0.5 && p.factors.flee_damage_factor > 0) {
      g.flucht_schaden_n[b] += 1;
      g.flucht_schaden_summe[b] += loss / p.factors.flee_damage_factor;
    }
  });
}

// --- run records -----------------------------------------------------------------------------------

namespace {

// The positions match the case numbers in ld_read_choice. The first eight are always written by
// serialise_runs; the last five are optional results.
constexpr std::array<std::string_view, 13> kLdChoiceKeys = {
    "floor",   "hp_share",  "keys",        "blessings",     "curses",      "offered", "taken",
    "trapped", "hp_change", "keys_change", "floors_gained", "items_found", "died"};

// Builds a record field by field and returns the first error instead of a partly filled record.
json::Result<Choice> ld_read_choice(json::Reader& in) {
  Choice c;
  const auto read = json::read_fields(
      in, "struct Choice",
      {kLdChoiceKeys[0], kLdChoiceKeys[1], kLdChoiceKeys[2], kLdChoiceKeys[3], kLdChoiceKeys[4],
       kLdChoiceKeys[5], kLdChoiceKeys[6], kLdChoiceKeys[7], kLdChoiceKeys[8], kLdChoiceKeys[9],
       kLdChoiceKeys[10], kLdChoiceKeys[11], kLdChoiceKeys[12]},
      0xFF, [&](std::size_t index) -> json::Result<void> {
        const auto signed32 = [&in](std::optional<std::int32_t>& field) {
          return json::read_nullable(in, field, [](json::Reader& r) -> json::Result<std::int32_t> {
            auto v = json::read_signed(r);
            if (!v) return std::unexpected(v.error());
            // The number is read as a wide integer, so its range is checked before narrowing;
            // otherwise a large value would silently change.
            if (*v < std::numeric_limits<std::int32_t>::min() ||
                *v > std::numeric_limits<std::int32_t>::max())
              return std::unexpected(r.error(json::invalid_value(json::describe_signed(*v), "i32")));
            return static_cast<std::int32_t>(*v);
          });
        };
        switch (index) {
          case 0:
            return json::read_unsigned_into(in, c.floor);
          case 1:
            return json::read_unsigned_into(in, c.hp_share);
          case 2:
            return json::read_unsigned_into(in, c.keys);
          case 3:
            return json::read_unsigned_into(in, c.blessings);
          case 4:
            return json::read_unsigned_into(in, c.curses);
          case 5: {
            auto list = json::read_list<std::string>(in, [](json::Reader& r) { return json::read_text(r); });
            if (!list) return std::unexpected(list.error());
            // The record has room for exactly two offers, so the size must be checked before the
            // elements are accessed.
            if (list->size() != 2)
              return std::unexpected(in.error(json::invalid_length(list->size(), "two texts")));
            c.offered = {(*list)[0], (*list)[1]};
            return {};
          }
          case 6:
            return json::read_unsigned_into(in, c.taken);
          case 7: {
            // The first letter decides which literal to expect; it is consumed, and the rest of
            // the word is then matched.
            if (in.peek_ws() == 't' || in.peek_ws() == 'f') {
              const bool value = *in.peek_ws() == 't';
              in.bump();
              if (auto ident = in.read_ident(value ? "rue" : "alse"); !ident) return ident;
              c.trapped = value;
              return {};
            }
            return std::unexpected(in.peek_invalid_type("a boolean"));
          }
          case 8:
            return signed32(c.hp_change);
          case 9:
            return signed32(c.keys_change);
          case 10:
            return signed32(c.floors_gained);
          case 11:
            return json::read_nullable(in, c.items_found, [](json::Reader& r) -> json::Result<std::uint32_t> {
              std::uint32_t v = 0;
              if (auto got = json::read_unsigned_into(r, v); !got) return std::unexpected(got.error());
              return v;
            });
          default:
            return json::read_nullable(in, c.died, [](json::Reader& r) -> json::Result<bool> {
              if (r.peek_ws() == 't' || r.peek_ws() == 'f') {
                const bool value = *r.peek_ws() == 't';
                r.bump();
                if (auto ident = r.read_ident(value ? "rue" : "alse"); !ident)
                  return std::unexpected(ident.error());
                return value;
              }
              return std::unexpected(r.peek_invalid_type("a boolean"));
            });
        }
      });
  if (!read) return std::unexpected(read.error());
  return c;
}

}  // namespace

std::string serialise_runs(const std::vector<Choice>& choices) {
  std::string out = "{\"choices\":[";
  for (std::size_t i = 0; i < choices.size(); ++i) {
    const auto& c = choices[i];
    if (i) out += ',';
    out +=
        fmt::format("{{\"floor\":{},\"hp_share\":{},\"keys\":{},\"blessings\":{},\"curses\":{},\"offered\":[",
                    c.floor, c.hp_share, c.keys, c.blessings, c.curses);
    json::append_string(out, c.offered[0]);
    out += ',';
    json::append_string(out, c.offered[1]);
    out += fmt::format("],\"taken\":{},\"trapped\":{}", c.taken, c.trapped);
    // Results not known yet are left out altogether. A missing hp_change is what marks a record as
    // still open after the file is loaded again.
    if (c.hp_change) out += fmt::format(",\"hp_change\":{}", *c.hp_change);
    if (c.keys_change) out += fmt::format(",\"keys_change\":{}", *c.keys_change);
    if (c.floors_gained) out += fmt::format(",\"floors_gained\":{}", *c.floors_gained);
    if (c.items_found) out += fmt::format(",\"items_found\":{}", *c.items_found);
    if (c.died) out += fmt::format(",\"died\":{}", *c.died);
    out += '}';
  }
  out += "]}";
  return out;
}

// Takes either the object form that serialise_runs writes or an array whose only element is the
// list of choices. The size limit is four times the one for the learned totals, 4 MiB.
std::optional<std::vector<Choice>> parse_runs(std::string_view text) {
  if (text.size() > (kLdMaxFileBytes * 4)) return std::nullopt;
  json::Reader in(text, 8);
  std::vector<Choice> choices;
  const auto read_choices = [&]() -> json::Result<void> {
    auto list = json::read_list<Choice>(in, ld_read_choice);
    if (!list) return std::unexpected(list.error());
    choices = std::move(*list);
    return {};
  };
  if (in.peek_ws() == '[') {
    in.bump();
    if (!in.enter()) return std::nullopt;
    bool first = true;
    auto more = in.seq_has_next(first);
    if (!more || !*more || !read_choices()) return std::nullopt;
    if (!in.end_seq()) return std::nullopt;
    in.leave();
  } else if (!json::read_fields(in, "struct DungeonRun", {"choices"}, 1,
                                [&](std::size_t) { return read_choices(); })) {
    return std::nullopt;
  }
  if (!in.finish()) return std::nullopt;
  return choices;
}

// The key is encoded before it becomes a file name. An empty result means that the records stay in
// memory only.
std::optional<std::filesystem::path> LdRunsStore::dungeon_runs_path(std::string_view character_key) const {
  const auto folder = data_folder_ ? data_folder_() : std::nullopt;
  if (!folder) return std::nullopt;
  return *folder / "dungeon-runs" / (files::encode(character_key) + ".json");
}

// The caller must hold mutex_. The first request for a key reads the file and caches the result,
// even when it is empty, so later requests do not touch the disk.
LdRunsStore::Runs& LdRunsStore::runs_locked(std::string_view character_key) {
  if (const auto cached = cache_.find(std::string(character_key)); cached != cache_.end())
    return cached->second;
  std::vector<Choice> choices;
  if (const auto path = dungeon_runs_path(character_key)) {
    const auto parse = [](const std::string& text) { return parse_runs(text); };
    auto loaded = files::load(path, parse);
    // Earlier versions named the file so that different keys could meet; it is read once, never written.
    if (!loaded && !std::filesystem::exists(*path))
      loaded = files::load(path->parent_path() / (files::legacy_encode(character_key) + ".json"), parse);
    if (loaded) choices = std::move(*loaded);
  }
  auto& runs = cache_[std::string(character_key)];
  runs.choices = std::move(choices);
  return runs;
}

// Needs mutex_ held. Memory is updated first, so readers see the new list even when there is no
// folder to write to.
std::optional<LdRunsStore::Save> LdRunsStore::store_locked(std::string_view character_key, Runs& runs,
                                                           std::vector<Choice> choices) {
  runs.choices = std::move(choices);
  auto path = dungeon_runs_path(character_key);
  if (!path) return std::nullopt;
  // The save carries a pointer into the cache entry and is used after the mutex is released, so
  // entries must keep their address and must not be removed while a save is under way.
  return Save{&runs.writes, runs.writes.due(std::move(*path), serialise_runs(runs.choices))};
}

// Called after mutex_ has been released, so that slow disk work does not block other users of the
// store. An empty save does nothing.
void LdRunsStore::write(std::optional<Save> save) {
  if (save) save->writes->write(std::move(save->due));
}

std::vector<Choice> LdRunsStore::ld_runs_load(std::string_view character_key) {
  const std::lock_guard lock(mutex_);
  return runs_locked(character_key).choices;
}

void LdRunsStore::ld_runs_save(std::string_view character_key, const std::vector<Choice>& choices) {
  std::optional<Save> save;
  {
    const std::lock_guard lock(mutex_);
    save = store_locked(character_key, runs_locked(character_key), choices);
  }
  write(std::move(save));
}

// Appends a new open record and, in the same step, closes the previous one: its results are the
// differences between the values now and those it started with.
void LdRunsStore::ld_runs_record_choice(std::string_view character_key, Choice choice, std::uint32_t hp_share,
                                        std::uint32_t keys, std::uint32_t floor, std::uint32_t items_found) {
  // Unsigned subtraction wraps and the cast turns the result into a signed one: from 55 down to 40
  // gives -15.
  const auto diff = [](std::uint32_t now, std::uint32_t then) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(now - then));
  };
  // Clears results the caller may have filled in, because an hp_change set here would make the new
  // record look closed.
  choice.hp_change.reset();
  choice.keys_change.reset();
  choice.floors_gained.reset();
  choice.died.reset();
  choice.items_found = items_found;
  std::optional<Save> save;
  {
    // Read and change as one step: two records at once must not drop one of them.
    const std::lock_guard lock(mutex_);
    auto& runs = runs_locked(character_key);
    auto choices = runs.choices;
    if (!choices.empty() && !choices.back().hp_change) {
      auto& last = choices.back();
      last.hp_change = diff(hp_share, last.hp_share);
      last.keys_change = diff(keys, last.keys);
      last.floors_gained = diff(floor, last.floor);
      // Another choice is being made, so the character survived the previous one.
      last.died = false;
    }
    choices.push_back(std::move(choice));
    // Drops the oldest records from the front, so the list and its file stay bounded at
    // kLdRunsKept entries.
    if (choices.size() > kLdRunsKept) choices.erase(choices.begin(), choices.end() - kLdRunsKept);
    save = store_locked(character_key, runs, std::move(choices));
  }
  write(std::move(save));
}

// Ends the last open record when no further choice will supply the new values. With died set, the
// change is the whole starting share, so 35 becomes -35; otherwise the changes are 0.
void LdRunsStore::ld_close_pending_choice(std::string_view character_key, bool died) {
  std::optional<Save> save;
  {
    const std::lock_guard lock(mutex_);
    auto& runs = runs_locked(character_key);
    // With no record, or a closed one, nothing is changed or written, which makes repeated calls
    // harmless.
    if (runs.choices.empty() || runs.choices.back().hp_change) return;
    auto choices = runs.choices;
    auto& last = choices.back();
    last.hp_change = died ? -static_cast<std::int32_t>(std::min<std::uint32_t>(last.hp_share, INT32_MAX)) : 0;
    last.keys_change = 0;
    last.floors_gained = 0;
    last.died = died;
    save = store_locked(character_key, runs, std::move(choices));
  }
  write(std::move(save));
}

namespace {

std::unique_ptr<LdRunsStore>& ld_runs_slot() {
  static auto* slot =
      new std::unique_ptr<LdRunsStore>(std::make_unique<LdRunsStore>(files::default_data_folder()));
  return *slot;
}

}  // namespace

LdRunsStore& ld_runs_store() {
  return *ld_runs_slot();
}

// The old store is destroyed here, so no other thread may be using it and no save of it may still
// be running.
void reset_ld_runs_for_testing(files::DataFolder data_folder) {
  ld_runs_slot() = std::make_unique<LdRunsStore>(std::move(data_folder));
}

// --- merchant picks --------------------------------------------------------------------------------

std::optional<gs::MerchantOffer> ld_pick_blessing_offer(const std::vector<gs::MerchantOffer>& offers,
                                                        std::uint32_t hp_share, std::uint32_t keys,
                                                        std::uint32_t keep_keys, std::size_t blessings_held) {
  // With three blessings held, or no offers, there is nothing to pick.
  if (blessings_held >= 3 || offers.empty()) return std::nullopt;
  const auto score = [hp_share](DungeonEffectType typ) -> std::optional<int> {
    switch (typ) {
      case DungeonEffectType::Raider:
        return 10;
      case DungeonEffectType::OneHitWonder:
        return 60;
      case DungeonEffectType::EscapeAssistant:
        return 80;
      case DungeonEffectType::DisarmTraps:
        return 45;
      case DungeonEffectType::LockPick:
        return 55;
      case DungeonEffectType::KeyMoment:
        return 35;
      // The only score that depends on health: at 70 per cent or less it beats all the others,
      // above that it falls behind most of them.
      case DungeonEffectType::ElixirOfLife:
        return hp_share <= 70 ? 95 : 40;
      case DungeonEffectType::RoadToRecovery:
        return 90;
      default:
        return std::nullopt;
    }
  };
  std::optional<gs::MerchantOffer> best;
  int best_score = 0;
  for (const auto& offer : offers) {
    const auto s = score(offer.typ);
    // Rejecting offers that cost too much comes first, because it keeps the unsigned subtraction
    // below from wrapping.
    if (!s || offer.keys > keys) continue;
    const bool elixir_exempt = offer.typ == DungeonEffectType::ElixirOfLife && hp_share <= 50;
    // A purchase must leave the reserve intact: with 5 keys and a reserve of 3, a price of 3
    // leaves 2 and is refused. Free offers pass, and so does the elixir at 50 per cent health or
    // less.
    if (offer.keys != 0 && keys - offer.keys < keep_keys && !elixir_exempt) continue;
    // On equal scores the later offer wins.
    if (!best || *s >= best_score) {
      best = offer;
      best_score = *s;
    }
  }
  return best;
}

// Accepts only two kinds of curse, with GoldRushHangover ahead of HardLock. Any other kind is
// never chosen, so the result can be empty even when there are offers.
std::optional<gs::MerchantOffer> ld_pick_curse_offer(const std::vector<gs::MerchantOffer>& offers) {
  std::optional<gs::MerchantOffer> best;
  int best_score = 0;
  for (const auto& offer : offers) {
    const int s = offer.typ == DungeonEffectType::GoldRushHangover ? 2
                  : offer.typ == DungeonEffectType::HardLock       ? 1
                                                                   : 0;
    if (s == 0) continue;
    if (!best || s >= best_score) {
      best = offer;
      best_score = s;
    }
  }
  return best;
}

// --- the module's memory between runs --------------------------------------------------------------

namespace {

spdlog::logger& ld_books_log() {
  static auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::legendary_dungeon::bookkeeping");
  return *logger;
}

// Inserts the key; true when it was not there yet.
bool ld_insert_once(std::mutex& mutex, std::unordered_map<std::string, bool>& set, std::string_view key) {
  const std::lock_guard lock(mutex);
  return set.try_emplace(std::string(key), true).second;
}

}  // namespace

// Hands out a copy, because the entry may change as soon as the lock is released.
std::optional<LdProgressMemo> LdMarks::progress(std::string_view key) {
  const std::lock_guard lock(memo_mutex_);
  const auto it = memo_.find(std::string(key));
  if (it == memo_.end()) return std::nullopt;
  return it->second;
}

// An expired park time is simply no longer in the future; the entry stays and needs no cleaning
// up.
bool LdMarks::parked(std::string_view key) {
  const std::lock_guard lock(memo_mutex_);
  const auto it = memo_.find(std::string(key));
  return it != memo_.end() && it->second.parked_until && *it->second.parked_until > clock_.steady_now();
}

// Leaves parked_until untouched, so saving progress neither ends nor extends a pause.
void LdMarks::store_progress(std::string_view key, std::optional<std::string> fingerprint,
                             std::uint32_t repeat_count, std::uint64_t rung) {
  const std::lock_guard lock(memo_mutex_);
  auto& memo = memo_[std::string(key)];
  memo.fingerprint = std::move(fingerprint);
  memo.repeat_count = repeat_count;
  memo.rung = rung;
}

// Starts the pause and wipes the progress, so that repeats counted before the pause do not carry
// over into the time after it.
void LdMarks::park_character(std::string_view key) {
  const std::lock_guard lock(memo_mutex_);
  auto& memo = memo_[std::string(key)];
  memo.parked_until = clock_.steady_now() + kLdParkTime;
  memo.fingerprint.reset();
  memo.rung = 0;
  memo.repeat_count = 0;
}

std::uint32_t LdMarks::revive_spent(std::string_view key) {
  const std::lock_guard lock(revive_mutex_);
  const auto it = revive_.find(std::string(key));
  return it == revive_.end() ? 0 : it->second;
}

void LdMarks::add_revive_spent(std::string_view key, std::uint32_t mushrooms) {
  const std::lock_guard lock(revive_mutex_);
  auto& spent = revive_[std::string(key)];
  // Compares with the room left before adding, so the sum stops at the largest value instead of
  // wrapping to a small one that would understate the spending.
  spent = mushrooms > UINT32_MAX - spent ? UINT32_MAX : spent + mushrooms;
}

std::int32_t LdMarks::life_bought(std::string_view key) {
  const std::lock_guard lock(life_mutex_);
  const auto it = life_.find(std::string(key));
  return it == life_.end() ? 0 : it->second;
}

// Each call adds 20 points, with the same kind of stop at the upper limit.
void LdMarks::add_life_bought(std::string_view key) {
  const std::lock_guard lock(life_mutex_);
  auto& bought = life_[std::string(key)];
  bought = bought > INT32_MAX - 20 ? INT32_MAX : bought + 20;
}

// The two mutexes are taken one after the other and never together, so no lock order has to be
// kept. Another thread may briefly see one counter cleared and the other not.
void LdMarks::reset_run_counters(std::string_view key) {
  {
    const std::lock_guard lock(revive_mutex_);
    revive_.erase(std::string(key));
  }
  const std::lock_guard lock(life_mutex_);
  life_.erase(std::string(key));
}

// Warns once per key for the lifetime of this object.
void LdMarks::unknown_theme_notice(std::string_view key) {
  if (!ld_insert_once(theme_mutex_, theme_warned_, key)) return;
  ld_books_log().warn(
      "The legendary dungeon is running and its theme is one this version does not know. Entering needs the "
      "theme, so the dungeon is left alone until this build learns it. Everything else carries on as "
      "normal.");
}

void LdMarks::mark_early_reentry_refused(std::string_view key) {
  ld_insert_once(refused_mutex_, refused_, key);
}

bool LdMarks::early_reentry_refused(std::string_view key) {
  const std::lock_guard lock(refused_mutex_);
  return refused_.contains(std::string(key));
}

// Logs on the first sighting and again only when the maximum health differs from the last one
// seen, so regular polling does not fill the log.
void LdMarks::out_of_health_notice(std::string_view key, std::int64_t hp, std::int64_t max_hp) {
  bool fresh = false;
  {
    const std::lock_guard lock(health_mutex_);
    auto [it, inserted] = out_of_health_.try_emplace(std::string(key), max_hp);
    fresh = inserted || it->second != max_hp;
    it->second = max_hp;
  }
  if (fresh)
    ld_books_log().info(
        "LD: the run is out of health ({} of {}). Healing runs at a hundred per cent a day, so this waits "
        "unless a revive is paid for.",
        hp, max_hp);
  // Runs on each call, not only with the log line, so the open record is closed as a death in any
  // case. The health lock is already released before the other store takes its own.
  ld_runs_store().ld_close_pending_choice(key, true);
}

// True only when the text differs from the last one stored for this key, which lets a caller
// report changes and skip repeats.
bool LdMarks::note_run_summary(std::string_view key, const std::string& summary) {
  const std::lock_guard lock(summary_mutex_);
  auto& last = summaries_[std::string(key)];
  if (last == summary) return false;
  last = summary;
  return true;
}

void LdMarks::healing_notice(std::string_view key, std::uint8_t healed) {
  {
    const std::lock_guard lock(healing_mutex_);
    const auto it = healing_logged_.find(std::string(key));
    if (it != healing_logged_.end()) {
      // The next message needs ten more points: after one at 12, values up to 21 stay silent and
      // 22 is logged. The cap keeps the target within the range of the byte.
      const unsigned next = it->second > 245 ? 255u : it->second + 10u;
      if (healed < next) return;
    }
    healing_logged_[std::string(key)] = healed;
  }
  ld_books_log().info(
      "LD: the run is healing, {} per cent recovered. Healing runs at a hundred per cent a day, so the next "
      "run starts once it is full. Reviving with mushrooms is off unless you switch it on.",
      healed);
}

bool LdMarks::first_healing_sighting(std::string_view key) {
  return ld_insert_once(seen_mutex_, healing_seen_, key);
}

// Tests and stamps the time under a single lock, so of two threads asking at once only one gets
// true. Use reentry_due to look without using up the turn.
bool LdMarks::reentry_check(std::string_view key) {
  const std::lock_guard lock(reentry_mutex_);
  if (!reentry_due_locked(key)) return false;
  reentry_[std::string(key)] = clock_.steady_now();
  return true;
}

bool LdMarks::reentry_due(std::string_view key) {
  const std::lock_guard lock(reentry_mutex_);
  return reentry_due_locked(key);
}

// Needs reentry_mutex_ held. A key without an entry is due at once; a stamp later than now is not
// due, which also avoids a negative interval.
bool LdMarks::reentry_due_locked(std::string_view key) const {
  const auto now = clock_.steady_now();
  const auto it = reentry_.find(std::string(key));
  return it == reentry_.end() || (it->second <= now && now - it->second >= kLdReentryCheckSpacing);
}

// Keeps only the latest weighing for each key.
void LdMarks::store_weighing(std::string_view key, LdWeighing weighing) {
  const std::lock_guard lock(weighing_mutex_);
  weighings_[std::string(key)] = std::move(weighing);
}

std::optional<LdWeighing> LdMarks::last_weighing(std::string_view key) {
  const std::lock_guard lock(weighing_mutex_);
  const auto it = weighings_.find(std::string(key));
  if (it == weighings_.end()) return std::nullopt;
  return it->second;
}

// Uses two sources: the dungeon's own times first, then the general event status. The first can
// only confirm; if it does not, the second decides.
bool legendary_dungeon_event_live(const gs::GameState& state, tovik_sf_core::LocalDateTime now) {
  const auto& event = state.legendary_dungeon;
  // The closing time takes precedence over the end time. With neither set, this source cannot
  // confirm the event.
  const auto limit = event.close ? event.close : event.end;
  if (limit && now < *limit) {
    if (!event.start || *event.start <= now) return true;
  }
  const auto& status = state.event_status;
  if (!status || status->typ.kind != gs::EventKind::Kind::LegendaryDungeon) return false;
  if (status->start && *status->start > now) return false;
  // A missing end counts as still running. Here as above, the start moment is included and the end
  // moment is not.
  return !status->end || now < *status->end;
}

// Yields 254 when no theme is set, so the caller gets a plain byte in either case.
std::uint8_t ld_theme_byte(const std::optional<gs::LegendaryDungeonTheme>& theme) {
  return theme ? static_cast<std::uint8_t>(*theme) : std::uint8_t{254};
}

}  // namespace tovik_sf_lib::bot::legendary_dungeon
