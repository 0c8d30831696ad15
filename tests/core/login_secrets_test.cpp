// A login's secrets never reach a log line or the journal: logins on both flavours, answer splitting and
// the old-layout conversion, all at trace level with the journal on.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/command/command.hpp"
#include "core/log.hpp"
#include "core/password.hpp"
#include "core/protocol/flavour.hpp"
#include "core/random.hpp"
#include "core/redact.hpp"
#include "core/response.hpp"
#include "core/session.hpp"
#include "core/wire/command_keys.hpp"
#include "core/wire/journal.hpp"
#include "tests/fakes/game_server.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_dir.hpp"

namespace tovik_sf_core {
namespace {

TEST(LoginSecretsTest, NoLineCarriesTheSessionIdKeyDigestOrPassword) {
  tovik_sf_test::TempDir dir;
  const auto journal = dir.path() / "wire.jsonl";
  wire::configure_journal_for_tests(journal, std::nullopt);
  tovik_sf_test::LogCapture capture({"tovik_sf_core::response", "tovik_sf_core::protocol::legacy_save",
                                     "tovik_sf_core::session", "tovik_sf_core::command",
                                     "tovik_sf_core::misc"});

  const std::string password = "Sup3rSecretPassword";
  const std::string pw_hash = hash_password(password);
  const std::string session_id = "5e551045ec12e7abcdef0123456789ab";
  const std::string crypto_key = "K3yFromServer!!x";
  const std::string crypto_id = "7-ABCDEFGHIJKLMN";
  const std::string digest = sha1_hex(pw_hash + "4");

  // Logins on both flavours, each through the session's own request building and logging.
  tovik_sf_fake::FakeWorld world;
  tovik_sf_test::FakeClock clock;
  random::SeededRandom random{3};
  const std::string fake_hash = hash_password(tovik_sf_fake::FakeWorld::kPassword);
  for (const auto host :
       {tovik_sf_fake::FakeWorld::kOfficialHost, tovik_sf_fake::FakeWorld::kPrivateHosts[0]}) {
    const auto opened = session::open_direct_session(
        {}, tovik_sf_fake::FakeWorld::kUser, tovik_sf_fake::FakeWorld::kPassword, host, {&clock, &random});
    ASSERT_TRUE(opened) << opened.error().to_string();
  }
  ASSERT_TRUE(capture.contains("Full request url"));
  ASSERT_TRUE(capture.contains("Sending a "));

  std::string save = "ownplayersave:0/123";
  for (int k = 2; k < 700; ++k)
    save += "/" + std::to_string(k);
  const std::string answer = "serverversion:2022&sessionid:" + session_id + "&cryptokey:" + crypto_key +
                             "&cryptoid:" + crypto_id + "&sessionid:" + session_id + "&" + save +
                             "&login count:5&tavernspecial:true/false";
  protocol::OldSaveMemory memory;
  const auto decoded =
      protocol::make_legacy(protocol::default_legacy_record())->decode_response(answer, memory);
  auto parsed = Response::parse(decoded);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->get("sessionid")->value, session_id);
  wire::journal_answer("hero", "Login", decoded);
  wire::configure_journal_for_tests({}, std::nullopt);

