#pragma once
// The client of the web shop that the private server family runs beside the game: where a server's
// shop lives, reading its page logged in, pressing an offer's button, reading the currencies, and
// judging the answers. It logs nothing; the callers do. The login posts the plain password, so it
// only ever goes to the https address `web_shop_address` builds, and redirects are followed only to
// https on that same host.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/http/http_client.hpp"
#include "core/server/shop_page.hpp"

namespace tovik_sf_core::server::shop {

// The shop's answers are small; a longer body is refused.
inline constexpr std::uint64_t kShopBodyLimit = 4ull * 1024 * 1024;

// "https://{host}/shop/" for the family's hosts (its bare domain is served by "play."), none for
// every other server.
std::optional<std::string> web_shop_address(std::string_view server_url);

struct ShopAnswer {
  std::optional<std::uint64_t> mushrooms;
  std::optional<std::uint64_t> hourglasses;
  std::string message;
  bool success = false;
  bool needs_login = false;
  bool operator==(const ShopAnswer&) const = default;
};

struct ShopError {
  enum class Kind : std::uint8_t { NoAnswer, LoginRefused, NoConnection };
  Kind kind = Kind::NoAnswer;
  std::string detail;  // NoAnswer: the HTTP client's error
  std::string to_string() const;
};

ShopAnswer judge_shop_answer(int status, std::string_view body);
std::optional<std::uint64_t> json_count(const nlohmann::ordered_json& value);
std::optional<std::uint64_t> currency_amount(const nlohmann::ordered_json& value, std::string_view name);
// Trimmed, cut to 160 characters with "..." after; control characters written as \u{..}.
std::string shorten_text(std::string_view text);

// One character's connection: its own cookies over a client with the game requests' settings.
// Copies share the client and the cookies, and may be used from several threads at once.
class ShopConnection {
 public:
  // `address`: what `web_shop_address` gave; `options`: the game client's settings (proxy, agent).
  static std::expected<ShopConnection, ShopError> open(std::string_view address,
                                                       http::HttpClientOptions options);

  std::expected<ShopPage, ShopError> load_page(std::string_view user, std::string_view password,
                                               std::stop_token stop = {}) const;
  std::expected<ShopAnswer, ShopError> perform(const ShopOffer& offer, std::string_view user,
                                               std::string_view password, std::stop_token stop = {}) const;
  std::expected<ShopAnswer, ShopError> currencies(std::string_view user, std::string_view password,
                                                  std::stop_token stop = {}) const;

  const std::string& address() const;

 private:
  struct Shared;
  explicit ShopConnection(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  std::expected<http::HttpResponse, ShopError> exchange(http::HttpRequest request,
                                                        std::stop_token stop) const;
  std::expected<ShopPage, ShopError> fetch_page(std::stop_token stop) const;
  std::expected<ShopPage, ShopError> login(std::string_view user, std::string_view password,
                                           std::stop_token stop) const;
  std::expected<ShopAnswer, ShopError> post_action(const ShopOffer& offer, std::stop_token stop) const;
  std::expected<ShopAnswer, ShopError> fetch_currencies(std::stop_token stop) const;

  std::shared_ptr<Shared> shared_;
};

}  // namespace tovik_sf_core::server::shop
