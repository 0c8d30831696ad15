#include "core/json/writer.hpp"

#include <charconv>

namespace tovik_sf_core::json {

void Writer::unsigned_number(std::uint64_t value) {
  value_start();
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out_.append(digits, end);
}

void Writer::signed_number(std::int64_t value) {
  value_start();
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out_.append(digits, end);
}

void Writer::key(std::string_view name) {
  value_start();
  append_string(out_, name);
  out_ += ':';
  comma_ = false;
}

}  // namespace tovik_sf_core::json