  std::ifstream in(journal);
  std::stringstream journal_text;
  journal_text << in.rdbuf();
  const auto lines = capture.lines();
  ASSERT_FALSE(lines.empty());
  const std::string fake_digest = sha1_hex(fake_hash + "1");
  for (const std::string& secret : {session_id, crypto_key, crypto_id, digest, pw_hash, password, fake_digest,
                                    fake_hash, std::string(tovik_sf_fake::FakeWorld::kPassword),
                                    std::string(tovik_sf_fake::FakeGameServer::kSessionId),
                                    std::string(tovik_sf_fake::FakeGameServer::kCryptoKey),
                                    std::string(tovik_sf_fake::FakeGameServer::kCryptoId)}) {
    for (const auto& line : lines)
      EXPECT_EQ(line.find(secret), std::string::npos) << secret << " in " << line;
    EXPECT_EQ(journal_text.str().find(secret), std::string::npos) << secret << " in the journal";
  }
  EXPECT_NE(journal_text.str().find("sessionid:<redacted>"), std::string::npos);
}

TEST(RedactTest, FreeTextAndAddresses) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"https://user:pw@proxy.test:8080/x", "https://<withheld>@proxy.test:8080/x"},
      {"GET /a?sid=abc&x=1&token=t0k", "GET /a?sid=<withheld>&x=1&token=<withheld>"},
      {"Authorization: Bearer abc.def", "Authorization: Bearer <redacted>"},
      {R"({"password":"p\"w","name":"n","access_token":"zz"})",
       R"({"password":"<redacted>","name":"n","access_token":"<redacted>"})"},
      {"mail me at hero@example.com now", "mail me at <redacted> now"},
      {"sessionid:abc&level:3", "sessionid:<redacted>&level:3"},
      {"nothing here: 5 & 6", "nothing here: 5 & 6"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(redact::text(c.in), c.out) << c.in;
  EXPECT_EQ(redact::text("key is K3yFromServer!!x ok", {"K3yFromServer!!x"}), "key is <redacted> ok");
  EXPECT_EQ(redact::url("https://s/cmd.php?req=A&params=eHg=&sid=0-1", true),
            "https://s/cmd.php?req=A&params=<withheld>&sid=<withheld>");
  EXPECT_EQ(redact::url("https://s/cmd.php?req=A&params=eHg=&sid=0-1"),
            "https://s/cmd.php?req=A&params=eHg=&sid=<withheld>");
}

// A report typed before any notification is set up: nothing is known yet, so the secrets go by
// their form alone, plainly written or percent-encoded, and the words around them stay.
TEST(RedactTest, NotificationSecretsGoByTheirFormAndTheWordsAroundThemStay) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"Webhook https://discord.com/api/webhooks/1234/SeCrEt-x stopped",
       "Webhook https://discord.com/api/webhooks/<withheld> stopped"},
      {"webhook=https%3A%2F%2Fdiscord.com%2Fapi%2Fwebhooks%2F1234%2FSeCrEt&next=1",
       "webhook=https%3A%2F%2Fdiscord.com%2Fapi%2Fwebhooks%2F<withheld>&next=1"},
      {"copied https%3a%2f%2fdiscordapp.com%2fapi%2fwebhooks%2f99%2fabc from the page",
       "copied https%3a%2f%2fdiscordapp.com%2fapi%2fwebhooks%2f<withheld> from the page"},
      {"bot https%3A%2F%2Fapi.telegram.org%2Fbot123%3AAAx%2FsendMessage failed",
       "bot https%3A%2F%2Fapi.telegram.org%2Fbot<withheld>%2FsendMessage failed"},
      {"ntfy https://tovik:hunter2@ntfy.example.net/alerts fails",
       "ntfy https://<withheld>@ntfy.example.net/alerts fails"},
      {"u=https%3A%2F%2Ftovik%3Ahunter2%40ntfy.example.net%2Falerts&x=1",
       "u=https%3A%2F%2F<withheld>%40ntfy.example.net%2Falerts&x=1"},
      // A password typed with "/" or "?" in it still ends at the "@" of the host.
      {"https://tovik:p/ss@ntfy.sh/x ok", "https://<withheld>@ntfy.sh/x ok"},
      {"https://tovik:p?ss@ntfy.sh/x", "https://<withheld>@ntfy.sh/x"},
      // A port is no password, and an "@" in a path is no user.
      {"https://host:8080/path@x", "https://host:8080/path@x"},
      {"https://medium.com/@user/post", "https://medium.com/@user/post"},
      {"ntfy https://ntfy.sh/mytopic is fine", "ntfy https://ntfy.sh/mytopic is fine"},
      // A credential word in the prose before an address is no key: the report keeps its text.
      {"The password reset page https://example.com/reset says: try again",
       "The password reset page https://example.com/reset says: try again"},
      {"ntfy password https://me:pw@ntfy.sh/t works?", "ntfy password https://<withheld>@ntfy.sh/t works?"},
      // A key of free text is the word before the colon; its value is one word.
      {"my token: abc123 did not work", "my token: <redacted> did not work"},
      {"line one\nsessionid:abc def", "line one\nsessionid:<redacted> def"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(redact::text(c.in), c.out) << c.in;
}

