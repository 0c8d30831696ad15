#include "core/protocol_settings.hpp"

#include <atomic>
#include <cstdint>

namespace tovik_sf_core::protocol_settings {
namespace {

std::atomic<std::shared_ptr<const ProtocolSettings>>& slot() {
  static std::atomic<std::shared_ptr<const ProtocolSettings>> settings{
      std::make_shared<const ProtocolSettings>()};
  return settings;
}

// Bumped after each store: a thread keeps the settings it last read until the number moves, as
// the atomic pointer's load takes a spin lock that every bot's every request would contend for.
std::atomic<std::uint64_t> generation{1};

}  // namespace

std::shared_ptr<const ProtocolSettings> current() {
  struct Seen {
    std::uint64_t generation = 0;
    std::shared_ptr<const ProtocolSettings> settings;
  };
  thread_local Seen seen;
  const auto now = generation.load(std::memory_order_acquire);
  if (seen.generation != now) {
    seen.settings = slot().load(std::memory_order_acquire);
    seen.generation = now;
  }
  return seen.settings;
}

void set(ProtocolSettings settings) {
  slot().store(std::make_shared<const ProtocolSettings>(std::move(settings)), std::memory_order_release);
  generation.fetch_add(1, std::memory_order_acq_rel);
}

void reset() {
  set(ProtocolSettings{});
}

RegisterMail register_mail_for(const std::string& user_name) {
  auto settings = current();
  if (!settings->register_mail_domain || settings->register_mail_domain->empty()) {
    return {std::nullopt, "No mail domain is set for registering new game accounts"};
  }
  return {user_name + "@" + *settings->register_mail_domain, {}};
}

}  // namespace tovik_sf_core::protocol_settings
