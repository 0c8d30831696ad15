// The JSON form of the specials: running events, daily and event tasks with their reward chests,
// the calendar, the wheel of fortune and the advent calendar.

#include "core/gamestate/json_values.hpp"
#include "core/gamestate/view_json.hpp"

namespace tovik_sf_core::gamestate {

// Expands each list into the name_of function of its enumeration. The names reach the JSON text,
// so renaming an entry in a list changes the output for whoever reads it.
TSF_GS_DEFINE_NAME_OF(Event, TSF_EVENTS)
TSF_GS_DEFINE_NAME_OF(EventTheme, TSF_EVENT_THEMES)
TSF_GS_DEFINE_NAME_OF(WheelRewardType, TSF_WHEEL_REWARD_TYPES)
TSF_GS_DEFINE_NAME_OF(CalendarRewardType, TSF_CALENDAR_REWARD_TYPES)

namespace {

using json::Writer;

// A row pairs a key with the writer of its value. The 3 restates the number of rows and has to
// change together with them.
constexpr json::FieldTable<RewardChest, 3> kSpecialsJsonChestFields{std::array{
    TSF_JSON_FIELD(RewardChest, "opened", opened),
    TSF_JSON_FIELD(RewardChest, "required_points", required_points),
    TSF_JSON_FIELD(RewardChest, "rewards", rewards),
}};

// The typ row is written by hand because its value is built from two members: payload gets no key
// of its own and appears inside typ, as a name instead of a number.
constexpr json::FieldTable<Task, 4> kSpecialsJsonTaskFields{std::array{
    json::Field<Task>{"typ", [](Writer& w, const Task& v) { write_task_type_json(w, v.typ, v.payload); }},
    TSF_JSON_FIELD(Task, "current", current),
    TSF_JSON_FIELD(Task, "target", target),
    TSF_JSON_FIELD(Task, "point_reward", point_reward),
}};

// Binds the task table into a function of the shape TSF_JSON_FIELD_WITH takes. Daily and event
// tasks both go through it, so a change to the task table shows in both.
void rewards_json_tasks(Writer& w, const std::vector<Task>& tasks) {
  write_records(w, tasks, kSpecialsJsonTaskFields);
}

void rewards_json_chests(Writer& w, const std::array<RewardChest, 3>& chests) {
  write_records(w, chests, kSpecialsJsonChestFields);
}

constexpr json::FieldTable<DailyTasks, 2> kSpecialsJsonDailyFields{std::array{
    TSF_JSON_FIELD_WITH(DailyTasks, "tasks", tasks, rewards_json_tasks),
    TSF_JSON_FIELD_WITH(DailyTasks, "rewards", rewards, rewards_json_chests),
}};

constexpr json::FieldTable<EventTasks, 5> kSpecialsJsonEventTaskFields{std::array{
    TSF_JSON_FIELD(EventTasks, "theme", theme),
    TSF_JSON_FIELD(EventTasks, "start", start),
    TSF_JSON_FIELD(EventTasks, "end", end),
    TSF_JSON_FIELD_WITH(EventTasks, "tasks", tasks, rewards_json_tasks),
    TSF_JSON_FIELD_WITH(EventTasks, "rewards", rewards, rewards_json_chests),
}};

constexpr json::FieldTable<Tasks, 2> kSpecialsJsonTasksFields{std::array{
    json::Field<Tasks>{
        "daily", [](Writer& w, const Tasks& v) { json::write_record(w, kSpecialsJsonDailyFields, v.daily); }},
    json::Field<Tasks>{
        "event",
        [](Writer& w, const Tasks& v) { json::write_record(w, kSpecialsJsonEventTaskFields, v.event); }},
}};

// The running events in ascending order (the set's own order).
void rewards_json_active_events(Writer& w, const std::set<Event>& active) {
  // In the type-describing mode the writer wants the shape and not the content, so this leaves
  // before the set is touched; an empty set still gets its full element type.
  if (w.writes_types()) [[unlikely]]
    return w.leaf_type(leaf_list_type<Event>());
  w.begin_array();
  for (const auto event : active)
    write_json(w, event);
  w.end_array();
}

constexpr json::FieldTable<Events, 2> kSpecialsJsonEventsFields{std::array{
    TSF_JSON_FIELD_WITH(Events, "active", active, rewards_json_active_events),
    TSF_JSON_FIELD(Events, "ends", ends),
}};

// attribute, habitat and potion have no rows here: the one that belongs to the reward's kind is
// written inside typ.
constexpr json::FieldTable<CalendarReward, 2> kSpecialsJsonCalendarRewardFields{std::array{
    json::Field<CalendarReward>{
        "typ", [](Writer& w, const CalendarReward& v) { write_calendar_reward_type_json(w, v); }},
    TSF_JSON_FIELD(CalendarReward, "amount", amount),
}};

void rewards_json_calendar_rewards(Writer& w, const std::vector<CalendarReward>& rewards) {
  write_records(w, rewards, kSpecialsJsonCalendarRewardFields);
}

constexpr json::FieldTable<Calendar, 3> kSpecialsJsonCalendarFields{std::array{
    TSF_JSON_FIELD(Calendar, "collected", collected),
    TSF_JSON_FIELD_WITH(Calendar, "rewards", rewards, rewards_json_calendar_rewards),
    TSF_JSON_FIELD(Calendar, "next_possible", next_possible),
}};

constexpr json::FieldTable<WheelReward, 2> kSpecialsJsonWheelRewardFields{std::array{
    json::Field<WheelReward>{"typ",
                             [](Writer& w, const WheelReward& v) {
                               // The description lists the possible forms instead of this reward's
                               // value: a bare name for the plain kinds and an object form for
                               // PetItem.
                               if (w.writes_types()) [[unlikely]] {
                                 begin_one_of(w);
                                 // The inclusive bound relies on Unknown being the last enumerator
                                 // and on the values having no gaps; a kind placed after it would
                                 // be left out of the description.
                                 for (auto k = 0; k <= static_cast<int>(WheelRewardType::Unknown); ++k) {
                                   const auto typ = static_cast<WheelRewardType>(k);
                                   if (typ != WheelRewardType::PetItem) {
                                     w.string(name_of(typ));
                                     continue;
                                   }
                                   begin_variant_form(w, name_of(typ));
                                   write_json(w, v.pet_item);
                                   w.end_object();
                                 }
                                 return end_one_of(w);
                               }
                               // Plain kinds are a string and PetItem is an object under its name,
                               // so Silver gives "Silver" while a pet item gives PetItem with the
                               // item as its value. Readers have to expect both shapes for one
                               // key.
                               if (v.typ != WheelRewardType::PetItem) return w.string(name_of(v.typ));
                               w.begin_variant(name_of(v.typ));
                               write_json(w, v.pet_item);
                               w.end_object();
                             }},
    TSF_JSON_FIELD(WheelReward, "amount", amount),
}};

void rewards_json_wheel_result(Writer& w, const std::optional<WheelReward>& result) {
  write_optional_record(w, result, kSpecialsJsonWheelRewardFields);
}

constexpr json::FieldTable<ActiveWheel, 4> kSpecialsJsonActiveWheelFields{std::array{
    TSF_JSON_FIELD(ActiveWheel, "kind", kind),
    TSF_JSON_FIELD(ActiveWheel, "turns_today", turns_today),
    TSF_JSON_FIELD(ActiveWheel, "turns_total", turns_total),
    TSF_JSON_FIELD(ActiveWheel, "next_free_turn", next_free_turn),
}};

constexpr json::FieldTable<WheelField, 2> kSpecialsJsonWheelFieldFields{std::array{
    TSF_JSON_FIELD(WheelField, "resource", resource),
    TSF_JSON_FIELD(WheelField, "size", size),
}};

void rewards_json_wheel_fields(Writer& w, const std::vector<WheelField>& fields) {
  write_records(w, fields, kSpecialsJsonWheelFieldFields);
}

constexpr json::FieldTable<WheelLayout, 5> kSpecialsJsonLayoutFields{std::array{
    TSF_JSON_FIELD(WheelLayout, "kind", kind),
    TSF_JSON_FIELD(WheelLayout, "max_turns", max_turns),
    TSF_JSON_FIELD(WheelLayout, "lucky_coin_price", lucky_coin_price),
    TSF_JSON_FIELD(WheelLayout, "mushroom_price", mushroom_price),
    TSF_JSON_FIELD_WITH(WheelLayout, "fields", fields, rewards_json_wheel_fields),
}};

constexpr json::FieldTable<WheelOfFortune, 7> kSpecialsJsonWheelFields{std::array{
    TSF_JSON_FIELD(WheelOfFortune, "lucky_coins", lucky_coins),
    TSF_JSON_FIELD(WheelOfFortune, "spins_today", spins_today),
    TSF_JSON_FIELD(WheelOfFortune, "next_free_spin", next_free_spin),
    TSF_JSON_FIELD_WITH(WheelOfFortune, "result", result, rewards_json_wheel_result),
    TSF_JSON_FIELD(WheelOfFortune, "upgraded", upgraded),
    json::Field<WheelOfFortune>{"active",
                                [](Writer& w, const WheelOfFortune& v) {
                                  write_records(w, v.active, kSpecialsJsonActiveWheelFields);
                                }},
    json::Field<WheelOfFortune>{
        "layouts",
        [](Writer& w, const WheelOfFortune& v) { write_records(w, v.layouts, kSpecialsJsonLayoutFields); }},
}};

// The four hand-written rows descend into the tables above. That fixes the order of the
// definitions: a table has to be declared before the lambda that names it.
constexpr json::FieldTable<Specials, 5> kSpecialsJsonFields{std::array{
    json::Field<Specials>{
        "events",
        [](Writer& w, const Specials& v) { json::write_record(w, kSpecialsJsonEventsFields, v.events); }},
    json::Field<Specials>{
        "tasks",
        [](Writer& w, const Specials& v) { json::write_record(w, kSpecialsJsonTasksFields, v.tasks); }},
    json::Field<Specials>{
        "calendar",
        [](Writer& w, const Specials& v) { json::write_record(w, kSpecialsJsonCalendarFields, v.calendar); }},
    json::Field<Specials>{
        "wheel",
        [](Writer& w, const Specials& v) { json::write_record(w, kSpecialsJsonWheelFields, v.wheel); }},
    TSF_JSON_FIELD(Specials, "advent_calendar", advent_calendar),
}};

}  // namespace

namespace {

// A command enumeration's name for the game's number; none for a number it does not have.
template <typename E>
std::optional<std::string_view> rewards_command_name(std::int64_t number) {
  // A number outside the enumeration gives none instead of being cast, and write_task_type_json
  // turns that into null.
  if (const auto value = command::enum_from_number<E>(number)) return command::name_of(*value);
  return std::nullopt;
}

}  // namespace

// Decides the JSON shape of a task kind: true makes it an object holding the payload's name, false
// a bare string. The kinds here have to match those that task_payload_name handles: one listed
// only here would give null for every payload, and one listed only there would lose its payload.
bool task_type_carries_value(TaskType typ) {
  switch (typ) {
    case TaskType::TravelTo:
    case TaskType::Upgrade:
    case TaskType::WinFightsAgainst:
    case TaskType::DefeatMonstersLightDungeon:
    case TaskType::DrinkPotion:
    case TaskType::BuyFromShop:
    case TaskType::FeedPetType:
    case TaskType::UpgradeArenaManagerBuilding:
      return true;
    default:
      return false;
  }
}

// Gives the payload's name according to the kind, and none both for kinds without a payload and
// for numbers outside the kind's range. The same number means different things under TravelTo and
// BuyFromShop, so it must not be read without typ.
std::optional<std::string_view> task_payload_name(TaskType typ, std::uint8_t payload) {
  switch (typ) {
    case TaskType::TravelTo:
      // The cast does no check of its own, so the range is tested first: 21 is the last location
      // accepted, and 0 or 22 gives none.
      if (payload >= 1 && payload <= 21) return name_of(static_cast<Location>(payload));
      return std::nullopt;
    case TaskType::Upgrade:
      return rewards_command_name<AttributeType>(payload);
    case TaskType::WinFightsAgainst:
      return rewards_command_name<Class>(payload);
    case TaskType::DefeatMonstersLightDungeon:
      return rewards_command_name<command::LightDungeon>(payload);
    case TaskType::DrinkPotion:
      // The payload is unsigned, so only the upper end needs a test; unlike for locations, 0
      // passes here.
      if (payload <= static_cast<std::uint8_t>(PotionType::EternalLife))
        return name_of(static_cast<PotionType>(payload));
      return std::nullopt;
    case TaskType::BuyFromShop:
      return rewards_command_name<command::ShopType>(payload);
    case TaskType::FeedPetType:
      return rewards_command_name<HabitatType>(payload);
    case TaskType::UpgradeArenaManagerBuilding:
      return rewards_command_name<command::IdleBuildingType>(payload);
    default:
      return std::nullopt;
  }
}

void write_task_type_json(Writer& w, TaskType typ, std::uint8_t payload) {
  if (w.writes_types()) [[unlikely]] {
    begin_one_of(w);
    for (auto k = 0; k <= static_cast<int>(TaskType::Unknown); ++k) {
      const auto form = static_cast<TaskType>(k);
      if (!task_type_carries_value(form)) {
        w.string(task_type_name(form));
        continue;
      }
      begin_variant_form(w, task_type_name(form));
      // The null belongs in the type because a payload number may have no name.
      w.leaf_type("string | null");
      w.end_object();
    }
    return end_one_of(w);
  }
  const auto name = task_type_name(typ);
  if (!task_type_carries_value(typ)) return w.string(name);
  w.begin_variant(name);
  // A payload without a name keeps the kind and writes null, so TravelTo with payload 30 gives
  // TravelTo with null and not a bare string.
  if (const auto value = task_payload_name(typ, payload))
    w.string(*value);
  else
    w.null();
  w.end_object();
}

// Works like write_task_type_json, for rewards; Attribute, Fruit and Potion are the kinds with a
// payload. That set is spelled out in both the describing and the writing branch, so a new kind
// with a payload needs a change in both tests and both chains.
void write_calendar_reward_type_json(Writer& w, const CalendarReward& reward) {
  using T = CalendarRewardType;
  if (w.writes_types()) [[unlikely]] {
    begin_one_of(w);
    for (auto k = 0; k <= static_cast<int>(T::Unknown); ++k) {
      // A default reward per kind is enough, since the forms are described by the types of its
      // members; the argument reward is not read in this mode.
      CalendarReward form;
      form.typ = static_cast<T>(k);
      if (form.typ != T::Attribute && form.typ != T::Fruit && form.typ != T::Potion) {
        w.string(name_of(form.typ));
        continue;
      }
      begin_variant_form(w, name_of(form.typ));
      if (form.typ == T::Attribute) {
        write_field_json(w, form.attribute);
      } else if (form.typ == T::Fruit) {
        write_field_json(w, form.habitat);
      } else {
        write_field_json(w, form.potion);
      }
      w.end_object();
    }
    return end_one_of(w);
  }
  // After this return just the three payload kinds remain, which is what lets the last else below
  // stand for Potion without a test.
  if (reward.typ != T::Attribute && reward.typ != T::Fruit && reward.typ != T::Potion)
    return w.string(name_of(reward.typ));
  w.begin_variant(name_of(reward.typ));
  if (reward.typ == T::Attribute) {
    write_json(w, reward.attribute);
  } else if (reward.typ == T::Fruit) {
    write_json(w, reward.habitat);
  } else {
    write_json(w, reward.potion);
  }
  w.end_object();
}

void write_json(Writer& w, const Task& task) {
  json::write_record(w, kSpecialsJsonTaskFields, task);
}
void write_json(Writer& w, const Specials& specials) {
  json::write_record(w, kSpecialsJsonFields, specials);
}

}  // namespace tovik_sf_core::gamestate
