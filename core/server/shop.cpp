#include "core/server/shop.hpp"

#include <algorithm>
#include <map>
#include <mutex>

#include "core/json/dom.hpp"
#include "core/misc.hpp"
#include "core/protocol_settings.hpp"
#include "core/server/html.hpp"
#include "core/server_url.hpp"

namespace tovik_sf_core::server::shop {

namespace {

constexpr int kMaxShopRedirects = 3;
constexpr std::size_t kMaxShopCookies = 50;
constexpr std::size_t kMaxShopCookieBytes = 4096;

// "scheme://authority" and the path of an absolute address.
bool shop_split(std::string_view url, std::string_view& origin, std::string_view& path) {
  const auto scheme = url.find("://");
  if (scheme == std::string_view::npos) return false;
  const auto slash = url.find('/', scheme + 3);
  origin = url.substr(0, slash);
  path = slash == std::string_view::npos ? std::string_view("/") : url.substr(slash);
  return true;
}

// Standard reference resolution for the few forms the shop uses.
std::optional<std::string> shop_resolve(std::string_view base, std::string_view ref) {
  if (ref.find("://") != std::string_view::npos) return std::string(ref);
  std::string_view origin, path;
  if (!shop_split(base, origin, path)) return std::nullopt;
  if (ref.starts_with("//")) return std::string(base.substr(0, base.find("://") + 1)) + std::string(ref);
  if (ref.starts_with("/")) return std::string(origin) + std::string(ref);
  const auto query = path.find_first_of("?#");
  const auto dir = path.substr(0, query).rfind('/');
  return std::string(origin) + std::string(path.substr(0, dir + 1)) + std::string(ref);
}

ShopError no_answer(std::string text) {
  return ShopError{ShopError::Kind::NoAnswer, std::move(text)};
}

}  // namespace

std::optional<std::string> web_shop_address(std::string_view server_url) {
  auto url = Url::parse(server_url);
  if (!url || !url->host || url->host->empty()) return std::nullopt;
  const std::string host = ascii_lower(*url->host);
  const std::string domain = ascii_lower(protocol_settings::current()->private_family_domain);
  if (domain.empty()) return std::nullopt;
  if (host == domain || host == "play." + domain) return "https://play." + domain + "/shop/";
  const std::string tail = "." + domain;
  if (host.size() > tail.size() && host.ends_with(tail)) {
    const std::string_view label(host.data(), host.size() - tail.size());
    if (label.size() >= 2 && label.size() <= 4 && label[0] == 's') {
      bool digits = true;
      for (char c : label.substr(1))
        digits = digits && c >= '0' && c <= '9';
      if (digits) return "https://" + host + "/shop/";
    }
  }
  return std::nullopt;
}

std::string ShopError::to_string() const {
  switch (kind) {
    case Kind::NoAnswer:
      return "the shop did not answer: " + detail;
    case Kind::LoginRefused:
      return "the shop did not accept the login";
    case Kind::NoConnection:
      break;
  }
  return "no connection to the shop could be set up";
}

std::optional<std::uint64_t> json_count(const nlohmann::ordered_json& value) {
  if (const auto number = json::number_of(value)) {
    if (number->cls != json::NumberClass::Unsigned) return std::nullopt;
    return number->u;
  }
  const auto* text = json::text_of(value);
  if (!text) return std::nullopt;
  std::uint64_t n = 0;
  bool digit = false;
  for (unsigned char c : *text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return std::nullopt;
    if (c < '0' || c > '9') continue;
    digit = true;
    if (n > (UINT64_MAX - (c - '0')) / 10) return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (!digit) return std::nullopt;
  return n;
}

std::optional<std::uint64_t> currency_amount(const nlohmann::ordered_json& value, std::string_view name) {
  if (!value.is_object()) return std::nullopt;
  if (const auto* player = json::member(value, "player"); player && player->is_object())
    if (const auto* member = json::member(*player, name))
      if (auto count = json_count(*member)) return count;
  const auto* currencies = json::member(value, "currencies");
  if (!currencies || !currencies->is_object()) return std::nullopt;
  const auto* member = json::member(*currencies, name);
  if (!member) return std::nullopt;
  if (member->is_object()) {
    if (const auto* v = json::member(*member, "value"))
      if (auto count = json_count(*v)) return count;
    if (const auto* full = json::member(*member, "full_value")) return json_count(*full);
    return std::nullopt;
  }
  return json_count(*member);
}

ShopAnswer judge_shop_answer(int status, std::string_view body) {
  ShopAnswer answer;
  // In text order, so a message that is no text is shown as it came.
  auto value = json::parse_tree<nlohmann::ordered_json>(body);
  if (!value) {
    answer.message = "HTTP " + std::to_string(status) + ", not a JSON answer";
    answer.needs_login = status == 401;
    return answer;
  }
  std::string status_text;
  if (value->is_object()) {
    if (const auto* s = json::member(*value, "status"); s && s->is_string()) status_text = *json::text_of(*s);
    if (const auto* m = json::member(*value, "message"))
      answer.message = m->is_string() ? *json::text_of(*m) : json::tree_text(*m);
  }
  if (status == 401) {
    answer.needs_login = true;
  } else if (status_text == "error") {
    const auto lowered = ascii_lower(answer.message);
    for (std::string_view word : {"unauthorized", "session", "expired", "login"})
      if (lowered.find(word) != std::string::npos) answer.needs_login = true;
  } else {
    answer.success = status_text == "success";
  }
  answer.mushrooms = currency_amount(*value, "mushroom");
  answer.hourglasses = currency_amount(*value, "hourglass");
  return answer;
}

std::string shorten_text(std::string_view text) {
  const auto trimmed = html::trim_unicode_space(text);
  std::size_t count = 0, i = 0;
  while (i < trimmed.size() && count < 160) {
    const auto c = static_cast<unsigned char>(trimmed[i]);
    i += c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    ++count;
  }
  if (i >= trimmed.size()) return std::string(trimmed);
  return std::string(trimmed.substr(0, i)) + "...";
}

// --- the connection --------------------------------------------------------------------------------

struct ShopConnection::Shared {
  Shared(http::HttpClient c, std::string a, std::string o)
      : client(std::move(c)), address(std::move(a)), origin(std::move(o)) {}
  http::HttpClient client;
  std::string address;
  std::string origin;  // "https://host[:port]", the only place requests and redirects may go
  std::mutex cookie_mutex;
  std::map<std::string, std::string> cookies;

  std::string cookie_header() {
    std::lock_guard lock(cookie_mutex);
    std::string out;
    for (const auto& [name, value] : cookies) {
      if (!out.empty()) out += "; ";
      out += name + "=" + value;
    }
    return out;
  }
  void take_cookies(const http::Headers& headers) {
    std::lock_guard lock(cookie_mutex);
    for (const auto& header : headers) {
      if (ascii_lower(header.name) != "set-cookie" || header.value.size() > kMaxShopCookieBytes) continue;
      const std::string_view pair = std::string_view(header.value).substr(0, header.value.find(';'));
      const auto eq = pair.find('=');
      if (eq == std::string_view::npos || eq == 0) continue;
      const std::string name(html::trim_unicode_space(pair.substr(0, eq)));
      const std::string value(html::trim_unicode_space(pair.substr(eq + 1)));
      if (value.empty() || value == "deleted") {
        cookies.erase(name);
      } else if (cookies.size() < kMaxShopCookies || cookies.contains(name)) {
        cookies[name] = value;
      }
    }
  }
};

std::expected<ShopConnection, ShopError> ShopConnection::open(std::string_view address,
                                                              http::HttpClientOptions options) {
  std::string_view origin, path;
  if (!address.starts_with("https://") || !shop_split(address, origin, path))
    return std::unexpected(ShopError{ShopError::Kind::NoConnection, {}});
  // Redirects are judged here, one hop at a time; the body cap keeps a hostile page small.
  options.follow_redirects = false;
  options.max_body_bytes = kShopBodyLimit;
  auto shared = std::make_shared<Shared>(http::HttpClient(std::move(options)), std::string(address),
                                         ascii_lower(origin));
  return ShopConnection(std::move(shared));
}

const std::string& ShopConnection::address() const {
  return shared_->address;
}

std::expected<http::HttpResponse, ShopError> ShopConnection::exchange(http::HttpRequest request,
                                                                      std::stop_token stop) const {
  for (int hop = 0;; ++hop) {
    std::string_view origin, path;
    if (!shop_split(request.url, origin, path) || ascii_lower(origin) != shared_->origin)
      return std::unexpected(no_answer("a redirect away from the shop's own https address was refused"));
    request.headers.erase(std::remove_if(request.headers.begin(), request.headers.end(),
                                         [](const auto& h) { return ascii_lower(h.name) == "cookie"; }),
                          request.headers.end());
    if (auto cookies = shared_->cookie_header(); !cookies.empty())
      request.headers.push_back({"Cookie", cookies});
    auto answer = shared_->client.send(request, stop);
    if (!answer) return std::unexpected(no_answer(answer.error().message));
    shared_->take_cookies(answer->headers);
    const int status = answer->status;
    const bool redirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    if (!redirect) return std::move(*answer);
    const auto location = http::find_header(answer->headers, "location");
    if (!location) return std::move(*answer);
    if (hop >= kMaxShopRedirects) return std::unexpected(no_answer("too many redirects"));
    auto next = shop_resolve(request.url, *location);
    if (!next) return std::unexpected(no_answer("a redirect the client could not follow"));
    request.url = *next;
    if (status != 307 && status != 308) {
      request.method = http::Method::Get;
      request.body.clear();
      request.headers.erase(
          std::remove_if(request.headers.begin(), request.headers.end(),
                         [](const auto& h) { return ascii_lower(h.name) == "content-type"; }),
          request.headers.end());
    }
  }
}

std::expected<ShopPage, ShopError> ShopConnection::fetch_page(std::stop_token stop) const {
  auto answer = exchange(http::HttpRequest{http::Method::Get, shared_->address, {}, {}}, stop);
  if (!answer) return std::unexpected(answer.error());
  return read_shop_page(answer->body);
}

std::expected<ShopPage, ShopError> ShopConnection::login(std::string_view user, std::string_view password,
                                                         std::stop_token stop) const {
  auto answer = exchange(
      http::form_post(shared_->address, {{"login", std::string(user)}, {"password", std::string(password)}}),
      stop);
  if (!answer) return std::unexpected(answer.error());
  auto page = read_shop_page(answer->body);
  if (page.logged_in) return page;
  auto again = fetch_page(stop);
  if (!again) return std::unexpected(again.error());
  if (again->logged_in) return again;
  return std::unexpected(ShopError{ShopError::Kind::LoginRefused, {}});
}

std::expected<ShopPage, ShopError> ShopConnection::load_page(std::string_view user, std::string_view password,
                                                             std::stop_token stop) const {
  auto page = fetch_page(stop);
  if (!page) return page;
  if (page->logged_in) return page;
  return login(user, password, stop);
}

std::expected<ShopAnswer, ShopError> ShopConnection::post_action(const ShopOffer& offer,
                                                                 std::stop_token stop) const {
  auto url = shop_resolve(shared_->address, "ajax.php");
  if (!url) return std::unexpected(ShopError{ShopError::Kind::NoConnection, {}});
  std::string action = offer.action;
  for (auto& c : action)
    if (c == '-') c = '_';
  std::vector<std::pair<std::string, std::string>> fields{{"action", action}};
  if (offer.action == "claim-gift") {
    fields.emplace_back("buy", offer.id);
  } else if (offer.action == "buy-hourglass") {
    fields.emplace_back("buy", offer.id);
    fields.emplace_back("quantity", "1");
  } else {
    fields.emplace_back("category", offer.endpoint);
    fields.emplace_back("buy", offer.id);
  }
  auto answer = exchange(http::form_post(*url, fields), stop);
  if (!answer) return std::unexpected(answer.error());
  return judge_shop_answer(answer->status, answer->body);
}

std::expected<ShopAnswer, ShopError> ShopConnection::fetch_currencies(std::stop_token stop) const {
  auto url = shop_resolve(shared_->address, "ajax.php?action=get_currencies");
  if (!url) return std::unexpected(ShopError{ShopError::Kind::NoConnection, {}});
  auto answer = exchange(http::HttpRequest{http::Method::Get, *url, {}, {}}, stop);
  if (!answer) return std::unexpected(answer.error());
  return judge_shop_answer(answer->status, answer->body);
}

std::expected<ShopAnswer, ShopError> ShopConnection::perform(const ShopOffer& offer, std::string_view user,
                                                             std::string_view password,
                                                             std::stop_token stop) const {
  auto answer = post_action(offer, stop);
  if (!answer || !answer->needs_login) return answer;
  if (auto logged = login(user, password, stop); !logged) return std::unexpected(logged.error());
  return post_action(offer, stop);
}

std::expected<ShopAnswer, ShopError> ShopConnection::currencies(std::string_view user,
                                                                std::string_view password,
                                                                std::stop_token stop) const {
  auto answer = fetch_currencies(stop);
  if (!answer || !answer->needs_login) return answer;
  if (auto logged = login(user, password, stop); !logged) return std::unexpected(logged.error());
  return fetch_currencies(stop);
}

}  // namespace tovik_sf_core::server::shop
