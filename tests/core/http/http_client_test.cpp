/*
 * Checks form encoding, the lookup of headers and the answer to a request stopped beforehand, all
 * without a server.
 */
#include "core/http/http_client.hpp"

#include <gtest/gtest.h>

namespace {

using namespace tovik_sf_core::http;

TEST(HttpForm, EncodesFieldsAsBrowsersDo) {
  EXPECT_EQ(form_encode({}), "");
  EXPECT_EQ(form_encode({{"username", "Ann Lee"}, {"password", "a&b=c+d"}}),
            "username=Ann+Lee&password=a%26b%3Dc%2Bd");
  // Only the tilde, the slash and the two UTF-8 bytes of é are escaped, each byte on its own.
  EXPECT_EQ(form_encode({{"k", "*-._~/\xc3\xa9"}}), "k=*-._%7E%2F%C3%A9");
  const auto request = form_post("https://host/login", {{"a", "1"}});
  EXPECT_EQ(request.method, Method::Post);
  EXPECT_EQ(request.body, "a=1");
  EXPECT_EQ(find_header(request.headers, "Content-Type"), "application/x-www-form-urlencoded");
}

TEST(HttpHeaders, FindIgnoresCaseAndTakesTheFirst) {
  const Headers headers{{"Set-Cookie", "a=1"}, {"set-cookie", "b=2"}};
  EXPECT_EQ(find_header(headers, "SET-COOKIE"), "a=1");
  // Names match whole: the ending of Set-Cookie is not enough.
  EXPECT_EQ(find_header(headers, "cookie"), std::nullopt);
}

TEST(HttpClient, StoppedRequestIsCancelledBeforeItStarts) {
  HttpClient client;
  std::stop_source stop;
  stop.request_stop();
  // Nothing listens there; a stopped request must not even try.
  const auto answer = client.send({Method::Get, "http://127.0.0.1:9/", {}, {}}, stop.get_token());
  ASSERT_FALSE(answer);
  // The kind matters, since a failed connection would also be an error.
  EXPECT_EQ(answer.error().kind, HttpErrorKind::Cancelled);
}

}  // namespace
