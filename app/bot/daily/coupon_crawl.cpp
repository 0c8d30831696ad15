#include "app/bot/daily/coupon_crawl.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "app/bot/engine/mod.hpp"
#include "app/bot/registries/log_gate.hpp"
#include "app/context/endpoints.hpp"
#include "app/files/strict_read.hpp"
#include "app/outbound.hpp"
#include "app/web_service/web_client.hpp"
#include "core/http/game_client.hpp"
#include "core/http/http_client.hpp"
#include "core/json/append_string.hpp"
#include "core/json/reader.hpp"
#include "core/json/strict.hpp"
#include "core/log.hpp"
#include "core/misc.hpp"
#include "core/protocol_settings.hpp"
#include "core/session.hpp"
#include "core/utf8.hpp"

namespace tovik_sf_lib::bot::coupon_crawl {

namespace {

namespace http = tovik_sf_core::http;
namespace json = tovik_sf_core::json;

spdlog::logger& crawl_log() {
  static const auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::coupon_crawl");
  return *logger;
}

char crawl_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

bool crawl_starts_lower(std::string_view text, std::size_t at, std::string_view lower_word) {
  if (text.size() - at < lower_word.size()) return false;
  for (std::size_t i = 0; i < lower_word.size(); ++i)
    if (crawl_lower(text[at + i]) != lower_word[i]) return false;
  return true;
}

std::size_t crawl_find_lower(std::string_view text, std::size_t from, std::string_view lower_word) {
  for (std::size_t i = from; i < text.size(); ++i)
    if (crawl_starts_lower(text, i, lower_word)) return i;
  return std::string_view::npos;
}

void crawl_replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (true) {
    const auto found = text.find(from, at);
    if (found == std::string::npos) break;
    out.append(text, at, found - at);
    out += to;
    at = found + from.size();
  }
  out.append(text, at);
  text = std::move(out);
}

// Splits at Unicode white space and at any byte of `also`.
template <typename Fn>
void crawl_split(std::string_view text, std::string_view also, Fn&& piece) {
  std::size_t start = 0, i = 0;
  while (i < text.size()) {
    std::size_t n = tovik_sf_core::white_space_at_start(text.substr(i));
    if (n == 0 && also.find(text[i]) != std::string_view::npos) n = 1;
    if (n == 0) {
      ++i;
      continue;
    }
    if (i > start) piece(text.substr(start, i - start));
    i += n;
    start = i;
  }
  if (start < text.size()) piece(text.substr(start));
}

bool crawl_code_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

bool crawl_page_code(std::string_view token) {
  if (token.size() < 6 || token.size() > 25) return false;
  std::size_t letters = 0;
  for (char c : token) {
    if (c >= 'A' && c <= 'Z')
      ++letters;
    else if (!((c >= '0' && c <= '9') || c == '-'))
      return false;
  }
  return letters >= 3;
}

bool crawl_has_keyword(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), crawl_lower);
  for (std::string_view word : {"redeem", "reward", "einl\xC3\xB6sen", "einloesen", "belohnung"})
    if (lower.find(word) != std::string::npos) return true;
  return false;
}

// A shared code as kept: trimmed; none when empty, too long, or holding white space or a control
// character (such a code never matched its record line and was retried for ever).
std::optional<std::string> crawl_clean_code(std::string_view code) {
  code = tovik_sf_core::trim_white_space(code);
  if (code.empty() || code.size() > kMaxSharedCodeBytes) return std::nullopt;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const auto b = static_cast<unsigned char>(code[i]);
    if (b < 0x20 || b == 0x7F || tovik_sf_core::white_space_at_start(code.substr(i)) != 0)
      return std::nullopt;
    if (b == 0xC2 && i + 1 < code.size() && static_cast<unsigned char>(code[i + 1]) < 0xA0)
      return std::nullopt;
  }
  return std::string(code);
}

bool crawl_read_bool(json::Reader& reader, bool& out) {
  auto next = reader.peek_ws();
  if (!next || (*next != 't' && *next != 'f')) return false;
  reader.bump();
  if (!reader.read_ident(*next == 't' ? "rue" : "alse")) return false;
  out = *next == 't';
  return true;
}

