#pragma once
// A compact JSON writer straight into a text buffer, and field tables of records: one row per field
// (key and how to write the member) in declaration order, written either in that order or with the
// keys in byte order (a permutation made once per table).

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/json/append_string.hpp"

namespace date {
class time_zone;
}

namespace tovik_sf_core::json {

class Writer {
 public:
  // How records write their members.
  enum class KeyOrder : std::uint8_t { Bytes, Declaration };
  // What a field table's member of a fixed JSON type writes: its value, or (for the interface's type
  // generator) the text "\u001fts:" and the member's TypeScript type.
  enum class Leaves : std::uint8_t { Values, Types };

  // `zone` is the zone local times are written in, taken once per text.
  Writer(std::string& out, const date::time_zone* zone, KeyOrder order = KeyOrder::Bytes,
         Leaves leaves = Leaves::Values)
      : out_(out), zone_(zone), order_(order), leaves_(leaves) {}

  void null() { value_start(), out_ += "null"; }
  void boolean(bool value) { value_start(), out_ += value ? "true" : "false"; }
  void unsigned_number(std::uint64_t value);
  void signed_number(std::int64_t value);
  // Texts from anywhere: invalid UTF-8 becomes U+FFFD, so the text stays valid JSON.
  void string(std::string_view text) { value_start(), append_string(out_, text); }
  // A JSON text that is already valid, written as it stands.
  void raw(std::string_view text) { value_start(), out_ += text; }

  void begin_object() { value_start(), out_ += '{', comma_ = false; }
  void key(std::string_view name);
  // A key known to need no escape (the field tables check theirs when they are built).
  void plain_key(std::string_view name);
  void end_object() { out_ += '}', comma_ = true; }
  void begin_array() { value_start(), out_ += '[', comma_ = false; }
  void end_array() { out_ += ']', comma_ = true; }

  // {"name": ...}: the one-member object of a variant with data; the caller writes the value and
  // closes it with `end_object`. Writing types, the name is "\u001fvariant": a variant's name and
  // data differ between values, so nothing of it is a type.
  void begin_variant(std::string_view name) { begin_object(), key(writes_types() ? "\x1fvariant" : name); }

  std::string& out() { return out_; }
  const date::time_zone* zone() const { return zone_; }
  KeyOrder order() const { return order_; }
  bool writes_types() const { return leaves_ == Leaves::Types; }
  // A member's TypeScript type in place of its value (only when `writes_types`).
  void leaf_type(std::string_view type) {
    value_start(), out_ += "\"\\u001fts:";
    out_ += type;
    out_ += '"';
  }

 private:
  void value_start() {
    if (comma_) out_ += ',';
    comma_ = true;
  }

  std::string& out_;
  const date::time_zone* zone_;
  KeyOrder order_;
  Leaves leaves_;
  bool comma_ = false;
};

// One field of a record: its key and how its member is written.
template <typename T>
struct Field {
  std::string_view key;
  void (*write)(Writer&, const T&);
};

// A record's fields in declaration order with the permutation that puts their keys in byte order.
template <typename T, std::size_t N>
struct FieldTable {
  std::array<Field<T>, N> fields;
  std::array<std::uint8_t, N> by_key{};

  constexpr explicit FieldTable(const std::array<Field<T>, N>& declared) : fields(declared) {
    static_assert(N < 256);
    // The tables are built at compile time, so a key that would need an escape stops the build.
    for (const auto& field : fields) {
      for (const char c : field.key) {
        if (c < 0x20 || c == '"' || c == '\\') throw "a field table key needs no JSON escape";
      }
    }
    for (std::size_t k = 0; k < N; ++k)
      by_key[k] = static_cast<std::uint8_t>(k);
    // Insertion sort: tables are short and this runs at compile time.
    for (std::size_t k = 1; k < N; ++k) {
      for (std::size_t j = k; j > 0 && fields[by_key[j]].key < fields[by_key[j - 1]].key; --j) {
        const auto swap = by_key[j];
        by_key[j] = by_key[j - 1];
        by_key[j - 1] = swap;
      }
    }
  }
};

template <typename T, std::size_t N>
void write_record(Writer& w, const FieldTable<T, N>& table, const T& value) {
  w.begin_object();
  for (std::size_t k = 0; k < N; ++k) {
    const auto& field = table.fields[w.order() == Writer::KeyOrder::Bytes ? table.by_key[k] : k];
    w.plain_key(field.key);
    field.write(w, value);
  }
  w.end_object();
}

}  // namespace tovik_sf_core::json
