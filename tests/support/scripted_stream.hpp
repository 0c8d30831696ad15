#pragma once
// A random stream that hands out prepared outputs, so a test states exactly which draws a rule
// takes, in which order, and with which results.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/simulate/fight_rng.hpp"

namespace tovik_sf_core::simulate::testing {

class ScriptedStream : public FightDraws<ScriptedStream> {
 public:
  ScriptedStream() = default;
  explicit ScriptedStream(std::vector<std::uint64_t> outputs) : outputs_(std::move(outputs)) {}

  std::uint64_t next() {
    if (pos_ >= outputs_.size()) {
      ADD_FAILURE() << "the rules drew more than the " << outputs_.size() << " scripted outputs";
      return 0x5555555555555555ULL;
    }
    return outputs_[pos_++];
  }

  ScriptedStream& add(std::uint64_t output) {
    outputs_.push_back(output);
    return *this;
  }
  ScriptedStream& add_coin(std::uint32_t bit) { return add(bit); }
  // r must be a multiple of 2^-63 (any double of [2^-10, 1) is).
  ScriptedStream& add_unit(double r) { return add(static_cast<std::uint64_t>(std::ldexp(r, 63)) << 1); }
  ScriptedStream& add_percent(std::uint32_t p) {
    return add((static_cast<std::uint64_t>(p) * (std::uint64_t{1} << 32) + 96 + 99) / 100);
  }
  ScriptedStream& add_three(std::uint32_t k) {
    return add(k == 0 ? 1 : (static_cast<std::uint64_t>(k) * (std::uint64_t{1} << 32) + 2) / 3);
  }
  ScriptedStream& add_four(std::uint32_t k) { return add(static_cast<std::uint64_t>(k) << 30); }

  std::size_t left() const { return outputs_.size() - pos_; }

 private:
  std::vector<std::uint64_t> outputs_;
  std::size_t pos_ = 0;
};

}  // namespace tovik_sf_core::simulate::testing