// The same secrets in the other ways a text writes an address: JSON's escaped slash (a settings
// text quoted in a log), percent-encoded twice (an address in a query inside another), Discord's
// versioned path.
TEST(RedactTest, NotificationSecretsGoByTheirFormInEverySpelling) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {R"({"hook":"https:\/\/discord.com\/api\/webhooks\/1234\/SeCrEt-x","n":1})",
       R"({"hook":"https:\/\/discord.com\/api\/webhooks\/<withheld>","n":1})"},
      {"u=https%253A%252F%252Fdiscord.com%252Fapi%252Fwebhooks%252F1234%252FSeCrEt&x=1",
       "u=https%253A%252F%252Fdiscord.com%252Fapi%252Fwebhooks%252F<withheld>&x=1"},
      {"Webhook https://discord.com/api/v10/webhooks/1234/SeCrEt-x stopped",
       "Webhook https://discord.com/api/v10/webhooks/<withheld> stopped"},
      {"w=https%3A%2F%2Fptb.discord.com%2Fapi%2Fv9%2Fwebhooks%2F1%2FSeCrEt&x=1",
       "w=https%3A%2F%2Fptb.discord.com%2Fapi%2Fv9%2Fwebhooks%2F<withheld>&x=1"},
      {R"("https:\/\/discord.com\/api\/v10\/webhooks\/1\/SeCrEt")",
       R"("https:\/\/discord.com\/api\/v10\/webhooks\/<withheld>")"},
      {R"({"url":"https:\/\/api.telegram.org\/bot123:AAx-y\/sendMessage"})",
       R"({"url":"https:\/\/api.telegram.org\/bot<withheld>\/sendMessage"})"},
      {"q=https%253A%252F%252Fapi.telegram.org%252Fbot123%253AAAx%252FsendMessage&x=1",
       "q=https%253A%252F%252Fapi.telegram.org%252Fbot<withheld>%252FsendMessage&x=1"},
      {R"({"server":"https:\/\/tovik:hunter2@ntfy.example.net\/alerts"})",
       R"({"server":"https:\/\/<withheld>@ntfy.example.net\/alerts"})"},
      {"u=https%253A%252F%252Ftovik%253Ahunter2%2540ntfy.sh%252Fx&y=2",
       "u=https%253A%252F%252F<withheld>%2540ntfy.sh%252Fx&y=2"},
      // What is no secret stays in every spelling.
      {R"("https:\/\/discord.com\/api\/v10\/users\/1")", R"("https:\/\/discord.com\/api\/v10\/users\/1")"},
      {R"("https:\/\/host:8080\/path@x")", R"("https:\/\/host:8080\/path@x")"},
      {"https://discord.com/api/vX/webhooks/1/a", "https://discord.com/api/vX/webhooks/1/a"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(redact::text(c.in), c.out) << c.in;
}

