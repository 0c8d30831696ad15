#include "app/link/dispatch.hpp"

#include <fmt/format.h>

#include "app/config/bot_config_json.hpp"
#include "app/dispatch/command_args.hpp"
#include "core/json/dom.hpp"

namespace tovik_sf_lib::link::server {
namespace {

std::string refusal(std::string_view cmd) {
  return fmt::format(
      "\"{}\" cannot be done over a direct link yet. Accounts hosted on the Tovik SF web service support the "
      "full set of calls.",
      dispatch::quoted_arg(cmd));
}

// A link call needs every column of its row, its "index" and "config" included; a peer is told which
// one it left out or sent unreadable.
std::string needed(std::string_view key) {
  return key == "index" ? "this command needs an index" : fmt::format("this command needs a {}", key);
}

// A configuration sent over the link is read whole before the body sees it, by the page's reader of
// the argument on the tree the call was read into.
std::expected<void, std::string> readable_config(const nlohmann::json& config) {
  auto read = config::bot_config_from_value(config);
  if (!read) return std::unexpected(fmt::format("the config could not be read: {}", read.error()));
  return {};
}

}  // namespace

void Answer::append_to(std::string& out) const {
  if (is_text()) {
    reply_.append_in_key_order(out);
  } else {
    out += tree_.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
}

bool operator==(const Answer& answer, const nlohmann::json& value) {
  if (!answer.is_text()) return answer.tree_ == value;
  const auto read = tovik_sf_core::json::parse_tree(answer.dump());
  return read && *read == value;
}

std::expected<Answer, std::string> dispatch(const std::vector<dispatch::CommandEntry>& table,
                                            dispatch::CommandContext context, std::string_view cmd,
                                            const nlohmann::json& args) {
  const dispatch::CommandRow* row = dispatch::find_command_row(cmd);
  if (row == nullptr || row->link == dispatch::LinkCall::no_link) return std::unexpected(refusal(cmd));

  // The row's own reader, then what the link asks beyond it: every column sent.
  context.command = row->name;
  if (auto read = row->check(context, args); !read) {
    if (read.error().key == "index") return std::unexpected(needed("index"));
    return std::unexpected(std::move(read.error().text));
  }
  nlohmann::json body_args = nlohmann::json::object();
  for (const auto& column : row->columns) {
    const auto it = args.is_object() ? args.find(column.key) : args.end();
    if (it == args.end() || (column.rule == dispatch::ColumnRule::optional && it->is_null()))
      return std::unexpected(needed(column.key));
    if (column.key == "config") {
      if (auto config = readable_config(*it); !config) return std::unexpected(config.error());
    }
    // Only what the call reads is handed on.
    body_args[std::string(column.key)] = *it;
  }

  const dispatch::CommandEntry* entry = nullptr;
  for (const auto& known : table)
    if (known.name == cmd) entry = &known;
  if (!entry) return std::unexpected(dispatch::not_found_text(cmd));
  context.command = entry->name;
  dispatch::CommandResult result = entry->body(context, body_args);
  if (!result) return std::unexpected(result.error());
  if (row->link == dispatch::LinkCall::link_null) return Answer(nullptr);
  // The reply's own member order is the page's, not the link's. A text that says how to write it in
  // key order (the game state's view, the bot statuses) goes out from its own bytes; a text that
  // carries its value as a sorted tree (the bot configuration) goes out as that tree; a built reply
  // is copied node by node into a sorted tree.
  if (result->has_key_order()) return Answer::in_key_order(std::move(*result));
  if (result->has_tree_by_key()) return Answer(std::move(result->tree_by_key()));
  if (!result->is_text()) return Answer(nlohmann::json(result->json()));
  // Only a view whose writer replaced invalid UTF-8 (U+FFFD) comes here: its map keys may be sorted
  // on their raw bytes, or two may have become one, so it is read into the tree, which sorts and
  // merges them.
  auto value = tovik_sf_core::json::parse_tree(result->text());
  if (!value) return std::unexpected("could not serialise the answer: the reply is not JSON");
  return Answer(std::move(*value));
}

}  // namespace tovik_sf_lib::link::server
