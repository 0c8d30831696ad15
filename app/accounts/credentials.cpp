#include "app/accounts/credentials.hpp"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <memory>
#include <mutex>
#include <system_error>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "app/accounts/account.hpp"
#include "app/files/atomic_file.hpp"
#include "app/files/file_lock.hpp"
#include "app/files/file_read.hpp"
#include "app/files/paths.hpp"
#include "app/files/state_file.hpp"
#include "core/base64.hpp"
#include "core/json/append_string.hpp"
#include "core/json/strict.hpp"
#include "core/log.hpp"
#include "core/random.hpp"
#include "core/redact.hpp"
#include "core/utf8.hpp"
#include "core/wire/command_keys.hpp"

namespace tovik_sf_lib::credentials {
namespace {

namespace fs = std::filesystem;
namespace json = tovik_sf_core::json;

constexpr std::size_t kSaltBytes = 32;
constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kTagBytes = 16;
// Stands in for the machine id where none can be read; records sealed with it open only in builds
// that carry the same text.
constexpr std::string_view kFallbackMachineId = "tovik-sf-no-machine-id-v1";
static_assert(kFallbackMachineId.size() == 25);

constexpr char kFileName[] = "credentials.json";
constexpr std::string_view kDecryptFailure =
    "could not decrypt saved credentials: they were saved on a different machine, or the salt file was "
    "replaced. Log in again to re-save them.";

std::shared_ptr<spdlog::logger> logger() {
  static const auto instance = tovik_sf_core::log::get("tovik_sf_lib::credentials");
  return instance;
}

std::string errno_text(int error) {
  return std::error_code(error, std::generic_category()).message();
}

// credentials.json holds a few records per account; the machine id and the salt are shorter still.
constexpr std::size_t kMaxFileBytes = std::size_t{16} << 20;

// The whole file as bytes through the one reader (never blocking, regular files only, within
// kMaxFileBytes), or errno; nothing here is moved aside by reading it. The caller may hold the
// file's lock.
std::expected<std::string, int> read_bytes(const fs::path& file) {
  auto bytes = files::read_file_held(file, kMaxFileBytes, files::OnUnreadable::Leave);
  if (bytes) return std::move(*bytes);
  using Kind = files::ReadFailure::Kind;
  switch (bytes.error().kind) {
    case Kind::Missing:
      return std::unexpected(ENOENT);
    case Kind::NotRegular:
      return std::unexpected(EINVAL);
    case Kind::TooLarge:
      return std::unexpected(EFBIG);
    case Kind::Unreadable:
      break;
  }
  return std::unexpected(bytes.error().error != 0 ? bytes.error().error : EIO);
}

// What read_bytes' error means, for the log.
std::string read_error_text(int error) {
  if (error == EINVAL) return "it is not a regular file";
  if (error == EFBIG) return fmt::format("it is larger than {} bytes", kMaxFileBytes);
  return errno_text(error);
}

// Puts a copy of `bytes` at `target` through the one writer; false when it fails (the target then
// keeps what it had).
bool write_copy(const fs::path& target, std::string_view bytes) {
  return files::replace(target, bytes).has_value();
}

// ---- machine id, salt and key ----

struct KeyCell {
  std::mutex mutex;
  std::optional<std::expected<Key, std::string>> value;
  std::vector<fs::path> machine_id_files = {"/etc/machine-id", "/var/lib/dbus/machine-id"};
  bool fallback_warned = false;
};

KeyCell& key_cell() {
  static KeyCell cell;
  return cell;
}

std::optional<std::string> read_machine_id_file(const fs::path& file) {
  auto bytes = read_bytes(file);
  if (!bytes || !tovik_sf_core::utf8::is_valid(*bytes)) return std::nullopt;
  return std::string(account::trim_white_space(*bytes));
}

// The machine id; the caller holds the key cell's lock.
std::string machine_id_locked(KeyCell& cell) {
  for (const auto& file : cell.machine_id_files) {
    if (auto id = read_machine_id_file(file)) return *id;
  }
  if (!cell.fallback_warned) {
    cell.fallback_warned = true;
    logger()->warn(
        "No machine id could be read: the key of the saved credentials rests on the built-in fallback text");
  }
  return std::string(kFallbackMachineId);
}

std::expected<Key, std::string> derive_key_locked(KeyCell& cell) {
  const auto base = files::config_base_dir();
  if (!base) return std::unexpected("cannot locate config directory");
  const fs::path folder = *base / files::kDataFolderName;
  files::make_private_dirs(folder);
  const fs::path salt_path = folder / kSaltFileName;

  // An empty salt is what a kill during its creation by earlier versions left behind; when nothing
  // sealed exists it can have opened nothing, so it is made anew instead of blocking every save.
  if (struct stat info{}; ::stat(salt_path.c_str(), &info) == 0 && info.st_size == 0) {
    const auto records = read_bytes(folder / kFileName);
    const auto backup = read_bytes(folder / (std::string(kFileName) + ".bak"));
    const bool sealed_exists = (records && records->find(kRecordPrefix) != std::string::npos) ||
                               (backup && backup->find(kRecordPrefix) != std::string::npos);
    if (!sealed_exists) ::unlink(salt_path.c_str());
  }
  auto salt = read_salt(salt_path);
  if (!salt) return std::unexpected(salt.error());
  if (!*salt) {
    auto drawn = tovik_sf_core::random::secure_random_bytes(kSaltBytes);
    if (!drawn) return std::unexpected("cannot create salt: the random source failed");
    if (auto made = files::create_new(salt_path, *drawn); !made) {
      if (made.error().error != EEXIST) {
        using Step = files::WriteFailure::Step;
        const auto step = made.error().step;
        const char* what = step == Step::Write ? "write" : step == Step::Flush ? "flush" : "create";
        return std::unexpected(fmt::format("cannot {} salt: {}", what, errno_text(made.error().error)));
      }
      // Another process made it in the meantime: use its salt.
      salt = read_salt(salt_path);
      if (!salt) return std::unexpected(salt.error());
      if (!*salt) return std::unexpected("salt vanished during creation");
    } else {
      *salt = std::move(*drawn);
    }
  }

  std::string material = machine_id_locked(cell);
  material += **salt;
  Key key{};
  unsigned int length = 0;
  const bool digested =
      EVP_Digest(material.data(), material.size(), key.data(), &length, EVP_sha256(), nullptr) == 1;
  OPENSSL_cleanse(material.data(), material.size());
  OPENSSL_cleanse((*salt)->data(), (*salt)->size());
  if (!digested || length != key.size()) return std::unexpected("cannot derive the credential key");
  return key;
}

std::expected<Key, std::string> current_key() {
  auto& cell = key_cell();
  std::lock_guard lock(cell.mutex);
  if (!cell.value) cell.value = derive_key_locked(cell);
  return *cell.value;
}

struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

const unsigned char* bytes_of(std::string_view text) {
  static const unsigned char kNothing = 0;
  return text.empty() ? &kNothing : reinterpret_cast<const unsigned char*>(text.data());
}

// Ciphertext followed by the tag, or nothing.
std::optional<std::string> encrypt(const Key& key, std::string_view nonce, std::string_view plain) {
  if (plain.size() > static_cast<std::size_t>(INT_MAX - 64)) return std::nullopt;
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return std::nullopt;
  std::string out(plain.size() + kTagBytes, '\0');
  auto* data = reinterpret_cast<unsigned char*>(out.data());
  int written = 0;
  int final_len = 0;
  if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), bytes_of(nonce)) != 1 ||
      EVP_EncryptUpdate(ctx.get(), data, &written, bytes_of(plain), static_cast<int>(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), data + written, &final_len) != 1 ||
      static_cast<std::size_t>(written + final_len) != plain.size() ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagBytes),
                          data + plain.size()) != 1) {
    return std::nullopt;
  }
  return out;
}

