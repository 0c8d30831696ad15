/*
 * Builds the one record of constants the shell starts from. `generate_context` fills the
 * configuration first, deriving the policy text and the update addresses from shared constants,
 * then the package data, and finally moves both into the result together with the caller's store,
 * resolved permissions and window icon.
 */
#include "app/context/app_context.hpp"

#include <fmt/format.h>

#include "app/context/content_security_policy.hpp"
#include "app/context/endpoints.hpp"
#include "app/version.hpp"

namespace tovik_sf_lib::context {

namespace {

// The public half of the key that signs update packages.
constexpr char kUpdaterPubkey[] =
    "Zq8Xw3Rt6Yp1Lm9Ks4Dh7Fj2Gn5Bv0Ca8Ee3Ii6Oo9Uu2Aa5Ww8Qq1Zz4Xx7Cc0Vv3Bb6Nn9Mm2Ll5Kk8Jj1Hh4Gg7Ff0Dd3Ss6Pp9Oo"
    "2Ii5"
    "Uu8Yy1Tt4Rr7Ee0Ww3Qq6Aa9Zz2Xx5Cc8Vv1Bb4Nn7Mm";
constexpr char kAuthors[] = "Tovik";

}  // namespace

// Joins the three numbers with dots, so 1, 4 and 0 give "1.4.0".
std::string PackageInfo::version() const {
  return fmt::format("{}.{}.{}", major, minor, patch);
}

AppContext generate_context(FileStore store) {
  AppConfig config;
  config.identity = {version::kProductName, version::kVersion, version::kIdentifier};
  WindowConfig main;
  main.title = version::kProductName;
  config.windows.push_back(std::move(main));
  config.security.csp = csp_text(default_csp_directives());
  // `fmt::format` halves doubled braces, so the four on each side leave "{{bundle_type}}" in the
  // address as literal text. With only two, the result would hold single braces.
  config.updater.endpoints = {fmt::format("{}/update/{{{{bundle_type}}}}.json", kMakerServiceBase),
                              fmt::format("{}/update.json", kMakerServiceBase)};
  config.updater.pubkey = kUpdaterPubkey;

  PackageInfo package{.name = version::kProductName,
                      .major = version::kVersionMajor,
                      .minor = version::kVersionMinor,
                      .patch = version::kVersionPatch,
                      .authors = kAuthors,
                      .description = {},
                      .package_name = version::kPackageName};

  return AppContext{std::move(config), std::move(store), std::move(package), resolve_permissions(),
                    default_window_icon()};
}

}  // namespace tovik_sf_lib::context
