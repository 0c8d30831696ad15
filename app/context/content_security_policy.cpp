/*
 * Keeps the content security policy as a list of directives and converts it to and from header
 * text. The default list is written out once by `csp_text`; for each page `csp_for_page` parses
 * such a text, adds the page's hashes and writes it out again. Directive order survives the round
 * trip.
 */
#include "app/context/content_security_policy.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "app/context/endpoints.hpp"

namespace tovik_sf_lib::context {

namespace {

// The first word of each ";" part is the name and the others are its sources. Repeated spaces are
// skipped and parts without a word are dropped, so a trailing ";" adds no directive.
std::vector<CspDirective> parse(std::string_view policy) {
  std::vector<CspDirective> out;
  std::size_t start = 0;
  while (start <= policy.size()) {
    std::size_t end = policy.find(';', start);
    if (end == std::string_view::npos) end = policy.size();
    std::string_view part = policy.substr(start, end - start);
    CspDirective directive;
    std::size_t pos = 0;
    while (pos < part.size()) {
      while (pos < part.size() && part[pos] == ' ')
        ++pos;
      std::size_t word_end = part.find(' ', pos);
      if (word_end == std::string_view::npos) word_end = part.size();
      if (word_end > pos) {
        std::string word(part.substr(pos, word_end - pos));
        if (directive.name.empty()) {
          directive.name = std::move(word);
        } else {
          directive.sources.push_back(std::move(word));
        }
      }
      pos = word_end;
    }
    if (!directive.name.empty()) out.push_back(std::move(directive));
    start = end + 1;
  }
  return out;
}

void append_hashes(std::vector<CspDirective>& directives, std::string_view name,
                   std::span<const std::string> hashes) {
  // Leaving without a change matters for style-src: once a hash is listed, browsers ignore
  // "'unsafe-inline'" there, and inline styles without a matching hash would be blocked.
  if (hashes.empty()) return;
  auto it = std::find_if(directives.begin(), directives.end(),
                         [&](const CspDirective& d) { return d.name == name; });
  if (it == directives.end()) {
    directives.push_back({std::string(name), {}});
    // `push_back` may move the elements, so the iterator is taken anew.
    it = directives.end() - 1;
  }
  // A directive created above no longer falls back to default-src, so without "'self'" it would
  // admit the hashed code but not the program's own files.
  if (std::find(it->sources.begin(), it->sources.end(), "'self'") == it->sources.end()) {
    it->sources.push_back("'self'");
  }
  it->sources.insert(it->sources.end(), hashes.begin(), hashes.end());
}

}  // namespace

std::vector<CspDirective> default_csp_directives() {
  const auto https = [](std::string_view host) { return fmt::format("https://{}", host); };
  // A "*." source covers subdomains but not the bare domain, which is why the API host does not
  // need its own entry for being a subdomain, yet is named as the host the page calls directly.
  return {
      {"default-src", {"'self'"}},
      {"img-src",
       {"'self'", "asset:", https(kLocalAssetHost), "data:", "blob:", https(kTwitchImageHost),
        https(kImageCdnHost)}},
      {"style-src", {"'self'", "'unsafe-inline'"}},
      {"script-src", {"'self'"}},
      {"connect-src",
       {"'self'", https(kMakerServiceHost), fmt::format("wss://{}", kMakerServiceHost), https(kGameApiHost),
        fmt::format("https://*.{}", kGameDomain), fmt::format("wss://*.{}", kGameDomain),
        "ipc:", fmt::format("http://{}", kLocalBridgeHost)}},
      {"frame-ancestors", {"'none'"}},
      {"object-src", {"'none'"}},
      {"base-uri", {"'self'"}},
  };
}

// Puts the separator before every directive but the first, so the text has no trailing ";" and an
// empty list gives an empty string.
std::string csp_text(const std::vector<CspDirective>& directives) {
  std::string out;
  for (const auto& d : directives) {
    if (!out.empty()) out += "; ";
    out += d.name;
    for (const auto& s : d.sources) {
      out += ' ';
      out += s;
    }
  }
  return out;
}

std::string csp_for_page(std::string_view policy, std::span<const std::string> script_hashes,
                         std::span<const std::string> style_hashes) {
  auto directives = parse(policy);
  append_hashes(directives, "script-src", script_hashes);
  append_hashes(directives, "style-src", style_hashes);
  return csp_text(directives);
}

}  // namespace tovik_sf_lib::context
