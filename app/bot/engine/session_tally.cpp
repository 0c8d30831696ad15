#include "app/bot/engine/session_tally.hpp"

#include <map>
#include <mutex>
#include <string>

namespace tovik_sf_lib::bot::session_tally {

namespace {
struct Tally {
  std::mutex lock;
  std::map<std::string, std::vector<std::pair<std::uint32_t, std::uint32_t>>, std::less<>> lists;
};
Tally& tally() {
  static Tally t;
  return t;
}
}  // namespace

void add(std::string_view character_key, std::uint32_t kind, std::uint32_t amount) {
  auto& t = tally();
  std::lock_guard lock(t.lock);
  t.lists[std::string(character_key)].emplace_back(kind, amount);
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> take(std::string_view character_key) {
  auto& t = tally();
  std::lock_guard lock(t.lock);
  auto it = t.lists.find(character_key);
  if (it == t.lists.end()) return {};
  auto taken = std::move(it->second);
  t.lists.erase(it);
  return taken;
}

void forget_for_testing() {
  auto& t = tally();
  std::lock_guard lock(t.lock);
  t.lists.clear();
}

}  // namespace tovik_sf_lib::bot::session_tally
