#pragma once
// The game protocol's fixed values, kept as settings: the defaults are the public values the
// game servers and the sign-on service expect, and tests point the addresses at loopback fakes.

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tovik_sf_core::protocol_settings {

struct ProtocolSettings {
  // Appended to the password before the SHA-1 digest of a login.
  std::string password_salt = "ahHoj2woo1eeChiech6ohphoB7Aithoh";
  // Legacy flavour: AES-128-CBC key and IV until a server hands out its own key.
  std::string legacy_default_key = "[_/$VV&*Qg&)r?~g";
  std::string legacy_default_iv = "jXT#/vz]3]5X7Jl\\";
  // The private family's own record is not known: it defaults to the default record.
  std::string legacy_private_key = "[_/$VV&*Qg&)r?~g";
  std::string legacy_private_iv = "jXT#/vz]3]5X7Jl\\";
  std::string sso_client_id = "i43nwwnmfc5tced4jtuk4auuygqghud2yopx";
  std::string sso_base_url = "https://sso.playa-games.com/";
  std::string server_list_url = "https://sfgame.net/config.json";
  // Second-level word of the publisher's own game domains.
  std::string official_domain_word = "sfgame";
  // Bare domain of the private server family.
  std::string private_family_domain = "pandorasf.com";
  // Mail domain of accounts made by the Register command; unset means Register is refused.
  std::optional<std::string> register_mail_domain;
  // The publisher's coupon page (an https address whose path is "/redeem"); unset sends no code.
  std::optional<std::string> coupon_redeem_url;
  // Public pages that list coupon codes (https); none set means the crawl reads no page.
  std::vector<std::string> coupon_code_pages;
};

// The settings in force. Cheap to call from any thread; the snapshot stays valid while held.
std::shared_ptr<const ProtocolSettings> current();

// Replaces the settings in force (tests, or the application's own settings at start-up).
void set(ProtocolSettings settings);

// Restores the built-in defaults.
void reset();

// The mail address `Register` uses for a user name, or an error sentence when no domain is set.
struct RegisterMail {
  std::optional<std::string> address;
  std::string error;
};
RegisterMail register_mail_for(const std::string& user_name);

}  // namespace tovik_sf_core::protocol_settings
