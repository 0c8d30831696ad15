#include "app/files/replace_file.hpp"

#include <spdlog/spdlog.h>

#include "app/files/state_file.hpp"
#include "core/log.hpp"

namespace tovik_sf_lib::files {

bool replace_file(const std::filesystem::path& path, std::string_view contents) {
  auto written = replace(path, contents);
  // Most callers go on with the old file; the log says which save failed and why.
  if (!written)
    tovik_sf_core::log::get("tovik_sf_lib::bot::state_file")
        ->warn("{} was not saved: {}", path.filename().string(), written.error().text);
  return written.has_value();
}

}  // namespace tovik_sf_lib::files
