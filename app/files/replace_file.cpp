#include "app/files/replace_file.hpp"

#include "app/files/state_file.hpp"

namespace tovik_sf_lib::file_lock {

bool replace_file(const std::filesystem::path& path, std::string_view contents) {
  return bot::state_file::replace(path, contents).has_value();
}

}  // namespace tovik_sf_lib::file_lock
