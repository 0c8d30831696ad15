/*
 * Checks how saved logins are sealed, stored in credentials.json, recovered after damage and
 * looked up. A value becomes a "v1:" record under a key that depends on the machine id and on the
 * salt file in the data folder. The key, or the failure to get one, is held for the process, so a
 * test that changes either source calls reset_key_cell() first. Storing and removing logins
 * rewrite the file; the previous good one goes to credentials.json.bak and an unreadable one to
 * credentials.json.bad. Many tests therefore compare the bytes of these files as well as the
 * results.
 */
#include "app/accounts/credentials.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "app/accounts/login/sessions.hpp"
#include "app/files/file_read.hpp"
#include "core/base64.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_dir.hpp"

namespace tovik_sf_lib::credentials {
namespace {

namespace fs = std::filesystem;
using tovik_sf_test::LogCapture;
using tovik_sf_test::TempDataFolder;
using tovik_sf_test::TempDir;

// The same text stands for a wrong key, an altered record and a ciphertext too short for its tag,
// as opening does not tell them apart.
constexpr char kDecryptFailure[] =
    "could not decrypt saved credentials: they were saved on a different machine, or the salt file was "
    "replaced. Log in again to re-save them.";

std::string slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Writes in place and not through the code under test, so placing a file neither seals its values
// nor makes a backup.
void put(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// The mask keeps the set-id and sticky bits beside the permissions, so a stray one fails a
// comparison with 0600. A file that cannot be examined gives 0, which matches none of the expected
// modes.
unsigned mode_of(const fs::path& file) {
  struct stat info {};
  return ::stat(file.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// Every byte of every file below the folder, leftovers included.
std::string everything_on_disk(const fs::path& folder) {
  std::string all;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) all += slurp(entry.path()) + "\n";
  }
  return all;
}

// The key, the password cache, the list of machine id files and the hooks belong to the process,
// not to a test. SetUp gives each test a known machine id and empty caches, and TearDown undoes
// what a test changed, even after a failed assertion.
class CredentialsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The line feed at the end matters: a later test opens a record with the same id written
    // without it.
    set_machine_id("6f1c2e0a9b8d4c3e8f7a6b5c4d3e2f10\n");
    testing::reset_key_cell();
    testing::clear_password_cache();
  }
  void TearDown() override {
    files::atomic_file_hooks::open_error = nullptr;
    testing::set_before_rename(nullptr);
    testing::set_machine_id_files({"/etc/machine-id", "/var/lib/dbus/machine-id"});
    testing::reset_key_cell();
    testing::clear_password_cache();
  }

  // The list is replaced by this one file, so the host's own id cannot be used. A key already
  // derived stays in use until reset_key_cell() is called.
  void set_machine_id(const std::string& text) {
    put(ids_ / "machine-id", text);
    testing::set_machine_id_files({ids_ / "machine-id"});
  }
  fs::path data() const { return data_.data_dir(); }
  fs::path file() const { return data() / "credentials.json"; }
  fs::path bak() const { return data() / "credentials.json.bak"; }

  // A file written the way older versions did: plain values.
  void write_legacy(const std::vector<SavedAccount>& accounts) { put(file(), to_file_text(accounts)); }

  TempDataFolder data_;
  TempDir scratch_;
  // Members are initialised in the order they are declared, so this must stay below scratch_,
  // whose path it reads.
  fs::path ids_ = scratch_.path() / "ids";
};

// The server comes before the proxy, and the label is left unset. The values go in as given;
// sealing is up to the caller or to save().
SavedAccount login(std::string name, std::string password, std::optional<std::string> server = std::nullopt,
                   std::optional<std::string> proxy = std::nullopt) {
  return SavedAccount{std::move(name), std::move(password), std::nullopt, std::move(server),
                      std::move(proxy)};
}

// ---- sealing ----

TEST_F(CredentialsTest, SealOpenRoundTripAndRecordShape) {
  for (const std::string& value :
       {std::string(), std::string("hunter2"), std::string("pässwörd ✓"), std::string(1000, 'x')}) {
    const auto record = seal(value);
    ASSERT_TRUE(record) << record.error();
    ASSERT_TRUE(record->starts_with("v1:"));
    // The search starts at 3 to pass the colon inside "v1:". The 16 characters between the two
    // colons are the base64 form of a 12-byte nonce.
    const auto second_colon = record->find(':', 3);
    ASSERT_NE(second_colon, std::string::npos);
    EXPECT_EQ(second_colon - 3, 16u);
    // The ciphertext is the value plus a 16-byte tag, in padded base64. For "hunter2" that is 7 +
    // 16 = 23 bytes, (23 + 2) / 3 = 8 groups and so 32 characters; an empty value still gives 24.
    EXPECT_EQ(record->size() - second_colon - 1, 4 * ((value.size() + 16 + 2) / 3));
    EXPECT_EQ(open_sealed(*record), value);
    EXPECT_EQ(reveal(*record), value);
    const auto again = seal(value);
    ASSERT_TRUE(again);
    // Sealing the same value twice must give different records, or equal passwords could be
    // recognised in the file.
    EXPECT_NE(*again, *record);
    EXPECT_EQ(open_sealed(*again), value);
  }
}

// Opening refuses what is not UTF-8, so sealing it would report a save that can never be read back.
TEST_F(CredentialsTest, AValueThatIsNotUtf8IsNotSealed) {
  // 0xFF never occurs in UTF-8, 0xC3 lacks its second byte, and ED A0 80 would encode a surrogate,
  // which UTF-8 forbids.
  for (const std::string& value :
       {std::string("pass\xff"), std::string("\xc3"), std::string("ok\xed\xa0\x80")}) {
    const auto record = seal(value);
    ASSERT_FALSE(record);
    EXPECT_EQ(record.error(), "the value is not valid UTF-8");
  }
}

TEST_F(CredentialsTest, PlainValuesPassThroughWithoutTouchingTheKey) {
  // The prefix is matched exactly: a capital V or a leading space makes the text a plain value.
  // Deriving the key would create the salt file, so its absence shows that the key was not needed.
  for (const std::string stored : {"hunter2", "V1:abc", "", " v1:x"}) {
    EXPECT_EQ(open_sealed(stored), stored);
    EXPECT_EQ(reveal(stored), stored);
  }
  EXPECT_FALSE(fs::exists(data() / ".cred_salt"));
}

TEST_F(CredentialsTest, MalformedRecordsAreRefusedInOrder) {
  const std::string nonce = tovik_sf_core::base64::encode(std::string(12, 'n'));
  // Eight bytes are valid base64 as well, so this record fails on the nonce's length and not on
  // its encoding.
  const std::string short_nonce = tovik_sf_core::base64::encode(std::string(8, 'n'));
  // The checks run from left to right. An empty nonce decodes to zero bytes and fails on length,
  // while 15 characters are no whole number of base64 groups. Text after a third colon belongs to
  // the ciphertext, where a colon is not a base64 character. In AB== the B leaves a spare bit set,
  // and AAAA decodes to 3 bytes, fewer than the tag's 16.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"v1:", "malformed record: no ciphertext"},
      {"v1:" + nonce, "malformed record: no ciphertext"},
      {"v1::AAAA", "malformed record: wrong nonce length"},
      {"v1:" + short_nonce + ":AAAA", "malformed record: wrong nonce length"},
      {"v1:!AAAAAAAAAAAAAAA:AAAA", "malformed record: bad nonce encoding"},
      {"v1:" + nonce.substr(0, 15) + ":AAAA", "malformed record: bad nonce encoding"},
      {"v1:" + nonce + ":AAAA:AAAA", "malformed record: bad ciphertext encoding"},
      {"v1:" + nonce + ":AAA", "malformed record: bad ciphertext encoding"},
      {"v1:" + nonce + ":AB==", "malformed record: bad ciphertext encoding"},  // trailing bits set
      {"v1:" + nonce + ":AAAA", kDecryptFailure},                              // shorter than the tag
  };
  for (const auto& [stored, error] : cases) {
    const auto opened = open_sealed(stored);
    ASSERT_FALSE(opened) << stored;
    EXPECT_EQ(opened.error(), error) << stored;
    // reveal() turns each of these errors into an empty string, so a caller that needs the reason
    // has to use open_sealed().
    EXPECT_EQ(reveal(stored), "");
  }
}

