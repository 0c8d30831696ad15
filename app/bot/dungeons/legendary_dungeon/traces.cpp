/*
 * Turns one legendary-dungeon command into a JSON line and appends it to a file of its character.
 * LdTraces::ld_trace_write drives the path: it finds the folder, obtains the salt, hashes the
 * character key into an identifier, takes a sequence number, serialises the record and rotates a
 * full file before appending. Without a folder or a salt nothing is written. The salt is cached
 * under its own mutex and kept on disk, so identifiers stay the same after a restart while that
 * file can be read. Redacting an answer and naming a command stand apart from that path.
 */
#include "app/bot/dungeons/legendary_dungeon/bookkeeping.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>

#include "app/files/append_line.hpp"
#include "app/files/paths.hpp"
#include "app/files/state_file.hpp"
#include "core/json/writer.hpp"
#include "core/log.hpp"
#include "core/misc.hpp"
#include "core/redact.hpp"
#include "core/siphash.hpp"
#include "core/wire/command_keys.hpp"

// The traces of bookkeeping.hpp: one line per legendary-dungeon command, under a salted character id.

namespace tovik_sf_lib::bot::legendary_dungeon {

namespace {

namespace json = tovik_sf_core::json;

// The logger carries the bookkeeping name, so messages from here are filtered and found under that
// one.
spdlog::logger& ld_traces_log() {
  static auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::legendary_dungeon::bookkeeping");
  return *logger;
}

}  // namespace

// --- traces ----------------------------------------------------------------------------------------

namespace {

void ld_write_state(json::Writer& w, const LdTraceState& s) {
  w.begin_object();
  // The comma operator runs the key before its value and keeps the pair one statement, so an
  // unbraced `if` further down skips both together.
  w.key("hp"), w.signed_number(s.hp);
  w.key("max_hp"), w.signed_number(s.max_hp);
  w.key("hp_share"), w.unsigned_number(s.hp_share);
  w.key("keys"), w.unsigned_number(s.keys);
  w.key("floor"), w.unsigned_number(s.floor);
  w.key("blessings"), w.unsigned_number(s.blessings);
  w.key("curses"), w.unsigned_number(s.curses);
  w.key("items_found"), w.unsigned_number(s.items_found);
  // Without doors the key is missing altogether, which a reader can tell from an empty array.
  if (s.doors) {
    w.key("doors");
    w.begin_array();
    for (const auto& door : *s.doors) {
      w.begin_object();
      w.key("typ"), w.string(door.typ);
      if (door.trap) w.key("trap"), w.string(*door.trap);
      w.end_object();
    }
    w.end_array();
  }
  w.end_object();
}

void ld_write_decision(json::Writer& w, const LdTraceDecision& d) {
  w.begin_object();
  w.key("taken"), w.unsigned_number(d.taken);
  w.key("typ"), w.string(d.typ);
  w.key("scores");
  w.begin_array();
  // A missing score is written as null instead of being dropped, so later ones keep their
  // positions: 5, none, 7 becomes [5,null,7].
  for (const auto& score : d.scores)
    score ? w.signed_number(*score) : w.null();
  w.end_array();
  w.key("taste");
  w.begin_object();
  w.key("trial_risk"), w.unsigned_number(d.trial_risk);
  w.key("keep_keys"), w.unsigned_number(d.keep_keys);
  w.key("take_sacrificial"), w.boolean(d.take_sacrificial);
  w.key("take_cursed"), w.boolean(d.take_cursed);
  w.key("take_hungry"), w.boolean(d.take_hungry);
  w.key("escape_hp_percent"), w.unsigned_number(d.escape_hp_percent);
  w.end_object();
  w.end_object();
}

}  // namespace

std::string serialise_trace_line(const LdTraceRecord& r) {
  std::string out;
  json::Writer w(out, nullptr);
  w.begin_object();
  w.key("v"), w.unsigned_number(1);
  w.key("seq"), w.unsigned_number(r.seq);
  w.key("at"), w.string(r.at);
  w.key("char"), w.string(r.char_id);
  w.key("floor"), w.unsigned_number(r.floor);
  w.key("cmd"), w.string(r.cmd);
  // Inserted as it stands, without quoting or escaping: it must already be valid JSON, or the
  // whole line cannot be parsed.
  if (r.args) w.key("args"), w.raw(*r.args);
  w.key("before"), ld_write_state(w, r.before);
  if (r.decision) w.key("decision"), ld_write_decision(w, *r.decision);
  if (r.raw) w.key("raw"), w.string(*r.raw);
  if (r.error) w.key("error"), w.string(*r.error);
  if (r.healing) {
    w.key("healing");
    w.begin_object();
    w.key("started"), w.string(r.healing->started);
    if (r.healing->percent) w.key("percent"), w.unsigned_number(*r.healing->percent);
    w.end_object();
  }
  w.key("rtt_ms"), w.unsigned_number(r.rtt_ms);
  w.end_object();
  return out;
}

// Cuts the answer at each '&' and treats the pieces one by one, so the number and order of pieces
// survive. A piece such as "SessionID:ab:cd" becomes "SessionID:<removed>": the key ends at the
// first colon and everything after it goes.
std::string redact_answer(std::string_view answer) {
  static constexpr std::array<std::string_view, 5> kSessionKeys = {"cryptoid", "sessionid", "cryptokey",
                                                                   "login count", "ownplayersave"};
  std::string out;
  std::size_t start = 0;
  while (true) {
    const auto end = answer.find('&', start);
    // An answer ending in '&' leaves start equal to its length, which substr allows: the last
    // piece is then empty.
    const auto piece = answer.substr(start, end == std::string_view::npos ? answer.npos : end - start);
    const auto colon = piece.find(':');
    bool removed = false;
    if (colon != std::string_view::npos) {
      // Trimmed and lowercased for the comparison alone; the output keeps the key as it was spelt.
      const auto key =
          tovik_sf_core::wire::unicode_lower(tovik_sf_core::trim_white_space(piece.substr(0, colon)));
      if (std::find(kSessionKeys.begin(), kSessionKeys.end(), key) != kSessionKeys.end()) {
        out += piece.substr(0, colon);
        out += ":<removed>";
        removed = true;
      }
    }
    // What the wire journal withholds stays out of a trace too.
    if (!removed) out += tovik_sf_core::redact::text(tovik_sf_core::redact::answer(piece));
    if (end == std::string_view::npos) break;
    out += '&';
    start = end + 1;
  }
  return out;
}

// The 0xFF after each part marks its end, a byte that valid UTF-8 cannot contain. Without it, salt
// "ab" with key "c" and salt "a" with key "bc" would hash alike. The result names the trace file,
// so changing this recipe starts new files for the same characters.
std::string ld_character_id(std::string_view salt, std::string_view character_key) {
  std::string bytes(salt);
  bytes += '\xFF';
  bytes += character_key;
  bytes += '\xFF';
  return fmt::format("{:016x}", tovik_sf_core::siphash::siphash13(bytes));
}

// Works as a list of admitted kinds: a new dungeon command is traced as "Other" until it gets a
// case here.
std::string_view ld_trace_command_name(const tovik_sf_core::command::Command& command) {
  using K = tovik_sf_core::command::CommandKind;
  switch (command.kind()) {
    case K::LegendaryDungeonEnter:
    case K::LegendaryDungeonBuyCurse:
    case K::LegendaryDungeonBuyBlessing:
    case K::LegendaryDungeonEncounterInteract:
    case K::LegendaryDungeonRoomLeave:
    case K::LegendaryDungeonPlayRPC:
    case K::LegendaryDungeonTakeItem:
    case K::LegendaryDungeonForcedContinue:
    case K::LegendaryDungeonMonsterCollectKey:
    case K::LegendaryDungeonPickDoor:
    case K::LegendaryDungeonPickGem:
    case K::LegendaryDungeonMonsterFight:
    case K::LegendaryDungeonMonsterEscape:
      return tovik_sf_core::command::command_name(command);
    default:
      return "Other";
  }
}

std::optional<std::filesystem::path> LdTraces::ld_traces_dir() const {
  const auto folder = data_folder_ ? data_folder_() : std::nullopt;
  if (!folder) return std::nullopt;
  return *folder / "ld-traces";
}

// Tries memory, then the salt file, then fresh random bytes. A file holding nothing but white
// space counts as no salt and is replaced by the new one.
std::optional<std::string> LdTraces::ld_trace_salt() {
  std::unique_lock lock(salt_mutex_);
  if (!salt_.empty()) return salt_;
  const auto dir = ld_traces_dir();
  if (dir) {
    // A salt is a short line; anything longer is not ours and is kept aside unread.
    constexpr std::size_t kMaxSaltBytes = 1024;
    if (auto text = files::read(*dir / "salt", kMaxSaltBytes))
      salt_ = std::string(tovik_sf_core::trim_white_space(*text));
    if (!salt_.empty()) return salt_;
  }
  // Random, not the clock or a constant: a salt anyone can guess turns identifiers back into names.
  const auto bytes = random_bytes_ ? random_bytes_(16) : std::nullopt;
  if (!bytes || bytes->size() != 16) {
    // The flag limits the warning to once per object; making a salt is still tried again on each
    // call.
    if (!salt_warned_) {
      salt_warned_ = true;
      ld_traces_log().warn(
          "LD traces: no random salt could be made, so no trace is written until one can be");
    }
    return std::nullopt;
  }
  // Sixteen bytes give 32 hex digits. Reading them as unsigned matters: a signed 0xAB would be -85
  // and print as "-55".
  for (unsigned char b : *bytes)
    salt_ += fmt::format("{:02x}", b);
  // Copied while the mutex is held, because salt_ must not be read after the unlock.
  std::string salt = salt_;
  lock.unlock();
  // Written after the lock: the salt is made once, so no other text of the file can come.
  if (dir) files::write(*dir / "salt", salt);
  return salt;
}

void LdTraces::ld_trace_write(std::string_view character_key, LdTraceRecord record) {
  const auto dir = ld_traces_dir();
  if (!dir) return;
  const auto salt = ld_trace_salt();
  if (!salt) return;
  record.char_id = ld_character_id(*salt, character_key);
  // Taken after the folder and salt checks, so a skipped trace uses up no number. The counter is
  // shared by the characters, so one file can show gaps.
  record.seq = seq_.fetch_add(1);
  const auto line = serialise_trace_line(record);
  files::make_private_dirs(*dir);
  const auto file = *dir / (record.char_id + ".ndjson");
  std::error_code error;
  // A file that does not exist yet sets the error, which skips the rotation.
  const auto size = std::filesystem::file_size(file, error);
  if (!error && size >= kLdTraceRotateBytes) {
    // One older generation is kept: x.ndjson becomes x.ndjson.1 and replaces the previous one.
    // Errors are ignored here, and the new line is appended either way.
    auto older = file;
    older += ".1";
    std::filesystem::remove(older, error);
    std::filesystem::rename(file, older, error);
  }
  files::append_line_or_warn(file, line, ld_traces_log());
}

namespace {

// The slot is allocated once and not freed, so it is still there for code that runs while static
// objects are being destroyed.
std::unique_ptr<LdTraces>& ld_traces_slot() {
  static auto* slot = new std::unique_ptr<LdTraces>(std::make_unique<LdTraces>(files::default_data_folder()));
  return *slot;
}

}  // namespace

LdTraces& ld_traces() {
  return *ld_traces_slot();
}

// Destroys the previous object, so a reference taken from ld_traces() before this call must not be
// used after it. The new one starts without a cached salt.
void reset_ld_traces_for_testing(files::DataFolder data_folder) {
  ld_traces_slot() = std::make_unique<LdTraces>(std::move(data_folder));
}

}  // namespace tovik_sf_lib::bot::legendary_dungeon
