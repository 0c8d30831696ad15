/*
 * Counts the embedded files and joins the totals with the build's identity and updater settings
 * into one JSON report, which run writes out and turns into an exit code.
 */
#include "app/runtime/selbsttest.hpp"

#include <fstream>

#include "app/version.hpp"

namespace tovik_sf_lib::selbsttest {

nlohmann::json report(const context::AppContext& context) {
  std::size_t assets = 0, game_images = 0, art = 0;
  for (const auto& file : context.store.files()) {
    ++assets;
    if (file.key.starts_with("/game-images/")) ++game_images;
    if (file.key.starts_with("/art/")) ++art;
  }
  // The store keys files by their path from the root.
  const auto index = context.store.get("/index.html");
  const std::size_t index_bytes = index ? index->size() : 0;

  nlohmann::json out;  // a sorted map: keys come out in byte order
  // A missing page and an empty one both count as 0 bytes, so either makes the self test fail.
  out["ok"] = index_bytes > 0;
  out["version"] = version::kVersion;
  out["identifier"] = context.config.identity.identifier;
  out["os"] = "linux";
  out["arch"] = "x86_64";
  out["assets"] = assets;
  out["game_images"] = game_images;
  out["art"] = art;
  out["index_html_bytes"] = index_bytes;
  out["updater_endpoints"] = context.config.updater.endpoints;
  out["updater_pubkey"] = context.config.updater.pubkey;
  return out;
}

int run(const context::AppContext& context, const std::filesystem::path& output) {
  const nlohmann::json result = report(context);
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  if (!out) return kReportNotWritten;
  // The replace handler keeps dump from throwing when a string holds invalid UTF-8.
  out << result.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
  out.close();
  // Closing flushes the buffer, so a full disk may show only here.
  if (!out) return kReportNotWritten;
  return result["ok"].get<bool>() ? kOk : kNoIndexPage;
}

}  // namespace tovik_sf_lib::selbsttest