std::optional<std::string> decrypt(const Key& key, std::string_view nonce, std::string_view sealed) {
  if (sealed.size() < kTagBytes || sealed.size() > static_cast<std::size_t>(INT_MAX - 64))
    return std::nullopt;
  const std::string_view body = sealed.substr(0, sealed.size() - kTagBytes);
  std::string tag(sealed.substr(body.size()));
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return std::nullopt;
  std::string out(body.size(), '\0');
  auto* data = reinterpret_cast<unsigned char*>(out.data());
  unsigned char spare = 0;
  int written = 0;
  int final_len = 0;
  if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), bytes_of(nonce)) != 1 ||
      EVP_DecryptUpdate(ctx.get(), out.empty() ? &spare : data, &written, bytes_of(body),
                        static_cast<int>(body.size())) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagBytes), tag.data()) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), out.empty() ? &spare : data + written, &final_len) != 1) {
    OPENSSL_cleanse(out.data(), out.size());
    return std::nullopt;
  }
  return out;
}

// Padding must be exactly what the encoder writes; the core decoder also accepts none.
std::optional<std::string> decode_strict(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  return tovik_sf_core::base64::decode(text, tovik_sf_core::base64::Alphabet::Standard);
}

// ---- the file's text ----

constexpr std::array<std::string_view, 5> kAccountFields = {"username", "password", "label", "server_url",
                                                            "proxy_url"};
