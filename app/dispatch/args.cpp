#include "app/dispatch/args.hpp"

#include <fmt/format.h>

#include "app/dispatch/bridge.hpp"
#include "core/json/reader.hpp"

namespace tovik_sf_lib::dispatch {

// A document may be as long as the message that carries it.
static_assert(kMaxDocumentArgBytes == kMaxPageMessageBytes);

namespace {

// How a value that did not convert is named in the error.
std::string describe(const nlohmann::json& value) {
  // Only scalars are written out: a sequence or map is never dumped whole into a message.
  const auto text = [&value] { return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); };
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return fmt::format("boolean `{}`", text());
    case nlohmann::json::value_t::number_float:
      return fmt::format("floating point `{}`", text());
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
      return fmt::format("integer `{}`", text());
    case nlohmann::json::value_t::string:
      return fmt::format("string {}", nlohmann::json(quoted_arg(value.get_ref<const std::string&>()))
                                          .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    case nlohmann::json::value_t::array:
      return "sequence";
    case nlohmann::json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

std::string invalid_type(const nlohmann::json& value, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe(value), expected);
}

std::expected<std::string, std::string> text_within(const nlohmann::json& value, std::size_t max_bytes) {
  if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
  const auto& text = value.get_ref<const std::string&>();
  if (text.size() > max_bytes) return std::unexpected(fmt::format("longer than {} bytes", max_bytes));
  return text;
}

}  // namespace

std::expected<std::string, std::string> convert_text(const nlohmann::json& value, std::size_t max_bytes) {
  return text_within(value, max_bytes);
}

std::string missing_key_text(std::string_view command, std::string_view key) {
  return fmt::format("command {} missing required key {}", command, key);
}

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view why) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, why);
}

nlohmann::json repeated_key_mark(std::string_view key) {
  const std::string why = tovik_sf_core::json::duplicate_field(quoted_arg(key));
  return nlohmann::json::binary(std::vector<std::uint8_t>(why.begin(), why.end()));
}

template <>
std::expected<std::string, std::string> convert_arg(const nlohmann::json& value) {
  return text_within(value, kMaxTextArgBytes);
}

template <>
std::expected<DocumentText, std::string> convert_arg(const nlohmann::json& value) {
  auto text = text_within(value, kMaxDocumentArgBytes);
  if (!text) return std::unexpected(std::move(text.error()));
  return DocumentText{std::move(*text)};
}

template <>
std::expected<bool, std::string> convert_arg(const nlohmann::json& value) {
  if (!value.is_boolean()) return std::unexpected(invalid_type(value, "a boolean"));
  return value.get<bool>();
}

template <>
std::expected<std::uint64_t, std::string> convert_arg(const nlohmann::json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  // Values made in C++ rather than parsed are signed even when not negative.
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  if (value.is_number_integer()) {
    return std::unexpected(fmt::format("invalid value: {}, expected u64", describe(value)));
  }
  return std::unexpected(invalid_type(value, "u64"));
}

template <>
std::expected<std::int64_t, std::string> convert_arg(const nlohmann::json& value) {
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    if (n <= static_cast<std::uint64_t>(INT64_MAX)) return static_cast<std::int64_t>(n);
    return std::unexpected(fmt::format("invalid value: {}, expected i64", describe(value)));
  }
  return std::unexpected(invalid_type(value, "i64"));
}

template <>
std::expected<std::uint32_t, std::string> convert_arg(const nlohmann::json& value) {
  if (!value.is_number_integer()) return std::unexpected(invalid_type(value, "u32"));
  const bool fits = value.is_number_unsigned() ? value.get<std::uint64_t>() <= UINT32_MAX
                                               : value.get<std::int64_t>() >= 0 &&
                                                     value.get<std::int64_t>() <= std::int64_t{UINT32_MAX};
  if (!fits) return std::unexpected(fmt::format("invalid value: {}, expected u32", describe(value)));
  return static_cast<std::uint32_t>(value.get<std::uint64_t>());
}

template <>
std::expected<std::uint16_t, std::string> convert_arg(const nlohmann::json& value) {
  if (!value.is_number_integer()) return std::unexpected(invalid_type(value, "u16"));
  const bool fits = value.is_number_unsigned() ? value.get<std::uint64_t>() <= UINT16_MAX
                                               : value.get<std::int64_t>() >= 0 &&
                                                     value.get<std::int64_t>() <= std::int64_t{UINT16_MAX};
  if (!fits) return std::unexpected(fmt::format("invalid value: {}, expected u16", describe(value)));
  return static_cast<std::uint16_t>(value.get<std::uint64_t>());
}

template <>
std::expected<std::uint8_t, std::string> convert_arg(const nlohmann::json& value) {
  if (!value.is_number_integer()) return std::unexpected(invalid_type(value, "u8"));
  const bool fits = value.is_number_unsigned() ? value.get<std::uint64_t>() <= UINT8_MAX
                                               : value.get<std::int64_t>() >= 0 &&
                                                     value.get<std::int64_t>() <= std::int64_t{UINT8_MAX};
  if (!fits) return std::unexpected(fmt::format("invalid value: {}, expected u8", describe(value)));
  return static_cast<std::uint8_t>(value.get<std::uint64_t>());
}

template <>
std::expected<std::int32_t, std::string> convert_arg(const nlohmann::json& value) {
  if (!value.is_number_integer()) return std::unexpected(invalid_type(value, "i32"));
  const bool fits = value.is_number_unsigned()
                        ? value.get<std::uint64_t>() <= std::uint64_t{INT32_MAX}
                        : value.get<std::int64_t>() >= INT32_MIN && value.get<std::int64_t>() <= INT32_MAX;
  if (!fits) return std::unexpected(fmt::format("invalid value: {}, expected i32", describe(value)));
  return static_cast<std::int32_t>(value.get<std::int64_t>());
}

template <>
std::expected<std::vector<std::int64_t>, std::string> convert_arg(const nlohmann::json& value) {
  if (!value.is_array()) return std::unexpected(invalid_type(value, "a sequence"));
  std::vector<std::int64_t> out;
  out.reserve(value.size());
  for (const auto& element : value) {
    auto number = convert_arg<std::int64_t>(element);
    if (!number) return std::unexpected(number.error());
    out.push_back(*number);
  }
  return out;
}

template <>
std::expected<double, std::string> convert_arg(const nlohmann::json& value) {
  if (value.is_number()) return value.get<double>();
  return std::unexpected(invalid_type(value, "f64"));
}

template <>
std::expected<const nlohmann::json*, std::string> convert_arg(const nlohmann::json& value) {
  return &value;
}

}  // namespace tovik_sf_lib::dispatch
