#pragma once
// What command bodies may reach. Later rows of the command table add what they need here, so a
// body's signature never changes. The dispatcher hands each call its own copy with `command` set.

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tovik_sf_core::http {
struct HttpClientOptions;
}

namespace tovik_sf_lib {
class Shell;
struct AppState;
}  // namespace tovik_sf_lib

namespace tovik_sf_lib::context {
struct AppContext;
}

namespace tovik_sf_lib::dispatch {

// Where outbound requests of command bodies go; tests point them at loopback fakes.
struct Outbound {
  // The maker's error-report service (the path is added by the command).
  std::string error_report_base = "https://errors.tovik-sf.app";
  // Applied to every HTTP client a command body makes (host mappings and a test CA in tests).
  std::function<void(tovik_sf_core::http::HttpClientOptions&)> adjust_http;
};

// Answers keep their members in the order the body wrote them (records with a fixed key order).
using ReplyValue = nlohmann::ordered_json;
using CommandResult = std::expected<ReplyValue, std::string>;

struct CommandContext {
  Shell* shell = nullptr;     // set once the shell exists; null in tests that need none
  AppState* state = nullptr;  // the one application state
  const context::AppContext* app_context = nullptr;  // window, updater configuration
  const Outbound* outbound = nullptr;                // null: the built-in addresses
  std::string_view command;                          // the name this call came in under
};

}  // namespace tovik_sf_lib::dispatch
