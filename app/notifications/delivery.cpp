/*
 * Builds the JSON bodies of notices for Discord, Telegram and ntfy, and holds the helpers around
 * sending them: the ntfy base address, hiding a Telegram token in text, and the wait before a
 * retry. Nothing here opens a connection. The bodies are written member by member, with text
 * escaped by `append_string`, so their member order is fixed. A title containing "error" changes
 * how Discord and ntfy show a notice. Separately, `append_notice_line` keeps a notice file of
 * bounded size.
 */
#include "app/notifications/delivery.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/accounts/account.hpp"
#include "app/files/append_line.hpp"
#include "app/files/file_lock.hpp"
#include "app/files/file_read.hpp"
#include "app/files/paths.hpp"
#include "app/files/state_file.hpp"
#include "core/json/append_string.hpp"
#include "core/json/dom.hpp"
#include "core/log.hpp"
#include "core/misc.hpp"

namespace tovik_sf_lib::notifications {
namespace {

// Writes the comma, the key and the colon; the caller must append exactly one value next. `first`
// belongs to the opening key of each object, which takes no comma.
void delivery_key(std::string& out, std::string_view key, bool first = false) {
  if (!first) out += ',';
  tovik_sf_core::json::append_string(out, key);
  out += ':';
}

void delivery_replace_all(std::string& text, std::string_view what, std::string_view with) {
  // An empty search text matches at every position, so the loop below would never end.
  if (what.empty()) return;
  std::size_t at = 0;
  while ((at = text.find(what, at)) != std::string::npos) {
    text.replace(at, what.size(), with);
    // The search goes on behind the inserted text, so a replacement that contains `what` is not
    // replaced again.
    at += with.size();
  }
}

std::optional<double> delivery_number(const nlohmann::json& value) {
  if (!value.is_number()) return std::nullopt;
  return value.get<double>();
}

}  // namespace

// Matches anywhere in the title and in any ASCII case, so "Login ERROR" counts, and so does
// "Terror".
bool is_error_notice(std::string_view title) {
  return tovik_sf_core::ascii_lower(title).find("error") != std::string::npos;
}

// Counts code points, not bytes: for "é1" and `n` 1 the result is the two bytes of "é". The result
// is a view into `text`, which must outlive it.
std::string_view first_chars(std::string_view text, std::size_t n) {
  std::size_t at = 0;
  for (std::size_t count = 0; at < text.size() && count < n; ++count) {
    const auto b = static_cast<unsigned char>(text[at]);
    // The lead byte gives the length: 0xE2 announces three bytes. A stray continuation byte (0x80
    // to 0xBF) counts as one character, so the scan moves on at every step.
    std::size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    // A sequence cut short by the end or by a byte that does not continue it counts byte by byte.
    for (std::size_t k = 1; k < len; ++k) {
      if (at + k >= text.size() || (static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) {
        len = 1;
        break;
      }
    }
    at += len;
  }
  return text.substr(0, at);
}

std::string discord_body(std::string_view title, std::string_view body) {
  std::string out = R"({"embeds":[{)";
  delivery_key(out, "color", true);
  // JSON has no hexadecimal numbers: these are 0xCC3333, a red, and 0x3399CC, a blue.
  out += is_error_notice(title) ? "13382451" : "3381708";
  delivery_key(out, "description");
  // Cut before escaping, so the limit counts the characters of the notice and cannot split an
  // escape sequence.
  tovik_sf_core::json::append_string(out, first_chars(body, 4000));
  delivery_key(out, "title");
  tovik_sf_core::json::append_string(out, first_chars(title, 256));
  out += "}]}";
  return out;
}

// Title and body share the one `text` member, parted by a line feed, and neither is shortened
// here. The chat id is written as a JSON string even when it is all digits.
std::string telegram_body(std::string_view chat, std::string_view title, std::string_view body) {
  std::string out = "{";
  delivery_key(out, "chat_id", true);
  tovik_sf_core::json::append_string(out, chat);
  delivery_key(out, "text");
  tovik_sf_core::json::append_string(out, fmt::format("{}\n{}", title, body));
  out += '}';
  return out;
}

// The topic travels in the body, so the address needs no topic path. An error raises the priority
// from 3 to 4 and swaps the tag.
std::string ntfy_body(std::string_view topic, std::string_view title, std::string_view body) {
  const bool error = is_error_notice(title);
  std::string out = "{";
  delivery_key(out, "message", true);
  tovik_sf_core::json::append_string(out, first_chars(body, 4000));
  delivery_key(out, "priority");
  out += error ? "4" : "3";
  delivery_key(out, "tags");
  out += error ? R"(["warning"])" : R"(["crossed_swords"])";
  delivery_key(out, "title");
  tovik_sf_core::json::append_string(out, first_chars(title, 250));
  delivery_key(out, "topic");
  tovik_sf_core::json::append_string(out, topic);
  out += '}';
  return out;
}

std::string ntfy_base_address(std::string_view server, std::string_view public_origin) {
  auto base = account::trim_white_space(server);
  while (base.ends_with('/'))
    base.remove_suffix(1);
  // Reached for a blank setting and for one of slashes alone; `public_origin` is returned as
  // given.
  if (base.empty()) return std::string(public_origin);
  if (base.starts_with("http://") || base.starts_with("https://")) return std::string(base);
  return fmt::format("https://{}", base);
}

std::string redact_telegram_token(std::string_view text, std::string_view secret) {
  const auto trimmed = account::trim_white_space(secret);
  std::string out(text);
  if (trimmed.empty()) return out;
  // The whole token must go before its first part. With "123:abc", replacing "123" first would
  // leave ":abc" in the text, as the full token would no longer match.
  delivery_replace_all(out, trimmed, "<token>");
  if (const auto colon = trimmed.find(':'); colon != std::string_view::npos && colon > 0)
    delivery_replace_all(out, trimmed.substr(0, colon), "<bot>");
  return out;
}

// Looks at the header first, then `parameters.retry_after` in the body, then a top-level
// `retry_after`, and settles for one second. Values read are held to between 0 and 3600, so "7200"
// waits an hour.
double retry_wait_seconds(const std::optional<std::string>& retry_after, std::string_view body) {
  const auto clamp = [](double seconds) { return std::clamp(seconds, 0.0, 3600.0); };
  if (retry_after) {
    bool visible = true;
    for (const char c : *retry_after) {
      const auto b = static_cast<unsigned char>(c);
      // One byte outside printable ASCII and tab discards the whole header, even where trimming
      // would have removed it.
      visible = visible && ((b >= 0x20 && b < 0x7F) || c == '\t');
    }
    const auto number = account::trim_white_space(*retry_after);
    // Digits with at most one dot: "1.5" passes, while "-5", "1e3", "1.2.3" and an HTTP date fall
    // through to the body. `strtod` therefore never sees "inf", "nan" or hexadecimal.
    bool decimal = visible && !number.empty();
    bool dot = false;
    for (const char c : number) {
      if (c == '.' && !dot) {
        dot = true;
      } else if (c < '0' || c > '9') {
        decimal = false;
      }
    }
    if (decimal && number != ".") return clamp(std::strtod(std::string(number).c_str(), nullptr));
  }
  const auto read = tovik_sf_core::json::parse_answer(body);
  // A body that does not parse becomes null, which is no object, and so ends at the one-second
  // default.
  const nlohmann::json value = read ? std::move(*read) : nlohmann::json();
  if (value.is_object()) {
    if (const auto parameters = value.find("parameters");
        parameters != value.end() && parameters->is_object() && parameters->contains("retry_after")) {
      // Once `parameters` has the member, it decides: a value that is not a number gives one
      // second, without a look at the top level.
      return clamp(delivery_number(parameters->at("retry_after")).value_or(1.0));
    }
    if (const auto top = value.find("retry_after"); top != value.end())
      return clamp(delivery_number(*top).value_or(1.0));
  }
  return 1.0;
}

void append_notice_line(const std::filesystem::path& file, std::string_view line) {
  if (file.has_parent_path()) files::make_private_dirs(file.parent_path());
  // Held until the function returns, so trimming and appending are one step for other holders of
  // this lock; a line added between the read and the replacement would be lost.
  files::FileLock lock(file);
  std::error_code error;
  // With the error code, a file that does not exist yet skips the trim instead of throwing.
  const auto size = std::filesystem::file_size(file, error);
  // The check comes before the append, so the file may pass the cap by the last line until the
  // next call. Trimming keeps what follows the first line feed in the second half of the text
  // read, so at most `kNoticeFileCap` bytes stay and they start at a whole line.
  if (!error && size > kNoticeFileCap) {
    // The newest part is all that is kept; the tail read never blocks on a FIFO in the file's place.
    std::string text = files::read_tail(file, 2 * kNoticeFileCap).value_or(std::string());
    // By bytes: a file that is not UTF-8 is trimmed all the same, so it never grows past the cap.
    const auto cut = text.find('\n', text.size() / 2);
    (void)files::replace_file(
        file, cut == std::string::npos ? std::string_view() : std::string_view(text).substr(cut + 1));
  }
  (void)files::append_line_or_warn(file, line, *tovik_sf_core::log::get("tovik_sf_lib::notifications"));
}

}  // namespace tovik_sf_lib::notifications
