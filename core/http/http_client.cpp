#include "core/http/http_client.hpp"

#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <mutex>
#include <vector>

#include <curl/curl.h>
#include <fmt/format.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "core/misc.hpp"
#include "core/server_url.hpp"

namespace tovik_sf_core::http {
namespace {

constexpr long kMaxRedirects = 10;
// How long one wait for socket activity lasts at most; a stop request cuts it short.
constexpr int kPollMilliseconds = 1000;

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// A control character other than TAB would let a value end the header line and start another.
bool http_client_has_control_character(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 32 && byte != '\t') || byte == 127) return true;
  }
  return false;
}

bool valid_header_name(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 32 || byte >= 127 || c == ':') return false;
  }
  return true;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() &&
         (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

bool append(Slist& list, const std::string& line) {
  curl_slist* longer = curl_slist_append(list.get(), line.c_str());
  if (longer == nullptr) return false;
  (void)list.release();
  list.reset(longer);
  return true;
}

// What the callbacks of one transfer write into. No exception may leave a callback.
struct TransferState {
  std::stop_token stop;
  HttpResponse response;
  bool head_received = false;
  std::size_t max_body_bytes = 0;
  bool body_too_large = false;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  auto* state = static_cast<TransferState*>(user);
  if (state->response.body.size() + size * count > state->max_body_bytes) {
    state->body_too_large = true;
    return 0;
  }
  try {
    state->response.body.append(data, size * count);
  } catch (...) {
    return 0;  // ends the transfer with a write error
  }
  return size * count;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  auto* state = static_cast<TransferState*>(user);
  const std::string_view line(data, size * count);
  try {
    // Each answer of a redirect chain (and an interim 100) starts with its status line: only the
    // last answer's headers are kept.
    if (line.starts_with("HTTP/")) {
      state->head_received = true;
      state->response.headers.clear();
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
      state->response.headers.push_back(
          Header{std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1)))});
    }
  } catch (...) {
    return 0;
  }
  return size * count;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept {
  auto* state = static_cast<TransferState*>(user);
  return state->stop.stop_requested() ? 1 : 0;
}

HttpErrorKind kind_of(CURLcode code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return HttpErrorKind::Timeout;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
      return HttpErrorKind::Connect;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_PROXY:
      return HttpErrorKind::Proxy;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_USE_SSL_FAILED:
      return HttpErrorKind::Tls;
    default:
      return HttpErrorKind::Other;
  }
}

HttpError cancelled() {
  return HttpError{HttpErrorKind::Cancelled, "the request was stopped"};
}

// libcurl gives the connect time only once the whole connection, TLS included, is up, and none for
// a reused one (only the moment the request went out); the local port is there as soon as the TCP
// connect is done.
HttpStage stage_of(CURL* easy) {
  curl_off_t connected = 0;
  curl_off_t handshaken = 0;
  curl_off_t sending = 0;
  long local_port = 0;
  curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connected);
  curl_easy_getinfo(easy, CURLINFO_APPCONNECT_TIME_T, &handshaken);
  curl_easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &sending);
  curl_easy_getinfo(easy, CURLINFO_LOCAL_PORT, &local_port);
  if (sending > 0 || handshaken > 0) return HttpStage::Exchange;
  return connected > 0 || local_port != 0 ? HttpStage::Handshake : HttpStage::Connecting;
}

}  // namespace

std::optional<std::string> find_header(const Headers& headers, std::string_view name) {
  for (const auto& header : headers) {
    if (equal_ignoring_case(header.name, name)) return header.value;
  }
  return std::nullopt;
}

std::string form_encode(const std::vector<std::pair<std::string, std::string>>& fields) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  std::string out;
  const auto encode = [&](std::string_view text) {
    for (const char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      if (std::isalnum(byte) || c == '*' || c == '-' || c == '.' || c == '_') {
        out += c;
      } else if (c == ' ') {
        out += '+';
      } else {
        out += '%';
        out += kHex[byte >> 4];
        out += kHex[byte & 0x0f];
      }
    }
  };
  for (const auto& [name, value] : fields) {
    if (!out.empty()) out += '&';
    encode(name);
    out += '=';
    encode(value);
  }
  return out;
}

