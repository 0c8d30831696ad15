/*
 * Writes the numbers and object keys of the compact JSON text and keeps the comma flag in step: a
 * number leaves a comma due, a key clears it, because its value must follow the colon directly.
 */
#include "core/json/writer.hpp"

#include <charconv>

namespace tovik_sf_core::json {

namespace {

// The comma when one is due and the digits, written straight into the text.
template <typename Int>
void append_number(std::string& out, bool comma, Int value) {
  const std::size_t at = out.size();
  std::size_t end = at;
  // A comma and the at most 20 characters of a 64-bit integer make 21, so 22 are enough.
  out.resize_and_overwrite(at + 22, [&](char* p, std::size_t) {
    char* q = p + at;
    if (comma) *q++ = ',';
    end = static_cast<std::size_t>(std::to_chars(q, p + at + 22, value).ptr - p);
    return end;
  });
}

}  // namespace

void Writer::unsigned_number(std::uint64_t value) {
  append_number(out_, comma_, value);
  comma_ = true;
}

void Writer::signed_number(std::int64_t value) {
  append_number(out_, comma_, value);
  comma_ = true;
}

void Writer::key(std::string_view name) {
  if (is_plain_text(name)) {
    plain_key(name);
    return;
  }
  value_start();
  append_string(out_, name);
  out_ += ':';
  comma_ = false;
}

void Writer::plain_key(std::string_view name) {
  append_plain_string(out_, comma_ ? std::string_view(",") : std::string_view(), name, ':');
  comma_ = false;
}

}  // namespace tovik_sf_core::json
