/*
 * Builds request addresses and prepares answers for two server protocols behind one interface, and
 * picks which of them to try for an address. flavours_for_url decides by host name first, then by
 * the endpoint that learn_endpoint noted earlier, and otherwise offers both, Modern ahead of
 * Legacy. The chosen flavour turns RequestParts into an address and later takes the answer body,
 * which Legacy passes through boolean rewriting and save conversion. The learned endpoints are
 * shared by the whole process behind a reader/writer lock.
 */
#include "core/protocol/flavour.hpp"

#include <fmt/format.h>
#include <openssl/evp.h>

#include <charconv>
#include <map>
#include <mutex>
#include <random>
#include <shared_mutex>

#include "core/base64.hpp"
#include "core/protocol/hosts.hpp"
#include "core/protocol/legacy_save.hpp"
#include "core/protocol_settings.hpp"

namespace tovik_sf_core::protocol {
namespace {

constexpr std::string_view kBadLegacySetting = "the legacy protocol's key and IV must be 16 bytes";

class Modern final : public ProtocolFlavour {
 public:
  void debug_form(std::string& out) const override { out += "Modern"; }
  std::string_view endpoint() const override { return "cmd.php"; }
  std::string_view description() const override { return "the official servers"; }
  // Splits at the first ":", so later colons stay in the arguments: "a:b:c" gives the name "a" and
  // the arguments "b:c". Text without a colon becomes the name as a whole, and the arguments are
  // empty.
  std::expected<std::string, GameError> request_url(const RequestParts& p) const override {
    const auto colon = p.request_text.find(':');
    const auto name = p.request_text.substr(0, colon);
    const auto args = colon == std::string_view::npos ? std::string_view{} : p.request_text.substr(colon + 1);
    std::string out(p.server_url);
    out += "cmd.php?req=";
    out += name;
    out += "&params=";
    out += base64::encode(args, base64::Alphabet::UrlSafe, true);
    out += "&sid=";
    out += p.crypto_id;
    return out;
  }
  // The body passes through untouched and the save memory is not used, since only the legacy
  // layouts need converting.
  std::string decode_response(std::string body, OldSaveMemory&) const override { return body; }
  ServerRules rules() const override { return kOfficialRules; }
};

// AES-128-CBC without padding; the input is a whole number of blocks.
std::optional<std::string> aes128_cbc(std::string_view plain, std::string_view key, std::string_view iv) {
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                      EVP_CIPHER_CTX_free);
  if (!ctx) return std::nullopt;
  // OpenSSL reads 16 bytes from each of these pointers without knowing the real lengths, so the
  // caller must have checked that key and IV are that long.
  const auto* k = reinterpret_cast<const unsigned char*>(key.data());
  const auto* v = reinterpret_cast<const unsigned char*>(iv.data());
  if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, k, v) != 1) return std::nullopt;
  // With padding off, the output is as long as the input, and a length that is not a multiple of
  // 16 makes the final call fail, which ends in nullopt.
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  // One block more than the input leaves room for whatever the two calls write; the resize at the
  // end cuts it back to the bytes really produced.
  std::string out(plain.size() + 16, '\0');
  int len = 0;
  int tail = 0;
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  if (EVP_EncryptUpdate(ctx.get(), o, &len, reinterpret_cast<const unsigned char*>(plain.data()),
                        static_cast<int>(plain.size())) != 1) {
    return std::nullopt;
  }
  if (EVP_EncryptFinal_ex(ctx.get(), o + len, &tail) != 1) return std::nullopt;
  out.resize(static_cast<std::size_t>(len + tail));
  return out;
}

// A fresh uniform fraction in [0, 1) with exactly seven digits: drawn as an integer, so it never
// rounds up to 1.
std::string rnd_fraction() {
  // One generator per thread, so concurrent requests draw numbers without a lock.
  thread_local std::minstd_rand generator{std::random_device{}()};
  const auto n = std::uniform_int_distribution<std::uint32_t>(0, 9'999'999)(generator);
  // The zero padding keeps the width fixed: 42 becomes "0.0000042".
  return fmt::format("0.{:07}", n);
}