constexpr std::array<std::string_view, 1> kFileFields = {"accounts"};

std::unexpected<json::Error> fail(json::Error error) {
  return std::unexpected(std::move(error));
}

json::Error type_error(json::Reader& reader, std::string_view expected) {
  return reader.peek_invalid_type(expected);
}

json::Result<std::string> read_text(json::Reader& reader) {
  if (reader.peek_ws() != '"') return fail(type_error(reader, "a string"));
  reader.bump();
  auto text = reader.read_string_body();
  if (!text) return fail(text.error());
  return std::string(*text);
}

json::Result<std::optional<std::string>> read_optional_text(json::Reader& reader) {
  if (reader.peek_ws() == 'n') {
    reader.bump();
    if (auto null = reader.read_ident("ull"); !null) return fail(null.error());
    return std::optional<std::string>();
  }
  auto text = read_text(reader);
  if (!text) return fail(text.error());
  return std::optional<std::string>(std::move(*text));
}

json::Result<SavedAccount> read_account(json::Reader& reader) {
  SavedAccount account;
  const auto read_field = [&](std::size_t index) -> json::Result<void> {
    if (index < 2) {
      auto text = read_text(reader);
      if (!text) return fail(text.error());
      (index == 0 ? account.username : account.password) = std::move(*text);
    } else {
      auto text = read_optional_text(reader);
      if (!text) return fail(text.error());
      (index == 2 ? account.label : index == 3 ? account.server_url : account.proxy_url) = std::move(*text);
    }
    return {};
  };
  // "username" and "password" are required.
  auto read = json::read_object(reader, "struct SavedAccount", type_error, kAccountFields,
                                json::ObjectRules{.required = 0b11}, read_field);
  if (!read) return fail(read.error());
  return account;
}

json::Result<std::vector<SavedAccount>> read_accounts(json::Reader& reader) {
  if (reader.peek_ws() != '[') return fail(type_error(reader, "a sequence"));
  reader.bump();
  std::vector<SavedAccount> accounts;
  bool first = true;
  while (true) {
    auto more = reader.seq_has_next(first);
    if (!more) return fail(more.error());
    if (!*more) return accounts;
    auto account = read_account(reader);
    if (!account) return fail(account.error());
    accounts.push_back(std::move(*account));
  }
}

bool holds_plain_secret(const SavedAccount& account) {
  return (!account.password.empty() && !is_sealed(account.password)) ||
         (account.proxy_url && !account.proxy_url->empty() && !is_sealed(*account.proxy_url));
}

