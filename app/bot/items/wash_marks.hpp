#pragma once
// The Wash module's shared marks: the items the server refused to wash, per character.

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace tovik_sf_lib::bot::wash {

// Per character key, the item keys ("typ/model/price/mushrooms") the server refused to wash.
class WashRefusals {
 public:
  bool wash_refused(std::string_view character_key, std::string_view item_key) const;
  void note_wash_refusal(std::string_view character_key, std::string_view item_key);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::set<std::string, std::less<>>, std::less<>> refused_;
};

}  // namespace tovik_sf_lib::bot::wash
