#pragma once
// Text functions on the addresses of saved game logins: comparing game servers and hiding the user
// information of a proxy address before it is shown or logged.

#include <optional>
#include <string>
#include <string_view>

namespace tovik_sf_lib::account {

// The text without leading and trailing white space (the Unicode White_Space characters).
std::string_view trim_white_space(std::string_view text);

// The comparable form of a server address: trimmed, ASCII letters lower-cased, trailing "/"
// removed, a leading "https://" and then a leading "http://" removed, and cut at the first "/", so
// only host and port remain.
std::string normalize_server_url(std::string_view address);

// False without an account server; otherwise whether both addresses normalise to the same text.
bool same_server(const std::optional<std::string>& account_server, std::string_view server);

// The address without the user information before its last "@" (behind "://" when there is one).
std::string strip_url_userinfo(std::string_view address);

}  // namespace tovik_sf_lib::account