bool holds_plain_secret(const std::vector<SavedAccount>& accounts) {
  for (const auto& account : accounts) {
    if (holds_plain_secret(account)) return true;
  }
  return false;
}

// Seals the plain passwords and proxy addresses; sealed records keep their bytes. Empty values
// carry no secret and stay as they are.
std::expected<void, std::string> seal_plain_values(std::vector<SavedAccount>& accounts) {
  for (auto& account : accounts) {
    if (!account.password.empty() && !is_sealed(account.password)) {
      auto sealed = seal(account.password);
      if (!sealed) return std::unexpected(sealed.error());
      account.password = std::move(*sealed);
    }
    if (account.proxy_url && !account.proxy_url->empty() && !is_sealed(*account.proxy_url)) {
      auto sealed = seal(*account.proxy_url);
      if (!sealed) return std::unexpected(sealed.error());
      *account.proxy_url = std::move(*sealed);
    }
  }
  return {};
}

// ---- loading and saving ----

fs::path backup_path(const fs::path& file) {
  fs::path backup = file;
  backup += ".bak";
  return backup;
}

std::expected<std::vector<SavedAccount>, std::string> read_file(const fs::path& file, bool& read_failed) {
  auto bytes = read_bytes(file);
  if (!bytes || !tovik_sf_core::utf8::is_valid(*bytes)) {
    read_failed = true;
    return std::unexpected(bytes ? std::string("stream did not contain valid UTF-8")
                                 : read_error_text(bytes.error()));
  }
  auto accounts = from_file_text(*bytes);
  if (!accounts) return std::unexpected(accounts.error().to_string());
  return std::move(*accounts);
}

struct Loaded {
  std::optional<std::vector<SavedAccount>> accounts;
  bool file_exists = false;
  bool file_read = false;  // the list came from credentials.json itself
};

Loaded load_from(const fs::path& file) {
  Loaded loaded;
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) {
    logger()->info("No credentials.json yet at {}: first run", file.string());
    return loaded;
  }
  loaded.file_exists = true;
  bool read_failed = false;
  auto accounts = read_file(file, read_failed);
  if (accounts) {
    logger()->info("Loaded {} saved account(s)", accounts->size());
    loaded.accounts = std::move(*accounts);
    loaded.file_read = true;
    return loaded;
  }
  if (read_failed) {
    logger()->error("Could not read credentials.json ({}): trying the backup", accounts.error());
  } else {
    logger()->error("credentials.json is not readable JSON ({}): trying the backup", accounts.error());
  }
  bool ignored = false;
  auto backup = read_file(backup_path(file), ignored);
  if (!backup) return loaded;
  logger()->warn("Recovered {} account(s) from credentials.json.bak", backup->size());
  loaded.accounts = std::move(*backup);
  return loaded;
}

// What the backup copy holds after a save: the file as it was before, or the new file itself
// (after a migration or a deletion, so neither plain values nor a removed login stay behind).
enum class BackupCopy { Previous, NewFile };

// The caller holds the file's lock.
std::expected<void, std::string> save_locked(const fs::path& file, std::vector<SavedAccount> accounts,
                                             BackupCopy backup) {
  if (auto sealed = seal_plain_values(accounts); !sealed) return std::unexpected(sealed.error());
  std::string text;
  try {
    text = to_file_text(accounts);
  } catch (const std::exception& error) {
    return std::unexpected(fmt::format("Failed to serialize credentials: {}", error.what()));
  }

  const fs::path bak = backup_path(file);
  if (backup == BackupCopy::Previous) {
    // Only a previous file that was read whole and reads as a list replaces the backup: a damaged
    // one would destroy the copy that can still restore the logins.
    if (auto previous = read_bytes(file); previous && tovik_sf_core::utf8::is_valid(*previous)) {
      if (const auto parsed = from_file_text(*previous)) {
        // A previous file that still holds plain secrets is not kept: the backup becomes the new file.
        write_copy(bak, holds_plain_secret(*parsed) ? std::string_view(text) : std::string_view(*previous));
      }
    }
  }
  if (auto written = files::replace(file, text); !written) {
    using Step = files::WriteFailure::Step;
    const auto& failure = written.error();
    const char* what = failure.step == Step::Replace ? "replace"
                       : failure.step == Step::Flush ? "flush"
                                                     : "write";
    return std::unexpected(fmt::format("Failed to {} credentials: {}", what, errno_text(failure.error)));
  }
  if (backup == BackupCopy::NewFile) write_copy(bak, text);
  logger()->info("Saved {} account(s) to credentials.json", accounts.size());
  return {};
}

