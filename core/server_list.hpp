#pragma once
// The game's server list ("config.json" on the game's web site): server numbers to game server
// addresses, following announced moves by their date. Fetched once per sign-on login.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.hpp"
#include "core/error.hpp"
#include "core/http/curl_address.hpp"
#include "core/http/http_client.hpp"
#include "core/json/dom.hpp"
#include "core/server_url.hpp"

namespace tovik_sf_core::sso {

using ServerTable = std::map<std::int32_t, Url>;

struct ServerInfo {
  std::int32_t i = 0;
  std::string d;
  std::string c;
  std::optional<std::string> m;
  std::optional<std::string> md;
};

// Reads the body of "config.json": an object (or array) with "servers"; each entry an object or an
// array in the order i, d, c, m, md. Duplicate keys, wrong types and trailing text are refused.
std::expected<std::vector<ServerInfo>, json::Error> read_server_list(std::string_view body);

// A move date "YYYY-MM-DD HH:MM:SS" as UTC (the year of one to four digits, the other fields of one
// or two), nothing before or after it. A date past what the clock holds is the latest time it holds
// (the move lies ahead), one before it the earliest.
std::optional<clock::Clock::SystemTime> read_move_date(std::string_view text);

// The host of an entry at `now`: "m" once its move date "md" (UTC) has passed, or when the move
// has no readable date; else "d".
std::string chosen_host(const ServerInfo& info, clock::Clock::SystemTime now);

// The server table from "config.json" at the configured address.
std::expected<ServerTable, GameError> fetch_server_list(const http::HttpClient& client,
                                                        const clock::Clock& clock, std::stop_token stop = {});

// Strict JSON for the sign-on service and the server list: the strict reader's tree (depth capped at 128,
// only white space after the value), but a key repeated in one object is refused.
json::Result<nlohmann::ordered_json> parse_strict(std::string_view text);

// The fields of a record given as an object (unknown keys ignored; null where absent) or as an
// array holding exactly one value per field in field order. Nothing for anything else.
std::optional<std::vector<const nlohmann::ordered_json*>> record_fields(
    const nlohmann::ordered_json& value, std::span<const std::string_view> names);

}  // namespace tovik_sf_core::sso
