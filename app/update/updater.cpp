/*
 * Finds, fetches and installs a newer release. An Updater is made through create, which checks the
 * endpoints and the running version; check then turns the first usable feed into a Release or into
 * nothing. download_and_install takes such a Release, fetches the package into memory, verifies
 * those bytes and replaces the installed file with them. The version and date parsers answer bad
 * text with an empty optional, the other steps with an error text. Installing and the cleanup of
 * leftovers lock the same program path, so they do not run into each other.
 */
#include "app/update/updater.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <span>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/files/file_lock.hpp"
#include "app/files/file_read.hpp"
#include "app/files/program_file.hpp"
#include "app/update/signature.hpp"
#include "core/json/dom.hpp"
#include "core/json/reader.hpp"

namespace tovik_sf_lib::update {

namespace {

namespace http = tovik_sf_core::http;

bool is_https(std::string_view address) {
  return address.size() > 8 && address.substr(0, 8) == "https://";
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes behind the inserted text, so a replacement that itself contains the pattern
  // is not expanded again and cannot loop forever.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// An empty pre means a full release, which sorts after its pre-releases.
struct Version {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;
};

// Accepts plain digits without leading zeros: "0" gives 0, while "", "01", "1a" and a value past
// 64 bits give nothing.
std::optional<std::uint64_t> number(std::string_view text) {
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Empty parts are kept, so "1..2" gives three parts and an empty text gives one; parse_version
// relies on this to refuse missing pieces. The parts are views into the given text.
std::vector<std::string_view> split(std::string_view text, char by) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t at = text.find(by); at != std::string_view::npos; at = text.find(by, start)) {
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  parts.push_back(text.substr(start));
  return parts;
}

std::optional<Version> parse_version(std::string_view text) {
  if (!text.empty() && text[0] == 'v') text.remove_prefix(1);
  // Build metadata is cut off first, because it may contain a dash that would otherwise start a
  // pre-release. "v2.30.0-beta.1+7" ends up as 2.30.0 with the identifiers "beta" and "1".
  if (const auto plus = text.find('+'); plus != std::string_view::npos) text = text.substr(0, plus);
  std::string_view pre;
  if (const auto dash = text.find('-'); dash != std::string_view::npos) {
    pre = text.substr(dash + 1);
    text = text.substr(0, dash);
    // A dash with nothing behind it, as in "2.30.0-", is refused rather than read as the full
    // release.
    if (pre.empty()) return std::nullopt;
  }
  const auto core = split(text, '.');
  if (core.size() != 3) return std::nullopt;
  const auto a = number(core[0]), b = number(core[1]), c = number(core[2]);
  if (!a || !b || !c) return std::nullopt;
  Version v{*a, *b, *c, {}};
  if (!pre.empty()) {
    for (auto part : split(pre, '.')) {
      if (part.empty()) return std::nullopt;
      v.pre.emplace_back(part);
    }
  }
  return v;
}

int compare_identifier(const std::string& a, const std::string& b) {
  const auto na = number(a), nb = number(b);
  // Numbers compare by value, so beta.2 sorts before beta.10; text order would reverse them.
  if (na && nb) return *na < *nb ? -1 : *na > *nb ? 1 : 0;
  if (na) return -1;  // numeric identifiers sort before others
  if (nb) return 1;
  return a < b ? -1 : a > b ? 1 : 0;
}

// Any status outside 200 to 299 is an error, so an error page is never handed on as a feed or a
// package.
std::expected<std::string, std::string> fetch(const http::HttpClient& client, const std::string& url) {
  auto answer = client.send({.method = http::Method::Get, .url = url, .headers = {}, .body = {}});
  if (!answer) return std::unexpected(answer.error().message);
  if (answer->status < 200 || answer->status > 299)
    return std::unexpected(fmt::format("{} answered status {}", url, answer->status));
  return std::move(answer->body);
}

}  // namespace

// Each type is tested before get is called, since get throws on a mismatch. The version is taken
// as text here; check decides whether it can be compared.
std::expected<Release, std::string> read_feed(const std::string& body, std::string_view current) {
  const auto read = tovik_sf_core::json::parse_answer(body);
  if (!read || !read->is_object()) return std::unexpected("the update feed is not a JSON object");
  const auto& feed = *read;
  const auto version = feed.find("version");
  if (version == feed.end() || !version->is_string())
    return std::unexpected("the update feed names no version");
  Release release;
  release.version = version->get<std::string>();
  release.current_version = std::string(current);
  if (const auto notes = feed.find("notes"); notes != feed.end() && notes->is_string())
    release.notes = notes->get<std::string>();
  // A missing date or one that is not a string is tolerated, but a string that does not parse
  // rejects the whole feed.
  if (const auto date = feed.find("pub_date"); date != feed.end() && date->is_string()) {
    release.date = parse_release_date(date->get<std::string>());
    if (!release.date) return std::unexpected("the update feed's pub_date is not an RFC 3339 time");
  }
  const auto platforms = feed.find("platforms");
  if (platforms == feed.end() || !platforms->is_object())
    return std::unexpected("the update feed lists no platforms");
  const auto platform = platforms->find(std::string(kTarget));
  if (platform == platforms->end() || !platform->is_object())
    return std::unexpected(fmt::format("the update feed offers nothing for {}", kTarget));
  const auto url = platform->find("url");
  const auto signature = platform->find("signature");
  if (url == platform->end() || !url->is_string() || signature == platform->end() || !signature->is_string())
    return std::unexpected("the update feed's package has no url or no signature");
  release.url = url->get<std::string>();
  release.signature = signature->get<std::string>();
  return release;
}

namespace {

// The fixed name of the installer's temporary file before it went through the one writer.
std::filesystem::path old_fixed_temporary(const std::filesystem::path& target) {
  return target.parent_path() / ("." + target.filename().string() + ".update");
}

// Writes the verified package through the one writer: a new temporary file beside the target
// (never one a link planted there points at), with the old program's permission bits, flushed, renamed over the target, the folder
// flushed. Under the target's lock, so a sweep of this process never takes the temporary file.
std::expected<void, std::string> install_file(const std::filesystem::path& target, std::string_view bytes) {
  const files::FileLock lock(target);
  if (auto written = files::replace_program(target, bytes); !written)
    return std::unexpected(written.error().text);
  return {};
}

}  // namespace

// Gives -1, 0 or 1 for a older than, equal to or newer than b. The first differing core number
// decides, before pre-releases are looked at.
std::optional<int> compare_versions(std::string_view a_text, std::string_view b_text) {
  const auto a = parse_version(a_text), b = parse_version(b_text);
  if (!a || !b) return std::nullopt;
  for (auto [x, y] :
       {std::pair{a->major, b->major}, std::pair{a->minor, b->minor}, std::pair{a->patch, b->patch}}) {
    if (x != y) return x < y ? -1 : 1;
  }
  // With equal cores, the side without a pre-release is newer: 2.30.0-beta.1 against 2.30.0 gives
  // -1.
  if (a->pre.empty() || b->pre.empty()) {
    if (a->pre.empty() && b->pre.empty()) return 0;
    return a->pre.empty() ? 1 : -1;
  }
  for (std::size_t k = 0; k < a->pre.size() && k < b->pre.size(); ++k) {
    if (const int c = compare_identifier(a->pre[k], b->pre[k]); c != 0) return c;
  }
  // All shared identifiers are equal here, so the longer list is newer: 1.0.0-beta comes before
  // 1.0.0-beta.1.
  if (a->pre.size() == b->pre.size()) return 0;
  return a->pre.size() < b->pre.size() ? -1 : 1;
}

std::string fill_endpoint(std::string_view endpoint, std::string_view current_version) {
  std::string url(endpoint);
  replace_all(url, "{{bundle_type}}", kBundleType);
  replace_all(url, "{{current_version}}", current_version);
  replace_all(url, "{{target}}", kTarget);
  return url;
}

std::optional<ReleaseDate> parse_release_date(std::string_view s) {
  // YYYY-MM-DDTHH:MM:SS[.frac](Z|+HH:MM|-HH:MM)
  auto digits = [&](std::size_t at, std::size_t count) -> std::optional<int> {
    if (at + count > s.size()) return std::nullopt;
    int value = 0;
    for (std::size_t k = at; k < at + count; ++k) {
      if (s[k] < '0' || s[k] > '9') return std::nullopt;
      value = value * 10 + (s[k] - '0');
    }
    return value;
  };
  // The shortest valid text is 19 characters of date and time plus "Z". Testing the length first
  // keeps the fixed indexes below it in range.
  if (s.size() < 20 || s[4] != '-' || s[7] != '-' || (s[10] != 'T' && s[10] != 't' && s[10] != ' ') ||
      s[13] != ':' || s[16] != ':')
    return std::nullopt;
  ReleaseDate d;
  const auto y = digits(0, 4), mo = digits(5, 2), da = digits(8, 2), h = digits(11, 2), mi = digits(14, 2),
             se = digits(17, 2);
  if (!y || !mo || !da || !h || !mi || !se) return std::nullopt;
  d.year = *y, d.month = *mo, d.day = *da, d.hour = *h, d.minute = *mi, d.second = *se;
  // Second 60 is let through because RFC 3339 allows leap seconds.
  if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31 || d.hour > 23 || d.minute > 59 || d.second > 60)
    return std::nullopt;
  std::size_t at = 19;
  if (at < s.size() && s[at] == '.') {
    ++at;
    std::uint32_t nanos = 0;
    std::size_t count = 0;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
      // Digits past the ninth are read but dropped, which also keeps nanos within 32 bits.
      if (count < 9) nanos = nanos * 10 + static_cast<std::uint32_t>(s[at] - '0');
      ++count;
      ++at;
    }
    if (count == 0) return std::nullopt;
    // Scales a short fraction up to nanoseconds: ".25" gives 25 with count 2, and seven more
    // factors of ten make 250000000.
    for (std::size_t k = count; k < 9; ++k)
      nanos *= 10;
    d.nanos = nanos;
  }
  // Reached when the text ends right after the fraction; a time without a zone is refused.
  if (at >= s.size()) return std::nullopt;
  if (s[at] == 'Z' || s[at] == 'z') {
    if (at + 1 != s.size()) return std::nullopt;
    return d;
  }
  // The offset must be exactly six characters and end the text. The length is tested before the
  // colon is read, so that read stays in range.
  if ((s[at] != '+' && s[at] != '-') || at + 6 != s.size() || s[at + 3] != ':') return std::nullopt;
  const auto oh = digits(at + 1, 2), om = digits(at + 4, 2);
  if (!oh || !om || *oh > 23 || *om > 59) return std::nullopt;
  // "-05:30" gives -(18000 + 1800) = -19800.
  d.offset_seconds = (s[at] == '-' ? -1 : 1) * (*oh * 3600 + *om * 60);
  return d;
}