fs::path bad_path(const fs::path& file) {
  fs::path bad = file;
  bad += ".bad";
  return bad;
}

// A credentials.json that did not read is about to be replaced: a copy of its bytes is kept as
// credentials.json.bad, or nothing replaces it. Gives the errno when its bytes cannot be read (0
// once copied), for move_unreadable_aside. The caller holds the file's lock and says the copy is
// kept (damaged_copy_kept) once it knows it stays.
std::expected<int, std::string> copy_damaged_aside(const fs::path& file) {
  auto bytes = read_bytes(file);
  if (!bytes) return bytes.error();
  if (auto copied = files::replace(bad_path(file), *bytes); !copied) {
    return std::unexpected(
        fmt::format("credentials.json does not read and no copy of it could be kept ({}): not replaced",
                    errno_text(copied.error().error)));
  }
  return 0;
}

void damaged_copy_kept() {
  logger()->warn("credentials.json does not read; a copy is kept as credentials.json.bad");
}

// Whether the copy kept aside holds a login of that user name: a user name written as a JSON text.
bool bad_copy_holds(const fs::path& file, std::string_view username) {
  const auto bytes = read_bytes(bad_path(file));
  if (!bytes) return false;
  std::string quoted;
  tovik_sf_core::json::append_string(quoted, username);
  return bytes->find(quoted) != std::string::npos;
}

// What could not be read cannot be copied: it is moved aside whole, or nothing may replace it.
std::expected<void, std::string> move_unreadable_aside(const fs::path& file, int unreadable) {
  if (unreadable == 0) return {};
  std::error_code moved;
  fs::rename(file, bad_path(file), moved);
  if (moved) {
    return std::unexpected(
        fmt::format("credentials.json could not be read ({}) nor kept aside ({}): not replaced",
                    read_error_text(unreadable), moved.message()));
  }
  logger()->warn("credentials.json could not be read ({}); it is kept as credentials.json.bad",
                 read_error_text(unreadable));
  return {};
}

// Both steps, where nothing between them can call the replacement off.
std::expected<void, std::string> keep_damaged_aside(const fs::path& file) {
  const auto unreadable = copy_damaged_aside(file);
  if (!unreadable) return std::unexpected(unreadable.error());
  if (*unreadable == 0) damaged_copy_kept();
  return move_unreadable_aside(file, *unreadable);
}

// `forget`: the user name whose logins are being deleted; a copy kept aside that holds it goes too.
std::expected<void, std::string> update_with(const Change& change, BackupCopy backup,
                                             std::optional<std::string_view> forget = std::nullopt) {
  const auto file = path();
  if (!file) return std::unexpected("Cannot find config dir");
  files::make_private_dirs(file->parent_path());
  files::FileLock lock(*file);
  auto loaded = load_from(*file);
  const bool damaged = loaded.file_exists && !loaded.file_read;
  auto unreadable = damaged ? copy_damaged_aside(*file) : std::expected<int, std::string>(0);
  if (!unreadable) return std::unexpected(unreadable.error());
  auto accounts = std::move(loaded.accounts).value_or(std::vector<SavedAccount>{});
  if (auto changed = change(accounts); !changed) return changed;
  if (auto kept = move_unreadable_aside(*file, *unreadable); !kept) return kept;
  // What cannot be read cannot be told to hold the name: that copy stays.
  const bool drop_copy = forget && *unreadable == 0 && bad_copy_holds(*file, *forget);
  auto saved = save_locked(*file, std::move(accounts), backup);
  if (saved && drop_copy) {
    std::error_code ignored;
    fs::remove(bad_path(*file), ignored);
  }
  if (damaged && *unreadable == 0) {
    if (saved && drop_copy) {
      logger()->warn(
          "credentials.json does not read; it is replaced without a copy, as it held the deleted login");
    } else {
      damaged_copy_kept();
    }
  }
  return saved;
}

