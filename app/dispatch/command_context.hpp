#pragma once
// What command bodies may reach. Later rows of the command table add what they need here, so a
// body's signature never changes. The dispatcher hands each call its own copy with `command` set.

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/outbound.hpp"
#include "core/json/member_spans.hpp"

namespace tovik_sf_lib {
class Shell;
struct AppState;
}  // namespace tovik_sf_lib

namespace tovik_sf_lib::context {
struct AppContext;
}

namespace tovik_sf_lib::dispatch {

// What bodies build answers with: members keep the order the body wrote them (records with a
// fixed key order).
using ReplyJson = nlohmann::ordered_json;

// A command's answer: a JSON value, or a JSON text written beforehand (a game state view) that the
// dispatcher, the bridge and the link pass on byte for byte, never parsed back into a tree.
class ReplyValue {
 public:
  ReplyValue() = default;  // null
  // Bodies return the value they built, or anything a JSON value is made from ("text", 7, nullptr).
  // ReplyValue converts to nothing, so no overload of nlohmann's can pick it up by accident.
  template <typename T>
  requires(!std::is_same_v<std::remove_cvref_t<T>, ReplyValue> && std::is_constructible_v<ReplyJson, T&&>)
      ReplyValue(T&& value)
      : json_(std::forward<T>(value)) {}  // NOLINT(google-explicit-constructor)
  // `text` must be one valid JSON text (the view's writer guarantees it).
  static ReplyValue prewritten(std::string text) {
    ReplyValue reply;
    reply.text_ = std::move(text);
    reply.is_text_ = true;
    return reply;
  }
  // A pre-written object whose every object below the top level lists its keys in byte order (the
  // view's parts), with its members' spans in `text` listed in byte order of their keys: the link
  // writes it in that order from the same text, without reading it.
  static ReplyValue prewritten(std::string text,
                               std::vector<tovik_sf_core::json::MemberSpan> members_by_key) {
    ReplyValue reply = prewritten(std::move(text));
    reply.members_by_key_ = std::move(members_by_key);
    reply.in_key_order_ = true;
    return reply;
  }
  // A pre-written text in which every object already lists its keys in byte order (a string, say,
  // or an object of one member holding one): the link sends it as it stands.
  static ReplyValue prewritten_in_key_order(std::string text) {
    ReplyValue reply = prewritten(std::move(text));
    reply.in_key_order_ = true;
    reply.whole_in_key_order_ = true;
    return reply;
  }
  // A pre-written text with the same value as a tree (members sorted by key) that the link writes in
  // place of the text: for replies whose nested records keep their declaration order, so no span of
  // the text could be moved as it stands.
  static ReplyValue prewritten(std::string text, nlohmann::json by_key) {
    ReplyValue reply = prewritten(std::move(text));
    reply.tree_by_key_ = std::move(by_key);
    reply.has_tree_by_key_ = true;
    return reply;
  }

  bool is_text() const { return is_text_; }
  // The built value; null for a pre-written text.
  const ReplyJson& json() const { return json_; }
  ReplyJson& json() { return json_; }
  // The pre-written text; empty for a built value.
  const std::string& text() const { return text_; }
  // Whether the pre-written text can be written with every object's keys in byte order.
  bool has_key_order() const { return in_key_order_; }
  // That text appended (only when `has_key_order`).
  void append_in_key_order(std::string& out) const {
    if (whole_in_key_order_) {
      out += text_;
    } else {
      tovik_sf_core::json::append_members(out, text_, members_by_key_);
    }
  }
  // Whether the reply carries its value as a key-ordered tree beside the text.
  bool has_tree_by_key() const { return has_tree_by_key_; }
  // That tree (null unless `has_tree_by_key`).
  nlohmann::json& tree_by_key() { return tree_by_key_; }

  // The answer as compact JSON text: the pre-written text as it stands, a built value dumped with
  // invalid UTF-8 replaced.
  std::string dump() const {
    if (is_text_) return text_;
    return json_.dump(-1, ' ', false, ReplyJson::error_handler_t::replace);
  }
  // The same text appended, for an answer inside a larger reply.
  void append_to(std::string& out) const {
    if (is_text_) {
      out += text_;
    } else {
      out += dump();
    }
  }

 private:
  ReplyJson json_;
  std::string text_;
  std::vector<tovik_sf_core::json::MemberSpan> members_by_key_;
  nlohmann::json tree_by_key_;
  bool is_text_ = false;
  bool in_key_order_ = false;
  bool whole_in_key_order_ = false;
  bool has_tree_by_key_ = false;
};

using CommandResult = std::expected<ReplyValue, std::string>;

struct CommandContext {
  Shell* shell = nullptr;     // set once the shell exists; null in tests that need none
  AppState* state = nullptr;  // the one application state
  const context::AppContext* app_context = nullptr;  // window, updater configuration
  const Outbound* outbound = nullptr;                // null: the built-in addresses
  std::string_view command;                          // the name this call came in under
};

}  // namespace tovik_sf_lib::dispatch