TEST_F(CredentialsTest, TamperedRecordIsRefused) {
  const auto record = seal("hunter2");
  ASSERT_TRUE(record);
  std::string tampered = *record;
  // The fifth character from the end lies before the last base64 group, clear of padding and spare
  // bits. The changed record still decodes, so it is the tag that refuses it. Choosing between A
  // and B makes sure that the character really changes.
  tampered[tampered.size() - 5] = tampered[tampered.size() - 5] == 'A' ? 'B' : 'A';
  EXPECT_EQ(open_sealed(tampered).error(), kDecryptFailure);
  EXPECT_EQ(reveal(tampered), "");
}

TEST_F(CredentialsTest, RecordOfAnotherSaltOrMachineIsRefused) {
  const auto record = seal("hunter2");
  ASSERT_TRUE(record);
  const std::string salt = slurp(data() / ".cred_salt");

  // Without this reset the key in memory would still open the record, whatever the id file says.
  testing::reset_key_cell();
  set_machine_id("another machine");
  EXPECT_EQ(open_sealed(*record).error(), kDecryptFailure);

  testing::reset_key_cell();
  set_machine_id("6f1c2e0a9b8d4c3e8f7a6b5c4d3e2f10");  // the same id without its line feed
  EXPECT_EQ(open_sealed(*record), "hunter2");

  testing::reset_key_cell();
  // With the salt gone, opening derives a key from a newly made salt, so the old record is lost
  // even on the same machine.
  fs::remove(data() / ".cred_salt");
  EXPECT_EQ(open_sealed(*record).error(), kDecryptFailure);
  EXPECT_NE(slurp(data() / ".cred_salt"), salt);
}

TEST_F(CredentialsTest, SaltFileIsPrivateAndMadeOnce) {
  ASSERT_TRUE(seal("x"));
  const fs::path salt = data() / ".cred_salt";
  EXPECT_EQ(slurp(salt).size(), 32u);
  EXPECT_EQ(mode_of(salt), 0600u);
  EXPECT_EQ(mode_of(data()), 0700u);
  const std::string first = slurp(salt);
  // Clearing the key forces the next seal to go back to the salt file, which must be read and not
  // made again.
  testing::reset_key_cell();
  ASSERT_TRUE(seal("x"));
  EXPECT_EQ(slurp(salt), first);
}

TEST_F(CredentialsTest, ASaltThatCannotBeWrittenSaysSo) {
  // A file-size limit below the salt's 32 bytes fails its write, not its creation.
  const auto child = tovik_sf_test::run_in_child([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    // Writing past the limit normally ends the process with SIGXFSZ; with that signal ignored the
    // write fails with EFBIG, "File too large". The limits are lowered in a child because an
    // ordinary process cannot raise its hard limit again.
    const rlimit tiny{16, 16};
    ::setrlimit(RLIMIT_FSIZE, &tiny);
    const auto sealed = seal("x");
    // The exit status carries the verdict to the parent. _exit skips exit handlers and static
    // destructors, which belong to the parent's run.
    _exit(!sealed && sealed.error() == "cannot write salt: File too large" ? 0 : 1);
  });
  EXPECT_TRUE(child.exited_with(0));
  // A salt cut off at 16 bytes must not stay behind, or later runs would refuse it for its length.
  EXPECT_FALSE(fs::exists(data() / ".cred_salt"));
}

