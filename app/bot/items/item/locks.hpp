#pragma once
// The item locks: per character key ("{server}|{name}") the identities of the items the user
// locked, kept in item_locks.json. A lock belongs to an item (its type number, full_model_id,
// price and mushroom price), not to a slot, so it follows the item when it moves.

#include <expected>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "app/files/latest_write.hpp"
#include "app/files/state_file.hpp"
#include "core/gamestate/items.hpp"

namespace tovik_sf_lib::bot::item {

using LockedAccounts = std::map<std::string, std::set<std::string>, std::less<>>;

// item_locks.json's text: {"accounts": {character key: [identity, ...]}}; none when it is not that
// (or larger than 16 MiB), and the file's text for a set.
std::optional<LockedAccounts> parse_item_locks(std::string_view text);
std::string serialise_item_locks(const LockedAccounts& accounts);

// "typ/full_model_id/price/mush_price" in decimal.
std::string lock_identity(const tovik_sf_core::gamestate::ItemCommandIdent& ident);

// The process-wide lock set, read from its file once, on first use.
class LockFile {
 public:
  explicit LockFile(files::DataFolder data_folder) : data_folder_(std::move(data_folder)) {}

  std::optional<std::filesystem::path> item_locks_path() const;
  bool is_item_locked(std::string_view character_key,
                      const tovik_sf_core::gamestate::ItemCommandIdent& ident);
  // Locks or unlocks one identity and writes the whole set back. Gives whether the identity is
  // locked afterwards; a failed write is the error (the change stays in memory).
  std::expected<bool, std::string> set_item_lock(std::string_view character_key, const std::string& identity,
                                                 bool locked);

 private:
  void load_locked();

  files::DataFolder data_folder_;
  mutable std::mutex mutex_;
  LockedAccounts accounts_;
  bool loaded_ = false;
  // The text is made under the lock and written after it, so no bot's check waits for the disk.
  files::LatestWrite writes_;
};

// The one set of the process (over the user's data folder).
LockFile& item_locks();
// Tests: a fresh set, read again from `data_folder` on first use.
void reset_item_locks_for_testing(files::DataFolder data_folder);

}  // namespace tovik_sf_lib::bot::item
