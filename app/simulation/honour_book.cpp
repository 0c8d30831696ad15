/*
 * Keeps fight records per opponent and honour sums for two groups of opponents, in a process-wide
 * cache and as JSON. save_honour_book fetches a copy of the book through honour_book, changes it
 * with apply_fight, stores it in the cache and then writes the file. Names pass through
 * opponent_key on the way in and on lookup, so that all spellings reach the same entry. The cache
 * mutex is taken separately for each access and is not held while the file is written.
 */
#include "app/simulation/honour_book.hpp"

#include <fstream>
#include <limits>
#include <mutex>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/files/atomic_file.hpp"
#include "app/files/file_lock.hpp"
#include "app/files/file_names.hpp"
#include "app/files/paths.hpp"
#include "app/files/strict_read.hpp"
#include "core/utf8.hpp"
#include "core/wire/command_keys.hpp"

namespace tovik_sf_lib::simulation {
namespace {

using tovik_sf_core::json::Reader;

constexpr std::uint64_t kU32Max = std::numeric_limits<std::uint32_t>::max();
constexpr std::int64_t kI64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kI64Max = std::numeric_limits<std::int64_t>::max();

bool read_u32(Reader& r, std::uint32_t& out) {
  const auto v = files::unsigned_at_most(r, kU32Max);
  if (!v) return false;
  out = static_cast<std::uint32_t>(*v);
  return true;
}

bool read_i64(Reader& r, std::int64_t& out) {
  const auto v = files::integer(r, kI64Min, kI64Max);
  if (!v) return false;
  out = *v;
  return true;
}

// Both counts are required; a record with only one of them fails.
bool read_bilanz(Reader& r, Bilanz& b) {
  constexpr std::string_view kNames[] = {"siege", "kaempfe"};
  return files::fields(r, kNames, 0b11,
                       [&](std::size_t k) { return read_u32(r, k == 0 ? b.siege : b.kaempfe); });
}

// All four values are required. The honour sums are signed, the counts are not.
bool read_ehre_lage(Reader& r, EhreLage& e) {
  constexpr std::string_view kNames[] = {"siege", "ehre_siege", "niederlagen", "ehre_niederlagen"};
  return files::fields(r, kNames, 0b1111, [&](std::size_t k) {
    switch (k) {
      case 0:
        return read_u32(r, e.siege);
      case 1:
        return read_i64(r, e.ehre_siege);
      case 2:
        return read_u32(r, e.niederlagen);
      default:
        return read_i64(r, e.ehre_niederlagen);
    }
  });
}

// The builtin stores the wrapped sum and reports the overflow, after which the cap replaces it:
// 4294967290 + 10 becomes 4294967295.
void add_capped(std::uint32_t& sum, std::uint32_t v) {
  if (__builtin_add_overflow(sum, v, &sum)) sum = static_cast<std::uint32_t>(kU32Max);
}

// Sums that would run past the i64 range stay at its end.
void add_saturating(std::int64_t& sum, std::int64_t v) {
  // A sum can only overflow in the direction of v, so the sign of v tells which end was passed.
  if (__builtin_add_overflow(sum, v, &sum)) sum = v < 0 ? kI64Min : kI64Max;
}

// Lets the JSON library add the quotes and escapes. Its dump throws on invalid UTF-8, so names
// must be valid by now; opponent_key sees to that for the book's keys.
std::string json_string(std::string_view text) {
  return nlohmann::json(std::string(text)).dump();
}

std::mutex& book_cache_mutex() {
  static std::mutex m;
  return m;
}

// Use the returned reference only while holding book_cache_mutex.
std::map<std::string, Buch>& book_cache() {
  static std::map<std::string, Buch> c;
  return c;
}

}  // namespace

std::optional<std::filesystem::path> arena_odds_path(std::string_view key) {
  const auto dir = files::data_dir();
  if (!dir) return std::nullopt;
  return *dir / "arena-odds" / (files::encode(key) + ".json");
}

// Writes both honour entries even when they are zero, because parse_honour_book insists on exactly
// two.
std::string honour_book_text(const Buch& book) {
  std::string out = "{\"gegner\":{";
  bool first = true;
  for (const auto& [name, b] : book.gegner) {
    if (!first) out += ',';
    first = false;
    out += fmt::format("{}:{{\"siege\":{},\"kaempfe\":{}}}", json_string(name), b.siege, b.kaempfe);
  }
  out += "},\"ehre\":[";
  for (std::size_t i = 0; i < book.ehre.size(); ++i) {
    const EhreLage& e = book.ehre[i];
    if (i > 0) out += ',';
    out += fmt::format("{{\"siege\":{},\"ehre_siege\":{},\"niederlagen\":{},\"ehre_niederlagen\":{}}}",
                       e.siege, e.ehre_siege, e.niederlagen, e.ehre_niederlagen);
  }
  out += "]}";
  return out;
}

std::optional<Buch> parse_honour_book(std::string_view text) {
  Reader reader(text);
  Buch book;
  constexpr std::string_view kNames[] = {"gegner", "ehre"};
  // Neither member is required: an empty object reads as an empty book.
  const bool ok = files::fields(reader, kNames, 0, [&](std::size_t k) {
    if (k == 0) {
      // A name given twice keeps its later record. Older books kept names as the server spelled
      // them: the different spellings of one name are then summed under its lower-case key, so no
      // fight is lost.
      std::map<std::string, Bilanz> spelled;
      const bool read = files::each_member(reader, [&](const std::string& name, Reader& r) {
        Bilanz b;
        if (!read_bilanz(r, b)) return false;
        spelled[name] = b;
        return true;
      });
      // Runs after all names are read. "Anna" with 2 of 3 and "ANNA" with 1 of 4 become "anna"
      // with 3 of 7.
      for (const auto& [name, b] : spelled) {
        Bilanz& into = book.gegner[opponent_key(name)];
        add_capped(into.siege, b.siege);
        add_capped(into.kaempfe, b.kaempfe);
      }
      return read;
    }
    std::size_t n = 0;
    const bool read = files::each_element(reader, [&](Reader& r) {
      // Checked before the index is used, so a third entry fails the read and never reaches past
      // the array.
      if (n >= 2) return false;
      return read_ehre_lage(r, book.ehre[n++]);
    });
    // A shorter list fails as well, as its entries could not be matched to the two groups with
    // certainty.
    return read && n == 2;
  });
  if (!ok || !reader.finish()) return std::nullopt;
  return book;
}

std::string opponent_key(std::string_view name) {
  // Invalid bytes are replaced first, so the lower-casing works on valid UTF-8.
  return tovik_sf_core::wire::unicode_lower(tovik_sf_core::utf8::lossy_utf8(name));
}

Bilanz honour_record(const Buch& book, std::string_view name) {
  // Looks up with find, so asking for an unknown opponent adds no entry.
  const auto it = book.gegner.find(opponent_key(name));
  return it == book.gegner.end() ? Bilanz{} : it->second;
}

void apply_fight(Buch& book, std::string_view opponent, bool rank_gain, bool won,
                 std::int64_t honour_change) {
  Bilanz& b = book.gegner[opponent_key(opponent)];
  // Both counters stop at their maximum and do not wrap round to 0.
  if (b.kaempfe < kU32Max) ++b.kaempfe;
  if (won && b.siege < kU32Max) ++b.siege;
  if (book.gegner.size() > kMaxBookOpponents) {
    // Can also remove the entry just added, if this was the first fight against that opponent. The
    // reference b may then be dangling and must not be used below this point.
    std::erase_if(book.gegner, [](const auto& entry) { return entry.second.kaempfe < 2; });
  }
  EhreLage& e = book.ehre[rank_gain ? 0 : 1];
  if (won) {
    ++e.siege;
    add_saturating(e.ehre_siege, honour_change);
  } else {
    ++e.niederlagen;
    // The change is added with its own sign, so honour lost has to be passed in as a negative
    // number to lower the sum.
    add_saturating(e.ehre_niederlagen, honour_change);
  }
}

// Returns a copy. A missing or unreadable file leaves the book empty, and that empty book is
// cached too, so the disk is tried once per key.
Buch honour_book(const std::string& key) {
  std::lock_guard hold(book_cache_mutex());
  auto& c = book_cache();
  if (const auto it = c.find(key); it != c.end()) return it->second;
  Buch book;
  if (const auto path = arena_odds_path(key)) {
    if (auto text = files::read_whole_file(*path)) {
      if (auto parsed = parse_honour_book(*text)) book = std::move(*parsed);
    }
  }
  c[key] = book;
  return book;
}

void save_honour_book(const std::string& key, std::string_view opponent, bool rank_gain, bool won,
                      std::int64_t honour_change) {
  // honour_book locks the cache mutex itself, so it must be called before the lock below is taken.
  Buch book = honour_book(key);
  apply_fight(book, opponent, rank_gain, won, honour_change);
  {
    std::lock_guard hold(book_cache_mutex());
    book_cache()[key] = book;
  }
  const auto path = arena_odds_path(key);
  // Without a path the fight still counts in the cached book.
  if (!path) return;
  files::make_private_dirs(path->parent_path());
  files::FileLock lock(*path);
  files::replace_file(*path, honour_book_text(book));
}

void forget_honour_books_for_testing() {
  std::lock_guard lock(book_cache_mutex());
  book_cache().clear();
}

}  // namespace tovik_sf_lib::simulation
