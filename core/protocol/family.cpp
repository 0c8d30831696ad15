/*
 * Maps a server address to one of four constant objects that answer which features the server has,
 * which rules it follows and the minimum command delay, if any. The checks run in a fixed order:
 * official host, then the known private hosts, then the rules of the first flavour found for the
 * address. The objects hold no changing state, so callers share them by reference.
 */
#include "core/protocol/family.hpp"

#include <fmt/format.h>

#include "core/misc.hpp"
#include "core/protocol/flavour.hpp"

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
  // Starts from the defaults, which are all true, so a field added to ServerFeatures counts as
  // present here until it is switched off by name.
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

// The rules are a constructor argument because they are all that differs between the two instances
// below.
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

std::string ServerFeatures::to_json() const {
  // Doubled braces print as one. The placeholders fill by position, so the arguments must keep the
  // order of the keys; swapping two still compiles, as all are bool.
  return fmt::format(
      "{{\"expeditions\":{},\"underworld\":{},\"pets\":{},\"fortress\":{},\"dungeons\":{},\"hellevator\":{},"
      "\"legendary_dungeon\":{},\"world_boss\":{},\"idle_game\":{},\"scrapbook\":{},\"games_of_chance\":{},"
      "\"single_sign_on\":{},\"daily_tasks\":{}}}",
      expeditions, underworld, pets, fortress, dungeons, hellevator, legendary_dungeon, world_boss, idle_game,
      scrapbook, games_of_chance, single_sign_on, daily_tasks);
}

const ServerFamily& server_family_for_url(const Url& url) {
  if (is_official_host(url)) return kOfficial;
  if (url.host && is_pandorasf_host(*url.host)) return kPandoraSf;
  const auto flavours = flavours_for_url(url);
  // An address without flavours gets the official rules. Otherwise only the first entry counts, so
  // the order of the list decides.
  const ServerRules rules = flavours.empty() ? kOfficialRules : flavours.front()->rules();
  // Rules that equal neither constant also end at the official-rules object.
  return rules == kLegacyRules ? static_cast<const ServerFamily&>(kUnknownLegacyRules)
                               : static_cast<const ServerFamily&>(kUnknownOfficialRules);
}

}  // namespace tovik_sf_core::protocol