std::string format_release_date(const ReleaseDate& d) {
  // Padding to nine digits keeps leading zeros: 50000000 nanoseconds print as "05". The loop below
  // leaves one digit, so zero prints as "0".
  std::string fraction = fmt::format("{:09}", d.nanos);
  while (fraction.size() > 1 && fraction.back() == '0')
    fraction.pop_back();
  // The sign is printed separately, so the divisions work on the absolute value: -19800 becomes
  // "-05:30:00".
  const int offset = d.offset_seconds < 0 ? -d.offset_seconds : d.offset_seconds;
  return fmt::format("{:04}-{:02}-{:02} {}:{:02}:{:02}.{} {}{:02}:{:02}:{:02}", d.year, d.month, d.day,
                     d.hour, d.minute, d.second, fraction, d.offset_seconds < 0 ? '-' : '+', offset / 3600,
                     offset / 60 % 60, offset % 60);
}

// Gives an empty path on failure, which installing refuses and the cleanup ignores. Linux appends
// " (deleted)" to this link once the file has been replaced, so the path has to be read before an
// install.
std::filesystem::path running_executable() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : path;
}

// One endpoint that is not HTTPS refuses the whole configuration. The key and the install path are
// not checked here but in download_and_install.
std::expected<Updater, std::string> Updater::create(UpdaterOptions options) {
  if (options.endpoints.empty()) return std::unexpected("no update endpoints are configured");
  for (const auto& endpoint : options.endpoints) {
    if (!is_https(endpoint))
      return std::unexpected(fmt::format("the update endpoint {} is not HTTPS", endpoint));
  }
  if (options.current_version.empty() || !parse_version(options.current_version))
    return std::unexpected("the running version is not a semantic version");
  return Updater(std::move(options));
}

