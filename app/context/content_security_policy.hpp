#pragma once
// The content security policy every HTML answer of the file store carries.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tovik_sf_lib::context {

struct CspDirective {
  std::string name;
  std::vector<std::string> sources;
};

// The eight directives in their order.
std::vector<CspDirective> default_csp_directives();

// "name source source; name source ...".
std::string csp_text(const std::vector<CspDirective>& directives);

// The policy as served with a page: `script_hashes` appended to script-src and `style_hashes` to
// style-src (each adding "'self'" first where it is missing).
std::string csp_for_page(std::string_view policy, std::span<const std::string> script_hashes,
                         std::span<const std::string> style_hashes = {});

}  // namespace tovik_sf_lib::context
