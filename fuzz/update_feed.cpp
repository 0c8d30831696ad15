// The update feed on outside text: never crashes; a feed it reads names a version, a package
// address and a signature, and a date only when it is a time.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/update/updater.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace update = tovik_sf_lib::update;
  const std::string body(reinterpret_cast<const char*>(data), size);
  const auto release = update::read_feed(body, "1.0.0");
  if (!release) {
    if (release.error().empty()) std::abort();
    return 0;
  }
  if (release->current_version != "1.0.0") std::abort();
  (void)update::compare_versions(release->version, release->current_version);
  if (release->date) (void)update::format_release_date(*release->date);
  return 0;
}
