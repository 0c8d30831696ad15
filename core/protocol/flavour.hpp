#pragma once
// The two wire protocols of game servers. Modern passes the command openly in the address of
// "cmd.php"; Legacy encrypts the session id and the request text with AES-128-CBC for "req.php",
// and its answers may come in older layouts that are rewritten into the current one. A process-wide
// map remembers per host and port the endpoint that last answered.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/protocol/legacy_save.hpp"
#include "core/protocol/server_rules.hpp"
#include "core/server_url.hpp"

namespace tovik_sf_core::protocol {

// What a request address is built from: the session's current values and this attempt's counter.
struct RequestParts {
  std::string_view server_url;    // as stored for the session, normally ending in "/"
  std::string_view request_text;  // command name, ":" and the arguments
  std::string_view session_id;
  std::string_view crypto_id;
  std::string_view crypto_key;  // bytes
  std::uint32_t counter = 0;
};

class ProtocolFlavour {
 public:
  virtual ~ProtocolFlavour() = default;
  virtual void debug_form(std::string& out) const = 0;
  virtual std::string_view endpoint() const = 0;
  virtual std::string_view description() const = 0;
  // InvalidRequest only when the flavour's own key or IV (a setting) is not 16 bytes long.
  virtual std::expected<std::string, GameError> request_url(const RequestParts& parts) const = 0;
  virtual std::string decode_response(std::string body, OldSaveMemory& memory) const = 0;
  virtual ServerRules rules() const = 0;
};

using FlavourList = std::vector<std::unique_ptr<const ProtocolFlavour>>;

struct LegacyRecord {
  std::string name;
  std::string key;  // 16 bytes: the AES-128 key until the server hands out its own
  std::string iv;   // 16 bytes
};

// The two legacy records, from the protocol settings in force.
std::shared_ptr<const LegacyRecord> default_legacy_record();
std::shared_ptr<const LegacyRecord> private_family_legacy_record();

std::unique_ptr<const ProtocolFlavour> make_modern();
std::unique_ptr<const ProtocolFlavour> make_legacy(std::shared_ptr<const LegacyRecord> record);

// The flavours to try for a server, in order.
FlavourList flavours_for_url(const Url& url);

// "host:port" with the scheme's default port; the host alone for other schemes without a port;
// nothing without a host.
std::optional<std::string> url_host_key(const Url& url);

// Records the endpoint that answered for the server (nothing for an address without a host key).
void learn_endpoint(const Url& url, std::string_view endpoint);
void forget_learned_endpoints_for_testing();

// The legacy answer rewrite: in list values, "true" and "false" become "1" and "0" when every
// element is empty, a boolean word or a signed 64-bit integer. (Exposed for tests.)
std::string rewrite_legacy_booleans(std::string body);

}  // namespace tovik_sf_core::protocol
