#include "tests/fakes/maker_service/maker_service.hpp"

#include "app/context/endpoints.hpp"

namespace tovik_sf_fake {

FakeMakerService::FakeMakerService(const tovik_sf_test::TestCa& ca)
    : server_(ca, {std::string(tovik_sf_lib::context::kMakerServiceHost)}) {
  outbound_.adjust_http = [this](tovik_sf_core::http::HttpClientOptions& options) {
    const auto mapped = tovik_sf_test::loopback_client_options(
        server_, {std::string(tovik_sf_lib::context::kMakerServiceHost)});
    options.connect_to = mapped.connect_to;
    options.extra_ca_file = mapped.extra_ca_file;
    options.only_extra_ca = mapped.only_extra_ca;
    options.proxy.reset();
  };
}

void FakeMakerService::answer(const std::string& method, const std::string& path, nlohmann::json body,
                              int status) {
  answer_text(method, path, body.dump(), status);
}

void FakeMakerService::answer_text(const std::string& method, const std::string& path, std::string body,
                                   int status, std::string content_type) {
  script_route(method, path, Scripted{std::move(body), status, std::move(content_type)});
}

void FakeMakerService::answer_cut(const std::string& method, const std::string& path, int status,
                                  std::string first_bytes) {
  script_route(method, path, Scripted{std::move(first_bytes), status, "application/json", true});
}

void FakeMakerService::script_route(const std::string& method, const std::string& path, Scripted scripted) {
  const std::string key = method + " " + path;
  {
    std::lock_guard lock(script_->lock);
    const bool known = script_->by_route.contains(key);
    script_->by_route[key] = std::move(scripted);
    if (known) return;
  }
  server_.on(method, path, [script = script_, key](const httplib::Request&, httplib::Response& r) {
    std::lock_guard lock(script->lock);
    const auto& answer = script->by_route.at(key);
    r.status = answer.status;
    if (!answer.cut) {
      r.set_content(answer.body, answer.content_type);
      return;
    }
    r.set_content_provider(answer.body.size() + 100, answer.content_type,
                           [body = answer.body](std::size_t, std::size_t, httplib::DataSink& sink) {
                             sink.write(body.data(), body.size());
                             return false;  // the connection ends before the promised length
                           });
  });
}

void FakeMakerService::scrapbook_pool(std::vector<std::string> pages, int status) {
  server_.on("POST", "/api/scrapbook/pool",
             [pages = std::move(pages), status](const httplib::Request& request, httplib::Response& r) {
               const auto body = nlohmann::json::parse(request.body, nullptr, false);
               std::uint64_t page = 0;
               if (body.is_object() && body.contains("offset") && body["offset"].is_number_unsigned())
                 page = body["offset"].get<std::uint64_t>() / 2000;
               r.status = status;
               r.set_content(page < pages.size() ? pages[page] : std::string(R"({"players":[]})"),
                             "application/json");
             });
}

void FakeMakerService::scrapbook_submit(std::string body, int status) {
  answer_text("POST", "/api/scrapbook/submit", std::move(body), status);
}

void FakeMakerService::account(std::string email, std::string password, std::string token) {
  const auto bearer = "Bearer " + token;
  server_.on("POST", "/api/auth/login",
             [email, password, token](const httplib::Request& request, httplib::Response& r) {
               const auto body = nlohmann::json::parse(request.body, nullptr, false);
               const bool known = body.is_object() && body.value("email", "") == email &&
                                  body.value("password", "") == password;
               r.status = known ? 200 : 401;
               const auto answer = known ? nlohmann::json{{"token", token},
                                                          {"user",
                                                           {{"id", 7},
                                                            {"email", email},
                                                            {"display_name", nullptr},
                                                            {"avatar", nullptr}}}}
                                         : nlohmann::json{{"error", "Wrong e-mail or password"}};
               r.set_content(answer.dump(), "application/json");
             });
  const auto signed_in = [bearer](const httplib::Request& request, httplib::Response& r,
                                  nlohmann::json answer) {
    const bool bears = request.get_header_value("Authorization") == bearer;
    r.status = bears ? 200 : 401;
    r.set_content(bears ? answer.dump() : R"({"error":"Sign in first"})", "application/json");
  };
  server_.on("GET", "/api/auth/me",
             [signed_in, email](const httplib::Request& request, httplib::Response& r) {
               signed_in(request, r,
                         {{"user",
                           {{"email", email},
                            {"display_name", "Ann"},
                            {"email_verified", true},
                            {"provider", "password"},
                            {"has_password", true}}},
                          {"mail_configured", true}});
             });
  server_.on("GET", "/api/roles/me", [signed_in](const httplib::Request& request, httplib::Response& r) {
    signed_in(request, r,
              {{"role", "user"}, {"is_moderator", false}, {"is_admin", false}, {"is_banned", false}});
  });
}

void FakeMakerService::release_feed(const std::string& version, const std::string& notes) {
  const nlohmann::json feed = {
      {"version", version},
      {"notes", notes},
      {"pub_date", "2026-01-31T09:05:00Z"},
      {"platforms",
       {{"linux-x86_64", {{"url", "https://tovik-sf.app/download/tovik-sf"}, {"signature", "unsigned"}}}}}};
  answer("GET", "/update/bin.json", feed);
  answer("GET", "/update.json", feed);
}

std::vector<tovik_sf_test::RecordedRequest> FakeMakerService::requests_to(const std::string& method,
                                                                          const std::string& path) const {
  std::vector<tovik_sf_test::RecordedRequest> found;
  for (auto& request : server_.requests())
    if (request.method == method && request.path == path) found.push_back(std::move(request));
  return found;
}

std::vector<std::string> FakeMakerService::body_keys(const tovik_sf_test::RecordedRequest& request) {
  std::vector<std::string> keys;
  const auto value = nlohmann::ordered_json::parse(request.body, nullptr, false);
  if (!value.is_object()) return keys;
  for (const auto& [key, ignored] : value.items())
    keys.push_back(key);
  return keys;
}

}  // namespace tovik_sf_fake
