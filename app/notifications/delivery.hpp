#pragma once
// The pieces of a notice's delivery that decide what leaves the machine: the three wire bodies (keys
// in byte order, texts cut by Unicode scalar value), the ntfy address, the wait a refusing service
// asks for, the secret-free log texts and the capped notice file.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tovik_sf_lib::notifications {

inline constexpr std::size_t kNoticeFileCap = 262'144;

// The remote channels' addresses, as the bots' configurations give them (trimmed).
struct ChannelTexts {
  std::string discord_webhook{};
  std::string telegram_token{};
  std::string telegram_chat{};
  std::string ntfy_server{};
  std::string ntfy_topic{};

  bool operator==(const ChannelTexts&) const = default;
};
inline constexpr std::chrono::seconds kLongestRetryWait{20};

// A title holding "error" in any ASCII case.
bool is_error_notice(std::string_view title);
// The first `n` Unicode scalar values (the whole text when shorter); broken bytes count one each.
std::string_view first_chars(std::string_view text, std::size_t n);

std::string discord_body(std::string_view title, std::string_view body);
std::string telegram_body(std::string_view chat, std::string_view title, std::string_view body);
std::string ntfy_body(std::string_view topic, std::string_view title, std::string_view body);
// `server` trimmed and without trailing "/"; empty gives `public_origin`; http(s):// kept; else https://.
std::string ntfy_base_address(std::string_view server, std::string_view public_origin);

// The text with the secret (trimmed) replaced by "<token>" and, for "id:rest", the id by "<bot>".
std::string redact_telegram_token(std::string_view text, std::string_view secret);

// The seconds a 429 or 5xx answer asks to wait: Retry-After, else parameters.retry_after, else
// retry_after, else 1; clamped to 0..3600.
double retry_wait_seconds(const std::optional<std::string>& retry_after, std::string_view body);

// Appends the line and its line feed in one write (0600) under the file's lock; a file past the cap
// first keeps only what follows the first line feed at or after half its size.
void append_notice_line(const std::filesystem::path& file, std::string_view line);

}  // namespace tovik_sf_lib::notifications
