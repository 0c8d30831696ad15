#pragma once
// The one HTTP client of the program: a thin wrapper over libcurl. A client keeps its connections,
// DNS answers and TLS sessions for reuse and may be used from several threads at once; each request
// can be stopped through its stop token, which ends the transfer at once.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovik_sf_core::http {

// The TCP connection (with the name lookup before it) to the server or the proxy.
constexpr std::chrono::milliseconds kConnectTimeout = std::chrono::seconds(15);
// The whole request, from sending to the end of the body; a TLS or proxy handshake counts here.
constexpr std::chrono::milliseconds kRequestTimeout = std::chrono::seconds(30);
constexpr std::size_t kDefaultMaxBodyBytes = std::size_t{32} << 20;

struct Header {
  std::string name;
  std::string value;
  bool operator==(const Header&) const = default;
};
using Headers = std::vector<Header>;

// The value of the first header of that name (names compare without case), or nothing.
std::optional<std::string> find_header(const Headers& headers, std::string_view name);

// Test hook: connections meant for host:port go to to_host:to_port instead, while the URL, the
// Host header, the TLS server name and the certificate check keep the original host.
struct HostMapping {
  std::string host;
  std::uint16_t port = 443;
  std::string to_host = "127.0.0.1";
  std::uint16_t to_port = 0;
};

struct HttpClientOptions {
  // Empty sends no user-agent header.
  std::string user_agent;
  // Added to every request; a request's own header of the same name wins.
  Headers default_headers;
  // A request that has no TCP connection after `connect_timeout`, or no whole answer after
  // `request_timeout` (both counted from its start), fails with `HttpErrorKind::Timeout`; the
  // error's stage tells which of the two it was.
  std::chrono::milliseconds connect_timeout = kConnectTimeout;
  std::chrono::milliseconds request_timeout = kRequestTimeout;
  // Proxy URL ("http://host:port", "socks5h://host:port" ...). None leaves libcurl's own choice
  // (the proxy environment variables), except that a client with `connect_to` mappings always
  // connects directly.
  std::optional<std::string> proxy;
  // Credentials for the proxy (basic for an HTTP proxy, user/password for SOCKS5); used only with
  // `proxy`. A missing password with a user is the empty password.
  std::optional<std::string> proxy_user;
  std::optional<std::string> proxy_password;
  bool follow_redirects = true;
  // The most decoded body bytes an answer may have; a longer one fails with "the answer is larger
  // than {} bytes" as soon as it passes the mark.
  std::size_t max_body_bytes = kDefaultMaxBodyBytes;
  std::vector<HostMapping> connect_to;
  // A PEM file of further certificate authorities to trust: next to the system's store, or in its
  // place when `only_extra_ca` is set.
  std::optional<std::filesystem::path> extra_ca_file;
  bool only_extra_ca = false;
};

enum class Method { Get, Post, Put, Patch, Delete };

struct HttpRequest {
  Method method = Method::Get;
  std::string url;
  Headers headers;
  std::string body;
  // A redirect to another host or port is not followed: it comes back as the answer, so nothing of
  // this request (its headers, the user agent) reaches a host it was not meant for.
  bool same_host_redirects_only = false;
};

// A form POST: the fields encoded as application/x-www-form-urlencoded, with that content type.
HttpRequest form_post(std::string url, const std::vector<std::pair<std::string, std::string>>& fields);

// The form encoding of the fields: name=value pairs joined by "&", spaces as "+", every byte but
// letters, digits and "*-._" as %XX.
std::string form_encode(const std::vector<std::pair<std::string, std::string>>& fields);

enum class HttpErrorKind {
  Cancelled,  // the request's stop token was triggered
  Timeout,    // the connect or the request time-out passed
  Connect,    // the host name did not resolve or the connection was refused
  Tls,        // the TLS handshake or the certificate check failed
  Proxy,      // the proxy failed or refused
  Other,
};

// How far a transfer had got when it failed, as libcurl reports it.
enum class HttpStage {
  Connecting,  // no TCP connection to the server (or the proxy) yet
  Handshake,   // connected, but the TLS or proxy handshake had not finished
  Exchange,    // the connection was ready: the request was on its way or answered
};

struct HttpError {
  HttpErrorKind kind = HttpErrorKind::Other;
  // For logs: names the failure and the host, never a query, a header value or a credential.
  std::string message;
  // libcurl's result code (0 for failures found before the transfer started).
  int curl_code = 0;
  // Whether the status line of an answer had arrived, so a late body can be told from a late head.
  bool head_received = false;
  // That answer's status when its head had arrived, else 0.
  int status = 0;
  HttpStage stage = HttpStage::Connecting;
};

struct HttpResponse {
  int status = 0;
  // Headers of the final answer (after redirects), in the order received.
  Headers headers;
  // The body, decompressed when the server sent it compressed.
  std::string body;
  // The URL of the final answer.
  std::string effective_url;
  // Only from `send_answer`: why the body broke off after the head had come (a failed or stalled
  // connection, the body cap); `body` then holds what had come.
  std::optional<HttpError> body_error;
};

std::string_view kind_name(HttpErrorKind kind);

// The standard reason phrase of an HTTP status ("Not Found" for 404), empty for a status without one.
std::string_view reason_phrase(int status);

class HttpClient {
 public:
  explicit HttpClient(HttpClientOptions options = {});
  ~HttpClient();
  HttpClient(HttpClient&&) noexcept;
  HttpClient& operator=(HttpClient&&) noexcept;
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  const HttpClientOptions& options() const;

  // Connections this client has opened so far (each HTTPS one is a TLS handshake); reused
  // connections do not count.
  std::uint64_t connections_opened() const;

  // Sends the request and waits for its answer. Every status the server sends is an answer; only a
  // failure to get one is an error.
  // With `follow_redirects`, redirects are followed here, at most ten: never from https to http,
  // and a header carrying a session, a token or a login goes to the first host only (the request's
  // `same_host_redirects_only` keeps the whole request on its host).
  // A body that breaks off after the head is an error here, as a whole answer is needed.
  std::expected<HttpResponse, HttpError> send(const HttpRequest& request, std::stop_token stop = {}) const;

  // As `send`, for callers that decide by the status: once an answer's head has come it is the
  // answer, and a body that breaks off after it comes back as far as it came, with `body_error`
  // set (and no redirect followed). Only a stop, or a failure before the head, is an error.
  std::expected<HttpResponse, HttpError> send_answer(const HttpRequest& request,
                                                     std::stop_token stop = {}) const;

 private:
  std::expected<HttpResponse, HttpError> send_hops(const HttpRequest& request, std::stop_token stop,
                                                   bool keep_cut_body) const;
  // One transfer; a redirect's target is left in `location`. A body cut after the head comes back
  // with `body_error` set.
  std::expected<HttpResponse, HttpError> send_once(const HttpRequest& request, std::stop_token stop,
                                                   std::string& location) const;

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tovik_sf_core::http