TEST_F(CredentialsTest, AnEmptySaltIsMadeAnewOnlyWhileNothingIsSealed) {
  // What a kill during the salt's creation left behind must not block every later save.
  put(data() / ".cred_salt", "");
  ASSERT_TRUE(store_login("a", "pw-one", std::nullopt, std::nullopt));
  EXPECT_EQ(slurp(data() / ".cred_salt").size(), 32u);
  EXPECT_EQ(mode_of(data() / ".cred_salt"), 0600u);

  // With a sealed record the empty salt is a real loss: it is reported, never replaced.
  testing::reset_key_cell();
  // The login stored above is now sealed under the old salt. A new salt would make it unreadable
  // for good, so the same empty file that was replaced before is an error here.
  put(data() / ".cred_salt", "");
  EXPECT_EQ(seal("x").error(), "credential salt file is corrupt (wrong length)");
  EXPECT_EQ(slurp(data() / ".cred_salt"), "");
}

TEST_F(CredentialsTest, SaltOfWrongLengthFailsForTheWholeProcess) {
  // One byte less and one byte more than the 32 that are required.
  for (std::size_t length : {31u, 33u}) {
    testing::reset_key_cell();
    put(data() / ".cred_salt", std::string(length, 's'));
    EXPECT_EQ(seal("x").error(), "credential salt file is corrupt (wrong length)");
    put(data() / ".cred_salt", std::string(32, 's'));
    // The failure is kept until the program restarts.
    EXPECT_EQ(seal("x").error(), "credential salt file is corrupt (wrong length)");
    // The record has a 12-byte nonce and valid base64, so it passes the format checks and reaches
    // the failed key.
    EXPECT_EQ(open_sealed("v1:AAAAAAAAAAAAAAAA:AAAA").error(),
              "credential salt file is corrupt (wrong length)");
  }
}

TEST_F(CredentialsTest, FallbackMachineIdWarnsOnce) {
  // Neither file exists, so the key rests on the fallback id. It is needed four times below, twice
  // through records and twice directly, yet the warning may appear once.
  testing::set_machine_id_files({ids_ / "missing", ids_ / "also-missing"});
  LogCapture log({"tovik_sf_lib::credentials"});
  const auto record = seal("hunter2");
  ASSERT_TRUE(record);
  EXPECT_EQ(open_sealed(*record), "hunter2");
  const auto first = derive_key();
  ASSERT_TRUE(first);
  EXPECT_EQ(derive_key(), first);
  int warnings = 0;
  for (const auto& line : log.lines())
    warnings += line.find("fallback") != std::string::npos;
  EXPECT_EQ(warnings, 1);

  testing::reset_key_cell();
  // A real id gives another key than the fallback, so a record sealed without one cannot be opened
  // after the id appears.
  set_machine_id("a real id");
  EXPECT_EQ(open_sealed(*record).error(), kDecryptFailure);
}

TEST_F(CredentialsTest, MachineIdThatIsNotUtf8IsSkipped) {
  put(ids_ / "bad", "\xff\xfe");
  put(ids_ / "good", "good id");
  // The unreadable id comes first and has to be passed over for the next in the list. If its bytes
  // had entered the key, the record would not open below with the good file alone.
  testing::set_machine_id_files({ids_ / "bad", ids_ / "good"});
  const auto record = seal("v");
  ASSERT_TRUE(record);
  testing::reset_key_cell();
  testing::set_machine_id_files({ids_ / "good"});
  EXPECT_EQ(open_sealed(*record), "v");
}

// ---- the file's text ----

TEST_F(CredentialsTest, FileTextHasItsExactForm) {
  // The passwords here are not real records. to_file_text writes the values as given and neither
  // seals nor checks them; save() is where plain values get sealed.
  std::vector<SavedAccount> accounts = {
      SavedAccount{"hero", "v1:n:c", std::string("Main"), std::string("https://s1.example.com/"),
                   std::nullopt},
      login("sso@example.com", "v1:a:b", std::nullopt, std::string("v1:p:q")),
  };
  EXPECT_EQ(to_file_text(accounts),
            "{\n"
            "  \"accounts\": [\n"
            "    {\n"
            "      \"username\": \"hero\",\n"
            "      \"password\": \"v1:n:c\",\n"
            "      \"label\": \"Main\",\n"
            "      \"server_url\": \"https://s1.example.com/\",\n"
            "      \"proxy_url\": null\n"
            "    },\n"
            "    {\n"
            "      \"username\": \"sso@example.com\",\n"
            "      \"password\": \"v1:a:b\",\n"
            "      \"label\": null,\n"
            "      \"server_url\": null,\n"
            "      \"proxy_url\": \"v1:p:q\"\n"
            "    }\n"
            "  ]\n"
            "}");
  EXPECT_EQ(to_file_text({}), "{\n  \"accounts\": []\n}");
  EXPECT_EQ(from_file_text(to_file_text(accounts)), accounts);
}

TEST_F(CredentialsTest, FileTextReadingRules) {
  // Members may come in any order, unknown ones are skipped at both levels, and label, server_url
  // and proxy_url may be absent or null.
  const auto read = from_file_text(
      R"({"x": [1, {"y": 2}], "accounts": [{"password": "p", "username": "u", "extra": {"a": [1]}}]})");
  ASSERT_TRUE(read) << read.error().to_string();
  EXPECT_EQ(*read, std::vector<SavedAccount>{login("u", "p")});
  ASSERT_TRUE(from_file_text(R"({"accounts": [{"username": "u", "password": "p", "label": null}]})"));

  const std::vector<std::pair<std::string, std::string>> refused = {
      {"{}", "missing field `accounts`"},
      {R"({"accounts": [{"username": "u"}]})", "missing field `password`"},
      {R"({"accounts": [], "accounts": []})", "duplicate field `accounts`"},
      {R"({"accounts": [{"username": "u", "password": "p", "username": "v"}]})",
       "duplicate field `username`"},
      {R"({"accounts": [{"username": "u", "password": 5}]})", "invalid type: integer `5`, expected a string"},
      {R"({"accounts": [{"username": "u", "password": "p", "label": true}]})", "invalid type"},
      {R"({"accounts": {}})", "invalid type: map, expected a sequence"},
      {R"({"accounts": []} x)", "trailing characters"},
      {R"([])", "invalid type: sequence, expected struct SavedCredentials"},
  };
  for (const auto& [text, error] : refused) {
    const auto result = from_file_text(text);
    ASSERT_FALSE(result) << text;
    // The expected text may be a part of the message, as in the bare "invalid type" for a label
    // that is not a string.
    EXPECT_NE(result.error().message.find(error), std::string::npos)
        << text << ": " << result.error().message;
  }
}

