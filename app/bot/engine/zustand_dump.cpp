/*
 * Writes a character's game state as JSON to a file of its own, at most once per 900 seconds.
 * dump_state claims the time slot under a lock, serializes without it, then stores the text's
 * length as the next call's size hint. Times and sizes live in one process-wide map, so a restart
 * permits a dump at once.
 */
#include "app/bot/engine/zustand_dump.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>

#include "app/files/paths.hpp"
#include "app/files/state_file.hpp"
#include "core/log.hpp"
#include "core/siphash.hpp"

namespace tovik_sf_lib::bot::zustand_dump {

namespace {

struct LastDump {
  struct Entry {
    tovik_sf_core::clock::Clock::SteadyTime time;
    std::size_t size = 0;  // the text's length, the next dump's reservation
  };
  std::mutex lock;
  std::map<std::string, Entry, std::less<>> times;
};

LastDump& last_dump() {
  static LastDump map;
  return map;
}

const auto& lg() {
  static const auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::zustand_dump");
  return logger;
}

}  // namespace

std::optional<std::filesystem::path> state_dump_switch_init(const char* value) {
  if (!value || !*value) return std::nullopt;
  return std::filesystem::path(value);
}

const std::optional<std::filesystem::path>& state_dump_enabled() {
  static const auto folder = state_dump_switch_init(std::getenv("TOVIK_STATE_DUMP"));
  return folder;
}

std::string write_json(const tovik_sf_core::gamestate::GameState& state, std::size_t size_hint) {
  // A hint of 8000 reserves 9000 bytes; a character's first dump passes 0 and the string grows on
  // its own.
  std::string text;
  // A little headroom: the state mostly grows between dumps.
  text.reserve(size_hint + size_hint / 8);
  state.write_json(text);
  return text;
}

std::string dump_file_name(std::string_view character_key) {
  // Hashing keeps the key's own characters, such as its separator, out of the file name, and the
  // same key gives the same name, so a new dump replaces the previous one.
  tovik_sf_core::siphash::Hasher13 hasher;
  hasher.write_text("tovik-zustand");
  hasher.write_text(character_key);
  return fmt::format("{:016x}.json", hasher.finish());
}

void dump_state(const std::filesystem::path& folder, std::string_view character_key,
                const tovik_sf_core::gamestate::GameState& state, const tovik_sf_core::clock::Clock& clock) {
  const auto now = clock.steady_now();
  std::size_t size_hint = 0;
  {
    auto& map = last_dump();
    std::lock_guard lock(map.lock);
    auto it = map.times.find(character_key);
    if (it != map.times.end() && now - it->second.time < std::chrono::seconds(900)) return;
    auto& entry = map.times[std::string(character_key)];
    // The time is set before anything is written, so a concurrent call for the same character
    // returns early, and a failed write also waits out the 900 seconds.
    entry.time = now;
    size_hint = entry.size;
  }
  const auto text = write_json(state, size_hint);
  {
    auto& map = last_dump();
    std::lock_guard lock(map.lock);
    // Looked up again because the lock was released while serializing.
    map.times[std::string(character_key)].size = text.size();
  }
  if (!files::make_private_dirs(folder)) {
    lg()->debug("Zustand: Verzeichnis {} nicht anlegbar ({})", folder.string(), std::strerror(errno));
    return;
  }
  const auto final_path = folder / dump_file_name(character_key);
  const bool written = files::write(final_path, text);
  if (!written) lg()->debug("Zustand: {} nicht geschrieben", final_path.string());
}

void reset_for_testing() {
  auto& map = last_dump();
  std::lock_guard lock(map.lock);
  map.times.clear();
}

}  // namespace tovik_sf_lib::bot::zustand_dump
