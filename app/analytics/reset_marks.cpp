/*
 * Holds pending clears in one process-wide set under a mutex; posting inserts a key, taking erases
 * it and reports whether it was there.
 */
#include "app/analytics/reset_marks.hpp"

#include <functional>
#include <mutex>
#include <set>
#include <string>

namespace tovik_sf_lib::analytics {
namespace {

struct PostedResets {
  std::mutex mutex;
  // The transparent comparator lets `find` take a string_view without building a string.
  std::set<std::string, std::less<>> keys;
};
PostedResets& posted_resets() {
  static PostedResets posted;
  return posted;
}

}  // namespace

void post_reset(std::string_view character_key) {
  auto& posted = posted_resets();
  std::lock_guard lock(posted.mutex);
  // Two posts before a take leave one mark, so only the first take returns true.
  posted.keys.emplace(character_key);
}

bool take_reset(std::string_view character_key) {
  auto& posted = posted_resets();
  std::lock_guard lock(posted.mutex);
  const auto it = posted.keys.find(character_key);
  if (it == posted.keys.end()) return false;
  posted.keys.erase(it);
  return true;
}

}  // namespace tovik_sf_lib::analytics
