#include "core/server_list.hpp"

#include <array>
#include <chrono>

#include "core/http/game_client.hpp"
#include "core/protocol_settings.hpp"

namespace tovik_sf_core::sso {
namespace {

using Value = nlohmann::ordered_json;

const std::string* string_field(const Value* value) {
  return value == nullptr ? nullptr : json::text_of(*value);
}

std::optional<std::int32_t> i32_field(const Value* value) {
  if (value == nullptr) return std::nullopt;
  const auto number = json::number_of(*value);
  if (!number) return std::nullopt;
  const auto wide = number->as_i64();
  if (!wide || *wide < INT32_MIN || *wide > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(*wide);
}

// A text or null/absent; nothing inside means a wrong type.
bool optional_string_field(const Value* value, std::optional<std::string>& out) {
  if (value == nullptr || value->is_null()) return true;
  const auto* text = json::text_of(*value);
  if (text == nullptr) return false;
  out = *text;
  return true;
}

json::Error shape_error(std::string_view what) {
  return json::Reader::unplaced(what);
}

// A run of `min` to `max` ASCII digits at `at`, moved past.
std::optional<int> read_digits(std::string_view text, std::size_t& at, std::size_t min, std::size_t max) {
  int value = 0;
  std::size_t count = 0;
  while (count < max && at < text.size() && text[at] >= '0' && text[at] <= '9') {
    value = value * 10 + (text[at] - '0');
    ++at;
    ++count;
  }
  if (count < min) return std::nullopt;
  return value;
}

bool read_char(std::string_view text, std::size_t& at, char c) {
  if (at >= text.size() || text[at] != c) return false;
  ++at;
  return true;
}

}  // namespace

std::optional<clock::Clock::SystemTime> read_move_date(std::string_view text) {
  using namespace std::chrono;
  std::size_t at = 0;
  const auto y = read_digits(text, at, 1, 4);
  if (!y || !read_char(text, at, '-')) return std::nullopt;
  const auto mo = read_digits(text, at, 1, 2);
  if (!mo || !read_char(text, at, '-')) return std::nullopt;
  const auto d = read_digits(text, at, 1, 2);
  if (!d || !read_char(text, at, ' ')) return std::nullopt;
  const auto h = read_digits(text, at, 1, 2);
  if (!h || !read_char(text, at, ':')) return std::nullopt;
  const auto mi = read_digits(text, at, 1, 2);
  if (!mi || !read_char(text, at, ':')) return std::nullopt;
  const auto s = read_digits(text, at, 1, 2);
  if (!s || at != text.size()) return std::nullopt;
  const year_month_day day{year(*y), month(static_cast<unsigned>(*mo)),
                           std::chrono::day(static_cast<unsigned>(*d))};
  if (!day.ok() || *h > 23 || *mi > 59 || *s > 59) return std::nullopt;
  const sys_seconds when = sys_days(day) + hours(*h) + minutes(*mi) + seconds(*s);
  if (const auto inside = clock::checked_system_time(when)) return inside;
  return when.time_since_epoch().count() > 0 ? clock::Clock::SystemTime::max()
                                             : clock::Clock::SystemTime::min();
}

json::Result<Value> parse_strict(std::string_view text) {
  return json::parse_tree<Value>(text, {.refuse_repeated_keys = true});
}

std::optional<std::vector<const Value*>> record_fields(const Value& value,
                                                       std::span<const std::string_view> names) {
  std::vector<const Value*> fields(names.size(), nullptr);
  if (value.is_object()) {
    for (std::size_t k = 0; k < names.size(); ++k)
      fields[k] = json::member(value, names[k]);
    return fields;
  }
  if (value.is_array()) {
    if (value.size() != names.size()) return std::nullopt;
    for (std::size_t k = 0; k < names.size(); ++k)
      fields[k] = &value[k];
    return fields;
  }
  return std::nullopt;
}

std::expected<std::vector<ServerInfo>, json::Error> read_server_list(std::string_view body) {
  static constexpr std::array<std::string_view, 1> kTop = {"servers"};
  static constexpr std::array<std::string_view, 5> kInfo = {"i", "d", "c", "m", "md"};
  auto root = parse_strict(body);
  if (!root) return std::unexpected(root.error());
  const auto top = record_fields(*root, kTop);
  if (!top || (*top)[0] == nullptr) return std::unexpected(shape_error("missing field `servers`"));
  const Value& list = *(*top)[0];
  if (!list.is_array()) return std::unexpected(shape_error("`servers` is not a list"));
  std::vector<ServerInfo> servers;
  servers.reserve(list.size());
  for (const auto& entry : list) {
    const auto fields = record_fields(entry, kInfo);
    if (!fields) return std::unexpected(shape_error("a server entry is not a record"));
    ServerInfo info;
    const auto number = i32_field((*fields)[0]);
    const auto* d = string_field((*fields)[1]);
    const auto* c = string_field((*fields)[2]);
    if (!number || d == nullptr || c == nullptr)
      return std::unexpected(shape_error("a server entry is incomplete"));
    info.i = *number;
    info.d = *d;
    info.c = *c;
    if (!optional_string_field((*fields)[3], info.m) || !optional_string_field((*fields)[4], info.md)) {
      return std::unexpected(shape_error("a server move is not a text"));
    }
    servers.push_back(std::move(info));
  }
  return servers;
}

std::string chosen_host(const ServerInfo& info, clock::Clock::SystemTime now) {
  if (!info.m) return info.d;
  if (!info.md) return *info.m;
  const auto when = read_move_date(*info.md);
  if (!when) return *info.m;
  return now > *when ? *info.m : info.d;
}

std::expected<ServerTable, GameError> fetch_server_list(const http::HttpClient& client,
                                                        const clock::Clock& clock, std::stop_token stop) {
  const auto settings = protocol_settings::current();
  auto answer = client.send({http::Method::Get, settings->server_list_url, {}, {}}, stop);
  if (!answer) return std::unexpected(http::transport_failure(answer.error(), client));
  const std::string& body = answer->body;
  const auto servers = read_server_list(body);
  if (!servers) return std::unexpected(GameError::parsing_error("server response", body));
  ServerTable table;
  const auto now = clock.system_now();
  for (const auto& info : *servers) {
    const std::string host = chosen_host(info, now);
    // The host gets the account's bearer token with every game request: only a plain host name
    // may take it, never one that smuggles in a user, a port or a path.
    if (!http::is_plain_host_name(host)) continue;
    const auto address = http::parse_web_address("https://" + host);
    if (!address) continue;
    auto url = Url::parse(address->text);
    if (!url) continue;
    table.insert_or_assign(info.i, std::move(*url));
  }
  if (table.empty()) return std::unexpected(GameError::parsing_error("empty server list", body));
  return table;
}

}  // namespace tovik_sf_core::sso