class Legacy final : public ProtocolFlavour {
 public:
  explicit Legacy(std::shared_ptr<const LegacyRecord> record) : record_(std::move(record)) {}
  void debug_form(std::string& out) const override {
    out += fmt::format("Legacy {{ name: \"{}\", .. }}", record_->name);
  }
  std::string_view endpoint() const override { return "req.php"; }
  std::string_view description() const override { return record_->name; }
  std::expected<std::string, GameError> request_url(const RequestParts& p) const override {
    // aes128_cbc does not check lengths itself, so a wrongly sized setting has to stop here,
    // before any key pointer reaches OpenSSL.
    if (record_->key.size() != 16 || record_->iv.size() != 16) {
      return std::unexpected(GameError::invalid_request(kBadLegacySetting));
    }
    std::string plain(p.session_id);
    plain += '|';
    plain += p.request_text;
    // Fills up to whole blocks, as the cipher adds no padding of its own: 36 characters get 12
    // bars and become 48, while a length that already fits gets none.
    while (plain.size() % 16 != 0)
      plain += '|';
    // The server's own key once it handed one out; until then the record's.
    const auto default_key = protocol_settings::current()->legacy_default_key;
    // A session key equal to the default key does not count as handed out. This matters for a
    // record with a key of its own: a session still holding the default then encrypts with the
    // record's key. A key of any length but 16 also falls back to the record.
    const std::string_view key = p.crypto_key.size() == 16 && p.crypto_key != default_key
                                     ? p.crypto_key
                                     : std::string_view(record_->key);
    const auto cipher = aes128_cbc(plain, key, record_->iv);
    if (!cipher) return std::unexpected(GameError::invalid_request(kBadLegacySetting));
    std::string out(p.server_url);
    out += "req.php?req=";
    // The crypto id goes in front of the encoded cipher text unencrypted and with no separator.
    out += p.crypto_id;
    out += base64::encode(*cipher, base64::Alphabet::UrlSafe, true);
    out += "&rnd=";
    out += rnd_fraction();
    out += "&c=";
    out += fmt::format("{}", p.counter);
    return out;
  }
  std::string decode_response(std::string body, OldSaveMemory& memory) const override {
    // A cheap test that spares most of the work when neither word occurs. The rewrite has to come
    // before the conversion, because number_list reads a word as 0 and a "true" would be lost.
    if (body.find("true") != std::string::npos || body.find("false") != std::string::npos) {
      body = rewrite_legacy_booleans(std::move(body));
    }
    return convert_legacy_save(std::move(body), memory);
  }
  ServerRules rules() const override { return kLegacyRules; }

 private:
  std::shared_ptr<const LegacyRecord> record_;
};

// An optional sign, then one or more decimal digits, within the signed 64-bit range.
bool is_i64(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  // std::from_chars accepts a leading "-" but no "+", so only the minus is put back. That lets
  // "-9223372036854775808" pass while the same digits without the sign are out of range.
  const std::string digits = negative ? "-" + std::string(s) : std::string(s);
  std::int64_t v = 0;
  const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  return res.ec == std::errc() && res.ptr == digits.data() + digits.size();
}

// Every answered request notes its endpoint, nearly always the one already known: that is a
// look under the shared lock.
std::shared_mutex& learned_mutex() {
  static std::shared_mutex m;
  return m;
}
// Keyed by the text from url_host_key. Callers must hold learned_mutex, shared for looking and
// exclusive for changing, for as long as they use an iterator or reference into the map.
std::map<std::string, std::string, std::less<>>& learned() {
  static std::map<std::string, std::string, std::less<>> m;
  return m;
}

}  // namespace

// Works on one "&"-piece at a time and copies what it does not rebuild.
// "a:true/5/&b:true&c:false/x" becomes "a:1/5/&b:true&c:false/x": b has no "/" and so is no list,
// and the "x" keeps c as it was.
std::string rewrite_legacy_booleans(std::string body) {
  std::string out;
  out.reserve(body.size());
  const std::string_view s = body;
  std::size_t start = 0;
  while (true) {
    const auto amp = s.find('&', start);
    const auto piece = s.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
    const auto colon = piece.find(':');
    bool rebuilt = false;
    if (colon != std::string_view::npos) {
      const auto value = piece.substr(colon + 1);
      if (value.find('/') != std::string_view::npos) {
        // The whole list is checked before anything is written, so a piece is either rewritten
        // completely or copied unchanged, never half of each.
        bool all_plain = true;
        std::size_t e = 0;
        while (true) {
          const auto slash = value.find('/', e);
          const auto element =
              value.substr(e, slash == std::string_view::npos ? std::string_view::npos : slash - e);
          if (!(element.empty() || element == "true" || element == "false" || is_i64(element))) {
            all_plain = false;
            break;
          }
          if (slash == std::string_view::npos) break;
          e = slash + 1;
        }
        if (all_plain) {
          out.append(piece.substr(0, colon + 1));
          std::size_t k = 0;
          while (true) {
            const auto slash = value.find('/', k);
            const auto element =
                value.substr(k, slash == std::string_view::npos ? std::string_view::npos : slash - k);
            out.append(element == "true" ? "1" : element == "false" ? "0" : element);
            if (slash == std::string_view::npos) break;
            out.push_back('/');
            k = slash + 1;
          }
          rebuilt = true;
        }
      }
    }
    if (!rebuilt) out.append(piece);
    if (amp == std::string_view::npos) break;
    out.push_back('&');
    start = amp + 1;
  }
  return out;
}

