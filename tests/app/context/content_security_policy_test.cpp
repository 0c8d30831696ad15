/*
 * Pins the exact text of the default policy and the way hashes are worked into a served one. The
 * directives are joined in a fixed order, and the application context must carry the same text.
 * For a page, script and style hashes are then appended to their own directives.
 */
#include "app/context/content_security_policy.hpp"

#include <gtest/gtest.h>

#include "app/context/app_context.hpp"

namespace tovik_sf_lib::context {
namespace {

constexpr char kPolicy[] =
    "default-src 'self'; "
    "img-src 'self' asset: https://asset.localhost data: blob: https://static-cdn.jtvnw.net "
    "https://cdn.tovik-sf.app; "
    "style-src 'self' 'unsafe-inline'; "
    "script-src 'self'; "
    "connect-src 'self' https://tovik-sf.app wss://tovik-sf.app https://api.sfgame.net https://*.sfgame.net "
    "wss://*.sfgame.net ipc: http://ipc.localhost; "
    "frame-ancestors 'none'; object-src 'none'; base-uri 'self'";

TEST(ContentSecurityPolicy, TheEightDirectivesInOrder) {
  EXPECT_EQ(csp_text(default_csp_directives()), kPolicy);
  EXPECT_EQ(generate_context(FileStore({}, {})).config.security.csp, kPolicy);
}

TEST(ContentSecurityPolicy, ScriptHashesFollowSelfAndStylesStayWithoutStyleHashes) {
  const std::vector<std::string> hashes = {"'sha256-A'", "'sha256-B'"};
  const std::string served = csp_for_page(kPolicy, hashes);
  // The separators on both sides show that the hashes directly follow 'self' and that the
  // directive ends after them.
  EXPECT_NE(served.find("; script-src 'self' 'sha256-A' 'sha256-B'; connect-src"), std::string::npos)
      << served;
  EXPECT_NE(served.find("; style-src 'self' 'unsafe-inline'; "), std::string::npos);
  EXPECT_EQ(csp_for_page(kPolicy, {}), kPolicy);

  // "'self'" is added where a directive lacks it; a missing directive is made.
  EXPECT_EQ(csp_for_page("script-src https://x.test", hashes),
            "script-src https://x.test 'self' 'sha256-A' 'sha256-B'");
  // The third argument holds style hashes. The missing style-src is appended with 'self', and
  // default-src keeps its 'none'.
  EXPECT_EQ(csp_for_page("default-src 'none'", {}, hashes),
            "default-src 'none'; style-src 'self' 'sha256-A' 'sha256-B'");
}

}  // namespace
}  // namespace tovik_sf_lib::context