// A remembered secret goes however the text spells it: inside a JSON string and percent-encoded.
TEST(RedactTest, KnownSecretsGoInEverySpelling) {
  redact::remember_secret(R"(pa/ss"wörd)");
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {R"(typed pa/ss"wörd)", "typed <redacted>"},
      {R"({"p":"pa/ss\"wörd"})", R"({"p":"<redacted>"})"},
      {R"({"p":"pa\/ss\"wörd"})", R"({"p":"<redacted>"})"},
      {"x=pa%2Fss%22w%C3%B6rd&y=1", "x=<redacted>&y=1"},
      {"x=pa%2fss%22w%c3%b6rd", "x=<redacted>"},
      {"x=pa%252Fss%2522w%25C3%25B6rd", "x=<redacted>"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(redact::text(c.in), c.out) << c.in;
  EXPECT_EQ(redact::text("given 4%2Fme%40x", {"4/me@x"}), "given <redacted>");
  redact::forget_secrets_for_testing();
}

// The spellings the fixed list of encodings misses: a known secret encoded three times or with an
// unreserved byte encoded too, and a scheme-less proxy address with its password in a log line.
// E-mail addresses and account labels are no credentials and stay.
TEST(RedactTest, SecretsGoHoweverOftenEncodedAndProxyPasswordsWithoutAScheme) {
  redact::remember_webhook("https://hooks.example.net/notify?key=s3cr3t/vAlUe");
  redact::remember_webhook("https://tovik:p/ss@ntfy.example.net/alerts");
  redact::remember_secret("123456789:AAbbCCddEEffGG_hhIIjj");
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"u=https%25253A%25252F%25252Fhooks.example.net%25252Fnotify%25253Fkey%25253Ds3cr3t%25252FvAlUe&x=1",
       "u=<redacted>&x=1"},
      {"n=https%25253A%25252F%25252Ftovik%25253Ap%25252Fss%252540ntfy.example.net%25252Falerts",
       "n=<redacted>"},
      {"sent 123456789%3AAAbbCCddEEffGG%5FhhIIjj to the bot", "sent <redacted> to the bot"},
      {"sent 123456789:AAbbCCddEEffGG%5fhhIIjj", "sent <redacted>"},
      {"proxy tovik:hunter2@proxy.example.net:8080 refused",
       "proxy <withheld>@proxy.example.net:8080 refused"},
      {"proxy=tovik:hu:nt@r2@10.0.0.1:3128, retrying", "proxy=<withheld>@10.0.0.1:3128, retrying"},
      {R"({"proxy":"tovik:hunter2@proxy.example.net:8080"})",
       R"({"proxy":"<withheld>@proxy.example.net:8080"})"},
      // Without a port as well.
      {"proxy tovik:hunter2@proxy.example.net refused", "proxy <withheld>@proxy.example.net refused"},
      {"proxy=tovik:hu:nt@r2@10.0.0.1, retrying", "proxy=<withheld>@10.0.0.1, retrying"},
      {R"({"proxy":"tovik:hunter2@proxy"})", R"({"proxy":"<withheld>@proxy"})"},
      {"Anna@s1.sfgame.net:443 logged in", "Anna@s1.sfgame.net:443 logged in"},
      {"mail to hero@example.com or mailto:hero@example.com",
       "mail to hero@example.com or mailto:hero@example.com"},
      {"100%25 done, 50%2 left", "100%25 done, 50%2 left"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(redact::log_line(c.in), c.out) << c.in;
  EXPECT_EQ(redact::text("via tovik:hunter2@proxy.example.net:8080"),
            "via <withheld>@proxy.example.net:8080");
  EXPECT_EQ(redact::text("given 4%25252Fme%252540x", {"4/me@x"}), "given <redacted>");
  redact::forget_secrets_for_testing();
}

