#pragma once
// The value rules shared by the field tables of the game state's JSON forms and other streamed writers:
// numbers, texts, optional values, lists, enumerations by name, local date-times, and objects keyed
// by an enumeration's variants or by a map's keys in the writer's key order.

#include <algorithm>
#include <array>
#include <chrono>
#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/command/arguments.hpp"
#include "core/json/writer.hpp"
#include "core/misc.hpp"

namespace tovik_sf_core::gamestate {

inline void write_json(json::Writer& w, bool value) {
  w.boolean(value);
}
template <std::unsigned_integral T>
requires(!std::same_as<T, bool>) void write_json(json::Writer& w, T value) {
  w.unsigned_number(value);
}
template <std::signed_integral T>
void write_json(json::Writer& w, T value) {
  w.signed_number(value);
}
inline void write_json(json::Writer& w, const std::string& text) {
  w.string(text);
}
void write_json(json::Writer& w, LocalTime time);
void write_json(json::Writer& w, LocalDateTime time);
// An instant, with the offset the writer's zone has at it.
void write_json(json::Writer& w, std::chrono::sys_time<std::chrono::nanoseconds> time);
// Enumerations by variant name: `name_of` of command::arguments.def or of the game state's lists.
template <typename E>
requires std::is_enum_v<E>
void write_json(json::Writer& w, E value) {
  w.string(name_of(value));
}
template <typename T>
void write_json(json::Writer& w, const std::optional<T>& value);
template <typename T>
void write_json(json::Writer& w, const std::vector<T>& values);
template <typename T, std::size_t N>
void write_json(json::Writer& w, const std::array<T, N>& values);

template <typename T>
void write_json(json::Writer& w, const std::optional<T>& value) {
  if (value) {
    write_json(w, *value);
  } else {
    w.null();
  }
}
template <typename T>
void write_json(json::Writer& w, const std::vector<T>& values) {
  w.begin_array();
  for (const auto& v : values)
    write_json(w, v);
  w.end_array();
}
template <typename T, std::size_t N>
void write_json(json::Writer& w, const std::array<T, N>& values) {
  w.begin_array();
  for (const auto& v : values)
    write_json(w, v);
  w.end_array();
}

// The TypeScript type the value rules give every value of T, or "" when they leave it to T's own
// writer (records, variants, named writers). Only the interface's type generator asks.
template <typename T>
struct LeafTypeOf {
  static std::string name() { return {}; }
};
template <typename T>
requires(std::integral<T> || std::is_enum_v<T> || std::same_as<T, std::string> ||
         std::same_as<T, LocalTime> || std::same_as<T, LocalDateTime> ||
         std::same_as<T, std::chrono::sys_time<std::chrono::nanoseconds>>) struct LeafTypeOf<T> {
  // Enumerations go by `name_of`; the few with a writer of their own are named by it, never here.
  static std::string name() {
    if constexpr (std::same_as<T, bool>) {
      return "boolean";
    } else if constexpr (std::integral<T>) {
      return "number";
    } else {
      return "string";
    }
  }
};
template <typename T>
struct LeafTypeOf<std::optional<T>> {
  static std::string name() {
    const auto inner = LeafTypeOf<T>::name();
    return inner.empty() ? inner : inner + " | null";
  }
};
template <typename T>
std::string leaf_list_type() {
  const auto inner = LeafTypeOf<T>::name();
  if (inner.empty()) return inner;
  return inner.find(' ') == std::string::npos ? inner + "[]" : "(" + inner + ")[]";
}
template <typename T>
struct LeafTypeOf<std::vector<T>> {
  static std::string name() { return leaf_list_type<T>(); }
};
template <typename T, std::size_t N>
struct LeafTypeOf<std::array<T, N>> {
  static std::string name() { return leaf_list_type<T>(); }
};

// Writing types, a value of several forms (a variant, a record that may be absent) stands as
// {"\u001fone_of": [form, ...]}: a text is a variant's name, null is null, and an object is a
// record's types or, with a key `begin_variant_form` marked, a variant's form with data.
inline void begin_one_of(json::Writer& w) {
  w.begin_object(), w.key("\x1fone_of"), w.begin_array();
}
inline void end_one_of(json::Writer& w) {
  w.end_array(), w.end_object();
}
// {name: ...}: a variant with data, closed by the caller with `end_object`. Writing types, the key is
// "\u001ftag:" and the name, so that the form's type needs it.
inline void begin_variant_form(json::Writer& w, std::string_view name) {
  if (!w.writes_types()) return w.begin_variant(name);
  w.begin_object();
  w.key(std::string("\x1ftag:").append(name));
}

// Writing types, a value that may be absent: what `form(w)` writes, or null.
template <typename F>
void write_nullable_types(json::Writer& w, F&& form) {
  begin_one_of(w);
  form(w);
  w.null();
  end_one_of(w);
}

template <typename T>
void write_field_json(json::Writer& w, const T& value);

// What a member of T can be, for the type generator: a record that may be absent as one of the
// record or null, a list's element from a default one (so an empty list still types its rows);
// anything else by its own writer, which writes its forms when asked for types.
template <typename T>
void write_types_json(json::Writer& w, const T& value) {
  write_json(w, value);
}
template <std::default_initializable T>
void write_types_json(json::Writer& w, const std::optional<T>&) {
  begin_one_of(w);
  write_field_json(w, T{});
  w.null();
  end_one_of(w);
}
template <std::default_initializable T>
void write_types_json(json::Writer& w, const std::vector<T>&) {
  w.begin_array();
  write_field_json(w, T{});
  w.end_array();
}
template <std::default_initializable T, std::size_t N>
void write_types_json(json::Writer& w, const std::array<T, N>&) {
  w.begin_array();
  write_field_json(w, T{});
  w.end_array();
}

// A field table's member by the value rules; its type instead when the writer asks for types.
template <typename T>
void write_field_json(json::Writer& w, const T& value) {
  if (w.writes_types()) [[unlikely]] {
    if (const auto type = LeafTypeOf<T>::name(); !type.empty()) return w.leaf_type(type);
    return write_types_json(w, value);
  }
  write_json(w, value);
}

// An object of two named fields, `first` declared first, each by the field rule.
template <typename A, typename B>
void write_two_fields(json::Writer& w, std::string_view first, const A& a, std::string_view second,
                      const B& b) {
  w.begin_object();
  if (w.order() == json::Writer::KeyOrder::Bytes && second < first) {
    w.key(second), write_field_json(w, b), w.key(first), write_field_json(w, a);
  } else {
    w.key(first), write_field_json(w, a), w.key(second), write_field_json(w, b);
  }
  w.end_object();
}

// A list of records, each by its field table; writing types, one default record stands for its rows.
template <typename T, std::size_t N, typename List>
void write_records(json::Writer& w, const List& values, const json::FieldTable<T, N>& table) {
  w.begin_array();
  if constexpr (std::default_initializable<T>) {
    if (w.writes_types()) [[unlikely]] {
      json::write_record(w, table, T{});
      return w.end_array();
    }
  }
  for (const auto& v : values)
    json::write_record(w, table, v);
  w.end_array();
}

// null, or the record by its field table; writing types, the record's form or null.
template <typename T, std::size_t N>
void write_optional_record(json::Writer& w, const std::optional<T>& value,
                           const json::FieldTable<T, N>& table) {
  if constexpr (std::default_initializable<T>) {
    if (w.writes_types()) [[unlikely]]
      return write_nullable_types(w, [&](json::Writer& out) { json::write_record(out, table, T{}); });
  }
  if (!value) return w.null();
  json::write_record(w, table, *value);
}

// Positions of `names` in byte order of the names.
template <std::size_t N>
constexpr std::array<std::uint8_t, N> names_by_key(const std::array<std::string_view, N>& names) {
  std::array<std::uint8_t, N> order{};
  for (std::size_t k = 0; k < N; ++k)
    order[k] = static_cast<std::uint8_t>(k);
  std::sort(order.begin(), order.end(), [&](auto a, auto b) { return names[a] < names[b]; });
  return order;
}

// An object with one key per name (all of them), the value written by `member(w, position)`.
template <std::size_t N, typename F>
void write_keyed(json::Writer& w, const std::array<std::string_view, N>& names,
                 const std::array<std::uint8_t, N>& by_key, F&& member) {
  w.begin_object();
  for (std::size_t k = 0; k < N; ++k) {
    const std::size_t at = w.order() == json::Writer::KeyOrder::Bytes ? by_key[k] : k;
    w.key(names[at]);
    member(w, at);
  }
  w.end_object();
}

// The variant names of a command enumeration in declaration order.
template <typename E, std::size_t N>
std::array<std::string_view, N> command_names() {
  std::array<std::string_view, N> names{};
  const auto& info = command::enum_info<E>();
  for (std::size_t k = 0; k < N && k < info.names.size(); ++k)
    names[k] = info.names[k];
  return names;
}

// A vector lent from this thread's spare one and handed back when done: dumps repeat, so the sorts
// of the state's unordered maps and sets stop asking the heap once the spare has grown. A nested
// borrower finds the spare lent out and starts its own.
template <typename T>
class ScratchVector {
 public:
  ScratchVector() : items_(std::move(spare())) { items_.clear(); }
  ~ScratchVector() {
    if (items_.capacity() > spare().capacity()) spare() = std::move(items_);
  }
  ScratchVector(const ScratchVector&) = delete;
  ScratchVector& operator=(const ScratchVector&) = delete;

