#include "core/protocol/family.hpp"

#include <fmt/format.h>

#include "core/misc.hpp"
#include "core/protocol/flavour.hpp"
#include "core/protocol_settings.hpp"

namespace tovik_sf_core::protocol {
namespace {

class OfficialFamily final : public ServerFamily {
 public:
  void debug_form(std::string& out) const override { out += "Official"; }
  std::string_view label() const override { return "official"; }
  ServerFeatures features() const override { return {}; }
  ServerRules rules() const override { return kOfficialRules; }
  std::optional<std::uint32_t> min_command_delay_ms() const override { return std::nullopt; }
};

class PandoraSfFamily final : public ServerFamily {
 public:
  void debug_form(std::string& out) const override { out += "PandoraSf"; }
  std::string_view label() const override { return "PandoraSF"; }
  ServerFeatures features() const override {
    ServerFeatures f;
    f.expeditions = false;
    f.legendary_dungeon = false;
    f.world_boss = false;
    f.single_sign_on = false;
    f.daily_tasks = false;
    return f;
  }
  ServerRules rules() const override { return kLegacyRules; }
  std::optional<std::uint32_t> min_command_delay_ms() const override { return 500; }
};

class UnknownFamily final : public ServerFamily {
 public:
  explicit UnknownFamily(ServerRules rules) : rules_(rules) {}
  void debug_form(std::string& out) const override {
    out += "Unknown { rules: ";
    out += rules_.debug_form();
    out += " }";
  }
  std::string_view label() const override { return "private server"; }
  ServerFeatures features() const override {
    ServerFeatures f;
    f.single_sign_on = false;
    return f;
  }
  ServerRules rules() const override { return rules_; }
  std::optional<std::uint32_t> min_command_delay_ms() const override { return std::nullopt; }

 private:
  ServerRules rules_;
};

const OfficialFamily kOfficial;
const PandoraSfFamily kPandoraSf;
const UnknownFamily kUnknownOfficialRules{kOfficialRules};
const UnknownFamily kUnknownLegacyRules{kLegacyRules};

}  // namespace

std::string ServerRules::debug_form() const {
  return fmt::format(
      "ServerRules {{ one_thing_at_a_time: {}, guild_upgrade_cost: {}, sessionid_invalid_may_be_a_refusal: "
      "{}, "
      "quest_finish_needs_update: {}, member_portal_date_is_not_a_fight: {}, unpriced_life_potion_mushrooms: "
      "{}, "
      "album_poll_unmeasured: {}, wheel_of_32: {} }}",
      one_thing_at_a_time, guild_upgrade_cost == GuildUpgradeCost::AsListed ? "AsListed" : "AlwaysMushrooms",
      sessionid_invalid_may_be_a_refusal, quest_finish_needs_update, member_portal_date_is_not_a_fight,
      unpriced_life_potion_mushrooms ? fmt::format("Some({})", *unpriced_life_potion_mushrooms) : "None",
      album_poll_unmeasured, wheel_of_32);
}

std::string ServerFeatures::to_json() const {
  return fmt::format(
      "{{\"expeditions\":{},\"underworld\":{},\"pets\":{},\"fortress\":{},\"dungeons\":{},\"hellevator\":{},"
      "\"legendary_dungeon\":{},\"world_boss\":{},\"idle_game\":{},\"scrapbook\":{},\"games_of_chance\":{},"
      "\"single_sign_on\":{},\"daily_tasks\":{}}}",
      expeditions, underworld, pets, fortress, dungeons, hellevator, legendary_dungeon, world_boss, idle_game,
      scrapbook, games_of_chance, single_sign_on, daily_tasks);
}

bool is_official_host(const Url& url) {
  if (!url.host) return false;
  const std::string_view host = *url.host;
  const auto last = host.rfind('.');
  if (last == std::string_view::npos) return false;
  const auto before = host.substr(0, last);
  const auto prev = before.rfind('.');
  const auto label = prev == std::string_view::npos ? before : before.substr(prev + 1);
  return label == protocol_settings::current()->official_domain_word;
}

bool is_pandorasf_host(std::string_view host_text) {
  const std::string host = ascii_lower(host_text);
  const std::string& domain = protocol_settings::current()->private_family_domain;
  if (domain.empty()) return false;
  if (host == domain || host == "play." + domain) return true;
  // Numbered world hosts: "s", one to three digits, "." and the domain.
  const std::string suffix = "." + domain;
  const std::size_t shortest = 1 + 1 + suffix.size();
  const std::size_t longest = 1 + 3 + suffix.size();
  if (host.size() < shortest || host.size() > longest) return false;
  if (host.front() != 's' || !host.ends_with(suffix)) return false;
  const auto digits = std::string_view(host).substr(1, host.size() - 1 - suffix.size());
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
  }
  return !digits.empty();
}

const ServerFamily& server_family_for_url(const Url& url) {
  if (is_official_host(url)) return kOfficial;
  if (url.host && is_pandorasf_host(*url.host)) return kPandoraSf;
  const auto flavours = flavours_for_url(url);
  const ServerRules rules = flavours.empty() ? kOfficialRules : flavours.front()->rules();
  return rules == kLegacyRules ? static_cast<const ServerFamily&>(kUnknownLegacyRules)
                               : static_cast<const ServerFamily&>(kUnknownOfficialRules);
}

}  // namespace tovik_sf_core::protocol
