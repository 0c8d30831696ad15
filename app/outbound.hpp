#pragma once
// Where the program's own outbound requests go (the maker's services, the link's listening
// address). Its own header so the bot modules reach it without the command dispatcher; it keeps
// the dispatcher's namespace, so the forward declarations around the tree stay as they are.

#include <functional>
#include <string>

namespace tovik_sf_core::http {
struct HttpClientOptions;
}

namespace tovik_sf_lib::dispatch {

// Where outbound requests of command bodies go; tests point them at loopback fakes.
struct Outbound {
  // The maker's error-report service (the path is added by the command).
  std::string error_report_base = "https://errors.tovik-sf.app";
  // Applied to every HTTP client a command body makes (host mappings and a test CA in tests).
  std::function<void(tovik_sf_core::http::HttpClientOptions&)> adjust_http;
  // Where link_start listens: every IPv4 interface, so phones on the LAN reach it (tests: loopback).
  std::string link_bind_address = "0.0.0.0";
};

}  // namespace tovik_sf_lib::dispatch