std::optional<SharedCode> crawl_read_entry(json::Reader& reader) {
  static constexpr std::array<std::string_view, 2> kEntryFields = {"code", "proven"};
  SharedCode entry;
  auto next = reader.peek_ws();
  if (!next || (*next != '{' && *next != '[') || !reader.enter()) return std::nullopt;
  reader.bump();
  if (*next == '[') {
    bool first = true;
    auto more = reader.seq_has_next(first);
    if (!more || !*more) return std::nullopt;
    auto code = files::string(reader);
    if (!code) return std::nullopt;
    entry.code = std::move(*code);
    more = reader.seq_has_next(first);
    if (!more) return std::nullopt;
    if (*more) {
      if (!crawl_read_bool(reader, entry.proven) || !reader.end_seq()) return std::nullopt;
    }
  } else {
    // "code" is required.
    const bool read = files::object_fields(reader, kEntryFields, 0b01, [&](std::size_t index) {
      if (index != 0) return crawl_read_bool(reader, entry.proven);
      auto code = files::string(reader);
      if (!code) return false;
      entry.code = std::move(*code);
      return true;
    });
    if (!read) return std::nullopt;
  }
  reader.leave();
  return entry;
}

std::optional<std::vector<SharedCode>> crawl_read_codes(json::Reader& reader) {
  auto next = reader.peek_ws();
  if (!next || *next != '[' || !reader.enter()) return std::nullopt;
  reader.bump();
  std::vector<SharedCode> codes;
  bool first = true;
  while (true) {
    auto more = reader.seq_has_next(first);
    if (!more) return std::nullopt;
    if (!*more) break;
    auto entry = crawl_read_entry(reader);
    if (!entry) return std::nullopt;
    if (codes.size() >= kMaxSharedCodes) continue;
    if (auto clean = crawl_clean_code(entry->code)) codes.push_back({std::move(*clean), entry->proven});
  }
  reader.leave();
  return codes;
}

http::HttpClientOptions crawl_maker_options(const dispatch::Outbound* outbound) {
  auto options = account::web_client_options(account::WebCaller::Anonymous, outbound);
  options.request_timeout = kCrawlTimeout;
  options.max_body_bytes = kCrawlBodyLimit;
  return options;
}

void crawl_report(const CrawlRun& run, std::string_view code, bool worked) {
  std::string body = "{\"code\":";
  json::append_string(body, code);
  body += worked ? ",\"worked\":true}" : ",\"worked\":false}";
  try {
    http::HttpClient client(crawl_maker_options(run.outbound));
    http::HttpRequest request{http::Method::Post,
                              std::string(context::kMakerServiceBase) + "/api/coupons/outcome",
                              {{"content-type", "application/json"}},
                              std::move(body)};
    (void)client.send(request, run.stop);
  } catch (const std::exception&) {
  }
}