// ---- load and save ----

TEST_F(CredentialsTest, LoadWithoutFileIsFirstRunAndIgnoresTheBackup) {
  put(bak(), to_file_text({login("u", "p")}));
  LogCapture log({"tovik_sf_lib::credentials"});
  // A missing file means a first run, not damage, so even a good backup is not brought back.
  EXPECT_EQ(load(), std::nullopt);
  EXPECT_TRUE(log.contains("No credentials.json yet at " + file().string() + ": first run"));
}

TEST_F(CredentialsTest, DamagedFileFallsBackToTheBackupAndStaysUntouched) {
  // An empty object is valid JSON, but without accounts it counts as damaged.
  put(file(), "{}");
  put(bak(), to_file_text({login("a", "1"), login("b", "2")}));
  LogCapture log({"tovik_sf_lib::credentials"});
  const auto accounts = load();
  ASSERT_TRUE(accounts);
  EXPECT_EQ(accounts->size(), 2u);
  EXPECT_TRUE(log.contains("credentials.json is not readable JSON (missing field `accounts`"));
  EXPECT_TRUE(log.contains("Recovered 2 account(s) from credentials.json.bak"));
  // Loading recovers in memory alone; the damaged file is moved aside when something is written.
  EXPECT_EQ(slurp(file()), "{}");

  // These bytes are refused before any JSON is parsed, hence a different log line, but the backup
  // steps in as before.
  put(file(), "{\"accounts\": [\xff]}");
  ASSERT_TRUE(load());
  EXPECT_TRUE(log.contains("Could not read credentials.json (stream did not contain valid UTF-8)"));

  put(bak(), "broken");
  EXPECT_EQ(load(), std::nullopt);
}

TEST_F(CredentialsTest, EmptyListIsLoaded) {
  put(file(), R"({"accounts": []})");
  LogCapture log({"tovik_sf_lib::credentials"});
  // An empty list is a result of its own: the file was read and holds no logins, unlike nullopt,
  // which means that nothing could be loaded.
  EXPECT_EQ(load(), std::vector<SavedAccount>{});
  EXPECT_TRUE(log.contains("Loaded 0 saved account(s)"));
}

TEST_F(CredentialsTest, SaveReplacesKeepsPreviousAsBackupAndIsPrivate) {
  fs::create_directories(data());
  const auto first = seal_all({login("a", "1")});
  ASSERT_TRUE(save(file(), first));
  // The first save has no earlier file to keep. The second must leave the first one's exact bytes
  // in the backup, under the same private mode.
  EXPECT_FALSE(fs::exists(bak()));
  EXPECT_EQ(mode_of(file()), 0600u);
  const std::string first_text = slurp(file());

  LogCapture log({"tovik_sf_lib::credentials"});
  ASSERT_TRUE(save(file(), seal_all({login("a", "1"), login("b", "2")})));
  EXPECT_TRUE(log.contains("Saved 2 account(s) to credentials.json"));
  EXPECT_EQ(slurp(bak()), first_text);
  EXPECT_EQ(mode_of(bak()), 0600u);
  EXPECT_EQ(load()->size(), 2u);
  for (const auto& entry : fs::directory_iterator(data())) {
    EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
  }
}

TEST_F(CredentialsTest, SaveSealsValuesStillInPlainForm) {
  fs::create_directories(data());
  // The values are handed over unsealed on purpose. The proxy address is sealed like the password
  // because it can carry a user name and password of its own.
  ASSERT_TRUE(save(file(), {login("a", "hunter2", std::nullopt, std::string("http://u:pw@proxy:8080"))}));
  const std::string text = slurp(file());
  EXPECT_EQ(text.find("hunter2"), std::string::npos);
  EXPECT_EQ(text.find("u:pw"), std::string::npos);
  const auto stored = load();
  EXPECT_EQ(open_sealed((*stored)[0].password), "hunter2");
  EXPECT_EQ(open_sealed(*(*stored)[0].proxy_url), "http://u:pw@proxy:8080");
}

TEST_F(CredentialsTest, FailedRenameKeepsTheOldFile) {
  fs::create_directories(file() / "occupied");  // a folder in the file's place cannot be renamed over
  const auto saved = save(file(), seal_all({login("a", "1")}));
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().starts_with("Failed to replace credentials: ")) << saved.error();
  EXPECT_TRUE(fs::is_directory(file()));
  for (const auto& entry : fs::directory_iterator(data())) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
  }
}

TEST_F(CredentialsTest, SaveWithoutDataFolderFailsToWrite) {
  // With a regular file as the parent, the new text cannot even be created. The message therefore
  // says "write", while a failure at the last step says "replace".
  put(data() / "missing", "a file where the folder belongs");
  const auto saved = save(data() / "missing" / "credentials.json", {});
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().starts_with("Failed to write credentials: ")) << saved.error();
}

TEST_F(CredentialsTest, KillBetweenWriteAndRenameLosesNoSavedLogin) {
  ASSERT_TRUE(store_login("kept", "pw1", std::nullopt, std::string("https://s1.example.com")));
  const auto child = tovik_sf_test::run_in_child([] {
    // The kill comes before the rename, so the old file stays in place and the new login is lost
    // with the child. The hook is set in the child, which lets the parent store a login
    // afterwards.
    testing::set_before_rename([] { ::raise(SIGKILL); });
    (void)store_login("new", "pw2", std::nullopt, std::nullopt);
  });
  ASSERT_TRUE(child.killed_by(SIGKILL));

  const auto accounts = load();
  ASSERT_TRUE(accounts);
  ASSERT_EQ(accounts->size(), 1u);
  EXPECT_EQ((*accounts)[0].username, "kept");
  // The leftover temporary file blocks nothing.
  ASSERT_TRUE(store_login("later", "pw3", std::nullopt, std::nullopt));
  EXPECT_EQ(load()->size(), 2u);
}

