/*
 * Checks the link code and port from text to disk and on to the status reply. The first tests turn
 * a record into JSON, read it back strictly, then load and save it in a temporary folder, watching
 * the moment before the rename through a global hook. The later ones pass a probe function to the
 * address and status calls, so the answers come from fixed texts and not from the machine's
 * network. The hook is process-wide, so a test that sets it in its own process must clear it
 * again.
 */
#include "app/link/settings.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>

#include "app/files/atomic_file.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/temp_dir.hpp"

namespace tovik_sf_lib::link {
namespace {

namespace fs = std::filesystem;

TEST(LinkSettings, WritesTheExactTextAndReadsTheRecordStrictly) {
  EXPECT_EQ((Saved{"ABCD-efgh", 7331}.to_text()), "{\n  \"code\": \"ABCD-efgh\",\n  \"port\": 7331\n}");

  // Sixteen characters, the length a record needs; the rows below vary one thing at a time around
  // it, so port 65535 reads and 65536 does not.
  const std::string code = "7K3M9QRSTVWX2AB4";
  const struct {
    std::string text;
    std::optional<std::uint16_t> port;  // none: the file is refused
  } cases[] = {
      {R"({"code":")" + code + R"(","port":7331})", 7331},
      {R"({"port":0,"extra":[1,{"a":2}],"code":")" + code + R"("})", 0},
      {R"([")" + code + R"(",65535])", 65535},
      {R"({"code":"7k3m-9qrs-tvwx-2ab4","port":1})", 1},  // kept as typed
      {R"({"code":")" + code + R"("})", std::nullopt},
      {R"({"code":")" + code + R"(","port":65536})", std::nullopt},
      {R"({"code":")" + code + R"(","port":-1})", std::nullopt},
      {R"({"code":")" + code + R"(","port":1.5})", std::nullopt},
      {R"({"code":")" + code + R"(","port":"1"})", std::nullopt},
      {R"({"code":")" + code + R"(","port":1,"port":2})", std::nullopt},
      {R"({"code":")" + code.substr(1) + R"(","port":1})", std::nullopt},  // 15 characters
      {R"({"code":")" + code + R"(X","port":1})", std::nullopt},           // 17
      {R"({"code":")" + code + R"(","port":1} x)", std::nullopt},
      {"{\"code\":\"" + code + "\xff\",\"port\":1}", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto saved = Saved::parse(c.text);
    // Both sides must agree on whether there is a record before the port is compared; a refused
    // file has none to look at.
    ASSERT_EQ(saved.has_value(), c.port.has_value());
    if (saved) {
      EXPECT_EQ(saved->port, *c.port);
    }
  }
  // The table compares only ports, so the code itself is checked here: dashes and lower case come
  // back unchanged.
  EXPECT_EQ(Saved::parse(R"({"code":"7k3m-9qrs-tvwx-2ab4","port":1})")->code, "7k3m-9qrs-tvwx-2ab4");
}

// The hook lambda captures nothing, so the folder goes in and the mode comes out through these two
// globals.
std::string g_folder;
unsigned g_temporary_mode = 0;

TEST(LinkSettings, LoadsDefaultsWithoutWritingAndSavesPrivatelyThroughTheOneWriter) {
  const tovik_sf_test::TempDir dir;
  const fs::path file = dir / "tovik-sf" / "link.json";
  const Saved fresh = Saved::load(file);
  EXPECT_EQ(fresh.code.size(), 16u);
  EXPECT_EQ(fresh.port, kDefaultPort);
  EXPECT_FALSE(fs::exists(file));
  // With no file there is nothing to remember, so a second load makes up another code; it lasts
  // only once save() has stored it.
  EXPECT_NE(Saved::load(file).code, fresh.code);

  dir.write("tovik-sf/link.json", "old");
  // Starts from a file others can read, so the 0600 found after the save cannot be left over from
  // the old one.
  fs::permissions(file, fs::perms(0644));
  g_folder = file.parent_path();
  // Runs when the new text is written but not yet renamed: whatever in the folder is not link.json
  // is the temporary file, and it must be private already, not just after the rename.
  files::atomic_file_hooks::before_rename = [] {
    for (const auto& entry : fs::directory_iterator(g_folder)) {
      if (entry.path().filename() != "link.json")
        g_temporary_mode = static_cast<unsigned>(entry.status().permissions());
    }
  };
  Saved{"7k3m-9qrs-tvwx-2ab4", 0}.save(file);
  files::atomic_file_hooks::before_rename = nullptr;
  EXPECT_EQ(g_temporary_mode, 0600u);
  EXPECT_EQ(static_cast<unsigned>(fs::status(file).permissions()), 0600u);
  const Saved loaded = Saved::load(file);
  EXPECT_EQ(loaded.code, "7k3m-9qrs-tvwx-2ab4");
  EXPECT_EQ(loaded.port, 0);

  // Killed between the write and the rename: the old code stays.
  const auto child = tovik_sf_test::run_in_child([&] {
    // SIGKILL cannot be caught, so no cleanup runs and the folder stays as it was at that instant.
    files::atomic_file_hooks::before_rename = [] { ::raise(SIGKILL); };
    Saved{"ZZZZZZZZZZZZZZZZ", 1}.save(file);
  });
  // Shows the child died at the hook; had the save finished, the next load would find the new
  // code.
  ASSERT_TRUE(child.killed_by(SIGKILL));
  EXPECT_EQ(Saved::load(file).code, "7k3m-9qrs-tvwx-2ab4");
}

TEST(LinkSettings, AFileThatDoesNotReadIsKeptAsideBeforeAFreshCodeIsStored) {
  const tovik_sf_test::TempDir dir;
  const fs::path file = dir / "tovik-sf" / "link.json";
  // Valid JSON, but the code is a number and the port is absent, so it is refused as a record.
  dir.write("tovik-sf/link.json", R"({"code": 5})");
  const Saved fresh = Saved::load(file);
  EXPECT_EQ(fresh.code.size(), 16u);
  EXPECT_EQ(fresh.port, kDefaultPort);
  // Loading alone has moved the refused file away, before anything is saved, so the later save
  // cannot overwrite its bytes.
  EXPECT_FALSE(fs::exists(file));
  fresh.save(file);
  EXPECT_EQ(dir.read("tovik-sf/link.json.bad"), R"({"code": 5})");
  EXPECT_EQ(Saved::load(file).code, fresh.code);
}

TEST(LinkSettings, AnOversizedFileIsKeptAsideUnread) {
  const tovik_sf_test::TempDir dir;
  // A good record followed by 64 KiB of spaces, which JSON allows: only the size can be the reason
  // to refuse it.
  const std::string big = "{\"code\": \"7k3m-9qrs-tvwx-2ab4\", \"port\": 1}" + std::string(64 * 1024, ' ');
  const fs::path file = dir.write("link.json", big);
  EXPECT_NE(Saved::load(file).code, "7k3m-9qrs-tvwx-2ab4");
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(dir.read("link.json.bad"), big);
}

sockaddr_storage address_of(const std::string& text) {
  sockaddr_storage out{};
  // inet_pton returns 1 only when the text fits the family, so IPv4 is tried first and IPv6 takes
  // the rest. It fills in the address alone; the family has to be set by hand.
  if (inet_pton(AF_INET, text.c_str(), &reinterpret_cast<sockaddr_in&>(out).sin_addr) == 1) {
    out.ss_family = AF_INET;
  } else {
    EXPECT_EQ(inet_pton(AF_INET6, text.c_str(), &reinterpret_cast<sockaddr_in6&>(out).sin6_addr), 1) << text;
    out.ss_family = AF_INET6;
  }
  return out;
}

TEST(LinkSettings, LanAddressSkipsLoopbackAndUnspecifiedAddresses) {
  const struct {
    std::string v4, v6;  // empty: that probe fails
    std::optional<std::string> url;
  } cases[] = {
      {"192.168.1.20", "2001:db8::5", "http://192.168.1.20:7331"},
      {"127.0.1.1", "2001:db8::5", "http://[2001:db8::5]:7331"},
      {"0.0.0.0", "", std::nullopt},
      {"255.255.255.255", "::1", std::nullopt},
      {"", "::", std::nullopt},
      {"", "fe80::1", "http://[fe80::1]:7331"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.v4 + " " + c.v6);
    const auto probe = [&](int family) -> std::optional<sockaddr_storage> {
      const std::string& text = family == AF_INET ? c.v4 : c.v6;
      if (text.empty()) return std::nullopt;
      return address_of(text);
    };
    EXPECT_EQ(addr::lan_address(7331, probe), c.url);
  }
}

TEST(LinkSettings, StatusShowsTheCodeInRunsOfFour) {
  const auto probe = [](int family) -> std::optional<sockaddr_storage> {
    if (family != AF_INET) return std::nullopt;
    return address_of("10.0.0.7");
  };
  EXPECT_EQ(link_status({"7K3M9QRSTVWX2AB4", 8080}, true, probe).dump(),
            R"({"running":true,"port":8080,"address":"http://10.0.0.7:8080","code":"7K3M-9QRS-TVWX-2AB4"})");
  // Runs are counted over the stored text, dashes included: 7k3m, -9qr, s-tv, wx-2 and ab4 are
  // joined by further dashes. A failed probe gives a null address, while port and code are still
  // shown.
  EXPECT_EQ(link_status({"7k3m-9qrs-tvwx-2ab4", 1}, false, [](int) { return std::nullopt; }).dump(),
            R"({"running":false,"port":1,"address":null,"code":"7k3m--9qr-s-tv-wx-2-ab4"})");
}

// A character cut by the runs shows one U+FFFD for each broken piece of it, not one per byte.
TEST(LinkSettings, StatusShowsACutCharacterAsOneReplacementPerPiece) {
  // Runs are four bytes long, so "ab" leaves room for two bytes of the next character. The
  // literals are split after the escapes because a following c, d, e or f would be read as another
  // hex digit.
  const struct {
    const char* code;
    const char* shown;
  } cases[] = {
      // A euro sign cut after two of its three bytes: one for the two, one for the last.
      {"ab\xE2\x82\xAC"
       "cdefghijklm",
       "ab\uFFFD-\uFFFDcde-fghi-jklm"},
      // A face cut in half: one for its first half, one for each byte that cannot begin a character.
      {"ab\xF0\x9F\x98\x80"
       "cdefghijkl",
       "ab\uFFFD-\uFFFD\uFFFDcd-efgh-ijkl"},
      {"abc\xE2\x82\xAC"
       "defghijkl",
       "abc\uFFFD-\uFFFD\uFFFDde-fghi-jkl"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    const auto reply = link_status({c.code, 1}, false, [](int) { return std::nullopt; });
    EXPECT_EQ(reply["code"].get<std::string>(), c.shown);
  }
}

}  // namespace
}  // namespace tovik_sf_lib::link
