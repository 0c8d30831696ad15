/*
 * Checks how a request address becomes a file, a content type and headers, using a small in-memory
 * store of brotli streams. The store decompresses a file when it is asked for and answers nothing
 * for an unknown key or a broken stream. The request code decodes the path, looks for a matching
 * key, falls back to page files and adds the script hashes to the policy of the pages it serves.
 * The tests at the end exercise percent decoding, decompression and page hashes on their own.
 */
#include "app/context/asset_request.hpp"

#include <brotli/encode.h>

#include <deque>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace tovik_sf_lib::context {
namespace {

std::string brotli(const std::string& data) {
  std::string out(BrotliEncoderMaxCompressedSize(data.size()) + 16, '\0');
  // Goes in as the room available and comes back as the number of bytes written. Without the
  // resize below, unused zero bytes would follow the stream.
  std::size_t size = out.size();
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                        reinterpret_cast<const uint8_t*>(data.data()), &size,
                        reinterpret_cast<uint8_t*>(out.data()));
  out.resize(size);
  return out;
}

// A view without a copy: the string must outlive the span.
std::span<const unsigned char> bytes(const std::string& s) {
  return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

// The length 16 is given because the zero bytes would otherwise end the literal early: 4 for RIFF,
// 4 for the size field and 8 for "WEBPVP8 ".
const std::string kWebp = std::string("RIFF\x24\0\0\0WEBPVP8 ", 16) + "pixels";

// A small store: the page, a script, a table, pictures and the files the fallbacks need.
class TestStore {
 public:
  TestStore() {
    add("/art/ui/star", kWebp);  // no extension: the type comes from the bytes
    add("/assets/index-abc.js", "console.log(1)");
    add("/broken.js", "", /*broken=*/true);
    add("/caf\xC3\xA9.txt", "accented");
    add("/data/pets.json", "{\"pets\":[]}");
    add("/docs.html", "<p>docs</p>");
    add("/guide/index.html", "<p>guide</p>");
    add("/index.html", "<!doctype html><p>page</p>");
    add("/my_file.txt", "underscore");
    // The key is U+FFFD in UTF-8, which is what the invalid escape %FF decodes to.
    add("/\xEF\xBF\xBD", "replacement");
  }

  // The entries are built from views into streams_, so tests keep the TestStore alive alongside
  // the store made from it.
  FileStore store() const {
    std::vector<StoredFile> files;
    for (std::size_t i = 0; i < keys_.size(); ++i)
      files.push_back({keys_[i], bytes(streams_[i])});
    return FileStore(std::move(files), {"'sha256-A'"});
  }

 private:
  void add(std::string key, const std::string& data, bool broken = false) {
    keys_.push_back(std::move(key));
    // For a broken file the data argument is ignored and four bytes that do not decompress are
    // stored.
    streams_.push_back(broken ? std::string("\x1b\xff\xff\xff", 4) : brotli(data));
  }
  // Filled together in add(), so the same index in both belongs to one file.
  std::deque<std::string> keys_;
  std::deque<std::string> streams_;
};

// A refused request needs no type or csp, so those members have defaults and such cases end after
// the key.
struct Case {
  const char* name;
  const char* method;
  std::string uri;
  std::optional<std::string> key;  // nothing: the request is refused
  std::string type = {};
  bool csp = false;
};

TEST(AssetRequest, ResolvesAddressesToFilesTypesAndHeaders) {
  const TestStore files;
  const FileStore store = files.store();
  const std::string policy = "default-src 'self'; script-src 'self'";
  const std::vector<Case> cases = {
      {"root", "GET", "tovik://app/", "/index.html", "text/html", true},
      {"empty path", "GET", "tovik://app", "/index.html", "text/html", true},
      {"query and fragment", "GET", "tovik://app/index.html?x=1#top", "/index.html", "text/html", true},
      {"table", "GET", "tovik://app/data/pets.json", "/data/pets.json", "application/json", false},
      {"trailing slash", "GET", "tovik://app/data/pets.json/", "/data/pets.json", "application/json", false},
      {"script", "GET", "tovik://app/assets/index-abc.js?v=2", "/assets/index-abc.js", "text/javascript",
       false},
      {"%5F", "GET", "tovik://app/my%5Ffile.txt", "/my_file.txt", "text/plain", false},
      {"UTF-8 escapes", "GET", "tovik://app/caf%C3%A9.txt", "/caf\xC3\xA9.txt", "text/plain", false},
      {"invalid UTF-8", "GET", "tovik://app/%FF", "/\xEF\xBF\xBD", "text/html", false},
      {"type by bytes", "GET", "tovik://app/art/ui/star", "/art/ui/star", "image/webp", false},
      {"page route", "GET", "tovik://app/settings", "/index.html", "text/html", true},
      {"key + .html", "GET", "tovik://app/docs", "/docs.html", "text/html", true},
      {"key + /index.html", "GET", "tovik://app/guide/", "/guide/index.html", "text/html", true},
      {"missing script: the page, typed by the asked path", "GET", "tovik://app/missing.js", "/index.html",
       "text/javascript", true},
      {"broken stream counts as missing", "GET", "tovik://app/broken.js", "/index.html", "text/javascript",
       true},
      {"another origin", "GET", "https://example.test/data/pets.json", "/index.html", "text/html", true},
      {"POST", "POST", "tovik://app/index.html", std::nullopt},
      {"HEAD", "HEAD", "tovik://app/index.html", std::nullopt},
      {"dot-dot", "GET", "tovik://app/../index.html", std::nullopt},
      {"encoded dot-dot", "GET", "tovik://app/data/%2E%2E/index.html", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = serve_asset(store, policy, c.method, c.uri, "tovik://app");
    if (!c.key) {
      EXPECT_FALSE(answer.has_value());
      continue;
    }
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ(answer->key, *c.key);
    EXPECT_EQ(answer->body, store.get(*c.key).value());
    EXPECT_EQ(answer->content_type, c.type);
    // Indexing this map inserts an empty value for an absent name, so the policy header is counted
    // before any lookup.
    std::map<std::string, std::string> headers(answer->headers.begin(), answer->headers.end());
    EXPECT_EQ(headers.count("Content-Security-Policy"), c.csp ? 1u : 0u);
    if (c.csp) {
      EXPECT_EQ(headers["Content-Security-Policy"], "default-src 'self'; script-src 'self' 'sha256-A'");
    }
    EXPECT_EQ(headers["Access-Control-Allow-Origin"], "tovik://app");
    EXPECT_EQ(headers["X-Content-Type-Options"], "nosniff");
  }
}

// A percent sign without two hex digits after it stays as written, be it at the end of the text or
// before other letters.
TEST(AssetRequest, PercentDecodingKeepsWhatIsNotAnEscape) {
  EXPECT_EQ(percent_decode_lossy("a%5Fb"), "a_b");
  EXPECT_EQ(percent_decode_lossy("100%"), "100%");
  EXPECT_EQ(percent_decode_lossy("%zz%4"), "%zz%4");
  // A lead byte without its continuation, then a valid two-byte sequence.
  EXPECT_EQ(percent_decode_lossy("%E2%82x%C3%A9"), "\xEF\xBF\xBDx\xC3\xA9");
}

TEST(FileStore, AnswersDecompressedBytesAndNothingForUnknownOrBrokenFiles) {
  const TestStore files;
  const FileStore store = files.store();
  EXPECT_EQ(store.get("/data/pets.json"), "{\"pets\":[]}");
  EXPECT_EQ(store.get("/DATA/pets.json"), std::nullopt);
  EXPECT_EQ(store.get("/broken.js"), std::nullopt);
  // The broken file is still listed; it fails when it is read, not when the store is built.
  EXPECT_EQ(store.files().size(), 10u);

  // A stream cut short does not decompress either.
  const std::string big(100000, 'x');
  std::string stream = brotli(big + "tail");
  EXPECT_EQ(brotli_decompress(bytes(stream)), big + "tail");
  stream.resize(stream.size() / 2);
  EXPECT_EQ(brotli_decompress(bytes(stream)), std::nullopt);
}

// Global hashes come first, then those of the page. A page without an entry of its own gets the
// global ones.
TEST(FileStore, PageHashesFollowTheGlobalOnes) {
  std::map<std::string, std::vector<std::string>, std::less<>> pages{{"/index.html", {"'sha256-P'"}}};
  const FileStore store({}, {"'sha256-A'", "'sha256-B'"}, pages);
  EXPECT_EQ(store.hashes_for_page("/index.html"),
            (std::vector<std::string>{"'sha256-A'", "'sha256-B'", "'sha256-P'"}));
  EXPECT_EQ(store.hashes_for_page("/other.html"), (std::vector<std::string>{"'sha256-A'", "'sha256-B'"}));
}

}  // namespace
}  // namespace tovik_sf_lib::context
