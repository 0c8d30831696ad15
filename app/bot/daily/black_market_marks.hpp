#pragma once
// The Black Market module's shared records: each character's week of bookkeeping (the Books,
// kept in the data folder) and the last catalogue read.

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app/files/state_file.hpp"
#include "core/gamestate/mod.hpp"

namespace tovik_sf_lib::bot::black_market {

// The week's bookkeeping of one character; times are seconds since 1970 (UTC).
struct Book {
  std::optional<std::int64_t> week_end;
  std::uint32_t spent = 0;
  std::optional<std::int64_t> next_read;
  std::optional<std::int64_t> quiet_until;
  bool operator==(const Book&) const = default;
};

// The Books and the last catalogue read of every character, each map behind its own mutex.
class BlackMarketBooks {
 public:
  explicit BlackMarketBooks(files::DataFolder data_folder) : data_folder_(std::move(data_folder)) {}

  // black-market/<encoded key>.json; none without a data folder.
  std::optional<std::filesystem::path> book_path(std::string_view character_key) const;
  Book black_market_book(std::string_view character_key);
  // In memory always; on disk through the one file writer (a failure leaves the old file).
  void save_black_market_book(std::string_view character_key, const Book& book);

  std::optional<tovik_sf_core::gamestate::BlackMarket> black_market_offers(
      std::string_view character_key, const tovik_sf_core::gamestate::GameState* state);
  void remember_black_market_catalogue(std::string_view character_key,
                                       const tovik_sf_core::gamestate::BlackMarket& catalogue);
  void forget_black_market_catalogue(std::string_view character_key);

 private:
  std::optional<std::filesystem::path> legacy_book_path(std::string_view character_key) const;

  files::DataFolder data_folder_;
  std::mutex books_mutex_;
  std::map<std::string, Book, std::less<>> books_;
  std::mutex catalogues_mutex_;
  std::map<std::string, tovik_sf_core::gamestate::BlackMarket, std::less<>> catalogues_;
};

}  // namespace tovik_sf_lib::bot::black_market