void crawl_gather(const CrawlRun& run) {
  auto& state = run.regs.coupon_crawl;
  http::HttpClientOptions options;
  options.user_agent = std::string(kCrawlUserAgent);
  options.request_timeout = kCrawlTimeout;
  options.max_body_bytes = kCrawlBodyLimit;
  // Redirects are answers: a page may not send the crawl to another host.
  options.follow_redirects = false;
  if (auto proxy = state.proxy())
    if (auto read = http::read_proxy(*proxy)) options.proxy = std::move(*read);
  if (run.outbound && run.outbound->adjust_http) run.outbound->adjust_http(options);
  std::optional<http::HttpClient> client;
  try {
    client.emplace(std::move(options));
  } catch (const std::exception& e) {
    crawl_log().debug("Coupon crawl: no HTTP client ({})", e.what());
    return;
  }
  std::vector<std::string> working;
  // An answer whose body broke off did answer: it gives no codes, without a line.
  auto list = client->send_answer(
      {http::Method::Get, std::string(context::kMakerServiceBase) + "/api/coupons", {}, {}}, run.stop);
  if (!list) {
    crawl_log().debug("Coupon crawl: the shared list did not answer");
  } else if (list->status >= 200 && list->status <= 299 && !list->body_error) {
    if (auto codes = read_shared_list(list->body)) {
      const auto proven = std::count_if(codes->begin(), codes->end(), [](const auto& c) { return c.proven; });
      crawl_log().info("Coupon crawl: {} code(s) from the shared list, {} already proved to work",
                       codes->size(), proven);
      for (auto& entry : *codes)
        working.push_back(std::move(entry.code));
    }
  }
  const auto settings = tovik_sf_core::protocol_settings::current();
  if (settings->coupon_code_pages.empty()) crawl_log().debug("Coupon crawl: no public code pages are set");
  for (const auto& address : settings->coupon_code_pages) {
    if (run.stop.stop_requested()) return;
    if (state.page_refused_recently(address)) continue;
    auto page = client->send({http::Method::Get, address, {}, {}}, run.stop);
    // A failure after the status line is an answer whose body could not be read: its status is
    // judged first, as for any answer.
    const http::HttpError* failure = page ? nullptr : &page.error();
    const bool headless = failure && failure->head_received && failure->status != 0 &&
                          failure->kind != http::HttpErrorKind::Cancelled;
    if (failure && !headless) {
      crawl_log().debug("Coupon crawl: {} unreachable ({})", address, failure->message);
      continue;
    }
    const int status = failure ? failure->status : page->status;
    if (status == 403 || status == 429) {
      state.mark_page_refused(address);
      crawl_log().info(
          "Coupon crawl: {} refused us (HTTP {}). Leaving it alone for a day;                      set a "
          "proxy for "
          "the crawl if this matters.",
          address, status);
      continue;
    }
    if (status < 200 || status > 299) {
      crawl_log().debug("Coupon crawl: {} returned HTTP {}", address, status);
      continue;
    }
    if (failure) {
      crawl_log().debug("Coupon crawl: {} body unreadable ({})", address, failure->message);
      continue;
    }
    const auto codes = scan_coupon_page(page->body);
    crawl_log().debug("Coupon crawl: {} -> {} candidate code(s)", address, codes.size());
    for (const auto& code : codes)
      if (std::find(working.begin(), working.end(), code) == working.end()) working.push_back(code);
  }
  crawl_log().info("Coupon crawl: {} code(s) from the shared list and the web together", working.size());
  if (!working.empty()) state.set_candidates(std::move(working));
}

}  // namespace

std::optional<std::vector<SharedCode>> read_shared_list(std::string_view text) {
  static constexpr std::array<std::string_view, 1> kReplyFields = {"codes"};
  json::Reader reader(text);
  auto next = reader.peek_ws();
  if (!next || (*next != '{' && *next != '[') || !reader.enter()) return std::nullopt;
  reader.bump();
  std::vector<SharedCode> codes;
  if (*next == '[') {
    bool first = true;
    auto more = reader.seq_has_next(first);
    if (!more || !*more) return std::nullopt;
    auto read = crawl_read_codes(reader);
    if (!read || !reader.end_seq()) return std::nullopt;
    codes = std::move(*read);
  } else {
    const bool read = files::object_fields(reader, kReplyFields, 0, [&](std::size_t) {
      auto list = crawl_read_codes(reader);
      if (!list) return false;
      codes = std::move(*list);
      return true;
    });
    if (!read) return std::nullopt;
  }
  reader.leave();
  if (!reader.finish()) return std::nullopt;
  return codes;
}

std::string coupon_element_text(std::string_view element) {
  std::string text;
  for (std::size_t i = 0; i < element.size();) {
    if (element[i] != '<') {
      text.push_back(element[i++]);
      continue;
    }
    std::size_t from = i;
    if (crawl_starts_lower(element, i, "<script")) {
      if (auto end = crawl_find_lower(element, i, "</script"); end != std::string_view::npos) from = end;
    } else if (crawl_starts_lower(element, i, "<style")) {
      if (auto end = crawl_find_lower(element, i, "</style"); end != std::string_view::npos) from = end;
    }
    const auto close = element.find('>', from);
    if (close == std::string_view::npos) break;
    text.push_back(' ');
    i = close + 1;
  }
  crawl_replace_all(text, "&nbsp;", " ");
  crawl_replace_all(text, "&quot;", " ");
  crawl_replace_all(text, "&amp;", "&");
  std::string joined;
  crawl_split(text, {}, [&](std::string_view piece) {
    if (!joined.empty()) joined.push_back(' ');
    joined.append(piece);
  });
  return joined;
}

