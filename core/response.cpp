#include "core/response.hpp"

#include <date/tz.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/byte_scan.hpp"
#include "core/json/reader.hpp"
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
// begin with it, and an answer may lead with one; trimming the "#" would read that change key as the
// plain key ("ownpets"), which is another key.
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

__extension__ typedef unsigned __int128 ResponseWide;

std::uint64_t response_mix(std::uint64_t a, std::uint64_t b) {
  const ResponseWide m = static_cast<ResponseWide>(a) * b;
  return static_cast<std::uint64_t>(m) ^ static_cast<std::uint64_t>(m >> 64);
}

std::uint64_t response_load8(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

std::uint32_t response_load4(const char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// A key's hash from whole words, not byte by byte: a long answer hashes thousands of keys.
std::uint64_t hash_key(std::string_view key) {
  const char* p = key.data();
  std::size_t n = key.size();
  std::uint64_t h = 0x9e3779b97f4a7c15ull ^ n;
  for (; n > 16; p += 16, n -= 16)
    h = response_mix(response_load8(p) ^ 0xa0761d6478bd642full, response_load8(p + 8) ^ h);
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  if (n >= 8) {
    a = response_load8(p);
    b = response_load8(p + n - 8);
  } else if (n >= 4) {
    a = response_load4(p);
    b = response_load4(p + n - 4);
  } else if (n > 0) {
    const auto byte = [&](std::size_t k) {
      return static_cast<std::uint64_t>(static_cast<unsigned char>(p[k]));
    };
    a = (byte(0) << 16) | (byte(n >> 1) << 8) | byte(n - 1);
  }
  return response_mix(a ^ 0xa0761d6478bd642full, b ^ h ^ 0xe7037ed1a0b428dbull);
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
  const char* const text_start = s.data();
  // One pass of wide compares marks every "&" and every byte that can end or part a key (":", ".",
  // "("); a walk over the marks then reads each piece. Inside a value only "&" counts: a value may
  // hold any of the others. The vector grows as it must; a guess from the size keeps most answers
  // to one allocation without holding much more than they need.
  pieces_.reserve((end - begin) / 64 + 4);
  constexpr std::size_t kAbsent = std::string_view::npos;
  std::size_t piece_off = begin;
  std::size_t colon = kAbsent;
  std::size_t dot = kAbsent;
  std::size_t paren = kAbsent;

  const auto piece_ends = [&](std::size_t amp) {
    const std::size_t off = piece_off;
    const std::size_t colon_at = colon;
    const std::size_t dot_at = dot;
    const std::size_t paren_at = paren;
    piece_off = amp + 1;
    colon = dot = paren = kAbsent;
    if (amp == off) return;
    if (colon_at == kAbsent) {
      if (logger()->should_log(spdlog::level::warn))
        logger()->warn("weird k/v in resp: {}", redact::answer(s.substr(off, amp - off)));
      return;
    }
    std::size_t key_end = colon_at;
    std::size_t sub_off = 0;
    std::size_t sub_len = 0;
    if (dot_at != kAbsent) {
      key_end = dot_at;
      sub_off = dot_at + 1;
      sub_len = colon_at - sub_off;
    } else if (paren_at != kAbsent) {
      key_end = paren_at;
      sub_off = paren_at + 1;
      std::size_t sub_end = colon_at;
      while (sub_off < sub_end && text_start[sub_off] == ')')
        ++sub_off;
      while (sub_end > sub_off && text_start[sub_end - 1] == ')')
        --sub_end;
      sub_len = sub_end - sub_off;
    }
    if (key_end == off) return;
    if (sub_len == 0) sub_off = 0;
    const auto hash = static_cast<std::uint32_t>(hash_key(std::string_view(text_start + off, key_end - off)));
    pieces_.push_back(
        Slice{static_cast<std::uint32_t>(off), static_cast<std::uint32_t>(key_end - off),
              static_cast<std::uint32_t>(colon_at + 1), static_cast<std::uint32_t>(amp - colon_at - 1),
              static_cast<std::uint32_t>(sub_off), static_cast<std::uint32_t>(sub_len), hash, false});
  };
  // The marks of one block: `amps` for "&", `keys` for the key's own separators.
  const auto walk = [&](std::size_t base, std::uint64_t amps, std::uint64_t keys) {
    while (true) {
      if (colon != kAbsent) {
        if (amps == 0) return;
        const auto bit = static_cast<unsigned>(__builtin_ctzll(amps));
        amps &= amps - 1;
        keys &= ~((2ull << bit) - 1);
        piece_ends(base + bit);
        continue;
      }
      const std::uint64_t any = amps | keys;
      if (any == 0) return;
      const std::uint64_t low = any & (0 - any);
      const std::size_t at = base + static_cast<unsigned>(__builtin_ctzll(any));
      if ((amps & low) != 0) {
        amps ^= low;
        piece_ends(at);
        continue;
      }
      keys ^= low;
      const char c = text_start[at];
      if (c == ':') {
        colon = at;
      } else if (c == '.') {
        if (dot == kAbsent) dot = at;
      } else if (paren == kAbsent) {
        paren = at;
      }
    }
  };

  static constexpr byte_scan::Needles kNeedles{'&', {':', '.', '('}};
  const byte_scan::Level level = byte_scan::best_level();
  constexpr std::size_t kChunk = 64;  // blocks marked at a time: their marks stay in the first cache
  byte_scan::BlockMasks marks[kChunk];
  std::size_t at = begin;
  while (end - at >= byte_scan::kBlock) {
    const std::size_t blocks = std::min(kChunk, (end - at) / byte_scan::kBlock);
    byte_scan::mark(level, text_start + at, blocks, kNeedles, marks);
    for (std::size_t b = 0; b < blocks; ++b, at += byte_scan::kBlock)
      walk(at, marks[b].first, marks[b].other);
  }
  if (at < end) {
    // The last short block, padded with bytes that mark nothing.
    char tail[byte_scan::kBlock] = {};
    std::memcpy(tail, text_start + at, end - at);
    byte_scan::mark(level, tail, 1, kNeedles, marks);
    walk(at, marks[0].first, marks[0].other);
  }
  piece_ends(end);

  // The index, sized from the pieces found: a later piece of the same key wins.
  std::size_t slots = 8;
  while (slots < pieces_.size() * 2)
    slots <<= 1;
  index_.assign(slots, kNone);
  const std::size_t mask = slots - 1;
  for (std::size_t k = 0; k < pieces_.size(); ++k) {
    const std::string_view key = key_at(k);
    const auto index = static_cast<std::uint32_t>(k);
    const std::uint32_t hash = pieces_[k].hash;
    std::size_t h = hash & mask;
    while (true) {
      const auto existing = index_[h];
      if (existing == kNone) {
        index_[h] = index;
        ++distinct_;
        break;
      }
      if (pieces_[existing].hash == hash && key_at(existing) == key) {
        pieces_[existing].superseded = true;
        if (logger()->should_log(spdlog::level::debug)) {
          const bool secret = redact::is_credential_key(key);
          logger()->debug("Overwrote [{}]: {} => {}", key,
                          secret ? redact::kRedacted : val_at(existing).value,
                          secret ? redact::kRedacted : val_at(k).value);
        }
        index_[h] = index;
        break;
      }
      h = (h + 1) & mask;
    }
  }
}

std::uint32_t Response::find(std::string_view key) const {
  if (index_.empty()) return kNone;
  const std::size_t mask = index_.size() - 1;
  const auto hash = static_cast<std::uint32_t>(hash_key(key));
  std::size_t h = hash & mask;
  while (true) {
    const auto existing = index_[h];
    if (existing == kNone) return kNone;
    if (pieces_[existing].hash == hash && key_at(existing) == key) return existing;
    h = (h + 1) & mask;
  }
}

std::optional<ResponseVal> Response::get(std::string_view key) const {
  const auto k = find(key);
  if (k == kNone) return std::nullopt;
  return val_at(k);
}

}  // namespace tovik_sf_core