struct PasswordCache {
  std::mutex mutex;
  std::unordered_map<std::string, std::string> entries;
};

PasswordCache& password_cache() {
  static PasswordCache cache;
  return cache;
}

}  // namespace

// ---- sealing ----

bool is_sealed(std::string_view stored) {
  return stored.starts_with(kRecordPrefix);
}

std::string base64_encode(std::string_view bytes) {
  return tovik_sf_core::base64::encode(bytes, tovik_sf_core::base64::Alphabet::Standard, true);
}

std::expected<std::optional<std::string>, std::string> read_salt(const fs::path& path) {
  auto bytes = read_bytes(path);
  if (!bytes) {
    if (bytes.error() == ENOENT) return std::optional<std::string>();
    return std::unexpected(fmt::format("cannot read salt: {}", errno_text(bytes.error())));
  }
  if (bytes->size() != kSaltBytes) return std::unexpected("credential salt file is corrupt (wrong length)");
  return std::optional<std::string>(std::move(*bytes));
}

std::expected<Key, std::string> derive_key() {
  auto& cell = key_cell();
  std::lock_guard lock(cell.mutex);
  return derive_key_locked(cell);
}

std::expected<std::string, std::string> seal(std::string_view value) {
  // Whatever is worth sealing is hidden from every log line and report from now on.
  tovik_sf_core::redact::remember_secret(value);
  // Opening refuses a value that is not UTF-8, so sealing one would lose it.
  if (!tovik_sf_core::utf8::is_valid(value)) return std::unexpected("the value is not valid UTF-8");
  const auto key = current_key();
  if (!key) return std::unexpected(key.error());
  const auto nonce = tovik_sf_core::random::secure_random_bytes(kNonceBytes);
  if (!nonce) return std::unexpected("encryption failed");
  const auto sealed = encrypt(*key, *nonce, value);
  if (!sealed) return std::unexpected("encryption failed");
  return fmt::format("{}{}:{}", kRecordPrefix, base64_encode(*nonce), base64_encode(*sealed));
}

std::expected<std::string, std::string> open_sealed(std::string_view stored) {
  if (!is_sealed(stored)) return std::string(stored);
  const std::string_view rest = stored.substr(kRecordPrefix.size());
  const auto colon = rest.find(':');
  if (colon == std::string_view::npos) return std::unexpected("malformed record: no ciphertext");
  const auto nonce = decode_strict(rest.substr(0, colon));
  if (!nonce) return std::unexpected("malformed record: bad nonce encoding");
  if (nonce->size() != kNonceBytes) return std::unexpected("malformed record: wrong nonce length");
  const auto sealed = decode_strict(rest.substr(colon + 1));
  if (!sealed) return std::unexpected("malformed record: bad ciphertext encoding");
  const auto key = current_key();
  if (!key) return std::unexpected(key.error());
  auto plain = decrypt(*key, *nonce, *sealed);
  if (!plain) return std::unexpected(std::string(kDecryptFailure));
  if (!tovik_sf_core::utf8::is_valid(*plain)) {
    OPENSSL_cleanse(plain->data(), plain->size());
    return std::unexpected("decrypted data is not valid UTF-8");
  }
  tovik_sf_core::redact::remember_secret(*plain);
  return std::move(*plain);
}

std::string reveal(std::string_view stored) {
  auto plain = open_sealed(stored);
  return plain ? std::move(*plain) : std::string();
}

// ---- the file ----

std::optional<fs::path> path() {
  auto data = files::data_dir();
  if (!data) return std::nullopt;
  return *data / kFileName;
}

