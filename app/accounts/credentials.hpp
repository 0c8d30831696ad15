#pragma once
// Saved game logins: the sealed records in which passwords and proxy addresses are kept, the file
// credentials.json that holds them, and the lookups other parts make in it.
//
// A sealed record is "v1:", the 12-byte nonce in standard base64, ":" and the AES-256-GCM
// ciphertext with its tag in standard base64. The key is SHA-256 over the machine id and the 32 bytes
// of ".cred_salt" in the data folder, so a copied file cannot be opened elsewhere. A stored text
// without the "v1:" prefix is a plain value written by older versions.

#include <array>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/reader.hpp"

namespace tovik_sf_lib::credentials {

// ---- sealing ----

using Key = std::array<unsigned char, 32>;

inline constexpr std::string_view kRecordPrefix = "v1:";
inline constexpr char kSaltFileName[] = ".cred_salt";

// Fresh nonce per call, so the same value never seals to the same record twice. A value that is not
// UTF-8 is refused, since opening would refuse it.
std::expected<std::string, std::string> seal(std::string_view value);
// The plain value of a stored text; a text without the "v1:" prefix comes back unchanged.
std::expected<std::string, std::string> open_sealed(std::string_view stored);
// open_sealed, with every failure as the empty text (a value that cannot be opened counts as absent).
std::string reveal(std::string_view stored);
// Whether a stored text is a sealed record rather than a plain value.
bool is_sealed(std::string_view stored);

// Standard base64 with padding.
std::string base64_encode(std::string_view bytes);

// What the process's key cell is filled with at the first seal or open: the key from the salt file of
// the data folder (created when missing) and the machine id, or the failure that prevented it.
std::expected<Key, std::string> derive_key();
// The 32 salt bytes; none when the file does not exist; a failure for anything else.
std::expected<std::optional<std::string>, std::string> read_salt(const std::filesystem::path& path);

// ---- the saved-credentials file ----

struct SavedAccount {
  std::string username;
  std::string password;  // sealed (a plain value in files of older versions)
  std::optional<std::string> label;
  std::optional<std::string> server_url;  // none for a single sign-on account
  std::optional<std::string> proxy_url;   // sealed (a plain value in files of older versions)

  bool operator==(const SavedAccount&) const = default;
};

// <data folder>/credentials.json; none without a data folder.
std::optional<std::filesystem::path> path();

// The accounts as stored (sealed values stay sealed). Falls back to credentials.json.bak when the
// file cannot be read; none without a file or when neither copy reads.
std::optional<std::vector<SavedAccount>> load();

// Replaces the file at `file` with the list: a uniquely named temporary file beside it (0600), flushed,
// the previous file kept as credentials.json.bak, then a rename. A password or proxy address still in
// plain form is sealed on the way; when that fails nothing is written.
std::expected<void, std::string> save(const std::filesystem::path& file,
                                      const std::vector<SavedAccount>& accounts);

// The stored list with every password opened (the empty text when it cannot be opened), for use in
// memory only. Plain passwords and proxy addresses found in the file are sealed there on the way;
// records already sealed are kept byte for byte, and the backup copy is then replaced by the new file.
// Proxy addresses in the result are in their stored form.
std::optional<std::vector<SavedAccount>> load_migrated();

// The accounts with each password sealed; an account whose password cannot be sealed is left out.
std::vector<SavedAccount> seal_all(std::vector<SavedAccount> accounts);

// One load-change-save of the file under the process's lock of the file, from the stored forms. A
// failure of `change` writes nothing and is the result. Without a data folder: "Cannot find config dir".
// The lock is not recursive: `change` must not call save, update or load_migrated itself.
using Change = std::function<std::expected<void, std::string>(std::vector<SavedAccount>&)>;
std::expected<void, std::string> update(const Change& change);

// Adds a login or replaces the password, label and server address of the login with that user name
// on that server (the first one; without a server: the first one saved without a server). The
// password is sealed before the file is touched.
std::expected<void, std::string> store_login(std::string_view username, std::string_view password,
                                             const std::optional<std::string>& label,
                                             const std::optional<std::string>& server_url);

// Stores (sealed and trimmed) or clears (absent or blank) the proxy of the first login with that user
// name; "No saved account with that name" when there is none.
std::expected<void, std::string> store_proxy(std::string_view username,
                                             const std::optional<std::string>& proxy);

// Removes every login with that user name, whatever its server. The backup copy is replaced by the
// new file, so the removed logins are in neither.
std::expected<void, std::string> remove_logins(std::string_view username);

// The file's text: pretty JSON, two blanks per level, every key in field order, no final line feed.
std::string to_file_text(const std::vector<SavedAccount>& accounts);
// Strict reading of the file's text.
tovik_sf_core::json::Result<std::vector<SavedAccount>> from_file_text(std::string_view text);

// ---- lookups ----

// The opened proxy address of the first saved login with that user name; none when it has none, it
// cannot be opened or it is blank.
std::optional<std::string> proxy_for(std::string_view username);

// The key of the password cache: the server address without trailing "/" and the user name, both
// lower-cased, joined by "|". Inserts and lookups both go through it.
std::string password_cache_key(std::string_view server_url, std::string_view username);

// Keeps the password a direct login was made with, for the life of the process (never on disk).
void remember_password(std::string_view server_url, std::string_view username, std::string password);

// The plain password of a login: the cache first, else the first saved login with that user name
// (byte for byte) on that server.
std::optional<std::string> password_for(std::string_view server_url, std::string_view username);

namespace testing {
// Empties the key cell (and the once-only fallback warning), so the next use derives the key anew.
void reset_key_cell();
// The files the machine id is read from, in order of preference.
void set_machine_id_files(std::vector<std::filesystem::path> files);
// Called between the flushed temporary file and the rename of a save.
void set_before_rename(void (*hook)());
// Forgets the password cache.
void clear_password_cache();
}  // namespace testing

}  // namespace tovik_sf_lib::credentials
