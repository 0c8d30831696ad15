#pragma once
// The self test of a packaged build: checks the embedded interface and the updater configuration
// without a window, writes a JSON report and answers the process's exit code.

#include <filesystem>

#include <nlohmann/json.hpp>

#include "app/context/app_context.hpp"

namespace tovik_sf_lib::selbsttest {

inline constexpr int kOk = 0;
inline constexpr int kNoIndexPage = 1;
inline constexpr int kReportNotWritten = 2;

// The report object (its keys in byte order).
nlohmann::json report(const context::AppContext& context);

// Writes the report as pretty JSON with a final line break to `output`: 0 when the index page is
// there and not empty, 1 when it is not, 2 when the report cannot be written.
int run(const context::AppContext& context, const std::filesystem::path& output);

}  // namespace tovik_sf_lib::selbsttest
