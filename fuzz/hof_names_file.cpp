// The Hall-of-Fame names file as the names command reads it, on outside bytes: never crashes, the
// text is the file's end up to its last line feed (cut after a line feed when the file is longer
// than asked), and its reply form is JSON that reads back as that text in UTF-8.

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/bot/arena/scrapbook.hpp"
#include "core/json/append_string.hpp"
#include "core/utf8.hpp"

namespace {

std::filesystem::path names_file() {
  static const std::filesystem::path file = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "tsf-fuzz-hof-XXXXXX").string();
    return std::filesystem::path(::mkdtemp(pattern.data())) / "hof_names.txt";
  }();
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks how much of the rest is asked for.
  const std::size_t max_bytes = data[0];
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  {
    std::ofstream out(names_file(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  const std::string text = tovik_sf_lib::bot::scrapbook::read_hof_names_tail(names_file(), max_bytes);
  // A last line without its line feed is a name a kill cut: never given.
  const auto last_feed = bytes.rfind('\n');
  const std::string_view whole = bytes.substr(0, last_feed == std::string_view::npos ? 0 : last_feed + 1);
  if (text.size() > max_bytes || !whole.ends_with(text)) std::abort();
  // Cut: when the end asked for holds a line feed, what is left starts right after one.
  if (bytes.size() > max_bytes &&
      bytes.substr(bytes.size() - max_bytes).find('\n') != std::string_view::npos && !text.empty() &&
      whole[whole.size() - text.size() - 1] != '\n')
    std::abort();

  std::string reply;
  tovik_sf_core::json::append_string(reply, text);
  const auto parsed = nlohmann::json::parse(reply, nullptr, false);
  if (!parsed.is_string() || !tovik_sf_core::utf8::is_valid(parsed.get<std::string>())) std::abort();
  if (tovik_sf_core::utf8::is_valid(text) && parsed.get<std::string>() != text) std::abort();
  return 0;
}