  std::vector<T>& operator*() { return items_; }
  std::vector<T>* operator->() { return &items_; }

 private:
  static std::vector<T>& spare() {
    thread_local std::vector<T> vector;
    return vector;
  }
  std::vector<T> items_;
};

// A map's members: in byte order of the key texts for the view, whose objects are all in byte
// order, and in ascending key order for the dump (numbers as numbers), so equal states give equal
// texts although the state's maps are unordered. `member(w, key, value)` writes one member.
template <typename Map, typename KeyText, typename F>
void write_map(json::Writer& w, const Map& map, KeyText&& key_text, F&& member) {
  w.begin_object();
  if constexpr (std::default_initializable<typename Map::mapped_type>) {
    // Writing types, keys are the map's own: one default member under the key "\u001fmap" types them all.
    if (w.writes_types()) [[unlikely]] {
      member(w, std::string_view("\x1fmap"), typename Map::mapped_type{});
      return w.end_object();
    }
  }
  if (w.order() == json::Writer::KeyOrder::Bytes) {
    std::vector<std::pair<std::string, const typename Map::value_type*>> entries;
    entries.reserve(map.size());
    for (const auto& entry : map)
      entries.emplace_back(key_text(entry.first), &entry);
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [key, entry] : entries)
      member(w, key, entry->second);
  } else {
    ScratchVector<const typename Map::value_type*> entries;
    entries->reserve(map.size());
    for (const auto& entry : map)
      entries->push_back(&entry);
    std::sort(entries->begin(), entries->end(),
              [](const auto* a, const auto* b) { return a->first < b->first; });
    for (const auto* entry : *entries)
      member(w, key_text(entry->first), entry->second);
  }
  w.end_object();
}

}  // namespace tovik_sf_core::gamestate

// One row of a field table: the key, and the member written by the value rules.
#define TSF_JSON_FIELD(Type, Key, member)                                      \
  json::Field<Type> {                                                          \
    Key, [](json::Writer& w, const Type& v) { write_field_json(w, v.member); } \
  }
// A row whose member is written by a named function.
#define TSF_JSON_FIELD_WITH(Type, Key, member, writer)               \
  json::Field<Type> {                                                \
    Key, [](json::Writer& w, const Type& v) { writer(w, v.member); } \
  }
