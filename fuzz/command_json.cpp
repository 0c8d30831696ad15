// Command JSON from the interface: reading never crashes or hangs, a refusal always has a message,
// and whatever is accepted is written and read back as the same command.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/command/json_form.hpp"
#include "core/json/dom.hpp"

namespace {

namespace command = tovik_sf_core::command;
namespace json = tovik_sf_core::json;

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto read = command::parse_command_json(text);
  if (!read) {
    require(!read.error().message.empty());
    require(read.error().line == 0 || read.error().column <= size);
    return 0;
  }
  const nlohmann::json value = command::to_json_value(*read);
  const std::string written = json::tree_text(value);
  const auto again = command::parse_command_json(written);
  require(again.has_value() && *again == *read);
  require(json::same_value(command::to_json_value(*again), value));
  return 0;
}