HttpRequest form_post(std::string url, const std::vector<std::pair<std::string, std::string>>& fields) {
  HttpRequest request;
  request.method = Method::Post;
  request.url = std::move(url);
  request.headers.push_back({"content-type", "application/x-www-form-urlencoded"});
  request.body = form_encode(fields);
  return request;
}

std::string_view reason_phrase(int status) {
  static constexpr std::pair<int, std::string_view> kReasons[] = {
      {100, "Continue"},
      {101, "Switching Protocols"},
      {102, "Processing"},
      {103, "Early Hints"},
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {203, "Non Authoritative Information"},
      {204, "No Content"},
      {205, "Reset Content"},
      {206, "Partial Content"},
      {207, "Multi-Status"},
      {208, "Already Reported"},
      {226, "IM Used"},
      {300, "Multiple Choices"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {305, "Use Proxy"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {402, "Payment Required"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {411, "Length Required"},
      {412, "Precondition Failed"},
      {413, "Payload Too Large"},
      {414, "URI Too Long"},
      {415, "Unsupported Media Type"},
      {416, "Range Not Satisfiable"},
      {417, "Expectation Failed"},
      {418, "I'm a teapot"},
      {421, "Misdirected Request"},
      {422, "Unprocessable Entity"},
      {423, "Locked"},
      {424, "Failed Dependency"},
      {425, "Too Early"},
      {426, "Upgrade Required"},
      {428, "Precondition Required"},
      {429, "Too Many Requests"},
      {431, "Request Header Fields Too Large"},
      {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"},
      {506, "Variant Also Negotiates"},
      {507, "Insufficient Storage"},
      {508, "Loop Detected"},
      {510, "Not Extended"},
      {511, "Network Authentication Required"},
  };
  for (const auto& [code, reason] : kReasons) {
    if (code == status) return reason;
  }
  return {};
}

std::string_view kind_name(HttpErrorKind kind) {
  switch (kind) {
    case HttpErrorKind::Cancelled:
      return "cancelled";
    case HttpErrorKind::Timeout:
      return "timeout";
    case HttpErrorKind::Connect:
      return "connect";
    case HttpErrorKind::Tls:
      return "tls";
    case HttpErrorKind::Proxy:
      return "proxy";
    case HttpErrorKind::Other:
      break;
  }
  return "other";
}

struct HttpClient::Impl {
  explicit Impl(HttpClientOptions client_options) : options(std::move(client_options)) {
    share = curl_share_init();
    if (share == nullptr) return;
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Impl::lock);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Impl::unlock);
    curl_share_setopt(share, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }

  ~Impl() {
    for (CURLM* multi : idle_multis)
      curl_multi_cleanup(multi);
    if (share != nullptr) curl_share_cleanup(share);
  }

  // A multi handle for one transfer: a thread takes one and gives it back when the transfer is
  // done, so transfers running at once never share one and the next finds one ready (making and
  // ending one per request cost a wake-up socket pair each time).
  CURLM* take_multi() {
    {
      std::lock_guard lock(multis_mutex);
      if (!idle_multis.empty()) {
        CURLM* multi = idle_multis.back();
        idle_multis.pop_back();
        return multi;
      }
    }
    return curl_multi_init();
  }

  void give_back(CURLM* multi) {
    try {
      std::lock_guard lock(multis_mutex);
      idle_multis.push_back(multi);
    } catch (...) {
      curl_multi_cleanup(multi);
    }
  }

  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) noexcept {
    static_cast<Impl*>(user)->locks[static_cast<std::size_t>(data) % CURL_LOCK_DATA_LAST].lock();
  }

  static void unlock(CURL*, curl_lock_data data, void* user) noexcept {
    static_cast<Impl*>(user)->locks[static_cast<std::size_t>(data) % CURL_LOCK_DATA_LAST].unlock();
  }

  // Adds the extra authorities to the store libcurl built from the system's certificates.
  static CURLcode add_extra_ca(CURL*, void* ssl_ctx, void* user) noexcept {
    const auto* impl = static_cast<const Impl*>(user);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
    if (store == nullptr) return CURLE_SSL_CACERT_BADFILE;
    const std::string path = impl->options.extra_ca_file->string();
    return X509_STORE_load_file(store, path.c_str()) == 1 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
  }

  HttpClientOptions options;
  std::atomic<std::uint64_t> connections_opened = 0;
  CURLSH* share = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
  std::mutex multis_mutex;
  std::vector<CURLM*> idle_multis;
};

HttpClient::HttpClient(HttpClientOptions options) {
  global_init();
  impl_ = std::make_unique<Impl>(std::move(options));
}

HttpClient::~HttpClient() = default;
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;

const HttpClientOptions& HttpClient::options() const {
  return impl_->options;
}

std::uint64_t HttpClient::connections_opened() const {
  return impl_->connections_opened.load(std::memory_order_relaxed);
}

namespace {

// Headers that carry a session, a token or a login: they never follow a redirect to another host.
bool carries_credential(std::string_view name) {
  const std::string lower = ascii_lower(name);
  for (const std::string_view part : {"auth", "cookie", "session", "token", "password", "crypto", "bearer"}) {
    if (lower.find(part) != std::string::npos) return true;
  }
  return false;
}

std::uint16_t port_of(const Url& url) {
  if (url.port) return *url.port;
  return url.scheme == "https" ? 443 : 80;
}

bool is_redirect_status(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool same_origin(const Url& here, const Url& there) {
  return here.host && there.host && ascii_lower(*here.host) == ascii_lower(*there.host) &&
         port_of(here) == port_of(there);
}

// The request for the next hop of a redirect, or why it is not made.
std::expected<HttpRequest, HttpError> redirected(const HttpRequest& from, int status, const std::string& to) {
  const auto here = Url::parse(from.url);
  const auto there = Url::parse(to);
  if (!here || !there || !there->host)
    return std::unexpected(HttpError{HttpErrorKind::Other, "the answer redirects to no valid address"});
  if (here->scheme == "https" && there->scheme != "https")
    return std::unexpected(HttpError{HttpErrorKind::Other,
                                     fmt::format("a redirect from https to {} was refused", there->scheme)});
  HttpRequest next;
  next.url = to;
  next.method = from.method;
  next.body = from.body;
  // As browsers do: 303 always, and 301 or 302 after a POST, go on as a GET without the body.
  if (status == 303 || ((status == 301 || status == 302) && from.method == Method::Post)) {
    next.method = Method::Get;
    next.body.clear();
  }
  next.same_host_redirects_only = from.same_host_redirects_only;
  const bool stays = same_origin(*here, *there);
  for (const auto& header : from.headers) {
    if (!stays && carries_credential(header.name)) continue;
    if (next.method == Method::Get && from.method != Method::Get &&
        equal_ignoring_case(header.name, "content-type"))
      continue;
    next.headers.push_back(header);
  }
  return next;
}

}  // namespace

std::expected<HttpResponse, HttpError> HttpClient::send(const HttpRequest& request,
                                                        std::stop_token stop) const {
  return send_hops(request, std::move(stop), false);
}

std::expected<HttpResponse, HttpError> HttpClient::send_answer(const HttpRequest& request,
                                                               std::stop_token stop) const {
  return send_hops(request, std::move(stop), true);
}

std::expected<HttpResponse, HttpError> HttpClient::send_hops(const HttpRequest& request, std::stop_token stop,
                                                             bool keep_cut_body) const {
  // The defaults join the request's own headers once, so the redirect rule sees them all.
  HttpRequest current = request;
  for (const auto& header : impl_->options.default_headers) {
    if (!find_header(current.headers, header.name)) current.headers.push_back(header);
  }
  for (long hop = 0;; ++hop) {
    std::string location;
    auto answer = send_once(current, stop, location);
    if (answer && answer->body_error) {
      if (!keep_cut_body) return std::unexpected(std::move(*answer->body_error));
      return answer;
    }
    if (!answer || !impl_->options.follow_redirects || location.empty() ||
        !is_redirect_status(answer->status))
      return answer;
    if (current.same_host_redirects_only) {
      const auto here = Url::parse(current.url);
      const auto there = Url::parse(location);
      if (!here || !there || !same_origin(*here, *there)) return answer;
    }
    if (hop >= kMaxRedirects)
      return std::unexpected(
          HttpError{HttpErrorKind::Other, fmt::format("more than {} redirects", kMaxRedirects), 0, true});
    auto next = redirected(current, answer->status, location);
    if (!next) return std::unexpected(next.error());
    current = std::move(*next);
  }
}

std::expected<HttpResponse, HttpError> HttpClient::send_once(const HttpRequest& request, std::stop_token stop,
                                                             std::string& location) const {
  if (stop.stop_requested()) return std::unexpected(cancelled());
  const HttpClientOptions& options = impl_->options;
  if (impl_->share == nullptr)
    return std::unexpected(HttpError{HttpErrorKind::Other, "libcurl failed to start"});

  // Headers: the request's own, then the defaults it does not override.
  Slist header_list;
  bool lists_ok = append(header_list, "Expect:");  // no 100-continue round trip before a body
  const auto add_header = [&](const Header& header) -> std::optional<HttpError> {
    if (!valid_header_name(header.name) || http_client_has_control_character(header.value)) {
      return HttpError{HttpErrorKind::Other, fmt::format("the header {:?} is not valid", header.name)};
    }
    // "Name;" is libcurl's way to send a header with an empty value ("Name:" would remove it).
    lists_ok = lists_ok && append(header_list, header.value.empty() ? header.name + ";"
                                                                    : header.name + ": " + header.value);
    return std::nullopt;
  };
  for (const auto& header : request.headers) {
    if (auto error = add_header(header)) return std::unexpected(*error);
  }
  if (http_client_has_control_character(options.user_agent)) {
    return std::unexpected(HttpError{HttpErrorKind::Other, "the user agent is not valid"});
  }
  Slist connect_to;
  for (const auto& mapping : options.connect_to) {
    lists_ok = lists_ok && append(connect_to, fmt::format("{}:{}:{}:{}", mapping.host, mapping.port,
                                                          mapping.to_host, mapping.to_port));
  }
  if (!lists_ok) return std::unexpected(HttpError{HttpErrorKind::Other, "out of memory"});

  // One easy handle per request inside a multi handle of the client's, so that a stop request can
  // wake the wait for the sockets at once; connections, DNS and TLS sessions come from the share.
  struct Handles {
    Impl& impl;
    CURLM* multi = impl.take_multi();
    CURL* easy = curl_easy_init();
    bool added = false;
    ~Handles() {
      if (added) curl_multi_remove_handle(multi, easy);
      if (easy != nullptr) curl_easy_cleanup(easy);
      if (multi != nullptr) impl.give_back(multi);
    }
  } handles{*impl_};
  if (handles.multi == nullptr || handles.easy == nullptr) {
    return std::unexpected(HttpError{HttpErrorKind::Other, "libcurl failed to start a transfer"});
  }
  CURL* easy = handles.easy;
  TransferState state{stop, {}};
  state.max_body_bytes = options.max_body_bytes;
  std::array<char, CURL_ERROR_SIZE> error_buffer{};

  curl_easy_setopt(easy, CURLOPT_SHARE, impl_->share);
  curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_buffer.data());
  curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
  // libcurl's connect phase takes the TLS handshake in; the TCP connect alone is timed below, so a
  // server that accepts and stays silent is given the whole request time.
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.request_timeout.count()));
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(options.request_timeout.count()));
  // Redirects are followed by `send`, which decides what goes to the next host.
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  if (!options.user_agent.empty()) curl_easy_setopt(easy, CURLOPT_USERAGENT, options.user_agent.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, header_list.get());
  if (options.proxy) {
    curl_easy_setopt(easy, CURLOPT_PROXY, options.proxy->c_str());
    if (options.proxy_user) {
      curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, options.proxy_user->c_str());
      curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD,
                       options.proxy_password ? options.proxy_password->c_str() : "");
      curl_easy_setopt(easy, CURLOPT_PROXYAUTH, CURLAUTH_BASIC);
    }
  } else if (!options.connect_to.empty()) {
    curl_easy_setopt(easy, CURLOPT_PROXY, "");  // mapped hosts are local fakes: no proxy from the environment
  }
  if (connect_to) curl_easy_setopt(easy, CURLOPT_CONNECT_TO, connect_to.get());
  std::string ca_file;
  if (options.extra_ca_file) {
    if (options.only_extra_ca) {
      ca_file = options.extra_ca_file->string();
      curl_easy_setopt(easy, CURLOPT_CAINFO, ca_file.c_str());
      curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    } else {
      curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &Impl::add_extra_ca);
      curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, impl_.get());
    }
  }

  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &state);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &state);
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &on_progress);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &state);

  const auto set_body = [&] {
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
  };
  switch (request.method) {
    case Method::Get:
      curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
      break;
    case Method::Post:
      curl_easy_setopt(easy, CURLOPT_POST, 1L);
      set_body();
      break;
    case Method::Put:
      curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "PUT");
      set_body();
      break;
    case Method::Patch:
      curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "PATCH");
      set_body();
      break;
    case Method::Delete:
      curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "DELETE");
      if (!request.body.empty()) set_body();
      break;
  }

  if (curl_multi_add_handle(handles.multi, easy) != CURLM_OK) {
    return std::unexpected(HttpError{HttpErrorKind::Other, "libcurl failed to start a transfer"});
  }
  handles.added = true;

  std::atomic<bool> stopped = false;
  bool connect_timed_out = false;
  bool connecting = true;
  CURLMcode multi_code = CURLM_OK;
  const auto started = std::chrono::steady_clock::now();
  const auto connect_deadline = started + options.connect_timeout;
  {
    CURLM* multi = handles.multi;
    std::stop_callback wake(stop, [&stopped, multi] {
      stopped = true;
      curl_multi_wakeup(multi);  // thread-safe; a wake-up before the poll makes the poll return at once
    });
    int running = 1;
    while (true) {
      multi_code = curl_multi_perform(multi, &running);
      if (multi_code != CURLM_OK || running == 0 || stopped) break;
      auto wait = std::chrono::milliseconds(kPollMilliseconds);
      // Once connected a transfer never goes back to connecting: libcurl is asked only until then.
      if (connecting) connecting = stage_of(easy) == HttpStage::Connecting;
      if (connecting) {
        const auto left = connect_deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::nanoseconds::zero()) {
          connect_timed_out = true;
          break;
        }
        wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(left));
      }
      multi_code = curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait.count()), nullptr);
      if (multi_code != CURLM_OK) break;
    }
  }

  long new_connections = 0;
  if (curl_easy_getinfo(easy, CURLINFO_NUM_CONNECTS, &new_connections) == CURLE_OK && new_connections > 0) {
    impl_->connections_opened.fetch_add(static_cast<std::uint64_t>(new_connections),
                                        std::memory_order_relaxed);
  }

  CURLcode code = CURLE_OK;
  bool finished = false;
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(handles.multi, &queued)) {
    if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
      code = message->data.result;
      finished = true;
    }
  }
  if (finished && code == CURLE_OK) {
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    char* effective_url = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective_url);
    state.response.status = static_cast<int>(status);
    if (effective_url != nullptr) state.response.effective_url = effective_url;
    char* redirect_url = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &redirect_url) == CURLE_OK && redirect_url != nullptr)
      location = redirect_url;
    return std::move(state.response);
  }
  if (stopped || stop.stop_requested()) return std::unexpected(cancelled());
  if (connect_timed_out) {
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    return std::unexpected(HttpError{
        HttpErrorKind::Timeout, fmt::format("Timeout was reached: no connection after {} ms", waited.count()),
        CURLE_OPERATION_TIMEDOUT, false, 0, HttpStage::Connecting});
  }
  if (!finished) {
    return std::unexpected(
        HttpError{HttpErrorKind::Other, fmt::format("libcurl failed: {}", curl_multi_strerror(multi_code))});
  }
  long head_status = 0;
  if (state.head_received) curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &head_status);
  HttpError error;
  if (state.body_too_large) {
    error = HttpError{HttpErrorKind::Other,
                      fmt::format("the answer is larger than {} bytes", options.max_body_bytes),
                      static_cast<int>(code),
                      state.head_received,
                      static_cast<int>(head_status),
                      HttpStage::Exchange};
  } else {
    std::string message = curl_easy_strerror(code);
    if (error_buffer[0] != '\0') message += fmt::format(": {}", trim(error_buffer.data()));
    error = HttpError{kind_of(code),
                      std::move(message),
                      static_cast<int>(code),
                      state.head_received,
                      static_cast<int>(head_status),
                      stage_of(easy)};
  }
  if (!state.head_received || head_status == 0) return std::unexpected(std::move(error));
  // The head is in: what broke off is the body, kept as far as it came.
  char* effective_url = nullptr;
  curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective_url);
  state.response.status = static_cast<int>(head_status);
  if (effective_url != nullptr) state.response.effective_url = effective_url;
  state.response.body_error = std::move(error);
  return std::move(state.response);
}

}  // namespace tovik_sf_core::http