// ---- migration and deletion ----

TEST_F(CredentialsTest, LoadMigratedSealsPlainValuesAndKeepsUnopenableRecords) {
  const auto sealed = seal("sealed-pw");
  ASSERT_TRUE(sealed);
  // A well-formed record that this key cannot open: the nonce decodes to 12 bytes and the 20
  // ciphertext bytes exceed the 16-byte tag, so it fails in decryption and not in the format
  // checks.
  const std::string foreign = "v1:AAAAAAAAAAAAAAAA:" + tovik_sf_core::base64::encode(std::string(20, 'c'));
  write_legacy({
      login("plain", "hunter2", std::string("https://s1.example.com"),
            std::string("socks5h://bob:pxpw@h:1080")),
      login("sealed", *sealed),
      login("foreign", foreign),
      login("empty", ""),
  });
  put(bak(), slurp(file()));  // an old backup in plain text too

  LogCapture log({"tovik_sf_lib::credentials"});
  const auto result = load_migrated();
  ASSERT_TRUE(result);
  ASSERT_EQ(result->size(), 4u);
  EXPECT_EQ((*result)[0].password, "hunter2");
  EXPECT_EQ((*result)[1].password, "sealed-pw");
  // The caller sees an empty password for the record that cannot be opened, the same as for the
  // login whose password is empty. The stored file, checked below, must still keep the two apart.
  EXPECT_EQ((*result)[2].password, "");
  EXPECT_EQ((*result)[3].password, "");
  // Passwords come back opened, but the proxy address stays sealed in the returned list.
  EXPECT_TRUE(is_sealed(*(*result)[0].proxy_url));
  EXPECT_TRUE(log.contains("Migrating saved credentials to encrypted storage"));

  const auto stored = load();
  ASSERT_TRUE(stored);
  EXPECT_TRUE(is_sealed((*stored)[0].password));
  EXPECT_EQ(open_sealed((*stored)[0].password), "hunter2");
  EXPECT_EQ(open_sealed(*(*stored)[0].proxy_url), "socks5h://bob:pxpw@h:1080");
  EXPECT_EQ((*stored)[1].password, *sealed);
  EXPECT_EQ((*stored)[2].password, foreign);  // byte for byte, not lost to an empty one
  EXPECT_EQ((*stored)[3].password, "");
  for (const auto& name : {"hunter2", "pxpw", "sealed-pw"}) {
    EXPECT_EQ(everything_on_disk(data()).find(name), std::string::npos) << name;
  }
  // The old backup held the same plain passwords, so migration has to replace it too and not just
  // the main file.
  EXPECT_EQ(slurp(bak()), slurp(file()));

  const std::string migrated = slurp(file());
  // With nothing left in plain form, a second run must neither announce a migration nor rewrite
  // the file. Sealing again would change the bytes, as each record differs.
  LogCapture again({"tovik_sf_lib::credentials"});
  ASSERT_TRUE(load_migrated());
  EXPECT_FALSE(again.contains("Migrating"));
  EXPECT_EQ(slurp(file()), migrated);
}

TEST_F(CredentialsTest, MigrationThatCannotSealWritesNothing) {
  write_legacy({login("plain", "hunter2")});
  const std::string before = slurp(file());
  // Five bytes instead of 32 leave the process without a key, so sealing fails. The logins are
  // still returned, and the file keeps its plain values rather than losing them.
  put(data() / ".cred_salt", "short");
  LogCapture log({"tovik_sf_lib::credentials"});
  const auto result = load_migrated();
  ASSERT_TRUE(result);
  EXPECT_EQ((*result)[0].password, "hunter2");
  EXPECT_TRUE(log.contains("Credential migration skipped: not every record could be sealed"));
  EXPECT_EQ(slurp(file()), before);
}

TEST_F(CredentialsTest, AMigrationFromTheBackupKeepsTheDamagedFileAside) {
  write_legacy({login("plain", "hunter2")});
  put(bak(), slurp(file()));
  put(file(), R"({"accounts": [{"username": "newer")");
  // The plain logins come from the backup, and writing them back sealed would overwrite the
  // damaged file. That file may name a login the backup lacks, so its bytes are kept aside first.
  const auto result = load_migrated();
  ASSERT_TRUE(result);
  EXPECT_EQ((*result)[0].password, "hunter2");
  EXPECT_EQ(slurp(data() / "credentials.json.bad"), R"({"accounts": [{"username": "newer")");
  EXPECT_TRUE(is_sealed((*load())[0].password));
}

TEST_F(CredentialsTest, RemovingLoginsLeavesNoPlainPasswordAndNoTraceInEitherFile) {
  write_legacy({
      login("alice", "alice-secret", std::string("https://s1.example.com")),
      login("bob", "bob-secret", std::string("https://s1.example.com"),
            std::string("http://u:proxy-secret@p:1")),
      login("alice", "alice-other", std::string("https://s2.example.com")),
  });
  put(bak(), slurp(file()));
  // Both logins of this name go, whatever their server. The rewrite also seals the plain values of
  // the one that stays.
  ASSERT_TRUE(remove_logins("alice"));

  const auto stored = load();
  ASSERT_TRUE(stored);
  ASSERT_EQ(stored->size(), 1u);
  EXPECT_EQ((*stored)[0].username, "bob");
  EXPECT_EQ(open_sealed((*stored)[0].password), "bob-secret");
  const std::string disk = everything_on_disk(data());
  for (const auto& text : {"alice", "bob-secret", "proxy-secret"}) {
    EXPECT_EQ(disk.find(text), std::string::npos) << text;
  }
  EXPECT_EQ(slurp(bak()), slurp(file()));

  // From a file that is sealed already, the previous copy would still hold the login.
  ASSERT_TRUE(store_login("carol", "carol-pw", std::nullopt, std::nullopt));
  // Storing dave leaves the file with carol in it as the backup, so removing her from the main
  // file alone would not be enough.
  ASSERT_TRUE(store_login("dave", "dave-pw", std::nullopt, std::nullopt));
  ASSERT_TRUE(remove_logins("carol"));
  EXPECT_EQ(everything_on_disk(data()).find("carol"), std::string::npos);
  EXPECT_EQ(slurp(bak()), slurp(file()));

  // A name that is not saved still rewrites the file.
  ASSERT_TRUE(remove_logins("nobody"));
  // bob and dave are still there: removing an unknown name drops nobody.
  EXPECT_EQ(load()->size(), 2u);
}

