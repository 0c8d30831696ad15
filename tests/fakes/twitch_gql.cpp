#include "tests/fakes/twitch_gql.hpp"

#include <fmt/format.h>

namespace tovik_sf_fake {

namespace {
const std::vector<std::string> kTwitchGqlHosts = {"gql.twitch.tv"};
}  // namespace

FakeTwitchGql::FakeTwitchGql(const tovik_sf_test::TestCa& ca) : server_(ca, kTwitchGqlHosts) {
  server_.on("POST", "/gql", [this](const httplib::Request&, httplib::Response& response) {
    Answer answer{200, offline()};
    {
      std::lock_guard lock(mutex_);
      if (!answers_.empty()) {
        answer = answers_.front();
        if (answers_.size() > 1) answers_.pop_front();
      }
    }
    response.status = answer.status;
    response.set_content(answer.body, "application/json");
  });
}

void FakeTwitchGql::script(std::deque<Answer> answers) {
  std::lock_guard lock(mutex_);
  answers_ = std::move(answers);
}

tovik_sf_lib::context::OutsideAddresses FakeTwitchGql::addresses() const {
  tovik_sf_lib::context::OutsideAddresses addresses;
  const auto mapped = tovik_sf_test::loopback_client_options(server_, kTwitchGqlHosts);
  addresses.adjust_http = [mapped](tovik_sf_core::http::HttpClientOptions& options) {
    options.connect_to = mapped.connect_to;
    options.extra_ca_file = mapped.extra_ca_file;
    options.only_extra_ca = mapped.only_extra_ca;
    options.proxy.reset();
  };
  return addresses;
}

std::string FakeTwitchGql::offline() {
  return R"({"data":{"user":{"stream":null}}})";
}

std::string FakeTwitchGql::live(const std::string& title, long viewers) {
  return fmt::format(
      R"({{"data":{{"user":{{"stream":{{"id":"1","title":"{}","viewersCount":{},"createdAt":"2026-12-17T10:00:00Z","game":{{"displayName":"Shakes & Fidget"}}}}}}}}}})",
      title, viewers);
}

}  // namespace tovik_sf_fake
