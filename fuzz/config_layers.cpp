// The configuration layers' readers on file text: never crash; a layer read from a file holds what
// the same text's object holds, and a layer written out reads back as the same layer.

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "app/config/methods.hpp"
#include "core/json/dom.hpp"

namespace {

void config_layers_require(bool condition) {
  if (!condition) std::abort();
}

const std::filesystem::path& layer_file() {
  static const std::filesystem::path file = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "tsf-fuzz-layers-XXXXXX").string();
    return std::filesystem::path(::mkdtemp(pattern.data())) / "layer.json";
  }();
  return file;
}

// Equal keys with equal values, number classes counted (1 and 1.0 differ).
bool same_layer(const tovik_sf_lib::config::methods::Layer& a,
                const tovik_sf_lib::config::methods::Layer& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
    return x.first == y.first && tovik_sf_core::json::same_value(x.second, y.second);
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace methods = tovik_sf_lib::config::methods;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::optional<methods::Layer> from_text;
  if (const auto value = tovik_sf_core::json::parse_tree(text)) {
    from_text = methods::layer_from_value(*value);
    const auto again = methods::layer_from_value(methods::layer_to_value(*from_text));
    config_layers_require(same_layer(again, *from_text));
  }
  {
    std::ofstream out(layer_file(), std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  const auto from_file = methods::read_json_object(layer_file());
  if (from_text && from_text->size() > 0) config_layers_require(same_layer(from_file, *from_text));
  return 0;
}
