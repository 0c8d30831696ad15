// tovik-sf: prepares the process, then runs the application with the desktop shell.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/context/embedded_ui.hpp"
#include "app/files/paths.hpp"
#include "app/runtime/process_start.hpp"
#include "shell/desktop_shell.hpp"

#ifdef TSF_TEST_BUILD
#include <algorithm>
#include <cctype>
#include <charconv>
#include <string_view>

#include "app/accounts/login/host_check.hpp"
#include "app/context/endpoints.hpp"
#include "app/context/outside_addresses.hpp"
#include "core/http/game_client.hpp"
#endif

namespace {

#ifdef TSF_TEST_BUILD
// The test build's address overrides, so a test can run the real program against its loopback
// fakes: TSF_TEST_CONNECT_TO holds "host:port:to_port" entries split by ","; the game clients, and
// the maker's service clients when the maker's host is among them, then connect to
// 127.0.0.1:to_port for those and trust only the authority in TSF_TEST_CA_FILE.
void apply_test_address_overrides() {
  // The Twitch pages, its GraphQL host and the game site, each when named.
  auto outside = tovik_sf_lib::context::outside_addresses();
  const auto take = [](const char* name, std::string& into) {
    if (const char* value = std::getenv(name); value != nullptr && *value != 0) into = value;
  };
  take("TSF_TEST_TWITCH_SITE", outside.twitch_site);
  take("TSF_TEST_TWITCH_GQL", outside.twitch_gql);
  take("TSF_TEST_GAME_SITE", outside.game_site);
  tovik_sf_lib::context::override_outside_addresses(std::move(outside));

  const char* list = std::getenv("TSF_TEST_CONNECT_TO");
  const char* ca = std::getenv("TSF_TEST_CA_FILE");
  if (list == nullptr || *list == 0) return;
  std::vector<tovik_sf_core::http::HostMapping> mappings;
  std::string_view rest(list);
  while (!rest.empty()) {
    const auto comma = rest.find(',');
    const std::string_view entry = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    const auto second = entry.rfind(':');
    const auto first = second == std::string_view::npos ? second : entry.rfind(':', second - 1);
    if (first == std::string_view::npos || first == 0) continue;
    tovik_sf_core::http::HostMapping mapping;
    mapping.host = std::string(entry.substr(0, first));
    const auto port = entry.substr(first + 1, second - first - 1);
    const auto to_port = entry.substr(second + 1);
    if (std::from_chars(port.data(), port.data() + port.size(), mapping.port).ec != std::errc() ||
        std::from_chars(to_port.data(), to_port.data() + to_port.size(), mapping.to_port).ec != std::errc())
      continue;
    mappings.push_back(std::move(mapping));
  }
  // The failed login's look-up of the host name follows the mapping too: a mapped host is known,
  // any other is not, and no name is ever asked of the system's resolver (which could keep the
  // answer waiting for many seconds, and reaches past this machine).
  tovik_sf_lib::login::testing::set_host_check([mappings](const std::string& host) {
    return std::any_of(
        mappings.begin(), mappings.end(), [&](const tovik_sf_core::http::HostMapping& mapping) {
          return mapping.host.size() == host.size() &&
                 std::equal(host.begin(), host.end(), mapping.host.begin(), [](char a, char b) {
                   return std::tolower(static_cast<unsigned char>(a)) ==
                          std::tolower(static_cast<unsigned char>(b));
                 });
        });
  });
  std::optional<std::filesystem::path> ca_file;
  if (ca != nullptr && *ca != 0) ca_file = ca;
  tovik_sf_core::http::set_test_adjustment(
      [mappings, ca_file](tovik_sf_core::http::HttpClientOptions& options) {
        options.connect_to = mappings;
        options.extra_ca_file = ca_file;
        options.only_extra_ca = ca_file.has_value();
      });
  // The maker's web service and update feed follow only when a fake stands in for the maker's host:
  // without one they keep the environment's proxy, which the tests point at a closed port.
  const bool maker_mapped = std::any_of(mappings.begin(), mappings.end(), [](const auto& mapping) {
    return mapping.host == tovik_sf_lib::context::kMakerServiceHost;
  });
  if (!maker_mapped) return;
  tovik_sf_core::http::set_service_test_adjustment(
      [mappings, ca_file](tovik_sf_core::http::HttpClientOptions& options) {
        options.connect_to = mappings;
        options.extra_ca_file = ca_file;
        options.only_extra_ca = ca_file.has_value();
        // The fake is on this machine: no proxy leads to it.
        options.proxy.reset();
      });
}
#endif

std::unique_ptr<tovik_sf_lib::app::AppShell> make_shell(const tovik_sf_lib::context::AppContext& context,
                                                        tovik_sf_lib::dispatch::Dispatcher& dispatcher,
                                                        const std::vector<std::string>& arguments) {
  auto data = tovik_sf_lib::files::data_dir();
  if (data) {
    tovik_sf_lib::files::make_private_dirs(*data);
  } else {
    // Without a home the web view's data goes to a fresh owner-only folder, never a shared one.
    std::error_code no_temp;
    auto temp = std::filesystem::temp_directory_path(no_temp);
    if (no_temp) temp = "/tmp";
    std::string fresh = (temp / "tovik-sf-XXXXXX").string();
    if (::mkdtemp(fresh.data()) == nullptr) {
      std::fprintf(stderr, "tovik-sf: no folder for the web view's data\n");
      return nullptr;
    }
    data = std::filesystem::path(fresh);
  }
  // Without a cache folder of the user's the cache stays in the data folder.
  std::filesystem::path cache;
  if (auto found = tovik_sf_lib::files::cache_dir(); found && tovik_sf_lib::files::make_private_dirs(*found))
    cache = *found;
  try {
    return std::make_unique<tovik_sf_shell::DesktopShell>(
        context, dispatcher,
        tovik_sf_shell::ShellOptions{
            .data_dir = *data, .cache_dir = cache, .quit_on_close = true, .arguments = arguments});
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tovik-sf: %s\n", e.what());
    return nullptr;
  }
}

}  // namespace

int main(int argc, char** argv) {
  tovik_sf_lib::process_start::prepare_process();
  tovik_sf_lib::process_start::make_files_owner_only();
#ifdef TSF_TEST_BUILD
  apply_test_address_overrides();
#endif
  const std::vector<std::string> arguments(argv, argv + argc);
  return tovik_sf_lib::app::run(argc, argv, tovik_sf_lib::context::embedded_file_store(),
                                [&arguments](const tovik_sf_lib::context::AppContext& context,
                                             tovik_sf_lib::dispatch::Dispatcher& dispatcher) {
                                  return make_shell(context, dispatcher, arguments);
                                });
}
