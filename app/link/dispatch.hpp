#pragma once
// What a paired peer may run: the rows of commands.def marked for the link, read by their rows' own
// reader and run through the dispatcher's table, with their answers as JSON values whose objects
// are in byte order of their keys.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/dispatch/dispatcher.hpp"

namespace tovik_sf_lib::link::server {

// A call's answer with every object's keys in byte order: a tree (nlohmann::json keeps its members
// sorted by key), or a pre-written text in that order already (the game state's view), sent as it
// stands without being read again.
class Answer {
 public:
  explicit Answer(nlohmann::json value) : tree_(std::move(value)) {}
  // A reply that `has_key_order`, kept as it came: its text is written in key order into the
  // answer itself, with no copy of its own.
  static Answer in_key_order(dispatch::ReplyValue reply) {
    Answer answer(nullptr);
    answer.reply_ = std::move(reply);
    return answer;
  }

  // A tree's answer keeps a null reply, which is no text.
  bool is_text() const { return reply_.is_text(); }
  // About the length of the text (0 for a tree, which is not measured before it is written).
  std::size_t size_hint() const { return reply_.text().size(); }
  // The answer as compact JSON text appended to `out`, invalid UTF-8 in a tree replaced.
  void append_to(std::string& out) const;
  std::string dump() const {
    std::string out;
    append_to(out);
    return out;
  }
  // The same JSON value (a text is read for the comparison; nothing sent reads it).
  friend bool operator==(const Answer& answer, const nlohmann::json& value);

 private:
  nlohmann::json tree_;
  dispatch::ReplyValue reply_;
};

// Runs `cmd` with `args` through the entry of `table` of the same name.
std::expected<Answer, std::string> dispatch(const std::vector<dispatch::CommandEntry>& table,
                                            dispatch::CommandContext context, std::string_view cmd,
                                            const nlohmann::json& args);

}  // namespace tovik_sf_lib::link::server