// A user and password typed before a host without a scheme go however the host, the "@" or the ":"
// is written, on a log line and in a report alike; digits on both sides of a colon are a ratio.
TEST(RedactTest, SchemeLessUserAndPasswordGoInEveryForm) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"proxy bob:hunter2hunter2@[2001:db8::1] refused", "proxy <withheld>@[2001:db8::1] refused"},
      {"proxy bob:hunter2hunter2@[2001:db8::1]:3128 refused", "proxy <withheld>@[2001:db8::1]:3128 refused"},
      {"proxy bob:hunter2%40proxy.example.net refused", "proxy <withheld>%40proxy.example.net refused"},
      {R"({"proxy":"bob:hunter2\u0040proxy.example.net"})",
       R"({"proxy":"<withheld>\u0040proxy.example.net"})"},
      {"proxy :hunter2@proxy.example.net refused", "proxy <withheld>@proxy.example.net refused"},
      {"proxy bob%3Ahunter2@proxy.example.net refused", "proxy <withheld>@proxy.example.net refused"},
      {"proxy bob:hunter2@прокси.пример refused", "proxy <withheld>@прокси.пример refused"},
      {"proxy bob:hunter2!$&'*+;=@proxy.example.net refused", "proxy <withheld>@proxy.example.net refused"},
      {"proxy 'bob:hunter2@proxy.example.net' refused", "proxy '<withheld>@proxy.example.net' refused"},
      {"ratio 3:1@level 40", "ratio 3:1@level 40"},
      {"at 10:30@home", "at 10:30@home"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(redact::log_line(c.in), c.out) << c.in;
    EXPECT_EQ(redact::text(c.in), c.out) << c.in;
  }
}

// JSON escapes are undone like percent-encoding before the known secrets are looked for: any
// character of a secret may come as "\u" escape, in either case, as a surrogate pair, or encoded again.
TEST(RedactTest, KnownSecretsGoWithTheirJsonEscapesUndone) {
  redact::remember_secret("123456789:AAbbCCddEEffGG_hhIIjj");
  redact::remember_secret("p\xc3\xa4ss\xf0\x9f\x94\x91word");  // "päss", a key emoji, "word"
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {R"({"note":"123456789:AAbbCCddEEffGG\u005fhhIIjj"})", R"({"note":"<redacted>"})"},
      {R"(t=123456789\u003aAAbbCCddEEffGG\u005FhhIIjj!)", "t=<redacted>!"},
      {R"(t=\u0031\u0032\u0033456789:AAbbCCddEEffGG_hhIIj\u006a)", "t=<redacted>"},
      {R"(t=123456789:AAbbCCddEEffGG%5Cu005fhhIIjj)", "t=<redacted>"},
      {R"(t=123456789:AAbbCCddEEffGG\\u005fhhIIjj)", "t=<redacted>"},
      {R"(p=p\u00e4ss\ud83d\udd11word)", "p=<redacted>"},
      {R"(p=p\u00E4ss\uD83D\uDD11wor\u0064.)", "p=<redacted>."},
      // A lone surrogate or a broken escape is no escape; what is no secret stays.
      {R"(p=p\u00e4ss\ud83dword \u12 \x41)", R"(p=p\u00e4ss\ud83dword \u12 \x41)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(redact::log_line(c.in), c.out) << c.in;
    EXPECT_EQ(redact::text(c.in), c.out) << c.in;
  }
  // A secret given with the call goes the same way.
  EXPECT_EQ(redact::text(R"(given s\u0065cr\u0065t_1)", {"secret_1"}), "given <redacted>");
  redact::forget_secrets_for_testing();
}

TEST(RedactTest, KnownSecretsGoWholeAndNestedValuesLeaveNothingBehind) {
  // A nested credential value goes through its own closing bracket: no stray "}" stays.
  EXPECT_EQ(redact::text(R"({"token":{"a":"}","b":[1]},"n":1})"), R"({"token":<redacted>,"n":1})");
  // Unknown, only the first word of a password with a blank is hidden; known, the whole of it.
  EXPECT_EQ(redact::text("password=correct horse"), "password=<withheld> horse");
  redact::remember_secret("correct horse");
  EXPECT_EQ(redact::text("password=correct horse staple"), "password=<redacted> staple");
  EXPECT_EQ(redact::text("it was correct horse"), "it was <redacted>");
  redact::remember_secret("abc");  // too short to hide safely
  EXPECT_EQ(redact::text("abc"), "abc");
}

}  // namespace
}  // namespace tovik_sf_core