// The record copies the settings as they are now. A flavour keeps its record, so changed settings
// reach only records made afterwards.
std::shared_ptr<const LegacyRecord> default_legacy_record() {
  const auto s = protocol_settings::current();
  return std::make_shared<const LegacyRecord>(
      LegacyRecord{"the original encrypted protocol", s->legacy_default_key, s->legacy_default_iv});
}

std::shared_ptr<const LegacyRecord> private_family_legacy_record() {
  const auto s = protocol_settings::current();
  return std::make_shared<const LegacyRecord>(
      LegacyRecord{"PandoraSF", s->legacy_private_key, s->legacy_private_iv});
}

std::unique_ptr<const ProtocolFlavour> make_modern() {
  return std::make_unique<const Modern>();
}

std::unique_ptr<const ProtocolFlavour> make_legacy(std::shared_ptr<const LegacyRecord> record) {
  return std::make_unique<const Legacy>(std::move(record));
}

// The default port makes equal addresses share a key: an https host "a" gives "a:443" with or
// without the port written out, while http gives "a:80" and is learned separately.
std::optional<std::string> url_host_key(const Url& url) {
  if (!url.host) return std::nullopt;
  std::optional<std::uint16_t> port = url.port;
  if (!port) {
    if (url.scheme == "http" || url.scheme == "ws") {
      port = 80;
    } else if (url.scheme == "https" || url.scheme == "wss") {
      port = 443;
    } else if (url.scheme == "ftp") {
      port = 21;
    }
  }
  if (!port) return *url.host;
  return fmt::format("{}:{}", *url.host, *port);
}

void learn_endpoint(const Url& url, std::string_view endpoint) {
  const auto key = url_host_key(url);
  if (!key) return;
  {
    // The inner scope releases the shared lock before the exclusive one is taken;
    // std::shared_mutex cannot be upgraded, and a thread holding both would block itself. Another
    // thread may write in between, which is harmless as the assignment below simply overwrites.
    std::shared_lock shared(learned_mutex());
    if (const auto it = learned().find(*key); it != learned().end() && it->second == endpoint) return;
  }
  std::lock_guard lock(learned_mutex());
  learned()[*key] = std::string(endpoint);
}

void forget_learned_endpoints_for_testing() {
  std::lock_guard lock(learned_mutex());
  learned().clear();
}

FlavourList flavours_for_url(const Url& url) {
  FlavourList list;
  // Hosts recognised by name return before the learned map is asked, so a learned endpoint cannot
  // change their flavour.
  if (is_official_host(url)) {
    list.push_back(make_modern());
    return list;
  }
  if (url.host && is_pandorasf_host(*url.host)) {
    list.push_back(make_legacy(private_family_legacy_record()));
    return list;
  }
  if (const auto key = url_host_key(url)) {
    std::string endpoint;
    {
      std::shared_lock lock(learned_mutex());
      const auto it = learned().find(*key);
      // Copied while the lock is held, because another thread may overwrite the stored string as
      // soon as it is released.
      if (it != learned().end()) endpoint = it->second;
    }
    if (endpoint == "cmd.php") {
      list.push_back(make_modern());
      return list;
    }
    if (endpoint == "req.php") {
      list.push_back(make_legacy(default_legacy_record()));
      return list;
    }
  }
  // Reached without a host key, without a learned endpoint or with one that matches neither name:
  // both protocols are offered.
  list.push_back(make_modern());
  list.push_back(make_legacy(default_legacy_record()));
  return list;
}

}  // namespace tovik_sf_core::protocol
