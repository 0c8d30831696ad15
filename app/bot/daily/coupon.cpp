#include "app/bot/daily/coupon.hpp"

#include <fmt/format.h>

#include <cerrno>

#include "app/files/append_line.hpp"
#include "app/files/file_names.hpp"
#include "app/files/paths.hpp"
#include "app/outbound.hpp"
#include "core/http/http_client.hpp"
#include "core/log.hpp"
#include "core/misc.hpp"
#include "core/protocol_settings.hpp"
#include "core/utf8.hpp"

namespace tovik_sf_lib::bot::coupon {

namespace {

spdlog::logger& coupon_log() {
  static const auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::coupon");
  return *logger;
}

bool coupon_has_line_break(std::string_view code) {
  return code.find_first_of("\r\n") != std::string_view::npos;
}

// The code comes from the page or a crawled site: written so it cannot start a log line of its own.
std::string coupon_log_text(std::string_view code) {
  return tovik_sf_core::utf8::for_log_line(code);
}

}  // namespace

std::string payment_string(const AccountIds& ids) {
  return fmt::format("{}_{}_{}_1", ids.player_id, ids.payment_id, ids.webshop_id);
}

bool redeem_coupon(std::string_view code, const AccountIds& ids, const dispatch::Outbound* outbound,
                   std::stop_token stop) {
  namespace http = tovik_sf_core::http;
  if (!ids.loaded()) {
    coupon_log().debug("Coupon: cannot redeem '{}'. Account ids not loaded yet", coupon_log_text(code));
    return false;
  }
  const auto settings = tovik_sf_core::protocol_settings::current();
  if (!settings->coupon_redeem_url || !settings->coupon_redeem_url->starts_with("https://")) {
    coupon_log().debug("Coupon: cannot redeem '{}'. The coupon page's address is not set",
                       coupon_log_text(code));
    return false;
  }
  http::HttpClientOptions options;
  options.request_timeout = kRedeemTimeout;
  options.max_body_bytes = kCouponPageBodyLimit;
  // The acceptance is the status itself: a redirect counts as the status it is, so the account's
  // payment string never follows one to another host.
  options.follow_redirects = false;
  if (outbound && outbound->adjust_http) outbound->adjust_http(options);
  std::optional<http::HttpClient> client;
  try {
    client.emplace(std::move(options));
  } catch (const std::exception&) {
    return false;
  }
  auto request = http::form_post(
      *settings->coupon_redeem_url,
      {{"coupon", std::string(code)}, {"paymentstring", payment_string(ids)}, {"lang", "en"}});
  // Only the status counts: an answer whose body broke off after it is still the answer.
  auto answer = client->send_answer(request, std::move(stop));
  if (!answer) {
    coupon_log().warn("Coupon: redeem '{}' failed: {}", coupon_log_text(code),
                      coupon_log_text(answer.error().message));
    return false;
  }
  const bool accepted = answer->status >= 200 && answer->status <= 299;
  coupon_log().info("Coupon: redeem '{}' -> {} (HTTP {})", coupon_log_text(code),
                    accepted ? "accepted" : "rejected", answer->status);
  return accepted;
}

std::set<std::string, std::less<>> parse_coupon_record(std::string_view text) {
  std::set<std::string, std::less<>> codes;
  // Every code is written with its line feed: a last line without one was cut by a kill (or is
  // being written), and a cut code would pass for a redeemed one. A line that is no UTF-8 (a cut
  // inside a character) is skipped alone.
  for (auto end = text.find('\n'); end != std::string_view::npos; end = text.find('\n')) {
    const auto line = text.substr(0, end);
    text.remove_prefix(end + 1);
    if (!tovik_sf_core::utf8::is_valid(line)) continue;
    const auto code = tovik_sf_core::trim_white_space(line);
    if (!code.empty()) codes.emplace(code);
  }
  return codes;
}

std::optional<std::filesystem::path> CouponRecords::coupon_record_path(std::string_view character_key) const {
  auto folder = data_folder_();
  if (!folder) return std::nullopt;
  return *folder / ("redeemed_coupons_" + files::encode(character_key) + ".txt");
}

std::optional<std::filesystem::path> CouponRecords::legacy_record_path(std::string_view character_key) const {
  auto folder = data_folder_();
  if (!folder) return std::nullopt;
  std::string stem(character_key);
  for (char& c : stem)
    if (c == '.' || c == '/' || c == ':' || c == '|') c = '_';
  return *folder / ("redeemed_coupons_" + stem + ".txt");
}

void CouponRecords::carry_over(std::string_view character_key) {
  auto path = coupon_record_path(character_key);
  if (!path) return;
  std::error_code ec;
  if (std::filesystem::exists(*path, ec) || ec) return;
  auto old = legacy_record_path(character_key);
  if (!old || *old == *path) return;
  auto text = files::read(*old);
  if (!text) return;
  // The old file stays: another character may have shared it.
  std::string codes;
  for (const auto& code : parse_coupon_record(*text))
    codes += code + "\n";
  // EEXIST: another call carried it over or recorded a code after carrying it over.
  if (auto made = files::create_new(*path, codes); !made && made.error().error != EEXIST)
    coupon_log().warn("Coupon: {} was not carried over: {}", path->filename().string(), made.error().text);
}

std::set<std::string, std::less<>> CouponRecords::load_redeemed_coupons(std::string_view character_key) {
  carry_over(character_key);
  auto path = coupon_record_path(character_key);
  if (!path) return {};
  auto text = files::read(*path);
  if (!text) return {};
  return parse_coupon_record(*text);
}

void CouponRecords::record_redeemed_coupon(std::string_view character_key, std::string_view code) {
  if (coupon_has_line_break(code)) {
    coupon_log().warn("Coupon: the code '{}' holds a line break and is not recorded", coupon_log_text(code));
    return;
  }
  carry_over(character_key);
  auto path = coupon_record_path(character_key);
  if (!path) return;
  files::make_private_dirs(path->parent_path());
  files::append_line_or_warn(*path, code, coupon_log());
}

}  // namespace tovik_sf_lib::bot::coupon
