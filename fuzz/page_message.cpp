// The bridge's reader of page messages, the argument conversions behind it and every command's
// reader of its columns: never crashes, whatever the size or depth, it accepts a message only when
// the whole-text check does and refuses a malformed one with that check's error, a message it accepts
// writes back to text that reads as the same tree, and its arguments convert without a recursive copy
// or dump.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <string>
#include "app/dispatch/args.hpp"
#include "app/dispatch/bridge.hpp"
#include "app/dispatch/command_args.hpp"

#include "core/json/dom.hpp"

namespace {
void page_message_require(bool condition) {
  if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tovik_sf_lib::dispatch;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto body = parse_page_message(text);
  const auto checked = tovik_sf_core::json::validate(text);
  if (!body) {
    page_message_require(body.error().starts_with("Invalid message"));
    if (!checked && text.size() <= kMaxPageMessageBytes &&
        body.error().find("bytes of memory") == std::string::npos)
      page_message_require(body.error() == "Invalid message: " + checked.error().to_string());
    return 0;
  }
  page_message_require(checked.has_value());
  page_message_require(body->is_object());
  const auto again = tovik_sf_core::json::parse_tree(tovik_sf_core::json::tree_text(*body));
  page_message_require(again.has_value() && tovik_sf_core::json::same_value(*again, *body));
  const auto args = body->find("args");
  if (args == body->end() || !args->is_object()) return 0;
  for (const auto& [key, value] : args->items()) {
    (void)convert_arg<std::string>(value);
    (void)convert_arg<bool>(value);
    (void)convert_arg<std::uint64_t>(value);
    (void)convert_arg<std::int64_t>(value);
    (void)convert_arg<double>(value);
    page_message_require(*convert_arg<const nlohmann::json*>(value) == &value);
  }
  // Every row's reader on the same arguments: it reads them or names the column that did not.
  for (const auto& row : command_rows()) {
    CommandContext call;
    call.command = row.name;
    if (auto read = row.check(call, *args); !read) page_message_require(!read.error().text.empty());
  }
  return 0;
}
