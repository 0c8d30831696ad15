#pragma once
// The self-updater: asks the update feed for a newer release, downloads its package, verifies the
// minisign signature and only then installs it over the running program.
//
// Feed (JSON, from the first endpoint that answers; "{{bundle_type}}", "{{current_version}}" and
// "{{target}}" in an endpoint are filled in):
//   {"version": "2.30.0", "notes": "...", "pub_date": "2026-01-31T09:05:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://...", "signature": "<.minisig text or its base64>"}}}
// Package kind "bin": the program's executable itself. It replaces the running executable file
// (temporary file beside it, flushed, renamed over it); the restart then starts it anew.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/http/http_client.hpp"

namespace tovik_sf_lib::update {

inline constexpr std::string_view kBundleType = "bin";
inline constexpr std::string_view kTarget = "linux-x86_64";
// A package larger than this is refused before it is kept in memory whole.
inline constexpr std::uint64_t kMaxPackageBytes = 256ull << 20;
// The feed is a small JSON text.
inline constexpr std::uint64_t kMaxFeedBytes = 1ull << 20;

struct UpdaterOptions {
  std::vector<std::string> endpoints;
  std::string pubkey;
  std::string current_version;
  // The file the package replaces: the running executable.
  std::filesystem::path install_path;
  tovik_sf_core::http::HttpClientOptions http;
};

// A release time as the feed gives it: local wall time plus its offset from UTC.
struct ReleaseDate {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  std::uint32_t nanos = 0;
  int offset_seconds = 0;
};

struct Release {
  std::string version;
  std::string current_version;
  std::optional<std::string> notes;
  std::optional<ReleaseDate> date;
  std::string url;
  std::string signature;
};

class Updater {
 public:
  // Fails when the configuration cannot be used (no endpoints, an endpoint that is not HTTPS).
  static std::expected<Updater, std::string> create(UpdaterOptions options);

  // No release, or the newer release the feed offers.
  std::expected<std::optional<Release>, std::string> check() const;

  // Downloads the package, verifies it and installs it. Nothing is written unless the signature
  // verifies against the configured key.
  std::expected<void, std::string> download_and_install(const Release& release) const;

 private:
  explicit Updater(UpdaterOptions options) : options_(std::move(options)) {}
  UpdaterOptions options_;
};

// The release an update feed's text offers for this platform (its version not yet compared with
// `current`), or why it offers none.
std::expected<Release, std::string> read_feed(const std::string& body, std::string_view current);

// "2026-01-31 9:05:00.0 +00:00:00".
std::string format_release_date(const ReleaseDate& date);
// RFC 3339 ("2026-01-31T09:05:00Z", "...+02:00", fractions of any length).
std::optional<ReleaseDate> parse_release_date(std::string_view text);

// Semantic versions: "2.29.1", "2.30.0-beta.1" (a pre-release is older than its release). Nothing
// when the text is not one.
std::optional<int> compare_versions(std::string_view a, std::string_view b);

// The endpoint with its placeholders filled in.
std::string fill_endpoint(std::string_view endpoint, std::string_view current_version);

// The running executable (/proc/self/exe resolved).
std::filesystem::path running_executable();

// Removes what a killed install left beside the program: the one writer's temporary files of it
// and the old installer's ".<name>.update" (a file only; a link there is left alone). For the start
// of the one running instance; gives how many.
std::size_t remove_stale_install_files(const std::filesystem::path& program);

}  // namespace tovik_sf_lib::update
