#include "tests/fakes/answer_builder.hpp"

namespace tovik_sf_fake {

AnswerBuilder& AnswerBuilder::add(std::string_view key, std::string_view value) {
  if (!text_.empty()) text_ += "&";
  text_ += key;
  text_ += ":";
  text_ += value;
  return *this;
}

AnswerBuilder& AnswerBuilder::status(const Status& s) {
  return add("characterstatus", tovik_sf_test::number_list(23, {{1, static_cast<std::int64_t>(s.action)},
                                                                {2, s.action_value},
                                                                {3, s.busy_until},
                                                                {5, s.beer_max},
                                                                {6, s.thirst},
                                                                {7, s.beer_drunk}}));
}

AnswerBuilder& AnswerBuilder::quests(const std::array<Offer, 3>& offers) {
  std::string value = "0/0";
  for (const auto& q : offers)
    value += fmt::format("/0/0/-1/{}/{}/{}/{}", q.location, q.length, q.xp, q.silver);
  return add("adventure", value);
}

AnswerBuilder& AnswerBuilder::resources(std::uint32_t mushrooms, std::uint64_t silver,
                                        std::uint32_t hourglasses, std::uint32_t coins) {
  return add("resources", fmt::format("0/{}/{}/{}/{}/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0", mushrooms, silver, coins,
                                      hourglasses));
}

AnswerBuilder& AnswerBuilder::mushroom_skip(bool allowed) {
  return add("skipallow", allowed ? "1" : "0");
}

AnswerBuilder& AnswerBuilder::daily_tasks(const std::vector<Task>& tasks,
                                          const std::array<Chest, 3>& chests) {
  std::string list = fmt::format("{}", tasks.size());
  for (const auto& t : tasks)
    list += fmt::format("/{}/{}/{}/{}", t.number, t.current, t.target, t.points);
  add("dailytasklist", list);
  std::string preview;
  for (const auto& chest : chests) {
    if (!preview.empty()) preview += "/";
    preview += fmt::format("{}/{}/{}", chest.opened ? 1 : 0, chest.points, chest.rewards.size());
    for (auto [kind, amount] : chest.rewards)
      preview += fmt::format("/{}/{}", kind, amount);
  }
  return add("dailytaskrewardpreview", preview);
}

AnswerBuilder& AnswerBuilder::expeditions(const std::vector<Expedition>& offers, Stamp start, Stamp end) {
  std::string list;
  for (const auto& e : offers) {
    if (!list.empty()) list += "/";
    list += fmt::format("{}/0/0/0/{}/{}/{}/0", e.target, e.location_1, e.location_2, e.thirst);
  }
  add("expeditions", list);
  return add("expeditionevent", fmt::format("{}/{}", start, end));
}

}  // namespace tovik_sf_fake