TEST_F(CredentialsTest, UnreadableFileIsKeptAsideBeforeItIsReplaced) {
  put(file(), "not json");
  ASSERT_TRUE(store_login("a", "1", std::nullopt, std::nullopt));
  EXPECT_EQ(slurp(data() / "credentials.json.bad"), "not json");
  EXPECT_EQ(load()->size(), 1u);

  // A damaged copy may hold plain passwords: deleting logins does not leave it behind.
  put(file(), R"([{"username": "gone", "password": "plain-pw")");
  ASSERT_TRUE(store_login("b", "2", std::nullopt, std::nullopt));
  ASSERT_TRUE(fs::exists(data() / "credentials.json.bad"));
  // The copy put aside holds the name being deleted, so it goes along with the login.
  ASSERT_TRUE(remove_logins("gone"));
  EXPECT_EQ(everything_on_disk(data()).find("plain-pw"), std::string::npos);
}

TEST_F(CredentialsTest, AnUnreadableFileWithoutACopyIsNotReplaced) {
  put(file(), "not json");
  // A folder that is not empty stands where the copy would go.
  fs::create_directories(data() / "credentials.json.bad" / "taken");
  LogCapture log({"tovik_sf_lib::credentials"});
  // Storing and removing must both refuse, or the one remaining trace of the damaged file would be
  // overwritten.
  for (const bool remove : {false, true}) {
    const auto saved = remove ? remove_logins("a") : store_login("a", "1", std::nullopt, std::nullopt);
    ASSERT_FALSE(saved);
    EXPECT_TRUE(saved.error().starts_with("credentials.json does not read and no copy of it could be kept ("))
        << saved.error();
    EXPECT_EQ(slurp(file()), "not json");
  }
  EXPECT_FALSE(log.contains("a copy is kept"));
}

// A delete takes a copy kept aside along only when that copy holds the deleted user name; the
// warning tells a kept copy only where one is.
TEST_F(CredentialsTest, ADeleteKeepsACopyAsideThatDoesNotHoldTheName) {
  // A case sets the state of the main file and of an older copy before remove_logins("gone"). The
  // copy stays when it names another user and goes when it names the deleted one, whether it was
  // made by this delete or was there before.
  struct Case {
    std::string damaged;     // credentials.json at the delete; empty: a good file
    std::string older_copy;  // credentials.json.bad before it; empty: none
    bool copy_stays;
    std::string line;
  };
  // Both texts are cut short, so they do not parse and the name has to be found in the raw text.
  const std::string others = R"({"accounts": [{"username": "keep-me", "password": "pw")";
  const std::string deleted = R"({"accounts": [{"username": "gone", "password": "pw")";
  const Case cases[] = {
      {others, "", true, "credentials.json does not read; a copy is kept as credentials.json.bad"},
      {deleted, "", false,
       "credentials.json does not read; it is replaced without a copy, as it held the deleted login"},
      {"", others, true, ""},
      {"", deleted, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.damaged + " / " + c.older_copy);
    // Clears the leftovers of the previous case; the store_login that follows then puts a good
    // file in place.
    for (const auto& name : {"credentials.json", "credentials.json.bak", "credentials.json.bad"})
      fs::remove(data() / name);
    ASSERT_TRUE(store_login("b", "2", std::nullopt, std::nullopt));
    if (!c.damaged.empty()) put(file(), c.damaged);
    if (!c.older_copy.empty()) put(data() / "credentials.json.bad", c.older_copy);
    LogCapture log({"tovik_sf_lib::credentials"});
    ASSERT_TRUE(remove_logins("gone"));
    EXPECT_EQ(fs::exists(data() / "credentials.json.bad"), c.copy_stays);
    if (c.copy_stays) {
      // A file found damaged by this delete is what the copy must hold; otherwise the older copy
      // stays unchanged.
      EXPECT_EQ(slurp(data() / "credentials.json.bad"), c.damaged.empty() ? c.older_copy : c.damaged);
    } else {
      EXPECT_FALSE(log.contains("a copy is kept"));
    }
    if (!c.line.empty()) {
      EXPECT_TRUE(log.contains(c.line));
    }
  }
}

// Root reads a file of mode 0000, so the reader's hook stands in for the refused open.
std::string& denied_path() {
  static std::string path;
  return path;
}
// Returns the error number the open should fail with, or 0 to let it go on. It refuses the chosen
// path only while its mode is 0, so a new file put there with mode 0600 can be opened with the
// hook still set.
int deny_open(const char* path) {
  struct stat info {};
  if (denied_path() != path || ::stat(path, &info) != 0) return 0;
  return (info.st_mode & 0777) == 0 ? EACCES : 0;
}

