#include "tests/fakes/web_shop.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace tovik_sf_fake {

FakeWebShop::FakeWebShop(const tovik_sf_test::TestCa& ca, std::vector<std::string> host_names,
                         std::string user, std::string password)
    : hosts_(host_names),
      own_(std::make_unique<tovik_sf_test::LoopbackServer>(ca, host_names)),
      server_(*own_),
      user_(std::move(user)),
      password_(std::move(password)) {
  mount();
}

FakeWebShop::FakeWebShop(tovik_sf_test::LoopbackServer& shared, std::string user, std::string password)
    : server_(shared), user_(std::move(user)), password_(std::move(password)) {
  mount();
}

void FakeWebShop::mount() {
  auto pop = [this](std::deque<ShopAjax>& queue) -> std::optional<ShopAjax> {
    std::lock_guard lock(mutex_);
    if (queue.empty()) return std::nullopt;
    auto next = queue.front();
    queue.pop_front();
    return next;
  };
  auto answer = [this](const httplib::Request& request, httplib::Response& response, const ShopAjax& a) {
    if (a.stall) return server_.stall()(request, response);
    response.status = a.status;
    if (a.redirect) {
      response.status = a.status == 200 ? 307 : a.status;
      response.set_header("Location", *a.redirect);
    }
    response.set_content(a.body, a.body.starts_with("{") ? "application/json" : "text/html");
  };
  server_.on("GET", "/shop/", [=, this](const httplib::Request& request, httplib::Response& response) {
    if (auto scripted = pop(pages_)) return answer(request, response, *scripted);
    response.set_content(page(logged_in(request)), "text/html");
  });
  server_.on("POST", "/shop/", [=, this](const httplib::Request& request, httplib::Response& response) {
    if (auto scripted = pop(pages_)) return answer(request, response, *scripted);
    const bool ok = !refuse_ && request.get_param_value("login") == user_ &&
                    request.get_param_value("password") == password_;
    if (!ok) return response.set_content(page(false), "text/html");
    std::lock_guard lock(mutex_);
    const auto session = fmt::format("s{}", next_session_++);
    sessions_.push_back(session);
    response.set_header("Set-Cookie", "shopsession=" + session + "; Path=/; Secure; HttpOnly");
    response.set_content("<div id=\"mainContent\">" + offers_ + "</div>", "text/html");
  });
  server_.on(
      "POST", "/shop/ajax.php", [=, this](const httplib::Request& request, httplib::Response& response) {
        if (auto scripted = pop(ajax_)) return answer(request, response, *scripted);
        if (!logged_in(request))
          return response.set_content(R"({"status":"error","message":"Session expired"})",
                                      "application/json");
        std::lock_guard lock(mutex_);
        // A gift costs nothing; the shop pays it out in the game, which the fake leaves alone.
        if (request.get_param_value("action") == "claim_gift")
          return response.set_content(
              fmt::format(R"({{"status":"success","message":"Gift claimed","player":{{"mushroom":{}}}}})",
                          balance()),
              "application/json");
        // An elixir costs 270, a package of ten hourglasses 250.
        const bool elixir = request.get_param_value("action") == "buy_elixir";
        const std::uint32_t price = elixir ? 270 : 250;
        if (take_purse_) {
          take_purse_(std::min(price, read_purse_()));
        } else if (mushrooms >= price) {
          mushrooms -= price;
        }
        if (!elixir) hourglasses += 10;
        response.set_content(
            fmt::format(
                R"({{"status":"success","message":"Bought","player":{{"mushroom":{},"hourglass":{}}}}})",
                balance(), hourglasses),
            "application/json");
      });
  server_.on(
      "GET", "/shop/ajax.php", [=, this](const httplib::Request& request, httplib::Response& response) {
        if (auto scripted = pop(currencies_)) return answer(request, response, *scripted);
        if (!logged_in(request)) {
          response.status = 401;
          return response.set_content(R"({"status":"error","message":"unauthorized"})", "application/json");
        }
        std::lock_guard lock(mutex_);
        response.set_content(
            fmt::format(
                R"({{"status":"success","currencies":{{"mushroom":{{"value":"{}"}},"hourglass":{}}}}})",
                balance(), hourglasses),
            "application/json");
      });
}

tovik_sf_core::http::HttpClientOptions FakeWebShop::client_options() const {
  tovik_sf_core::http::HttpClientOptions options;
  for (const auto& host : hosts_)
    options.connect_to.push_back({host, 443, "127.0.0.1", server_.port()});
  options.extra_ca_file = server_.ca_file();
  options.only_extra_ca = true;
  return options;
}

void FakeWebShop::set_offers(std::string html) {
  std::lock_guard lock(mutex_);
  offers_ = std::move(html);
}

void FakeWebShop::script_ajax(ShopAjax answer) {
  std::lock_guard lock(mutex_);
  ajax_.push_back(std::move(answer));
}

void FakeWebShop::script_currencies(ShopAjax answer) {
  std::lock_guard lock(mutex_);
  currencies_.push_back(std::move(answer));
}

void FakeWebShop::script_page(ShopAjax answer) {
  std::lock_guard lock(mutex_);
  pages_.push_back(std::move(answer));
}

void FakeWebShop::use_purse(std::function<std::uint32_t()> read, std::function<void(std::uint32_t)> take) {
  std::lock_guard lock(mutex_);
  read_purse_ = std::move(read);
  take_purse_ = std::move(take);
}

std::uint32_t FakeWebShop::balance() const {
  return read_purse_ ? read_purse_() : mushrooms;
}

void FakeWebShop::forget_logins() {
  std::lock_guard lock(mutex_);
  sessions_.clear();
}

void FakeWebShop::refuse_logins(bool refuse) {
  std::lock_guard lock(mutex_);
  refuse_ = refuse;
}

bool FakeWebShop::logged_in(const httplib::Request& request) const {
  const auto cookie = request.get_header_value("Cookie");
  std::lock_guard lock(mutex_);
  return std::any_of(sessions_.begin(), sessions_.end(),
                     [&](const auto& s) { return cookie.find("shopsession=" + s) != std::string::npos; });
}

std::string FakeWebShop::page(bool logged_in) const {
  std::lock_guard lock(mutex_);
  if (!logged_in) return "<html><body><form id=\"loginForm\"></form>" + offers_ + "</body></html>";
  return "<html><body><div id=\"mainContent\">" + offers_ + "</div></body></html>";
}

std::vector<std::string> FakeWebShop::log() const {
  std::vector<std::string> lines;
  for (const auto& request : server_.requests()) {
    if (!request.path.starts_with("/shop/")) continue;  // the game's own requests on a shared server
    std::string line = request.method + " " + request.path;
    if (!request.query.empty()) line += "?" + request.query;
    if (!request.body.empty()) line += " " + request.body;
    lines.push_back(line);
  }
  return lines;
}

}  // namespace tovik_sf_fake
