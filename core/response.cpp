#include "core/response.hpp"

#include <date/tz.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <limits>

#include "core/json/value.hpp"
#include "core/log.hpp"
#include "core/redact.hpp"

namespace tovik_sf_core {
namespace {

const std::shared_ptr<spdlog::logger>& logger() {
  static const auto lg = log::get("tovik_sf_core::response");
  return lg;
}

// The code point at `s[k]` and its length in bytes; an invalid byte reads as U+FFFD of length 1.
std::pair<char32_t, std::size_t> decode_utf8(std::string_view s, std::size_t k) {
  const auto b0 = static_cast<unsigned char>(s[k]);
  if (b0 < 0x80) return {b0, 1};
  std::size_t len = 0;
  char32_t cp = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07;
  } else {
    return {0xFFFD, 1};
  }
  if (k + len > s.size()) return {0xFFFD, 1};
  for (std::size_t j = 1; j < len; ++j) {
    const auto b = static_cast<unsigned char>(s[k + j]);
    if ((b & 0xC0) != 0x80) return {0xFFFD, 1};
    cp = (cp << 6) | (b & 0x3F);
  }
  return {cp, len};
}

bool is_alphabetic_at(std::string_view s, std::size_t k, std::size_t& len) {
  const auto c = static_cast<unsigned char>(s[k]);
  if (c < 0x80) {
    len = 1;
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  }
  const auto [cp, n] = decode_utf8(s, k);
  len = n;
  return u_isUAlphabetic(static_cast<UChar32>(cp));
}

// Trailing "|" off the end, then everything up to the first alphabetic character off the start.
// With `keep_change_key`, a "#" right before a letter also stops the trim: the change keys ("#ownpets")
// begin with it, and an answer may lead with one.
std::pair<std::size_t, std::size_t> trimmed(std::string_view s, std::size_t begin, std::size_t end,
                                            bool keep_change_key = false) {
  while (end > begin && s[end - 1] == '|')
    --end;
  while (begin < end) {
    std::size_t len = 1;
    if (is_alphabetic_at(s, begin, len)) break;
    std::size_t next_len = 1;
    if (keep_change_key && s[begin] == '#' && begin + 1 < end && is_alphabetic_at(s, begin + 1, next_len))
      break;
    begin += len;
  }
  return {begin, std::min(std::max(begin, end), end)};
}

std::string_view trim_ws(std::string_view s) {
  const auto is_ws = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  while (!s.empty() && is_ws(s.front()))
    s.remove_prefix(1);
  while (!s.empty() && is_ws(s.back()))
    s.remove_suffix(1);
  return s;
}

std::uint64_t hash_key(std::string_view key) {
  std::uint64_t h = 1469598103934665603ull;
  for (char c : key) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace

Response::LocalTime local_now() {
  const auto now = std::chrono::system_clock::now();
  static const date::time_zone* zone = []() -> const date::time_zone* {
    try {
      return date::current_zone();
    } catch (...) {
      return nullptr;
    }
  }();
  if (zone != nullptr) {
    try {
      const auto local = zone->to_local(std::chrono::time_point_cast<std::chrono::nanoseconds>(now));
      return Response::LocalTime(local.time_since_epoch());
    } catch (...) {
    }
  }
  return Response::LocalTime(std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()));
}

std::string ResponseVal::debug_text() const {
  auto quoted = [](std::string_view v) {
    std::string out = "\"";
    for (char c : v) {
      if (c == '"' || c == '\\') out.push_back('\\');
      out.push_back(c);
    }
    return out + "\"";
  };
  return "ResponseVal { value: " + quoted(value) + ", sub_key: " + quoted(sub_key) + " }";
}

std::expected<Response, GameError> Response::parse(std::string text) {
  const auto at = local_now();
  return parse(std::move(text), at);
}

std::expected<Response, GameError> Response::parse(std::string text, LocalTime received_at) {
  if (text.empty()) return std::unexpected(GameError::empty_response());
  if (text.size() >= std::numeric_limits<std::uint32_t>::max()) {
    return std::unexpected(GameError::parsing_error("unexpected server response", "answer too large"));
  }
  Response r;
  r.received_at_ = received_at;
  r.text_ = std::make_shared<const std::string>(std::move(text));
  const std::string_view s = *r.text_;

  const auto [cb, ce] = trimmed(s, 0, s.size());
  const std::string_view check = s.substr(cb, ce - cb);
  if (logger()->should_log(spdlog::level::trace)) {
    logger()->trace("Received raw response: {}", redact::answer(check));
  }
  const auto colon = check.find(':');
  if (colon == std::string_view::npos) {
    const bool success = check.size() >= 7 && (check.starts_with("success") || check.starts_with("Success"));
    if (!success)
      return std::unexpected(GameError::parsing_error("unexpected server response", std::string(check)));
  } else if (check.size() >= 5 && (check.starts_with("error") || check.starts_with("Error"))) {
    auto rest = check.substr(colon + 1);
    rest = rest.substr(0, rest.find('&'));
    const auto message = trim_ws(rest);
    if (message == "adventure index must be 1-3")
      return std::unexpected(GameError::server_error("quest index must be 0-2"));
    return std::unexpected(GameError::server_error(std::string(message)));
  }

  // A leading JSON value (the shop answer) stays in the text but is not split.
  std::size_t begin = 0;
  std::size_t lead = 0;
  while (lead < s.size() && (s[lead] == ' ' || s[lead] == '\t' || s[lead] == '\n' || s[lead] == '\r'))
    ++lead;
  if (lead < s.size() && s[lead] == '{') {
    if (const auto len = json::value_prefix_length(s)) begin = *len;
  }
  const auto [sb, se] = trimmed(s, begin, s.size(), true);
  r.split(sb, se);
  return r;
}

void Response::split(std::size_t begin, std::size_t end) {
  const std::string_view s = text();
  const auto part = s.substr(begin, end - begin);
  // memchr runs far faster over a long answer than a byte loop.
  std::size_t estimate = 1;
  for (std::size_t k = part.find('&'); k != std::string_view::npos; k = part.find('&', k + 1))
    ++estimate;
  pieces_.reserve(estimate);
  std::size_t slots = 8;
  while (slots < estimate * 2)
    slots <<= 1;
  index_.assign(slots, kNone);
  const std::size_t mask = slots - 1;

  std::size_t start = begin;
  while (start <= end) {
    std::size_t amp = s.find('&', start);
    if (amp == std::string_view::npos || amp > end) amp = end;
    const auto piece = s.substr(start, amp - start);
    const std::size_t piece_off = start;
    start = amp + 1;
    if (piece.empty()) {
      if (amp == end) break;
      continue;
    }
    const auto colon = piece.find(':');
    if (colon == std::string_view::npos) {
      if (logger()->should_log(spdlog::level::warn))
        logger()->warn("weird k/v in resp: {}", redact::answer(piece));
    } else {
      std::string_view key_part = piece.substr(0, colon);
      std::string_view key = key_part;
      std::string_view sub;
      if (const auto dot = key_part.find('.'); dot != std::string_view::npos) {
        key = key_part.substr(0, dot);
        sub = key_part.substr(dot + 1);
      } else if (const auto paren = key_part.find('('); paren != std::string_view::npos) {
        key = key_part.substr(0, paren);
        sub = key_part.substr(paren + 1);
        while (!sub.empty() && sub.front() == ')')
          sub.remove_prefix(1);
        while (!sub.empty() && sub.back() == ')')
          sub.remove_suffix(1);
      }
      if (!key.empty()) {
        const auto off = [&](std::string_view v) { return static_cast<std::uint32_t>(v.data() - s.data()); };
        const auto value = piece.substr(colon + 1);
        const Slice slice{static_cast<std::uint32_t>(piece_off),
                          static_cast<std::uint32_t>(key.size()),
                          off(value),
                          static_cast<std::uint32_t>(value.size()),
                          sub.empty() ? 0u : off(sub),
                          static_cast<std::uint32_t>(sub.size()),
                          false};
        const auto index = static_cast<std::uint32_t>(pieces_.size());
        pieces_.push_back(slice);
        std::size_t h = static_cast<std::size_t>(hash_key(key)) & mask;
        while (true) {
          const auto existing = index_[h];
          if (existing == kNone) {
            index_[h] = index;
            ++distinct_;
            break;
          }
          if (key_at(existing) == key) {
            pieces_[existing].superseded = true;
            if (logger()->should_log(spdlog::level::debug)) {
              const bool secret = redact::is_credential_key(key);
              logger()->debug("Overwrote [{}]: {} => {}", key,
                              secret ? redact::kRedacted : val_at(existing).value,
                              secret ? redact::kRedacted : value);
            }
            index_[h] = index;
            break;
          }
          h = (h + 1) & mask;
        }
      }
    }
    if (amp == end) break;
  }
}

std::uint32_t Response::find(std::string_view key) const {
  if (index_.empty()) return kNone;
  const std::size_t mask = index_.size() - 1;
  std::size_t h = static_cast<std::size_t>(hash_key(key)) & mask;
  while (true) {
    const auto existing = index_[h];
    if (existing == kNone) return kNone;
    if (key_at(existing) == key) return existing;
    h = (h + 1) & mask;
  }
}

std::optional<ResponseVal> Response::get(std::string_view key) const {
  const auto k = find(key);
  if (k == kNone) return std::nullopt;
  return val_at(k);
}

}  // namespace tovik_sf_core