TEST_F(CredentialsTest, AFileThatCannotBeOpenedIsNeverWrittenOverAndTheBackupStays) {
  fs::create_directories(data());
  ASSERT_TRUE(save(file(), seal_all({login("a", "1")})));
  ASSERT_TRUE(save(file(), seal_all({login("a", "1"), login("b", "2")})));
  const std::string newest = slurp(file());
  const std::string backup = slurp(bak());
  ::chmod(file().c_str(), 0);
  denied_path() = file().string();
  files::atomic_file_hooks::open_error = &deny_open;
  LogCapture log({"tovik_sf_lib::credentials"});
  // The backup stands in while the file cannot be opened.
  ASSERT_TRUE(load());
  // The backup is one save behind and holds a alone, while the file that cannot be opened holds a
  // and b.
  EXPECT_EQ(load()->size(), 1u);
  EXPECT_TRUE(log.contains("Could not read credentials.json (Permission denied): trying the backup"));

  ASSERT_TRUE(store_login("c", "3", std::nullopt, std::nullopt));
  files::atomic_file_hooks::open_error = nullptr;
  EXPECT_EQ(slurp(data() / "credentials.json.bad"), newest);
  // A save normally moves the previous file into the backup. Here the previous file could not be
  // read, so the backup these logins came from must remain.
  EXPECT_EQ(slurp(bak()), backup);
  EXPECT_EQ(load()->size(), 2u);  // the backup's login and the new one
}

TEST_F(CredentialsTest, ADamagedFileNeverReplacesAGoodBackup) {
  fs::create_directories(data());
  const std::string good = to_file_text(seal_all({login("a", "1"), login("b", "2")}));
  put(bak(), good);
  put(file(), R"({"accounts": [{"username": "a")");
  ASSERT_TRUE(store_login("c", "3", std::nullopt, std::nullopt));
  EXPECT_EQ(slurp(bak()), good);
  EXPECT_EQ(slurp(data() / "credentials.json.bad"), R"({"accounts": [{"username": "a")");
  // Two logins recovered from the backup plus the new one. The unchanged backup shows that the
  // damaged file was not copied over it.
  EXPECT_EQ(load()->size(), 3u);
}

TEST_F(CredentialsTest, AFifoOrEndlessDeviceInPlaceOfTheFileIsRefusedAtOnce) {
  // Opening a FIFO for reading waits for a writer, and /dev/zero never ends, so a reader that does
  // not check the file type first would hang or read without limit.
  for (const bool fifo : {true, false}) {
    SCOPED_TRACE(fifo ? "FIFO" : "link to /dev/zero");
    fs::create_directories(data());
    fs::remove(file());
    fs::remove(data() / "credentials.json.bad");
    if (fifo) {
      ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
    } else {
      fs::create_symlink("/dev/zero", file());
    }
    // The calls run on another thread so that the wait can time out and name the problem.
    auto done = std::async(std::launch::async, [] {
      LogCapture log({"tovik_sf_lib::credentials"});
      EXPECT_EQ(load(), std::nullopt);
      EXPECT_TRUE(log.contains("Could not read credentials.json (it is not a regular file)"));
      EXPECT_TRUE(store_login("a", "1", std::nullopt, std::nullopt));
    });
    ASSERT_EQ(done.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "the reader blocked";
    done.get();
    // symlink_status looks at the entry itself, so a link left in place would not pass for the
    // file it points to.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file())));
    EXPECT_EQ(load()->size(), 1u);
    // What stood in the file's place is kept beside it, not followed.
    EXPECT_TRUE(fs::exists(fs::symlink_status(data() / "credentials.json.bad")));
  }
}

// ---- storing logins and proxies ----

TEST_F(CredentialsTest, StoreLoginReplacesTheSameLoginOnly) {
  ASSERT_TRUE(store_login("hero", "1", std::string("Main"), std::string("https://s1.example.com/")));
  ASSERT_TRUE(store_proxy("hero", std::string("http://p:1")));
  // Scheme, letter case, trailing "/" and a path do not make another server.
  ASSERT_TRUE(store_login("hero", "2", std::nullopt, std::string("http://S1.EXAMPLE.com/game//")));
  ASSERT_TRUE(store_login("hero", "3", std::nullopt, std::nullopt));
  // A login without a server is one of its own, so this replaces the third call's entry. "Hero"
  // below differs in letter case and becomes a separate login, which makes three.
  ASSERT_TRUE(store_login("hero", "4", std::nullopt, std::nullopt));
  ASSERT_TRUE(store_login("Hero", "5", std::nullopt, std::string("https://s1.example.com")));

  const auto stored = load();
  ASSERT_TRUE(stored);
  ASSERT_EQ(stored->size(), 3u);
  EXPECT_EQ((*stored)[0].server_url, "http://S1.EXAMPLE.com/game//");
  EXPECT_EQ((*stored)[0].label, std::nullopt);
  EXPECT_EQ(open_sealed((*stored)[0].password), "2");
  EXPECT_EQ(open_sealed(*(*stored)[0].proxy_url), "http://p:1");
  EXPECT_EQ((*stored)[1].server_url, std::nullopt);
  EXPECT_EQ(open_sealed((*stored)[1].password), "4");
  EXPECT_EQ((*stored)[2].username, "Hero");
}

TEST_F(CredentialsTest, StoreProxyTrimsClearsAndChangesTheFirstLoginOnly) {
  ASSERT_TRUE(store_login("hero", "1", std::nullopt, std::string("https://s1.example.com")));
  ASSERT_TRUE(store_login("hero", "2", std::nullopt, std::string("https://s2.example.com")));
  ASSERT_TRUE(store_proxy("hero", std::string("  socks5://u:pw@p:1080 \n")));
  auto stored = load();
  // The blanks and the line feed around the address are gone before it is sealed. The second login
  // of the same name is left alone, and proxy_for reads the first.
  EXPECT_EQ(open_sealed(*(*stored)[0].proxy_url), "socks5://u:pw@p:1080");
  EXPECT_EQ((*stored)[1].proxy_url, std::nullopt);
  EXPECT_EQ(proxy_for("hero"), "socks5://u:pw@p:1080");

  // An address of nothing but blanks removes the proxy, as passing no address does.
  ASSERT_TRUE(store_proxy("hero", std::string("   ")));
  EXPECT_EQ(load()->front().proxy_url, std::nullopt);
  EXPECT_EQ(store_proxy("nobody", std::nullopt).error(), "No saved account with that name");

  // The name is looked up before the address is sealed; a sealing failure writes nothing.
  const std::string unsealable = "http://p\xff:1";
  EXPECT_EQ(store_proxy("nobody", unsealable).error(), "No saved account with that name");
  ASSERT_TRUE(store_proxy("hero", std::string("http://p:2")));
  EXPECT_EQ(store_proxy("hero", unsealable).error(), "the value is not valid UTF-8");
  EXPECT_EQ(proxy_for("hero"), "http://p:2");
}

// Each change must read, edit and save the list as one step. Twenty logins exist at the start, the
// four threads add 40 and the last thread removes the ten d names: 20 + 40 - 10 = 50.
TEST_F(CredentialsTest, ConcurrentSaveProxyAndDeleteLoseNoChange) {
  for (int k = 0; k < 10; ++k) {
    ASSERT_TRUE(store_login(fmt::format("p{}", k), "pw", std::nullopt, std::nullopt));
    ASSERT_TRUE(store_login(fmt::format("d{}", k), "pw", std::nullopt, std::nullopt));
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int k = 0; k < 10; ++k) {
        EXPECT_TRUE(
            store_login(fmt::format("s{}_{}", t, k), "pw", std::nullopt, std::string("https://s.example")));
      }
    });
  }
  threads.emplace_back([] {
    for (int k = 0; k < 10; ++k)
      EXPECT_TRUE(store_proxy(fmt::format("p{}", k), fmt::format("http://proxy{}:1", k)));
  });
  threads.emplace_back([] {
    for (int k = 0; k < 10; ++k)
      EXPECT_TRUE(remove_logins(fmt::format("d{}", k)));
  });
  for (auto& thread : threads)
    thread.join();

  // The text is parsed directly because load() would fall back to the backup and hide a broken
  // main file.
  const auto stored = from_file_text(slurp(file()));
  ASSERT_TRUE(stored) << stored.error().to_string();
  ASSERT_TRUE(from_file_text(slurp(bak())));
  EXPECT_EQ(stored->size(), 50u);
  for (int k = 0; k < 10; ++k)
    EXPECT_EQ(proxy_for(fmt::format("p{}", k)), fmt::format("http://proxy{}:1", k));
  for (const auto& account : *stored)
    EXPECT_FALSE(account.username.starts_with("d")) << account.username;
}

