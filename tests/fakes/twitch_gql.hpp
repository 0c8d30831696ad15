#pragma once
// Twitch's GraphQL endpoint as a TLS loopback fake under its real host name: tests script the
// answers in order (the last one repeats) and read back the queries.

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "app/context/outside_addresses.hpp"
#include "core/http/http_client.hpp"
#include "tests/support/loopback_server.hpp"
#include "tests/support/test_ca.hpp"

namespace tovik_sf_fake {

class FakeTwitchGql {
 public:
  struct Answer {
    int status = 200;
    std::string body;
  };

  explicit FakeTwitchGql(const tovik_sf_test::TestCa& ca);

  void script(std::deque<Answer> answers);
  std::vector<tovik_sf_test::RecordedRequest> requests() const { return server_.requests(); }
  // The address record with the GraphQL host mapped to this fake.
  tovik_sf_lib::context::OutsideAddresses addresses() const;

  // Answers of the stream query.
  static std::string offline();
  static std::string live(const std::string& title, long viewers);

 private:
  tovik_sf_test::LoopbackServer server_;
  mutable std::mutex mutex_;
  std::deque<Answer> answers_;
};

}  // namespace tovik_sf_fake
