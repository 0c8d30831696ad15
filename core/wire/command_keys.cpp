#include "core/wire/command_keys.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <deque>
#include <map>

#include "core/keyed_shards.hpp"
#include "core/misc.hpp"
#include "core/server_url.hpp"

namespace tovik_sf_core::wire {
namespace {

// Both are per account, each account's entries in a shard of their own: a send waits for no other
// bot's. Account label -> command key -> hold-back.
using HoldBacks = KeyedShards<std::map<std::string, HoldBack, std::less<>>>;
HoldBacks& hold_backs() {
  static HoldBacks r;
  return r;
}

// Character key -> the sends of the last hour.
using SendLog = KeyedShards<std::deque<Clock::time_point>>;
SendLog& send_log() {
  static SendLog l;
  return l;
}

constexpr auto kHour = std::chrono::seconds(3600);

void drop_old(std::deque<Clock::time_point>& queue, Clock::time_point now) {
  while (!queue.empty()) {
    const auto front = queue.front();
    if (front > now || now - front < kHour) break;
    queue.pop_front();
  }
}

}  // namespace

std::string unicode_lower(std::string_view text) {
  auto s =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  s.toLower(icu::Locale::getRoot());
  std::string out;
  s.toUTF8String(out);
  return out;
}

std::string command_log_text(const command::Command& command) {
  if (command::is_credential_command(command.kind())) {
    return std::string(command::command_name(command)) + " (payload withheld)";
  }
  return command.debug_text();
}

std::string command_key(const command::Command& command) {
  if (const auto* custom = command.get_if<command::cmd::Custom>()) return "Custom:" + custom->cmd_name;
  // A held purchase holds back that product only.
  if (const auto* checkout = command.get_if<command::cmd::ShopCheckout>())
    return "ShopCheckout:" + checkout->product_id;
  return std::string(command::command_name(command));
}

bool is_read_only_command(const command::Command& command) {
  const auto key = command_key(command);
  if (key == "Login") return true;
  for (std::string_view prefix : {"View", "Check", "HallOfFame", "Ranklist", "Update"}) {
    if (key.starts_with(prefix)) return true;
  }
  return false;
}

std::string character_key(std::string_view server_url, std::string_view character_name) {
  while (!server_url.empty() && server_url.back() == '/')
    server_url.remove_suffix(1);
  return unicode_lower(server_url) + "|" + unicode_lower(character_name);
}

std::string server_key(std::string_view server_url) {
  const auto url = Url::parse(server_url);
  if (!url || protocol::is_official_host(*url)) return "official";
  const std::string host = ascii_lower(url->host ? *url->host : std::string_view("unknown"));
  if (protocol::is_pandorasf_host(host)) return "pandorasf";
  std::string out = "private-";
  std::size_t k = 0;
  while (k < host.size()) {
    const auto b = static_cast<unsigned char>(host[k]);
    const bool safe = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-';
    if (safe) {
      out.push_back(host[k]);
      ++k;
      continue;
    }
    out.push_back('_');
    // One "_" per character, also for a character of several bytes.
    std::size_t len = 1;
    if (b >= 0xF0) {
      len = 4;
    } else if (b >= 0xE0) {
      len = 3;
    } else if (b >= 0xC0) {
      len = 2;
    }
    k += std::min(len, host.size() - k);
  }
  return out;
}

protocol::ServerRules server_rules_for_url(std::string_view server_url) {
  const auto url = Url::parse(server_url);
  if (!url) return protocol::kOfficialRules;
  return protocol::server_family_for_url(*url).rules();
}

void record_command_send(std::string_view account_label, const command::Command& command) {
  record_command_send_at(account_label, command, Clock::now());
}

void record_command_send_at(std::string_view account_label, const command::Command& command,
                            Clock::time_point now) {
  if (is_read_only_command(command)) return;
  auto key = command_key(command);
  hold_backs().with(account_label, [&](auto& accounts) {
    auto account = accounts.find(account_label);
    if (account == accounts.end()) account = accounts.try_emplace(std::string(account_label)).first;
    auto& entries = account->second;
    const auto it = entries.find(key);
    if (it == entries.end()) {
      entries.emplace(std::move(key), HoldBack{now, 0});
    } else {
      it->second.at = now;
      if (it->second.repeats != UINT32_MAX) ++it->second.repeats;
    }
  });
}

std::optional<HoldBack> hold_back_entry(std::string_view account_label, const command::Command& command) {
  const auto key = command_key(command);
  return hold_backs().with(account_label, [&](const auto& accounts) -> std::optional<HoldBack> {
    const auto account = accounts.find(account_label);
    if (account == accounts.end()) return std::nullopt;
    const auto it = account->second.find(key);
    if (it == account->second.end()) return std::nullopt;
    return it->second;
  });
}

void remove_hold_back(std::string_view account_label, const command::Command& command) {
  const auto key = command_key(command);
  hold_backs().with(account_label, [&](auto& accounts) {
    const auto account = accounts.find(account_label);
    if (account == accounts.end()) return;
    account->second.erase(key);
    if (account->second.empty()) accounts.erase(account);
  });
}

std::chrono::seconds hold_back_duration(std::uint32_t repeats) {
  constexpr std::uint64_t kCap = 21'600;
  if (repeats >= 32) return std::chrono::seconds(kCap);
  const std::uint64_t seconds = 600ull << repeats;
  return std::chrono::seconds(std::min(seconds, kCap));
}

void note_request_sent(std::string_view server_url, std::string_view account_label) {
  note_request_sent_at(server_url, account_label, Clock::now());
}

void note_request_sent_at(std::string_view server_url, std::string_view account_label,
                          Clock::time_point now) {
  const auto key = character_key(server_url, account_label);
  send_log().with(key, [&](auto& queues) {
    auto& queue = queues[key];
    drop_old(queue, now);
    queue.push_back(now);
  });
}

std::size_t last_command_send(std::string_view server_url, std::string_view account_label) {
  return last_command_send_at(server_url, account_label, Clock::now());
}

std::size_t last_command_send_at(std::string_view server_url, std::string_view account_label,
                                 Clock::time_point now) {
  const auto key = character_key(server_url, account_label);
  return send_log().with(key, [&](auto& queues) -> std::size_t {
    const auto it = queues.find(key);
    if (it == queues.end()) return 0;
    drop_old(it->second, now);
    return it->second.size();
  });
}

void forget_hold_backs_and_sends_for_testing() {
  hold_backs().each([](auto& accounts) { accounts.clear(); });
  send_log().each([](auto& queues) { queues.clear(); });
}

}  // namespace tovik_sf_core::wire