TEST_F(CredentialsTest, ALoginThroughTheSavedProxySaysSoUnderTheCredentialsTarget) {
  // Both targets are captured, so a line reported under the other one would be counted as well and
  // fail the checks below.
  LogCapture logs({"tovik_sf_lib::credentials", "tovik_sf_lib::commands::auth"});
  // The store's own lines (saved, loaded) aside.
  const auto proxy_lines = [&] {
    std::vector<tovik_sf_test::LogRecord> out;
    for (const auto& r : logs.records())
      if (r.text.find("proxy") != std::string::npos) out.push_back(r);
    return out;
  };
  ASSERT_TRUE(store_login("hero", "1", std::nullopt, std::string("https://s1.example.com")));
  EXPECT_EQ(login::game_http_client_for("hero").proxy, std::nullopt);
  EXPECT_TRUE(proxy_lines().empty());
  ASSERT_TRUE(store_proxy("hero", std::string("socks5://u:pw@p:1080")));
  EXPECT_EQ(login::game_http_client_for("hero").proxy, "socks5://u:pw@p:1080");
  const auto records = proxy_lines();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].target, "tovik_sf_lib::credentials");
  EXPECT_EQ(records[0].level, spdlog::level::info);
  // The user name and password of the proxy address must not reach the log; scheme, host and port
  // remain.
  EXPECT_EQ(records[0].text, "hero: connecting through proxy socks5://p:1080");
}

// ---- lookups ----

TEST_F(CredentialsTest, ProxyForLooksAtTheFirstLoginOfTheNameOnly) {
  fs::create_directories(data());
  ASSERT_TRUE(
      save(file(), {login("hero", "1", std::string("https://s1.example.com")),
                    login("hero", "2", std::string("https://s2.example.com"), std::string("http://p:1")),
                    login("blank", "3", std::nullopt, std::string(" \t")),
                    login("foreign", "4", std::nullopt, std::string("v1:AAAAAAAAAAAAAAAA:AAAA"))}));
  EXPECT_EQ(proxy_for("hero"), std::nullopt);
  EXPECT_EQ(proxy_for("blank"), std::nullopt);
  EXPECT_EQ(proxy_for("foreign"), std::nullopt);
  EXPECT_EQ(proxy_for("nobody"), std::nullopt);
}

TEST_F(CredentialsTest, PasswordForUsesOneKeyForCacheAndLookup) {
  // The key joins server and name with a bar after lower-casing both, accented letters included,
  // and dropping the trailing slashes. Saving to the cache and looking up must use the same form,
  // or a password entered under another spelling would not be found.
  EXPECT_EQ(password_cache_key("https://S1.Example.COM//", "HÉRO"), "https://s1.example.com|héro");
  remember_password("https://S1.Example.com/", "MixedCase", "cached-pw");
  EXPECT_EQ(password_for("https://s1.example.com", "mixedcase"), "cached-pw");
  EXPECT_EQ(password_for("https://S1.EXAMPLE.com/", "MIXEDCASE"), "cached-pw");

  write_legacy({login("Hero", "file-pw", std::string("https://s2.example.com")), login("sso", "sso-pw")});
  // Nothing is cached for this login, so the file answers. The server matches without its scheme
  // and with a trailing slash.
  EXPECT_EQ(password_for("s2.example.com/", "Hero"), "file-pw");
  EXPECT_EQ(password_for("https://s2.example.com", "hero"), std::nullopt);  // the file compares bytes
  // An empty server text does not match a login that was saved without a server.
  EXPECT_EQ(password_for("", "sso"), std::nullopt);
  // The lookup sealed the plain passwords in the file on the way.
  EXPECT_EQ(slurp(file()).find("file-pw"), std::string::npos);
}

}  // namespace
}  // namespace tovik_sf_lib::credentials
