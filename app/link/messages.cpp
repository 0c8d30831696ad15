#include "app/link/messages.hpp"

#include <array>
#include <functional>
#include <span>

#include "core/json/dom.hpp"
#include "core/json/reader.hpp"
#include "core/json/strict.hpp"

namespace tovik_sf_lib::link {
namespace {

namespace tj = tovik_sf_core::json;

// The link's words for a body that is no object: the value ahead described.
tj::Error link_not_object(tj::Reader& reader, std::string_view expected) {
  return reader.peek_invalid_type(expected);
}

// Reads one object whose known members `read_field` takes by their index in `names`; the others
// are skipped. No member may come twice, and the first `required` names must be there.
tj::Result<void> read_object(tj::Reader& reader, std::span<const std::string_view> names,
                             std::size_t required,
                             const std::function<tj::Result<void>(std::size_t)>& read_field) {
  auto read = tj::read_object(reader, "a map", link_not_object, names,
                              tj::ObjectRules{.required = (std::uint64_t{1} << required) - 1}, read_field);
  if (!read) return read;
  return reader.finish();
}

tj::Result<std::string> read_text(tj::Reader& reader) {
  auto text = reader.read_string();
  if (!text) return std::unexpected(text.error());
  return std::string(*text);
}

tj::Result<std::uint64_t> read_unsigned(tj::Reader& reader, std::uint64_t max, std::string_view expected) {
  const auto next = reader.peek_ws();
  if (!next || (*next != '-' && (*next < '0' || *next > '9')))
    return std::unexpected(reader.peek_invalid_type(expected));
  auto number = reader.read_number();
  if (!number) return std::unexpected(number.error());
  const auto value = number->as_u64();
  if (!number->is_integer() || !value || *value > max) {
    return std::unexpected(reader.error(tj::invalid_value(tj::describe_number(*number), expected)));
  }
  return *value;
}

template <typename Record>
std::expected<Record, BodyError> read_body(
    std::string_view body, std::span<const std::string_view> names, std::size_t required,
    const std::function<tj::Result<void>(tj::Reader&, Record&, std::size_t)>& field) {
  if (auto valid = tj::validate(body); !valid)
    return std::unexpected(BodyError{true, valid.error().to_string()});
  tj::Reader reader(body);
  Record record;
  auto read =
      read_object(reader, names, required, [&](std::size_t index) { return field(reader, record, index); });
  if (!read) return std::unexpected(BodyError{false, read.error().to_string()});
  return record;
}

constexpr std::array<std::string_view, 3> kHelloFields = {"v", "cpub", "cnonce"};
constexpr std::array<std::string_view, 3> kRpcFields = {"sid", "ctr", "data"};
constexpr std::array<std::string_view, 3> kCallFields = {"cmd", "args", "confirm"};

template <typename T>
tj::Result<void> assign(tj::Result<T> value, T& into) {
  if (!value) return std::unexpected(value.error());
  into = std::move(*value);
  return {};
}

}  // namespace

std::expected<HelloRequest, BodyError> read_hello(std::string_view body) {
  return read_body<HelloRequest>(body, kHelloFields, 3,
                                 [](tj::Reader& reader, HelloRequest& hello, std::size_t index) {
                                   switch (index) {
                                     case 0: {
                                       auto v = read_unsigned(reader, UINT32_MAX, "u32");
                                       if (!v) return tj::Result<void>(std::unexpected(v.error()));
                                       hello.v = static_cast<std::uint32_t>(*v);
                                       return tj::Result<void>();
                                     }
                                     case 1:
                                       return assign(read_text(reader), hello.cpub);
                                     default:
                                       return assign(read_text(reader), hello.cnonce);
                                   }
                                 });
}

std::expected<RpcRequest, BodyError> read_rpc(std::string_view body) {
  return read_body<RpcRequest>(body, kRpcFields, 3,
                               [](tj::Reader& reader, RpcRequest& rpc, std::size_t index) {
                                 switch (index) {
                                   case 0:
                                     return assign(read_text(reader), rpc.sid);
                                   case 1:
                                     return assign(read_unsigned(reader, UINT64_MAX, "u64"), rpc.ctr);
                                   default:
                                     return assign(read_text(reader), rpc.data);
                                 }
                               });
}

std::optional<Call> read_call(std::string_view text) {
  // Read once: no check of the whole text first, since a call that does not read is only dropped.
  tj::Reader reader(text);
  Call call;
  const auto parsed = read_object(reader, kCallFields, 1, [&](std::size_t index) -> tj::Result<void> {
    switch (index) {
      case 0:
        return assign(read_text(reader), call.cmd);
      case 1: {
        auto args = tj::read_tree(reader);
        if (!args) return std::unexpected(args.error());
        call.args = std::move(*args);
        return tj::Result<void>();
      }
      default: {
        std::string confirm;
        auto read = assign(read_text(reader), confirm);
        call.confirm = std::move(confirm);
        return read;
      }
    }
  });
  if (!parsed) return std::nullopt;
  return call;
}

}  // namespace tovik_sf_lib::link
