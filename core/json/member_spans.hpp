#pragma once
// The members of a JSON object already written into a text, by where each one lies in it, so the
// same object can be written again with its members in another order without reading the text.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace tovik_sf_core::json {

// One member's text, `"key":value`, at [begin, end) of the object's text.
struct MemberSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// Appends the object made of the members of `text` at `members`, in the order they are listed.
inline void append_members(std::string& out, std::string_view text, std::span<const MemberSpan> members) {
  out += '{';
  for (std::size_t k = 0; k < members.size(); ++k) {
    if (k > 0) out += ',';
    out += text.substr(members[k].begin, members[k].end - members[k].begin);
  }
  out += '}';
}

}  // namespace tovik_sf_core::json
