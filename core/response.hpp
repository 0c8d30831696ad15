#pragma once
// Response: one answer of a game server split into key and value pairs. The answer text is kept on
// the heap, at a fixed place for the Response's life, and every key, value and sub key is a slice
// of it: a view taken from a Response stays valid when the Response is moved. The pieces keep
// their text order; a lookup index lets a later duplicate key win.

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace tovik_sf_core {

struct ResponseVal {
  std::string_view value;    // everything after the first ":" of the pair
  std::string_view sub_key;  // written with the key after "." or in parentheses; empty when none
  bool operator==(const ResponseVal&) const = default;
  // ResponseVal { value: "...", sub_key: "..." }
  std::string debug_text() const;
};

class Response {
 public:
  using LocalTime = std::chrono::local_time<std::chrono::nanoseconds>;

  struct Piece {
    std::string_view key;
    ResponseVal val;
    bool superseded;  // a later piece has the same key
  };

  // Splits the decoded answer text, noting the local time as `received_at`.
  static std::expected<Response, GameError> parse(std::string text);
  static std::expected<Response, GameError> parse(std::string text, LocalTime received_at);

  std::optional<ResponseVal> get(std::string_view key) const;
  bool contains(std::string_view key) const { return find(key) != kNone; }
  // Distinct keys.
  std::size_t size() const { return distinct_; }
  bool empty() const { return distinct_ == 0; }

  // Calls f(key, ResponseVal) once per distinct key (the value that won), in text order.
  template <typename F>
  void for_each(F&& f) const {
    for (std::size_t k = 0; k < pieces_.size(); ++k) {
      if (!pieces_[k].superseded) f(key_at(k), val_at(k));
    }
  }
  // Every piece in text order, superseded duplicates included.
  std::size_t piece_count() const { return pieces_.size(); }
  Piece piece(std::size_t index) const { return {key_at(index), val_at(index), pieces_[index].superseded}; }

  std::string_view text() const { return text_ ? std::string_view(*text_) : std::string_view(); }
  LocalTime received_at() const { return received_at_; }

 private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  struct Slice {
    std::uint32_t key_off, key_len, val_off, val_len, sub_off, sub_len;
    std::uint32_t hash;  // of the key, taken while the key is fresh in the cache; a probe that
                         // misses mostly stops here, before the text
    bool superseded;
  };

  // Pieces lie inside the text by construction: no bounds check per look-up.
  std::string_view slice(std::uint32_t off, std::uint32_t len) const { return {text_->data() + off, len}; }
  std::string_view key_at(std::size_t k) const { return slice(pieces_[k].key_off, pieces_[k].key_len); }
  ResponseVal val_at(std::size_t k) const {
    return {slice(pieces_[k].val_off, pieces_[k].val_len), slice(pieces_[k].sub_off, pieces_[k].sub_len)};
  }
  std::uint32_t find(std::string_view key) const;
  void split(std::size_t begin, std::size_t end);

  std::shared_ptr<const std::string> text_;
  std::vector<Slice> pieces_;
  std::vector<std::uint32_t> index_;  // open addressing: piece index, or kNone
  std::size_t distinct_ = 0;
  LocalTime received_at_{};
};

// The local wall-clock time now (UTC when the local zone is unknown).
Response::LocalTime local_now();

}  // namespace tovik_sf_core
