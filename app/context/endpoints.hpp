#pragma once
// Host names and origins of our deployment, one constant each: the security policy, the updater and
// the shell's own scheme are all built from these.

#include <string_view>

namespace tovik_sf_lib::context {

// The maker's web service (account, marketplace, update feed, change log).
inline constexpr std::string_view kMakerServiceHost = "tovik-sf.app";
inline constexpr std::string_view kMakerServiceBase = "https://tovik-sf.app";
// The maker's support page and community chat server, linked from the side bar. Both go through
// the maker's own forwarder, so the maker can move them without a new release.
inline constexpr std::string_view kMakerSupportPage = "https://tovik-sf.app/links/ko-fi";
inline constexpr std::string_view kMakerCommunityChat = "https://tovik-sf.app/links/discord";
// The game's API host and the domain every game server lives under.
inline constexpr std::string_view kGameApiHost = "api.sfgame.net";
inline constexpr std::string_view kGameDomain = "sfgame.net";
// Image hosts the page may show pictures from: Twitch's and our content-delivery host.
inline constexpr std::string_view kTwitchImageHost = "static-cdn.jtvnw.net";
inline constexpr std::string_view kImageCdnHost = "cdn.tovik-sf.app";
// Hosts of the shell's local asset protocol (which we do not provide) and of its command bridge.
inline constexpr std::string_view kLocalAssetHost = "asset.localhost";
inline constexpr std::string_view kLocalBridgeHost = "ipc.localhost";

// The shell serves the embedded interface under this scheme and origin.
inline constexpr std::string_view kPageScheme = "tovik";
inline constexpr std::string_view kPageOrigin = "tovik://app";

}  // namespace tovik_sf_lib::context
