#include "core/protocol_settings.hpp"

#include <atomic>

namespace tovik_sf_core::protocol_settings {
namespace {

std::atomic<std::shared_ptr<const ProtocolSettings>>& slot() {
  static std::atomic<std::shared_ptr<const ProtocolSettings>> settings{
      std::make_shared<const ProtocolSettings>()};
  return settings;
}

}  // namespace

std::shared_ptr<const ProtocolSettings> current() {
  return slot().load(std::memory_order_acquire);
}

void set(ProtocolSettings settings) {
  slot().store(std::make_shared<const ProtocolSettings>(std::move(settings)), std::memory_order_release);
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
