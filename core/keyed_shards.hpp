#pragma once
// A map of per-character keys split into shards by the key's hash, each shard behind its
// own mutex: the bots check their own keys every cycle, and one lock for all of them would have
// every bot wait for every other.

#include <array>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tovik_sf_core {

struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// `Mutex` may be a shared mutex, for a caller that reads the shard under a shared lock itself.
template <typename Value, std::size_t Count = 64, typename Mutex = std::mutex>
class KeyedShards {
 public:
  using Map = std::unordered_map<std::string, Value, TextHash, std::equal_to<>>;
  struct Shard {
    Mutex mutex;
    Map map;
  };

  Shard& of(std::string_view key) { return shards_[TextHash{}(key) % Count]; }
  // `f` on the map of `key`'s shard, under that shard's lock.
  template <typename F>
  decltype(auto) with(std::string_view key, F&& f) {
    auto& shard = of(key);
    std::lock_guard lock(shard.mutex);
    return f(shard.map);
  }
  // A copy of `key`'s value, taken under its shard's lock; nothing when the key has none.
  std::optional<Value> find(std::string_view key) {
    return with(key, [&](const Map& map) {
      const auto it = map.find(key);
      return it == map.end() ? std::nullopt : std::optional<Value>(it->second);
    });
  }
  // `key`'s value moved out and the key dropped, under its shard's lock; a default value when it had
  // none.
  Value take(std::string_view key) {
    return with(key, [&](Map& map) {
      Value taken{};
      if (const auto it = map.find(key); it != map.end()) {
        taken = std::move(it->second);
        map.erase(it);
      }
      return taken;
    });
  }
  // The keys of every shard, each counted under its lock.
  std::size_t size() {
    std::size_t count = 0;
    each([&](const Map& map) { count += map.size(); });
    return count;
  }
  // `f` on every shard in turn, each under its lock.
  template <typename F>
  void each(F&& f) {
    for (auto& shard : shards_) {
      std::lock_guard lock(shard.mutex);
      f(shard.map);
    }
  }

 private:
  std::array<Shard, Count> shards_;
};

}  // namespace tovik_sf_core