std::string to_file_text(const std::vector<SavedAccount>& accounts) {
  const auto optional = [](const std::optional<std::string>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
  };
  auto list = nlohmann::ordered_json::array();
  for (const auto& account : accounts) {
    nlohmann::ordered_json entry;
    entry["username"] = account.username;
    entry["password"] = account.password;
    entry["label"] = optional(account.label);
    entry["server_url"] = optional(account.server_url);
    entry["proxy_url"] = optional(account.proxy_url);
    list.push_back(std::move(entry));
  }
  nlohmann::ordered_json file;
  file["accounts"] = std::move(list);
  return file.dump(2);
}

json::Result<std::vector<SavedAccount>> from_file_text(std::string_view text) {
  json::Reader reader(text);
  std::vector<SavedAccount> accounts;
  const auto read_field = [&](std::size_t) -> json::Result<void> {
    auto list = read_accounts(reader);
    if (!list) return fail(list.error());
    accounts = std::move(*list);
    return {};
  };
  // "accounts" is required.
  auto read = json::read_object(reader, "struct SavedCredentials", type_error, kFileFields,
                                json::ObjectRules{.required = 1}, read_field);
  if (!read) return fail(read.error());
  if (auto end = reader.finish(); !end) return fail(end.error());
  return accounts;
}

std::optional<std::vector<SavedAccount>> load() {
  const auto file = path();
  if (!file) return std::nullopt;
  return load_from(*file).accounts;
}

std::expected<void, std::string> save(const fs::path& file, const std::vector<SavedAccount>& accounts) {
  files::FileLock lock(file);
  return save_locked(file, accounts, BackupCopy::Previous);
}

std::vector<SavedAccount> seal_all(std::vector<SavedAccount> accounts) {
  std::vector<SavedAccount> sealed;
  sealed.reserve(accounts.size());
  for (auto& account : accounts) {
    auto password = seal(account.password);
    if (!password) continue;
    account.password = std::move(*password);
    sealed.push_back(std::move(account));
  }
  return sealed;
}

std::optional<std::vector<SavedAccount>> load_migrated() {
  const auto file = path();
  if (!file) return std::nullopt;
  files::FileLock lock(*file);
  const auto loaded = load_from(*file);
  const auto& stored = loaded.accounts;
  if (!stored || stored->empty()) return stored;

  std::vector<SavedAccount> result = *stored;
  if (holds_plain_secret(*stored)) {
    logger()->info("Migrating saved credentials to encrypted storage");
    auto sealed = *stored;
    if (!seal_plain_values(sealed)) {
      logger()->warn("Credential migration skipped: not every record could be sealed");
    } else {
      // The list may be the backup's: a credentials.json that did not read is kept before it is replaced.
      auto saved = loaded.file_read ? std::expected<void, std::string>() : keep_damaged_aside(*file);
      if (saved) saved = save_locked(*file, sealed, BackupCopy::NewFile);
      if (!saved) {
        logger()->warn("Could not re-save credentials encrypted: {}", saved.error());
      } else {
        for (std::size_t k = 0; k < result.size(); ++k)
          result[k].proxy_url = sealed[k].proxy_url;
      }
    }
  }
  for (auto& account : result)
    account.password = reveal(account.password);
  return result;
}

std::expected<void, std::string> update(const Change& change) {
  return update_with(change, BackupCopy::Previous);
}

std::expected<void, std::string> store_login(std::string_view username, std::string_view password,
                                             const std::optional<std::string>& label,
                                             const std::optional<std::string>& server_url) {
  if (!path()) return std::unexpected("Cannot find config dir");
  auto sealed = seal(password);
  if (!sealed) return std::unexpected(sealed.error());
  return update([&](std::vector<SavedAccount>& accounts) -> std::expected<void, std::string> {
    for (auto& account : accounts) {
      if (account.username != username) continue;
      const bool same = server_url
                            ? (account.server_url && account::same_server(account.server_url, *server_url))
                            : !account.server_url;
      if (!same) continue;
      account.password = *sealed;
      account.label = label;
      account.server_url = server_url;
      return {};
    }
    accounts.push_back(SavedAccount{std::string(username), *sealed, label, server_url, std::nullopt});
    return {};
  });
}