// Endpoints are asked in order. A failed request or unusable feed moves on to the next one, and
// only the last error is reported if none is usable.
std::expected<std::optional<Release>, std::string> Updater::check() const {
  auto options = options_.http;
  options.max_body_bytes = kMaxFeedBytes;
  const http::HttpClient client(options);
  std::string last_error;
  for (const auto& endpoint : options_.endpoints) {
    const std::string url = fill_endpoint(endpoint, options_.current_version);
    auto body = fetch(client, url);
    if (!body) {
      last_error = body.error();
      continue;
    }
    auto release = read_feed(*body, options_.current_version);
    if (!release) {
      last_error = release.error();
      continue;
    }
    const auto order = compare_versions(release->version, options_.current_version);
    // From here the feed has been accepted and decides alone: a version that cannot be compared,
    // or one that is not newer, ends the search without asking later endpoints.
    if (!order)
      return std::unexpected(fmt::format("the feed's version {} is not a version", release->version));
    if (*order <= 0) return std::optional<Release>{};
    return std::optional<Release>(std::move(*release));
  }
  return std::unexpected(last_error);
}

std::expected<void, std::string> Updater::download_and_install(const Release& release) const {
  // A placeholder or broken key refuses before anything is fetched.
  if (auto key = parse_public_key(options_.pubkey); !key) return std::unexpected(key.error());
  if (!is_https(release.url))
    return std::unexpected(fmt::format("the package address {} is not HTTPS", release.url));
  // The package's cap is checked while it arrives, not once it is all in memory.
  auto options = options_.http;
  options.max_body_bytes = kMaxPackageBytes;
  const http::HttpClient client(options);
  auto body = fetch(client, release.url);
  if (!body) return std::unexpected(fmt::format("download failed: {}", body.error()));
  if (body->empty()) return std::unexpected("the downloaded package is empty");
  // A view of the body without a copy, so the bytes verified are the same ones written below; body
  // must stay unchanged in between.
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(body->data()), body->size());
  if (auto verified = verify_signature(bytes, release.signature, options_.pubkey); !verified)
    return std::unexpected(verified.error());
  if (options_.install_path.empty()) return std::unexpected("the running program's file is unknown");
  return install_file(options_.install_path, *body);
}

std::size_t remove_stale_install_files(const std::filesystem::path& program) {
  // An empty path means the program's file is unknown, and there is nothing to look beside.
  if (program.empty()) return 0;
  const files::FileLock lock(program);
  std::size_t removed = files::remove_stale_temporaries_of(program);
  // The old installer's fixed name: only a file it left, never what a link there points at.
  const auto old = old_fixed_temporary(program);
  struct stat info {};
  // lstat describes a link itself, not its target, so the regular-file test leaves links and
  // folders alone. A file counts only once unlink has succeeded.
  if (::lstat(old.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::unlink(old.c_str()) == 0) ++removed;
  return removed;
}

}  // namespace tovik_sf_lib::update
