#pragma once
// What command bodies may reach. Later rows of the command table add what they need here, so a
// body's signature never changes. The dispatcher hands each call its own copy with `command` set.

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/outbound.hpp"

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

  bool is_text() const { return is_text_; }
  // The built value; null for a pre-written text.
  const ReplyJson& json() const { return json_; }
  ReplyJson& json() { return json_; }
  // The pre-written text; empty for a built value.
  const std::string& text() const { return text_; }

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
  bool is_text_ = false;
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
