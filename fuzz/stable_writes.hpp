#pragma once
// What a strict reader of a stored file must do with any text: never crash, and whatever it reads
// must write a text that reads back and writes the same again. Only the texts are compared: the
// first write may replace what it cannot write as read (invalid UTF-8, a number past the double
// range).

#include <cstdlib>
#include <string_view>

namespace tsf_fuzz {

template <typename Parse, typename Serialise>
void require_stable_writes(std::string_view text, Parse parse, Serialise serialise) {
  const auto read = parse(text);
  if (!read) return;
  const auto written = serialise(*read);
  const auto again = parse(written);
  if (!again || serialise(*again) != written) std::abort();
}

}  // namespace tsf_fuzz
