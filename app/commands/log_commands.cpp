#include "app/commands/log_commands.hpp"

#include <filesystem>
#include <fstream>
#include <system_error>

#include <fmt/format.h>

#include "app/dispatch/args.hpp"
#include "app/files/paths.hpp"
#include "app/runtime/logging.hpp"
#include "app/shell.hpp"

namespace tovik_sf_lib::commands {

namespace {

dispatch::ReplyJson entries_json(const std::vector<logging::LogEntry>& entries) {
  dispatch::ReplyJson list = dispatch::ReplyJson::array();
  for (const auto& entry : entries)
    list.push_back(logging::to_json(entry));
  return list;
}

// Length of the valid UTF-8 sequence at `at`, or 0 when it is not one (overlong forms, surrogates
// and values above U+10FFFF count as invalid).
std::size_t valid_sequence(std::string_view s, std::size_t at) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (at + length > s.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (byte(at + k) < 0x80 || byte(at + k) > 0xBF) return 0;
  }
  return length;
}

// How many bytes one replacement covers: the longest prefix of a sequence that could still have
// become valid (at least one byte), as decoders that follow the Unicode recommendation do.
std::size_t invalid_run(std::string_view s, std::size_t at) {
  std::size_t k = at + 1;
  const unsigned char lead = static_cast<unsigned char>(s[at]);
  std::size_t want = lead >= 0xF0 && lead <= 0xF4   ? 4
                     : lead >= 0xE0 && lead <= 0xEF ? 3
                     : lead >= 0xC2 && lead <= 0xDF ? 2
                                                    : 1;
  while (k < s.size() && k < at + want) {
    const unsigned char c = static_cast<unsigned char>(s[k]);
    if (c < 0x80 || c > 0xBF) break;
    if (k == at + 1) {
      if ((lead == 0xE0 && c < 0xA0) || (lead == 0xED && c > 0x9F) || (lead == 0xF0 && c < 0x90) ||
          (lead == 0xF4 && c > 0x8F))
        break;
    }
    ++k;
  }
  return k - at;
}

}  // namespace

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (const std::size_t n = valid_sequence(bytes, at); n > 0) {
      out.append(bytes.substr(at, n));
      at += n;
    } else {
      out.append("\xEF\xBF\xBD");
      at += invalid_run(bytes, at);
    }
  }
  return out;
}

std::string read_today_log_tail(std::uint64_t max_bytes) {
  const auto logs = paths::logs_dir();
  if (!logs) return {};
  const auto path = *logs / fmt::format("tovik-sf_{}.log", paths::today_text());
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0) return {};
  std::uint64_t start = 0;
  if (static_cast<std::uint64_t>(size) > max_bytes) start = static_cast<std::uint64_t>(size) - max_bytes;
  in.seekg(static_cast<std::streamoff>(start), std::ios::beg);
  if (!in) return {};
  std::string bytes(static_cast<std::size_t>(static_cast<std::uint64_t>(size) - start), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A file that grew while it was read ends where it ended at the size query.
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  if (in.bad()) return {};
  return lossy_utf8(bytes);
}

Result get_logs(dispatch::CommandContext&, const nlohmann::json&) {
  return entries_json(logging::ring_entries());
}

Result get_logs_since(dispatch::CommandContext& call, const nlohmann::json& args) {
  auto after = dispatch::required_arg<std::uint64_t>(call, args, "after");
  if (!after) return std::unexpected(after.error());
  return entries_json(logging::ring_entries_after(*after));
}

Result clear_logs(dispatch::CommandContext&, const nlohmann::json&) {
  logging::ring_clear();
  return nullptr;
}

Result get_error_logs(dispatch::CommandContext&, const nlohmann::json&) {
  return entries_json(logging::ring_entries_warn_error());
}

Result read_full_log(dispatch::CommandContext& call, const nlohmann::json& args) {
  auto max_bytes = dispatch::optional_arg<std::uint64_t>(call, args, "maxBytes");
  if (!max_bytes) return std::unexpected(max_bytes.error());
  return read_today_log_tail(max_bytes->value_or(kDefaultLogReadBytes));
}

Result get_log_dir(dispatch::CommandContext&, const nlohmann::json&) {
  const auto logs = paths::logs_dir();
  return logs ? lossy_utf8(logs->native()) : std::string();
}

Result open_logs_folder(dispatch::CommandContext& call, const nlohmann::json&) {
  const auto logs = paths::logs_dir();
  if (!logs) return std::unexpected("Cannot resolve log directory");
  paths::make_private_dirs(*logs);
  if (call.shell == nullptr) return std::unexpected("Failed to open log folder: no desktop shell");
  if (auto opened = call.shell->open_path(*logs); !opened)
    return std::unexpected(fmt::format("Failed to open log folder: {}", opened.error()));
  return nullptr;
}

}  // namespace tovik_sf_lib::commands
