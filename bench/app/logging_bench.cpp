// The cost of a log call: a filtered-out DEBUG record of a library must cost next to nothing, and
// an accepted record is formatted once for standard output, the file and the ring.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "app/runtime/logging.hpp"
#include "core/log.hpp"

namespace {

void BM_FilteredDebugRecord(benchmark::State& state) {
  tovik_sf_lib::logging::install_logger();
  auto logger = tovik_sf_core::log::get("httplib_bench");
  int i = 0;
  for (auto _ : state)
    logger->debug("request {} sid=abc", ++i);
}
BENCHMARK(BM_FilteredDebugRecord);

void BM_AcceptedInfoRecord(benchmark::State& state) {
  char folder[] = "/tmp/tsf-bench-XXXXXX";
  if (mkdtemp(folder) == nullptr) return;
  setenv("XDG_CONFIG_HOME", folder, 1);
  tovik_sf_lib::logging::install_logger();
  // Standard output goes nowhere, so the terminal is not what is measured.
  int saved = dup(STDOUT_FILENO);
  int null = open("/dev/null", O_WRONLY);
  dup2(null, STDOUT_FILENO);
  auto logger = tovik_sf_core::log::get("tovik_sf_lib::bench");
  int i = 0;
  for (auto _ : state)
    logger->info("cycle {} done for req.php?sid=abcdef&x=1", ++i);
  dup2(saved, STDOUT_FILENO);
  close(null);
  close(saved);
  tovik_sf_lib::logging::close_log_file();
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_AcceptedInfoRecord);

}  // namespace
