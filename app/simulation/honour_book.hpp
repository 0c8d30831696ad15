#pragma once
// The honour book: per account, the arena record against every opponent by name and the honour won
// and lost, against opponents ranked above the character and against all others. Kept in
// arena-odds/<key>.json and a process-wide cache.

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tovik_sf_lib::simulation {

struct Bilanz {
  std::uint32_t siege = 0;
  std::uint32_t kaempfe = 0;
  friend bool operator==(const Bilanz&, const Bilanz&) = default;
};

struct EhreLage {
  std::uint32_t siege = 0;
  std::int64_t ehre_siege = 0;
  std::uint32_t niederlagen = 0;
  std::int64_t ehre_niederlagen = 0;
  friend bool operator==(const EhreLage&, const EhreLage&) = default;
};

struct Buch {
  // Keyed by `opponent_key`.
  std::map<std::string, Bilanz> gegner;
  // 0: opponents ranked above the character; 1: all others.
  std::array<EhreLage, 2> ehre{};
  friend bool operator==(const Buch&, const Buch&) = default;
};

// Past this many opponents, those fought only once are forgotten.
inline constexpr std::size_t kMaxBookOpponents = 5000;

std::optional<std::filesystem::path> arena_odds_path(std::string_view key);

std::string honour_book_text(const Buch& book);
std::optional<Buch> parse_honour_book(std::string_view text);

// The book's key of an opponent: the name as text, lower-cased by the full Unicode rules, so the
// server's changing capitals never split one opponent's record.
std::string opponent_key(std::string_view name);
// The opponent's record, zero when the book has none.
Bilanz honour_record(const Buch& book, std::string_view name);

// One fight applied to a book.
void apply_fight(Buch& book, std::string_view opponent, bool rank_gain, bool won, std::int64_t honour_change);

Buch honour_book(const std::string& key);
// `opponent` is taken as text, invalid UTF-8 replaced by U+FFFD. Never fails; a failed write is
// dropped.
void save_honour_book(const std::string& key, std::string_view opponent, bool rank_gain, bool won,
                      std::int64_t honour_change);
// The books read once per character are kept for the process.
void forget_honour_books_for_testing();

}  // namespace tovik_sf_lib::simulation
