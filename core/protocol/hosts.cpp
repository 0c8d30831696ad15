/*
 * Matches host names against the domain words in the current protocol settings, so that callers
 * can tell the official servers and one private family from all others.
 */
#include "core/protocol/hosts.hpp"

#include <cctype>
#include <string>

#include "core/protocol_settings.hpp"

namespace tovik_sf_core::protocol {
namespace {

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

bool is_official_host(const Url& url) {
  if (!url.host) return false;
  const std::string_view host = *url.host;
  const auto last = host.rfind('.');
  if (last == std::string_view::npos) return false;
  const auto before = host.substr(0, last);
  const auto prev = before.rfind('.');
  // For "s1.word.net" the label is "word", and "word.net" gives the same; a host without a dot has
  // already been turned down.
  const auto label = prev == std::string_view::npos ? before : before.substr(prev + 1);
  return label == protocol_settings::current()->official_domain_word;
}

bool is_pandorasf_host(std::string_view host_text) {
  // Only the host is lowered, so the domain in the settings has to be lower case to match.
  const std::string host = ascii_lower(host_text);
  const std::string& domain = protocol_settings::current()->private_family_domain;
  if (domain.empty()) return false;
  if (host == domain || host == "play." + domain) return true;
  // Numbered world hosts: "s", one to three digits, "." and the domain.
  const std::string suffix = "." + domain;
  // For a domain of 10 characters the suffix has 11, so lengths 13 to 15 pass. The check also
  // keeps the digit count below from going under zero.
  const std::size_t shortest = 1 + 1 + suffix.size();
  const std::size_t longest = 1 + 3 + suffix.size();
  if (host.size() < shortest || host.size() > longest) return false;
  if (host.front() != 's' || !host.ends_with(suffix)) return false;
  const auto digits = std::string_view(host).substr(1, host.size() - 1 - suffix.size());
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
  }
  return !digits.empty();
}

}  // namespace tovik_sf_core::protocol
