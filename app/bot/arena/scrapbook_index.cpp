#include "app/bot/arena/scrapbook_index.hpp"

#include <algorithm>
#include <cctype>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/accounts/account.hpp"
#include "app/web_service/web_client.hpp"
#include "core/json/fields.hpp"
#include "core/log.hpp"
#include "core/misc.hpp"

namespace tovik_sf_lib::bot::scrapbook_index {
namespace {

namespace json = tovik_sf_core::json;

constexpr std::uint16_t kPoolHighestLevel = 800;
constexpr std::uint32_t kIndexDepthBudget = 8;
constexpr std::int64_t kIndexShortInterval = 120;
constexpr std::int64_t kIndexInterval = 900;
constexpr std::int64_t kIndexLongInterval = 1800;
constexpr std::size_t kIndexBigCache = 300;
constexpr std::uint32_t kIndexSubmitSpacingMinutes = 2;

// Item kind (the game's item-type order) -> EquipmentSlot, and back.
constexpr std::uint8_t kIndexSlotOfKind[10] = {9, 10, 2, 4, 3, 1, 6, 5, 7, 8};
constexpr std::uint8_t kIndexKindOfSlot[10] = {6, 3, 5, 4, 8, 7, 9, 10, 1, 2};

const std::shared_ptr<spdlog::logger>& index_log() {
  static const auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::scrapbook_index");
  return logger;
}
const std::shared_ptr<spdlog::logger>& index_scrapbook_log() {
  static const auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::scrapbook");
  return logger;
}

json::Result<bool> index_read_bool(json::Reader& in) {
  const auto next = in.peek_ws();
  if (next == 't' || next == 'f') {
    in.bump();
    if (auto rest = in.read_ident(*next == 't' ? "rue" : "alse"); !rest) return std::unexpected(rest.error());
    return *next == 't';
  }
  return std::unexpected(in.peek_error(json::invalid_type("a value", "a boolean")));
}

json::Result<PoolPlayer> index_read_player(json::Reader& in) {
  PoolPlayer player;
  auto read = json::read_fields(
      in, "struct PoolPlayer", {"name", "level", "player_id", "stats", "idents", "guild", "age_secs"}, 0b11,
      [&](std::size_t index) -> json::Result<void> {
        switch (index) {
          case 0: {
            auto text = json::read_text(in);
            if (!text) return std::unexpected(text.error());
            player.name = std::move(*text);
            return {};
          }
          case 1:
            return json::read_unsigned_into(in, player.level);
          case 2:
            return json::read_unsigned_into(in, player.player_id);
          case 3:
            return json::read_unsigned_into(in, player.stats);
          case 4: {
            auto list = json::read_list<std::uint64_t>(in, [](json::Reader& r) {
              return json::read_unsigned(r, std::numeric_limits<std::uint64_t>::max());
            });
            if (!list) return std::unexpected(list.error());
            player.idents = std::move(*list);
            return {};
          }
          case 5:
            return json::read_nullable(in, player.guild, [](json::Reader& r) { return json::read_text(r); });
          default: {
            auto age = json::read_signed(in);
            if (!age) return std::unexpected(age.error());
            player.age_secs = *age;
            return {};
          }
        }
      });
  if (!read) return std::unexpected(read.error());
  return player;
}

std::string_view index_strip_schemes(std::string_view text) {
  while (text.starts_with("https://"))
    text.remove_prefix(8);
  while (text.starts_with("http://"))
    text.remove_prefix(7);
  return text;
}

nlohmann::ordered_json index_submit_player(const SubmitPlayer& player) {
  nlohmann::ordered_json out;
  out["name"] = player.name;
  out["level"] = player.level;
  out["player_id"] = player.player_id;
  out["stats"] = player.stats;
  auto idents = nlohmann::ordered_json::array();
  for (const auto& ident : player.idents)
    idents.push_back(ident_to_wire(ident));
  out["idents"] = std::move(idents);
  if (player.guild) out["guild"] = *player.guild;
  return out;
}

std::string index_dump(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::expected<tovik_sf_core::http::HttpClient, std::string> index_client(const dispatch::Outbound* outbound) {
  // The service's client follows no redirect, so the bearer never reaches another host.
  return account::web_http_client(account::WebCaller::Account, outbound, kPoolAnswerMaxBytes);
}

}  // namespace

PoolBand pool_level_band(const scrapbook::LevelSpan& span, std::uint16_t level) {
  const std::uint16_t low = level > span.down ? static_cast<std::uint16_t>(level - span.down) : 0;
  const std::uint32_t high = std::min<std::uint32_t>(std::uint32_t{level} + span.up, 65535);
  return {std::max<std::uint16_t>(low, 1),
          static_cast<std::uint16_t>(std::min<std::uint32_t>(high, kPoolHighestLevel))};
}

std::uint64_t ident_to_wire(const AlbumIdent& ident) {
  const std::uint64_t kind = ident.typ >= 1 && ident.typ <= 10 ? kIndexKindOfSlot[ident.typ - 1] : 0;
  const std::uint64_t class_code = ident.class_ <= 12 ? ident.class_ + 1u : 0u;
  return std::uint64_t{ident.color} | std::uint64_t{ident.model_id} << 8 | kind << 24 | class_code << 32;
}

std::optional<AlbumIdent> ident_from_wire(std::uint64_t wire) {
  const auto kind = static_cast<std::uint8_t>(wire >> 24 & 0xFF);
  const auto class_code = static_cast<std::uint8_t>(wire >> 32 & 0x0F);
  if (kind < 1 || kind > 10 || class_code >= 14) return std::nullopt;
  AlbumIdent ident;
  ident.color = static_cast<std::uint8_t>(wire & 0xFF);
  ident.model_id = static_cast<std::uint16_t>(wire >> 8 & 0xFFFF);
  ident.typ = kIndexSlotOfKind[kind - 1];
  ident.class_ = class_code == 0 ? scrapbook_cache::kNoClass : static_cast<std::uint8_t>(class_code - 1);
  return ident;
}

std::optional<PoolReply> parse_pool_reply(std::string_view text) {
  if (text.size() > kPoolAnswerMaxBytes) return std::nullopt;
  json::Reader in(text, kIndexDepthBudget);
  PoolReply reply;
  auto read = json::read_fields(in, "struct PoolReply", {"players", "more"}, 0,
                                [&](std::size_t index) -> json::Result<void> {
                                  if (index == 0) {
                                    auto players = json::read_list<PoolPlayer>(in, index_read_player);
                                    if (!players) return std::unexpected(players.error());
                                    reply.players = std::move(*players);
                                    return {};
                                  }
                                  auto more = index_read_bool(in);
                                  if (!more) return std::unexpected(more.error());
                                  reply.more = *more;
                                  return {};
                                });
  if (!read || !in.finish()) return std::nullopt;
  return reply;
}

std::string pool_request_body(std::string_view server, const PoolBand& band, std::uint32_t page) {
  nlohmann::ordered_json body;
  body["server"] = std::string(server);
  body["min_level"] = band.min_level;
  body["max_level"] = band.max_level;
  body["limit"] = kPoolPageLimit;
  body["offset"] = kPoolPageLimit * page;
  return index_dump(body);
}

std::string submit_body(std::string_view server, std::span<const SubmitPlayer> players) {
  nlohmann::ordered_json body;
  body["server"] = std::string(server);
  auto list = nlohmann::ordered_json::array();
  for (std::size_t i = 0; i < players.size() && i < kMaxSubmitPlayers; ++i)
    list.push_back(index_submit_player(players[i]));
  body["players"] = std::move(list);
  return index_dump(body);
}

std::string failure_text(const SubmitOutcome& outcome) {
  switch (outcome.kind) {
    case SubmitOutcome::Kind::Sent:
      return fmt::format(
          "the index read the submission and kept none of the {} row(s): every one was refused as unusable",
          outcome.sent);
    case SubmitOutcome::Kind::Unreachable:
      return fmt::format("the index could not be reached: {}", outcome.text);
    case SubmitOutcome::Kind::Refused:
      break;
  }
  return fmt::format("the index refused it ({}): {}", outcome.status, outcome.text);
}

std::optional<std::string> pool_server_name(std::string_view character_key) {
  auto server = account::trim_white_space(character_key.substr(0, character_key.find('|')));
  server = index_strip_schemes(server);
  server = server.substr(0, server.find('/'));
  server = account::trim_white_space(server.substr(0, server.find(':')));
  if (server.empty()) return std::nullopt;
  return tovik_sf_core::ascii_lower(server);
}

std::string character_label(std::string_view character_key) {
  const auto bar = character_key.find('|');
  if (bar == std::string_view::npos) return std::string(character_key);
  const auto name = character_key.substr(bar + 1);
  auto label = index_strip_schemes(character_key.substr(0, bar));
  label = label.substr(0, label.find('.'));
  while (label.ends_with('/'))
    label.remove_suffix(1);
  if (label.empty()) return std::string(name);
  return fmt::format("{} on {}", name, label);
}

std::vector<std::string> submission_names(std::span<const SubmitPlayer> players) {
  std::vector<std::string> names;
  names.reserve(players.size());
  for (const auto& player : players)
    names.push_back(player.name);
  return names;
}

MergeCounts merge_pool_players(scrapbook_cache::HofCache& cache, const std::vector<PoolPlayer>& players,
                               std::int64_t now) {
  MergeCounts counts;
  for (const auto& pooled : players) {
    if (!scrapbook_cache::usable_player_name(pooled.name)) continue;
    std::vector<AlbumIdent> idents;
    for (auto wire : pooled.idents)
      if (auto ident = ident_from_wire(wire)) idents.push_back(*ident);
    if (idents.empty()) continue;
    const std::int64_t age = std::max<std::int64_t>(pooled.age_secs, 0);
    const std::int64_t last_seen = now < 0 && age > now - std::numeric_limits<std::int64_t>::min()
                                       ? std::numeric_limits<std::int64_t>::min()
                                       : now - age;
    auto it = cache.players.find(pooled.name);
    if (it == cache.players.end()) {
      scrapbook_cache::HofPlayer player;
      player.idents = std::move(idents);
      player.guild = pooled.guild;
      player.last_seen = last_seen;
      player.player_id = pooled.player_id;
      player.stats = pooled.stats;
      player.level = pooled.level;
      cache.players.emplace(pooled.name, std::move(player));
      ++counts.added;
      continue;
    }
    auto& player = it->second;
    if (player.last_seen >= last_seen) continue;
    if (player.idents != idents) player.beaten_at_stats = 0;
    player.level = pooled.level;
    player.idents = std::move(idents);
    player.last_seen = last_seen;
    if (pooled.player_id != 0) player.player_id = pooled.player_id;
    if (pooled.stats != 0) player.stats = pooled.stats;
    if (pooled.guild) player.guild = pooled.guild;
    ++counts.refreshed;
  }
  scrapbook_cache::cap_players(cache);
  return counts;
}

// --- the registries and the two requests --------------------------------------------------------

ScrapbookIndex::ScrapbookIndex(const tovik_sf_core::clock::Clock& clock,
                               scrapbook_cache::HofCacheRegistry& caches,
                               log_gate::ThrottledLogGate& log_gate)
    : clock_(clock), caches_(caches), log_gate_(log_gate) {}

void ScrapbookIndex::fetch_shared_pool(std::string_view character_key, const config::BotConfig& config,
                                       std::uint16_t level, const std::optional<std::string>& token,
                                       const dispatch::Outbound* outbound, std::stop_token stop) {
  if (!config.scrapbook_shared_index) return;
  const auto now = caches_.now_seconds();
  const bool due = caches_.with_cache(character_key, [&](scrapbook_cache::HofCache& cache) {
    const auto interval = cache.no_candidates                      ? kIndexShortInterval
                          : cache.players.size() >= kIndexBigCache ? kIndexLongInterval
                                                                   : kIndexInterval;
    if (now - cache.last_pool_fetch < interval) return false;
    // Set before asking, so a failed fetch also waits a whole interval.
    cache.last_pool_fetch = now;
    return true;
  });
  if (!due || !token) return;
  const auto server = pool_server_name(character_key);
  if (!server) return;
  const auto widen =
      caches_.with_cache(character_key, [](const scrapbook_cache::HofCache& cache) { return cache.widen; });
  const auto band = pool_level_band(scrapbook::crawl_level_span(config, level, widen), level);
  auto client = index_client(outbound);
  if (!client) return;

  std::vector<PoolPlayer> fetched;
  for (std::uint32_t page = 0; page < kPoolPages; ++page) {
    auto request =
        account::with_bearer(account::web_request(tovik_sf_core::http::Method::Post, "/api/scrapbook/pool",
                                                  pool_request_body(*server, band, page)),
                             *token);
    // An answer whose body broke off is an answer: refused by its status, else one that does not read.
    auto answer = client->send_answer(request, stop);
    if (answer && answer->body_error) answer->body.clear();
    if (!answer) {
      index_log()->debug("Scrapbook index: could not reach the shared pool");
      break;
    }
    if (answer->status < 200 || answer->status > 299) {
      index_log()->debug("Scrapbook index: the shared pool refused us ({})", answer->status);
      break;
    }
    auto reply = parse_pool_reply(answer->body);
    if (!reply) break;
    for (auto& player : reply->players)
      fetched.push_back(std::move(player));
    if (!reply->more) break;
  }
  if (fetched.empty()) return;
  const auto counts = caches_.with_cache(character_key, [&](scrapbook_cache::HofCache& cache) {
    return merge_pool_players(cache, fetched, caches_.now_seconds());
  });
  if (counts.added + counts.refreshed > 0)
    index_scrapbook_log()->info(
        "Scrapbook: from the shared index for levels {} to {}: {} new player(s), {} read more recently by "
        "somebody else. The crawler skips those rather than looking them up again",
        band.min_level, band.max_level, counts.added, counts.refreshed);
}

SubmitOutcome ScrapbookIndex::submit_to_shared_pool(std::vector<SubmitPlayer> players,
                                                    const std::string& token, std::string_view server,
                                                    const dispatch::Outbound* outbound,
                                                    std::stop_token stop) {
  SubmitOutcome outcome;
  if (players.empty()) return outcome;
  if (players.size() > kMaxSubmitPlayers) players.resize(kMaxSubmitPlayers);
  outcome.sent = players.size();
  auto client = index_client(outbound);
  if (!client) return {SubmitOutcome::Kind::Unreachable, 0, 0, 0, "no HTTP client"};
  auto request =
      account::with_bearer(account::web_request(tovik_sf_core::http::Method::Post, "/api/scrapbook/submit",
                                                submit_body(server, players)),
                           token);
  auto answer = client->send_answer(request, stop);
  if (!answer)
    return {SubmitOutcome::Kind::Unreachable, 0, 0, 0, account::describe_network_error(answer.error())};
  if (answer->body_error) answer->body.clear();  // what did not come whole does not read
  return read_submit_answer(answer->status, answer->body, outcome.sent);
}

SubmitOutcome read_submit_answer(int status, std::string_view body, std::uint64_t sent) {
  const auto read = account::read_answer_json(body);
  const nlohmann::json value = read ? std::move(*read) : nlohmann::json();
  if (status >= 200 && status <= 299) {
    SubmitOutcome outcome;
    outcome.sent = sent;
    if (value.is_object()) {
      const auto accepted = value.find("accepted");
      if (accepted != value.end() && accepted->is_number_unsigned())
        outcome.accepted = accepted->get<std::uint64_t>();
    }
    return outcome;
  }
  std::string reason = "no reason given";
  if (value.is_object()) {
    const auto error = value.find("error");
    if (error != value.end() && error->is_string()) reason = error->get<std::string>();
  }
  return {SubmitOutcome::Kind::Refused, 0, 0, static_cast<std::uint16_t>(std::clamp(status, 0, 65535)),
          std::move(reason)};
}

std::vector<SubmitPlayer> ScrapbookIndex::share_candidates(const scrapbook_cache::HofCache& cache,
                                                           std::string_view character_key,
                                                           std::size_t limit) {
  std::vector<SubmitPlayer> out;
  for (const auto& [name, player] : cache.players) {
    if (out.size() >= limit) break;
    if (player.idents.empty() || is_shared(character_key, name)) continue;
    out.push_back({name, player.level, player.player_id, player.stats, player.idents, player.guild});
  }
  return out;
}

bool ScrapbookIndex::may_submit(std::string_view character_key) {
  {
    std::lock_guard lock(backoff_mutex_);
    auto it = backoff_.find(character_key);
    if (it != backoff_.end() && clock_.steady_now() < it->second) return false;
  }
  return log_gate_.log_throttled(fmt::format("{}|index_submit", character_key), kIndexSubmitSpacingMinutes);
}

void ScrapbookIndex::note_submit_outcome(std::string_view character_key, const SubmitOutcome& outcome) {
  if (outcome.kind != SubmitOutcome::Kind::Refused) return;
  std::chrono::seconds hold{0};
  if (outcome.status == 401 || outcome.status == 403) hold = std::chrono::seconds(1800);
  if (outcome.status == 429) hold = std::chrono::seconds(900);
  if (hold.count() == 0) return;
  std::lock_guard lock(backoff_mutex_);
  backoff_.insert_or_assign(std::string(character_key), clock_.steady_now() + hold);
}

void ScrapbookIndex::mark_shared(std::string_view character_key, std::span<const std::string> names) {
  std::lock_guard lock(shared_mutex_);
  auto it = shared_.find(character_key);
  if (it == shared_.end())
    it = shared_.emplace(std::string(character_key), std::set<std::string, std::less<>>{}).first;
  if (it->second.size() > kMaxSharedNames) it->second.clear();
  it->second.insert(names.begin(), names.end());
}

bool ScrapbookIndex::is_shared(std::string_view character_key, std::string_view name) {
  std::lock_guard lock(shared_mutex_);
  auto it = shared_.find(character_key);
  return it != shared_.end() && it->second.contains(name);
}

}  // namespace tovik_sf_lib::bot::scrapbook_index
