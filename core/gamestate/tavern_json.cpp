// The JSON form of the tavern: quest offers, the current action, toilet, dice game, expeditions and
// the last gamble, with the names of the places and of the expedition things.

#include "core/gamestate/json_values.hpp"
#include "core/gamestate/view_json.hpp"

namespace tovik_sf_core::gamestate {

// Each line expands one of the lists in tavern.hpp into the name_of function declared there. Names
// are never typed twice, so renaming a row changes the enum and the JSON text together.
TSF_GS_DEFINE_NAME_OF(Location, TSF_LOCATIONS)
TSF_GS_DEFINE_NAME_OF(ExpeditionThing, TSF_EXPEDITION_THINGS)
TSF_GS_DEFINE_NAME_OF(ExpeditionSpecial, TSF_EXPEDITION_SPECIALS)
TSF_GS_DEFINE_NAME_OF(CurrentAction::Kind, TSF_CURRENT_ACTION_KINDS)
TSF_GS_DEFINE_NAME_OF(GambleResult::Kind, TSF_GAMBLE_RESULT_KINDS)

namespace {

using json::Writer;

// The tables pair a JSON key with a member, and the number in the type is the count of rows, so a
// new row means raising it. A member without a row is silently missing from the output.
constexpr json::FieldTable<Quest, 6> kTavernJsonQuestFields{std::array{
    TSF_JSON_FIELD(Quest, "base_length", base_length),
    TSF_JSON_FIELD(Quest, "base_silver", base_silver),
    TSF_JSON_FIELD(Quest, "base_experience", base_experience),
    TSF_JSON_FIELD(Quest, "item", item),
    TSF_JSON_FIELD(Quest, "location_id", location_id),
    TSF_JSON_FIELD(Quest, "monster_id", monster_id),
}};

// Holds all four members, including sacrifices_left, which Toilet::parse does not fill.
constexpr json::FieldTable<Toilet, 4> kTavernJsonToiletFields{std::array{
    TSF_JSON_FIELD(Toilet, "aura", aura),
    TSF_JSON_FIELD(Toilet, "mana_currently", mana_currently),
    TSF_JSON_FIELD(Toilet, "mana_total", mana_total),
    TSF_JSON_FIELD(Toilet, "sacrifices_left", sacrifices_left),
}};

// Used on its own and through DiceGame, whose reward is an optional of this type.
constexpr json::FieldTable<DiceReward, 2> kTavernJsonDiceRewardFields{std::array{
    TSF_JSON_FIELD(DiceReward, "win_typ", win_typ),
    TSF_JSON_FIELD(DiceReward, "amount", amount),
}};

// next_free_stamp has no row on purpose of the form: four of the five members are written.
constexpr json::FieldTable<DiceGame, 4> kTavernJsonDiceGameFields{std::array{
    TSF_JSON_FIELD(DiceGame, "remaining", remaining),
    TSF_JSON_FIELD(DiceGame, "next_free", next_free),
    TSF_JSON_FIELD(DiceGame, "current_dice", current_dice),
    TSF_JSON_FIELD(DiceGame, "reward", reward),
}};

// special is an optional, so an offer without one is a normal case and not an error.
constexpr json::FieldTable<AvailableExpedition, 5> kTavernJsonOfferFields{std::array{
    TSF_JSON_FIELD(AvailableExpedition, "target", target),
    TSF_JSON_FIELD(AvailableExpedition, "thirst_for_adventure_sec", thirst_for_adventure_sec),
    TSF_JSON_FIELD(AvailableExpedition, "location_1", location_1),
    TSF_JSON_FIELD(AvailableExpedition, "location_2", location_2),
    TSF_JSON_FIELD(AvailableExpedition, "special", special),
}};

// Written inside the running expedition, whose boss is a plain member and thus present even when
// its id is still 0.
constexpr json::FieldTable<ExpeditionBoss, 2> kTavernJsonBossFields{std::array{
    TSF_JSON_FIELD(ExpeditionBoss, "id", id),
    TSF_JSON_FIELD(ExpeditionBoss, "items", items),
}};

// An encounter the reader did not recognise is written like the others, with typ as Unknown.
constexpr json::FieldTable<ExpeditionEncounter, 2> kTavernJsonEncounterFields{std::array{
    TSF_JSON_FIELD(ExpeditionEncounter, "typ", typ),
    TSF_JSON_FIELD(ExpeditionEncounter, "heroism", heroism),
}};

// Covers all thirteen members, the two times included. The keys repeat the member names, so
// renaming a member does not by itself change the JSON.
constexpr json::FieldTable<Expedition, 13> kTavernJsonExpeditionFields{std::array{
    TSF_JSON_FIELD(Expedition, "items", items),
    TSF_JSON_FIELD(Expedition, "target_thing", target_thing),
    TSF_JSON_FIELD(Expedition, "target_current", target_current),
    TSF_JSON_FIELD(Expedition, "target_amount", target_amount),
    TSF_JSON_FIELD(Expedition, "current_floor", current_floor),
    TSF_JSON_FIELD(Expedition, "heroism", heroism),
    TSF_JSON_FIELD(Expedition, "floor_stage", floor_stage),
    TSF_JSON_FIELD(Expedition, "rewards", rewards),
    TSF_JSON_FIELD(Expedition, "halftime_for_boss_id", halftime_for_boss_id),
    TSF_JSON_FIELD(Expedition, "boss", boss),
    TSF_JSON_FIELD(Expedition, "encounters", encounters),
    TSF_JSON_FIELD(Expedition, "busy_until", busy_until),
    TSF_JSON_FIELD(Expedition, "busy_since", busy_since),
}};

// active is the only place where a running expedition enters the output.
constexpr json::FieldTable<Expeditions, 4> kTavernJsonExpeditionsFields{std::array{
    TSF_JSON_FIELD(Expeditions, "start", start),
    TSF_JSON_FIELD(Expeditions, "end", end),
    TSF_JSON_FIELD(Expeditions, "available", available),
    TSF_JSON_FIELD(Expeditions, "active", active),
}};

// The two variants with named fields carry their count and the time they end.
constexpr json::FieldTable<CurrentAction, 2> kTavernJsonGuardFields{std::array{
    TSF_JSON_FIELD(CurrentAction, "hours", hours),
    TSF_JSON_FIELD(CurrentAction, "busy_until", busy_until),
}};
// A second table over the same struct: each variant lists only the count that belongs to it, so a
// quest does not show the hours of a guard and the other way round.
constexpr json::FieldTable<CurrentAction, 2> kTavernJsonQuestActionFields{std::array{
    TSF_JSON_FIELD(CurrentAction, "quest_idx", quest_idx),
    TSF_JSON_FIELD(CurrentAction, "busy_until", busy_until),
}};

// The root record. The nested members are written through their own overloads below, so a type
// added here needs one as well.
constexpr json::FieldTable<Tavern, 13> kTavernJsonFields{std::array{
    TSF_JSON_FIELD(Tavern, "quests", quests),
    TSF_JSON_FIELD(Tavern, "thirst_for_adventure_sec", thirst_for_adventure_sec),
    TSF_JSON_FIELD(Tavern, "mushroom_skip_allowed", mushroom_skip_allowed),
    TSF_JSON_FIELD(Tavern, "beer_drunk", beer_drunk),
    TSF_JSON_FIELD(Tavern, "quicksand_glasses", quicksand_glasses),
    TSF_JSON_FIELD(Tavern, "current_action", current_action),
    TSF_JSON_FIELD(Tavern, "guard_wage", guard_wage),
    TSF_JSON_FIELD(Tavern, "toilet", toilet),
    TSF_JSON_FIELD(Tavern, "dice_game", dice_game),
    TSF_JSON_FIELD(Tavern, "expeditions", expeditions),
    TSF_JSON_FIELD(Tavern, "questing_preference", questing_preference),
    TSF_JSON_FIELD(Tavern, "gamble_result", gamble_result),
    TSF_JSON_FIELD(Tavern, "beer_max", beer_max),
}};

}  // namespace

// The record writers only bind a type to its table; changes to the output belong in the table.
void write_json(Writer& w, const Quest& quest) {
  json::write_record(w, kTavernJsonQuestFields, quest);
}
void write_json(Writer& w, const Toilet& toilet) {
  json::write_record(w, kTavernJsonToiletFields, toilet);
}
void write_json(Writer& w, const DiceReward& reward) {
  json::write_record(w, kTavernJsonDiceRewardFields, reward);
}
void write_json(Writer& w, const DiceGame& game) {
  json::write_record(w, kTavernJsonDiceGameFields, game);
}
void write_json(Writer& w, const AvailableExpedition& offer) {
  json::write_record(w, kTavernJsonOfferFields, offer);
}
void write_json(Writer& w, const ExpeditionBoss& boss) {
  json::write_record(w, kTavernJsonBossFields, boss);
}
void write_json(Writer& w, const ExpeditionEncounter& encounter) {
  json::write_record(w, kTavernJsonEncounterFields, encounter);
}
void write_json(Writer& w, const Expedition& expedition) {
  json::write_record(w, kTavernJsonExpeditionFields, expedition);
}
void write_json(Writer& w, const Expeditions& expeditions) {
  json::write_record(w, kTavernJsonExpeditionsFields, expeditions);
}

namespace {

// Writes one action in the shape its kind calls for, and is shared by the value output and the
// type description so that the two cannot drift apart. The branches that open an object must also
// close it before returning.
void tavern_json_action_form(Writer& w, const CurrentAction& action) {
  using K = CurrentAction::Kind;
  switch (action.kind) {
    case K::CityGuard:
      begin_variant_form(w, name_of(action.kind));
      json::write_record(w, kTavernJsonGuardFields, action);
      return w.end_object();
    case K::Quest:
      begin_variant_form(w, name_of(action.kind));
      json::write_record(w, kTavernJsonQuestActionFields, action);
      return w.end_object();
    case K::Unknown:
      begin_variant_form(w, name_of(action.kind));
      // Unknown holds the bare time and no record, since it has no second value to name.
      write_field_json(w, action.busy_until);
      return w.end_object();
    default:
      // Idle and Expedition carry no data, so the name alone is written as a string: an idle
      // player gives "Idle" and no object.
      return w.string(name_of(action.kind));
  }
}

}  // namespace

void write_json(Writer& w, const CurrentAction& action) {
  // In this mode the writer describes the possible shapes and the given action is not looked at.
  if (w.writes_types()) [[unlikely]] {
    begin_one_of(w);
    // Five rounds, from Idle at 0 to Unknown at 4. A kind placed after Unknown would be left out
    // of the description.
    for (auto k = 0; k <= static_cast<int>(CurrentAction::Kind::Unknown); ++k) {
      // A fresh action per round; only kind matters here, because it picks the shape.
      CurrentAction form;
      form.kind = static_cast<CurrentAction::Kind>(k);
      tavern_json_action_form(w, form);
    }
    return end_one_of(w);
  }
  tavern_json_action_form(w, action);
}

void write_json(Writer& w, const GambleResult& result) {
  if (w.writes_types()) [[unlikely]] {
    begin_one_of(w);
    // The kinds are listed by hand, so a new one has to be added here or the description will lack
    // it.
    for (const auto kind : {GambleResult::Kind::SilverChange, GambleResult::Kind::MushroomChange}) {
      begin_variant_form(w, name_of(kind));
      // Stands where the value output writes the amount; both kinds hold a plain number.
      w.leaf_type("number");
      w.end_object();
    }
    return end_one_of(w);
  }
  w.begin_variant(name_of(result.kind));
  // Written as a signed number, which keeps the minus of a loss.
  w.signed_number(result.amount);
  w.end_object();
}

// The entry point for the whole tavern; everything above is reached from here through the table.
void write_json(Writer& w, const Tavern& tavern) {
  json::write_record(w, kTavernJsonFields, tavern);
}

}  // namespace tovik_sf_core::gamestate