std::expected<void, std::string> store_proxy(std::string_view username,
                                             const std::optional<std::string>& proxy) {
  if (!path()) return std::unexpected("Cannot find config dir");
  return update([&](std::vector<SavedAccount>& accounts) -> std::expected<void, std::string> {
    // The name first: an unknown one is told so whatever the address.
    const auto entry = std::ranges::find(accounts, username, &SavedAccount::username);
    if (entry == accounts.end()) return std::unexpected("No saved account with that name");
    std::optional<std::string> sealed;
    if (proxy) {
      if (const auto trimmed = account::trim_white_space(*proxy); !trimmed.empty()) {
        auto record = seal(trimmed);
        if (!record) return std::unexpected(record.error());
        sealed = std::move(*record);
      }
    }
    entry->proxy_url = std::move(sealed);
    return {};
  });
}

std::expected<void, std::string> remove_logins(std::string_view username) {
  // A damaged file kept aside may still hold the deleted login, perhaps in plain text: that copy
  // goes with it; one that does not hold it keeps the other logins it may save.
  return update_with(
      [&](std::vector<SavedAccount>& accounts) -> std::expected<void, std::string> {
        std::erase_if(accounts, [&](const SavedAccount& account) { return account.username == username; });
        return {};
      },
      BackupCopy::NewFile, username);
}

// ---- lookups ----

std::optional<std::string> proxy_for(std::string_view username) {
  const auto accounts = load();
  if (!accounts) return std::nullopt;
  for (const auto& account : *accounts) {
    if (account.username != username) continue;
    if (!account.proxy_url) return std::nullopt;
    auto opened = open_sealed(*account.proxy_url);
    if (!opened || account::trim_white_space(*opened).empty()) return std::nullopt;
    return std::move(*opened);
  }
  return std::nullopt;
}

std::string password_cache_key(std::string_view server_url, std::string_view username) {
  return tovik_sf_core::wire::character_key(server_url, username);
}

void remember_password(std::string_view server_url, std::string_view username, std::string password) {
  tovik_sf_core::redact::remember_secret(password);
  auto key = password_cache_key(server_url, username);
  auto& cache = password_cache();
  std::lock_guard lock(cache.mutex);
  cache.entries.insert_or_assign(std::move(key), std::move(password));
}

std::optional<std::string> password_for(std::string_view server_url, std::string_view username) {
  const auto key = password_cache_key(server_url, username);
  {
    auto& cache = password_cache();
    std::lock_guard lock(cache.mutex);
    if (const auto found = cache.entries.find(key); found != cache.entries.end()) return found->second;
  }
  const auto accounts = load_migrated();
  if (!accounts) return std::nullopt;
  for (const auto& account : *accounts) {
    if (account.username != username || !account::same_server(account.server_url, server_url)) continue;
    // load_migrated has opened the password already; empty means none or not openable.
    if (account.password.empty()) return std::nullopt;
    return account.password;
  }
  return std::nullopt;
}

namespace testing {

void reset_key_cell() {
  auto& cell = key_cell();
  std::lock_guard lock(cell.mutex);
  cell.value.reset();
  cell.fallback_warned = false;
}

void set_machine_id_files(std::vector<fs::path> files) {
  auto& cell = key_cell();
  std::lock_guard lock(cell.mutex);
  cell.machine_id_files = std::move(files);
}

void set_before_rename(void (*hook)()) {
  files::atomic_file_hooks::before_rename = hook;
}

void clear_password_cache() {
  auto& cache = password_cache();
  std::lock_guard lock(cache.mutex);
  cache.entries.clear();
}

}  // namespace testing

}  // namespace tovik_sf_lib::credentials
