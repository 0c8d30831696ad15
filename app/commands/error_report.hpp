#pragma once
// send_error_report: a copy of the report in the data folder, then a POST to the maker's
// error-report service. Reaching the service is optional; the local copy is the fallback.

#include <chrono>
#include <string>

#include <nlohmann/json.hpp>

#include "app/dispatch/command_args.hpp"
#include "app/dispatch/command_context.hpp"

namespace tovik_sf_lib::commands {

dispatch::CommandResult send_error_report(dispatch::CommandContext& call,
                                          const dispatch::args::send_error_report& args);
dispatch::CommandResult send_error_report(dispatch::CommandContext& call, const nlohmann::json& args);

// RFC 3339 local time with a numeric offset ("+01:00", never "Z") and the fewest of 0, 3, 6 or 9
// fraction digits that hold the time exactly.
std::string rfc3339_local(std::chrono::system_clock::time_point time);

// "404 Not Found": the code and its standard reason phrase (the code alone for an unknown one).
std::string status_text(int status);

}  // namespace tovik_sf_lib::commands
