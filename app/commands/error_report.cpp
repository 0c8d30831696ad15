#include "app/commands/error_report.hpp"

#include <cerrno>
#include <ctime>
#include <expected>
#include <system_error>

#include <fmt/format.h>

#include "app/dispatch/args.hpp"
#include "app/files/paths.hpp"
#include "app/files/state_file.hpp"
#include "app/version.hpp"
#include "core/http/http_client.hpp"
#include "core/log.hpp"
#include "core/redact.hpp"

namespace tovik_sf_lib::commands {

namespace {

constexpr auto kReportTimeout = std::chrono::seconds(15);
constexpr std::string_view kReportPath = "/api/tsf/errors";

const std::shared_ptr<spdlog::logger>& report_log() {
  static const auto made = tovik_sf_core::log::get("tovik_sf_lib::logging");
  return made;
}

// A report is a few screens of text and the recent log; a page that sends more is cut down, the
// description to its start and the logs to their newest part.
constexpr std::size_t kMaxReportDescriptionBytes = 16u << 10;
constexpr std::size_t kMaxReportLogBytes = 1u << 20;

bool report_continuation_byte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

std::string_view report_head(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  while (end > 0 && report_continuation_byte(text[end]))
    --end;
  return text.substr(0, end);
}

std::string_view report_tail(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t start = text.size() - limit;
  while (start < text.size() && report_continuation_byte(text[start]))
    ++start;
  return text.substr(start);
}

std::tm local_tm(std::time_t seconds) {
  std::tm tm{};
  localtime_r(&seconds, &tm);
  return tm;
}

// A bound for the reports of one second; a double click makes two.
constexpr int kMaxReportsPerSecond = 1000;

// Writes the report under a name no other report has: error_report_<stamp>.json, else the first
// free error_report_<stamp>_<n>.json. Each appears whole or not at all and never replaces a file,
// so two reports of one second both stay. The failure is the system's text alone.
std::expected<std::filesystem::path, std::string> save_new_report(const std::filesystem::path& data,
                                                                  std::string_view stamp,
                                                                  std::string_view text) {
  int error = EEXIST;
  for (int n = 1; n <= kMaxReportsPerSecond && error == EEXIST; ++n) {
    auto file = data / (n == 1 ? fmt::format("error_report_{}.json", stamp)
                               : fmt::format("error_report_{}_{}.json", stamp, n));
    const auto made = files::create_new(file, text);
    if (made) return file;
    error = made.error().error;
  }
  return std::unexpected(std::error_code(error, std::generic_category()).message());
}

}  // namespace

std::string rfc3339_local(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto since = time.time_since_epoch();
  auto secs = duration_cast<seconds>(since);
  auto nanos = duration_cast<nanoseconds>(since - secs).count();
  if (nanos < 0) {
    secs -= seconds(1);
    nanos += 1'000'000'000;
  }
  const std::tm tm = local_tm(static_cast<std::time_t>(secs.count()));
  std::string fraction;
  if (nanos != 0) {
    if (nanos % 1'000'000 == 0) {
      fraction = fmt::format(".{:03}", nanos / 1'000'000);
    } else if (nanos % 1'000 == 0) {
      fraction = fmt::format(".{:06}", nanos / 1'000);
    } else {
      fraction = fmt::format(".{:09}", nanos);
    }
  }
  const long offset = tm.tm_gmtoff;
  const long magnitude = offset < 0 ? -offset : offset;
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}{}{:02}:{:02}", tm.tm_year + 1900, tm.tm_mon + 1,
                     tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, fraction, offset < 0 ? '-' : '+',
                     magnitude / 3600, magnitude / 60 % 60);
}

std::string status_text(int status) {
  const auto reason = tovik_sf_core::http::reason_phrase(status);
  return reason.empty() ? fmt::format("{}", status) : fmt::format("{} {}", status, reason);
}

dispatch::CommandResult send_error_report(dispatch::CommandContext& call,
                                          const dispatch::args::send_error_report& args) {
  // Both are cut to their shares of the report below.

  const auto now = std::chrono::system_clock::now();
  // Keys in alphabetical order. Logs and the description leave the machine only redacted.
  nlohmann::ordered_json report;
  report["app"] = "tovik-sf";
  report["description"] =
      tovik_sf_core::redact::text(report_head(args.description.text, kMaxReportDescriptionBytes));
  report["logs"] = tovik_sf_core::redact::text(report_tail(args.logs.text, kMaxReportLogBytes));
  report["timestamp"] = rfc3339_local(now);
  report["username"] = args.username;
  report["version"] = version::kVersion;

  const auto base = files::config_base_dir();
  if (!base) return std::unexpected("Cannot find config dir");
  const auto data = *base / files::kDataFolderName;
  if (!files::make_private_dirs(data)) {
    std::error_code error;
    std::filesystem::create_directories(data, error);
    return std::unexpected(error ? error.message() : std::string("cannot create the data folder"));
  }
  const std::tm tm = local_tm(std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()));
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &tm);
  const auto replace = nlohmann::ordered_json::error_handler_t::replace;
  const auto saved = save_new_report(data, stamp, report.dump(2, ' ', false, replace));
  if (!saved) {
    report_log()->warn("The error report was not saved: {}", saved.error());
    return std::unexpected(saved.error());
  }
  const auto& file = *saved;

  tovik_sf_core::http::HttpClientOptions options;
  options.request_timeout = kReportTimeout;
  std::string base_url = dispatch::Outbound{}.error_report_base;
  if (call.outbound != nullptr) {
    base_url = call.outbound->error_report_base;
    if (call.outbound->adjust_http) call.outbound->adjust_http(options);
  }
  std::optional<tovik_sf_core::http::HttpClient> client;
  try {
    client.emplace(std::move(options));
  } catch (const std::exception& e) {
    return std::unexpected(fmt::format("Failed to create HTTP client: {}", e.what()));
  }
  // Once the head is in, the status tells how the report fared, whatever became of the body.
  auto answer = client->send_answer({.method = tovik_sf_core::http::Method::Post,
                                     .url = base_url + std::string(kReportPath),
                                     .headers = {{"Content-Type", "application/json"}},
                                     .body = report.dump(-1, ' ', false, replace)});
  if (!answer) {
    report_log()->warn("Failed to send report to devpanel: {}, saved locally at {}", answer.error().message,
                       file.string());
    return fmt::format("Report saved locally (server unreachable: {})", answer.error().message);
  }
  if (answer->status >= 200 && answer->status <= 299) {
    report_log()->info("Error report sent to devpanel successfully");
    return "Report sent to developer successfully";
  }
  if (answer->body_error) answer->body.clear();  // a body that did not come whole reads as empty
  report_log()->warn("Devpanel returned status {}, body: {}, report saved locally",
                     status_text(answer->status), answer->body);
  return fmt::format("Report saved locally (server returned {})", status_text(answer->status));
}

}  // namespace tovik_sf_lib::commands
