#pragma once
// The attribute worth's shared memo: the measured item weights by character and level.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "app/bot/items/item/score.hpp"
#include "core/clock.hpp"

namespace tovik_sf_lib::bot::attribute_worth {

using item::Weights;

// The measurements of the process, by (character name, level).
class WorthMemo {
 public:
  explicit WorthMemo(const tovik_sf_core::clock::Clock& clock) : clock_(clock) {}
  // The stored answer when it is younger than an hour (or stamped after now).
  std::optional<std::optional<Weights>> lookup(const std::string& name, std::uint16_t level);
  // Drops answers an hour old or older, then stores this one.
  void store(const std::string& name, std::uint16_t level, std::optional<Weights> result);

 private:
  using Steady = tovik_sf_core::clock::Clock::SteadyTime;
  const tovik_sf_core::clock::Clock& clock_;
  std::mutex mutex_;
  std::map<std::pair<std::string, std::uint16_t>, std::pair<std::optional<Weights>, Steady>> entries_;
};

}  // namespace tovik_sf_lib::bot::attribute_worth
