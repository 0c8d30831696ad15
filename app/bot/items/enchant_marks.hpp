#pragma once
// The Enchant module's shared marks: the (enchantment, exact item) pairs the witch refused.

#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace tovik_sf_lib::bot::enchant {

// The (enchantment, exact item) pairs the witch would not take, for as long as the program runs.
class EnchantRefusals {
 public:
  bool enchant_refused(std::string_view refusal_key) const;
  // Stores the key when the server's refusal says "cannot enchant" or "itemtype" (any case).
  bool note_enchant_refusal(std::string_view refusal_key, const tovik_sf_core::GameError& error);

 private:
  mutable std::mutex mutex_;
  std::set<std::string, std::less<>> refused_;
};

}  // namespace tovik_sf_lib::bot::enchant
