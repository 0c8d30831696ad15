#pragma once
// Short texts that name commands, characters and servers, and the two process-wide registries keyed
// by them: the hold-back registry of commands that spent mushrooms unasked, and the hourly send log.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/command/command.hpp"
#include "core/protocol/family.hpp"

namespace tovik_sf_core::wire {

// What log and journal lines name a command by: the debug text, or for the five credential commands
// the variant name followed by " (payload withheld)".
std::string command_log_text(const command::Command& command);

// The variant name; "Custom:" and the command name for Custom.
std::string command_key(const command::Command& command);

// "Login", or a key beginning with View, Check, HallOfFame, Ranklist or Update.
bool is_read_only_command(const command::Command& command);

// The server address without trailing "/", "|" and the character name, both lower-cased (full
// Unicode rules).
std::string character_key(std::string_view server_url, std::string_view character_name);

// "official", "pandorasf" or "private-" and the host with unsafe characters replaced by "_".
std::string server_key(std::string_view server_url);

// The rules of the server's family; the official rules for a text that is no address.
protocol::ServerRules server_rules_for_url(std::string_view server_url);

// Lower-cases text by the full Unicode rules.
std::string unicode_lower(std::string_view text);

// Hold-back registry.
using Clock = std::chrono::steady_clock;
struct HoldBack {
  Clock::time_point at;
  std::uint32_t repeats = 0;
};
// Records an unasked mushroom charge (not for read-only commands).
void record_command_send(std::string_view account_label, const command::Command& command);
void record_command_send_at(std::string_view account_label, const command::Command& command,
                            Clock::time_point now);
std::optional<HoldBack> hold_back_entry(std::string_view account_label, const command::Command& command);
void remove_hold_back(std::string_view account_label, const command::Command& command);
// 600 x 2^repeats seconds, at most six hours.
std::chrono::seconds hold_back_duration(std::uint32_t repeats);

// Hourly send log.
void note_request_sent(std::string_view server_url, std::string_view account_label);
void note_request_sent_at(std::string_view server_url, std::string_view account_label, Clock::time_point now);
// Requests of the last hour; drops the older instants.
std::size_t last_command_send(std::string_view server_url, std::string_view account_label);
std::size_t last_command_send_at(std::string_view server_url, std::string_view account_label,
                                 Clock::time_point now);

// Empties the hold-back registry and the send log.
void forget_hold_backs_and_sends_for_testing();

}  // namespace tovik_sf_core::wire