std::vector<std::string> scan_coupon_page(std::string_view html) {
  std::vector<std::string> codes;
  for (auto [open, close] :
       {std::pair<std::string_view, std::string_view>{"<li", "</li>"}, {"<td", "</td>"}}) {
    std::size_t at = 0;
    while (true) {
      const auto start = html.find(open, at);
      if (start == std::string_view::npos) break;
      const auto end = html.find(close, start);
      if (end == std::string_view::npos) break;
      at = end + close.size();
      if (end - start >= kMaxElementBytes) continue;
      // Later codes could not enter the page's first 25.
      if (codes.size() >= kMaxPageCodes) return codes;
      const auto text = coupon_element_text(html.substr(start, end - start));
      if (text.empty() || !crawl_has_keyword(text)) continue;
      crawl_split(text, "\"(),:;", [&](std::string_view token) {
        if (codes.size() >= kMaxPageCodes) return;
        while (!token.empty() && !crawl_code_byte(token.front()))
          token.remove_prefix(1);
        while (!token.empty() && !crawl_code_byte(token.back()))
          token.remove_suffix(1);
        if (crawl_page_code(token) && std::find(codes.begin(), codes.end(), token) == codes.end())
          codes.emplace_back(token);
      });
    }
  }
  return codes;
}

std::vector<std::string> CouponCrawlState::candidates() const {
  std::shared_lock lock(candidates_mutex_);
  return candidates_.value_or(std::vector<std::string>{});
}

void CouponCrawlState::set_candidates(std::vector<std::string> codes) {
  std::lock_guard lock(candidates_mutex_);
  candidates_ = std::move(codes);
}

bool CouponCrawlState::page_refused_recently(std::string_view address) const {
  std::lock_guard lock(refusals_mutex_);
  auto it = refusals_.find(address);
  if (it == refusals_.end()) return false;
  const auto now = clock_.steady_now();
  return it->second > now || now - it->second < kRefusalWait;
}

void CouponCrawlState::mark_page_refused(std::string_view address) {
  std::lock_guard lock(refusals_mutex_);
  refusals_.insert_or_assign(std::string(address), clock_.steady_now());
}

std::optional<std::string> CouponCrawlState::proxy() const {
  std::lock_guard lock(proxy_mutex_);
  return proxy_;
}

void CouponCrawlState::set_proxy(std::optional<std::string> proxy) {
  std::lock_guard lock(proxy_mutex_);
  proxy_ = std::move(proxy);
}

void crawl_and_attempt(const CrawlRun& run) {
  if (run.regs.log_gate.log_throttled("coupon_crawl", kGatherMinutes)) crawl_gather(run);
  if (run.stop.stop_requested()) return;
  const auto redeemed = run.regs.coupons.load_redeemed_coupons(run.key);
  std::optional<std::string> code;
  for (auto& candidate : run.regs.coupon_crawl.candidates())
    if (!redeemed.contains(candidate)) {
      code = std::move(candidate);
      break;
    }
  if (!code) return;
  if (!run.ids.loaded()) {
    crawl_log().debug("Coupon crawl: account ids not loaded yet. Will retry");
    return;
  }
  if (!run.regs.log_gate.log_throttled("coupon_crawl_redeem|" + run.key, kAttemptMinutes)) return;
  run.regs.coupons.record_redeemed_coupon(run.key, *code);
  crawl_log().info("Coupon crawl: attempting coupon code: {}", tovik_sf_core::utf8::for_log_line(*code));
  const bool worked = coupon::redeem_coupon(*code, run.ids, run.outbound, run.stop);
  crawl_report(run, *code, worked);
}

std::expected<void, tovik_sf_core::GameError> coupon_crawl(const RunContext& context,
                                                           const config::BotConfig& config) {
  if (!config.auto_coupon_crawl) return {};
  if (!context.session) return std::unexpected(tovik_sf_core::GameError::empty_response());
  std::string key;
  coupon::AccountIds ids;
  {
    auto lock = context.lock_session();
    if (!lock.owns_lock()) return std::unexpected(tovik_sf_core::GameError::cancelled());
    const auto* session = context.session->session.get();
    if (!session || !session->game_state) return std::unexpected(tovik_sf_core::GameError::empty_response());
    key = context.character_key();
    const auto& state = *session->game_state;
    ids = {state.character.player_id, state.payment_id, state.webshop_id};
  }
  crawl_and_attempt({context.env.regs(), std::move(key), ids, context.env.outbound, context.cancel});
  return {};
}

}  // namespace tovik_sf_lib::bot::coupon_crawl
