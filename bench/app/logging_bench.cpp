// The cost of a log call: a filtered-out DEBUG record of a library must cost next to nothing, and
// an accepted record is formatted once for standard output, the file and the ring.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "app/runtime/logging.hpp"
#include "core/log.hpp"
#include "core/redact.hpp"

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

// The blanking every accepted line goes through, with the secrets of a program that holds ten saved
// passwords and a full notification set-up.
void BM_RedactLineWithKnownSecrets(benchmark::State& state) {
  namespace redact = tovik_sf_core::redact;
  for (int k = 0; k < 10; ++k)
    redact::remember_secret("saved-password-" + std::to_string(k));
  redact::remember_webhook("https://discord.com/api/webhooks/123456789/AbCdEfGhIjKlMnOp");
  redact::remember_secret("5512:tg-secret-token");
  redact::remember_secret("my-private-topic");
  redact::remember_address_password("https://me:ntfy-pass@ntfy.example.net");
  const std::string line =
      "[s1.sfgame.net Hero] Quest 2 of 3 done: 1,204 gold and 37 XP; next quest in 4:12, mount 3 of 4";
  for (auto _ : state)
    benchmark::DoNotOptimize(redact::log_line(line));
  redact::forget_secrets_for_testing();
}
BENCHMARK(BM_RedactLineWithKnownSecrets);

}  // namespace
