#pragma once
// Which family a server's host name names, by the protocol settings in force. Its own pair so the
// families and the wire flavours both ask it without each other.

#include <string_view>

#include "core/server_url.hpp"

namespace tovik_sf_core::protocol {

// The host's second label from the end is the official domain word of the protocol settings.
bool is_official_host(const Url& url);
// The private family's bare domain, its play host, or "s", one to three digits, "." and the domain.
bool is_pandorasf_host(std::string_view host);

}  // namespace tovik_sf_core::protocol
