/*
 * Remembers which items each character has locked, as sets of identity strings kept in memory and
 * in item_locks.json. The file is read once, on the first question or change, and written whole
 * after each change. A mutex guards the sets, while the wait for the disk happens outside it.
 * Callers share one LockFile through item_locks.
 */
#include "app/bot/items/item/locks.hpp"

#include <fmt/format.h>

#include <memory>

#include <nlohmann/json.hpp>

#include "app/files/strict_read.hpp"
#include "core/json/reader.hpp"
#include "core/log.hpp"

namespace tovik_sf_lib::bot::item {

namespace {

// Far beyond any real set of locks.
constexpr std::size_t kItemLocksMaxBytes = std::size_t{16} << 20;
// The expected layout nests only three deep: the file object, the accounts object and a
// character's list.
constexpr std::uint32_t kItemLocksDepthBudget = 8;

std::shared_ptr<spdlog::logger> item_locks_log() {
  static auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::item");
  return logger;
}

// Created on first use with the default data folder.
std::unique_ptr<LockFile>& item_locks_slot() {
  static auto slot = std::make_unique<LockFile>(files::default_data_folder());
  return slot;
}

}  // namespace

// Expects an accounts object that maps each character key to a list of identity strings. The
// result is all or nothing: one bad element rejects the whole text, so no partial set of locks is
// taken for the full one.
std::optional<LockedAccounts> parse_item_locks(std::string_view text) {
  if (text.size() > kItemLocksMaxBytes) return std::nullopt;
  // The streaming reader sees an "accounts" given twice, which a parsed value would fold into one.
  tovik_sf_core::json::Reader reader(text, kItemLocksDepthBudget);
  LockedAccounts out;
  constexpr std::string_view kNames[] = {"accounts"};
  const bool ok = files::fields(reader, kNames, 0b1, [&](std::size_t) {
    return files::each_member(reader, [&](const std::string& key, tovik_sf_core::json::Reader& r) {
      // A character given twice keeps its later list.
      std::set<std::string> set;
      const bool read = files::each_element(r, [&](tovik_sf_core::json::Reader& item) {
        const auto identity = item.read_string();
        if (!identity) return false;
        // An identity listed twice simply ends up in the set once.
        set.emplace(*identity);
        return true;
      });
      if (read) out[key] = std::move(set);
      return read;
    });
  });
  if (!ok || !reader.finish()) return std::nullopt;
  return out;
}

std::string serialise_item_locks(const LockedAccounts& accounts) {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  for (const auto& [key, set] : accounts)
    object[key] = set;
  nlohmann::ordered_json file = {{"accounts", std::move(object)}};
  // The replace handler swaps invalid UTF-8 for a substitute character, where the default handler
  // would throw and the save would be lost.
  return file.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Type 1, model 2005, price 300 and mushroom price 0 give 1/2005/300/0. Items that agree in all
// four share one lock. The string is what the file stores, so a changed format would no longer
// match saved locks.
std::string lock_identity(const tovik_sf_core::gamestate::ItemCommandIdent& ident) {
  return fmt::format("{}/{}/{}/{}", ident.typ, ident.full_model_id, ident.price, ident.mush_price);
}

std::optional<std::filesystem::path> LockFile::item_locks_path() const {
  const auto folder = data_folder_ ? data_folder_() : std::nullopt;
  if (!folder) return std::nullopt;
  return *folder / "item_locks.json";
}

// The caller must hold mutex_.
void LockFile::load_locked() {
  if (loaded_) return;
  // Set before the attempt, so a missing or unreadable file is not tried again on each query.
  loaded_ = true;
  const auto path = item_locks_path();
  if (!path) return;
  // Looked at before loading, because a bad file is moved aside by then. It separates a missing
  // file, which is normal, from one that deserves the warning.
  const bool present = files::read(*path).has_value();
  // A file that does not read is kept aside before anything writes over it.
  if (auto accounts = files::load(path, [](const std::string& text) { return parse_item_locks(text); }))
    accounts_ = std::move(*accounts);
  else if (present)
    item_locks_log()->warn("Item locks: {} could not be read; kept as item_locks.json.bad, no item is locked",
                           path->string());
}

bool LockFile::is_item_locked(std::string_view character_key,
                              const tovik_sf_core::gamestate::ItemCommandIdent& ident) {
  const auto identity = lock_identity(ident);
  std::lock_guard lock(mutex_);
  load_locked();
  const auto it = accounts_.find(character_key);
  return it != accounts_.end() && it->second.contains(identity);
}

// Updates the set and saves it, then returns the resulting lock state or the reason the save
// failed. Repeating a lock or unlock leaves the set as it was.
std::expected<bool, std::string> LockFile::set_item_lock(std::string_view character_key,
                                                         const std::string& identity, bool locked) {
  std::optional<files::LatestWrite::Due> due;
  bool now_locked = false;
  {
    std::lock_guard lock(mutex_);
    load_locked();
    auto it = accounts_.find(character_key);
    if (it == accounts_.end())
      it = accounts_.emplace(std::string(character_key), std::set<std::string>{}).first;
    if (locked)
      it->second.insert(identity);
    else
      it->second.erase(identity);
    now_locked = it->second.contains(identity);
    auto path = item_locks_path();
    if (!path) return std::unexpected(std::string("no data folder"));
    // Serialised while the mutex is held, so the text matches one consistent state of the sets.
    due = writes_.due(std::move(*path), serialise_item_locks(accounts_));
  }
  // Waits with the mutex released, so lock queries are not held up by the disk.
  if (auto written = writes_.write_and_wait(std::move(*due)); !written)
    return std::unexpected(written.error());
  return now_locked;
}

LockFile& item_locks() {
  return *item_locks_slot();
}

// Destroys the previous LockFile, so a reference taken from item_locks before this call must not
// be used afterwards.
void reset_item_locks_for_testing(files::DataFolder data_folder) {
  item_locks_slot() = std::make_unique<LockFile>(std::move(data_folder));
}

}  // namespace tovik_sf_lib::bot::item
