/*
 * Holds a JSON value as an owned tree and converts it from and to text and nlohmann trees. `parse`
 * runs `read_value` over a `Reader`, which builds objects through `Value::set`; `to_text` and
 * `to_tree` walk the finished tree. An object is a list of members in order, joined by a hash
 * index of positions once it is large enough. List and index must change together, since `find`
 * and `set` trust the index whenever there is one. Reading, writing and converting all recurse by
 * nesting depth.
 */
#include "core/json/value.hpp"

#include "core/json/value_tree.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <type_traits>
#include <vector>

#include "core/json/append_string.hpp"

namespace tovik_sf_core::json {

namespace {

// Below this many members a scan is as quick as a hash.
constexpr std::size_t kHashFrom = 16;

}  // namespace

// The keys of an object by hash: open addressing over their positions among the members (plus
// one; zero is a free slot), at most half full. Positions survive the members' vector growing, as
// views of its keys would not. A key the members hold twice is indexed at its first place.
class Value::KeyIndex {
 public:
  explicit KeyIndex(const Object& members) { rehash(members); }

  // The position of `key` among `members`, or none.
  std::optional<std::size_t> find(const Object& members, std::string_view key) const {
    // The probe wraps around the table and ends without a counter, because a table at most half
    // full has a free slot to stop at.
    for (std::size_t i = hash(key) & mask();; i = (i + 1) & mask()) {
      const std::size_t slot = slots_[i];
      if (slot == 0) return std::nullopt;
      if (members[slot - 1].first == key) return slot - 1;
    }
  }
  // Records the last member, whose key `find` did not know.
  void add_last(const Object& members) {
    // `members` already holds the new one here. A table made for 16 members has 64 slots and takes
    // members up to 32; the 33rd (66 > 64) rebuilds it with 256, the first power of two not below
    // 132.
    if (2 * members.size() > slots_.size()) {
      rehash(members);
    } else {
      place(members, members.size() - 1);
    }
  }

 private:
  static std::size_t hash(std::string_view key) { return std::hash<std::string_view>{}(key); }
  std::size_t mask() const { return slots_.size() - 1; }

  // Four slots per member, so the table fills to half before it is rebuilt again.
  void rehash(const Object& members) {
    std::size_t size = 32;
    while (size < 4 * members.size())
      size *= 2;  // a power of two, so the mask reaches every slot
    slots_.assign(size, 0);
    for (std::size_t position = 0; position < members.size(); ++position)
      place(members, position);
  }
  // Takes the first free slot along the key's probe, unless an earlier member has the same key.
  void place(const Object& members, std::size_t position) {
    const std::string& key = members[position].first;
    for (std::size_t i = hash(key) & mask();; i = (i + 1) & mask()) {
      const std::size_t slot = slots_[i];
      if (slot == 0) {
        slots_[i] = position + 1;
        return;
      }
      // Positions are placed in rising order, so the earlier member keeps the slot: with a key at
      // positions 0 and 5 the slot stays 1 and `find` gives 0, the same member a plain scan would
      // reach first.
      if (members[slot - 1].first == key) return;
    }
  }

  // Never empty once constructed, as `rehash` makes at least 32 slots; `mask` and the probes rely
  // on that and on the size being a power of two.
  std::vector<std::size_t> slots_;
};

// The index is built from `list`, since `members` has been moved from by then.
Value::Members::Members(Object members) : list(std::move(members)) {
  static_assert(sizeof(Members) <= sizeof(Number), "an object's index must not make every value bigger");
  if (list.size() >= kHashFrom) index = std::make_unique<KeyIndex>(list);
}
// The index stores positions, not pointers or views, so a plain copy of it fits the copied list
// and no key is hashed again.
Value::Members::Members(const Members& other)
    : list(other.list), index(other.index ? std::make_unique<KeyIndex>(*other.index) : nullptr) {}
// The moves and the destructor are defaulted here rather than in the class, because the
// `unique_ptr` needs `KeyIndex` to be a complete type to delete it.
Value::Members::Members(Members&& other) noexcept = default;
Value::Members& Value::Members::operator=(const Members& other) {
  // The copy is completed before it is moved in, so a failed allocation leaves this object as it
  // was.
  if (this != &other) *this = Members(other);
  return *this;
}
Value::Members& Value::Members::operator=(Members&& other) noexcept = default;
Value::Members::~Members() = default;

Value::Value(Number n) : v_(std::move(n)) {
  // The text view belongs to the reader's text; a stored value must not point into it.
  std::get<Number>(v_).text = {};
}

// Gives null both for a missing key and for a value that is no object. The pointer goes into the
// member list, so adding a member with `set` may invalidate it.
const Value* Value::find(std::string_view key) const {
  const auto* members = std::get_if<Members>(&v_);
  if (!members) return nullptr;
  const auto& list = members->list;
  if (members->index) {
    const auto at = members->index->find(list, key);
    return at ? &list[*at].second : nullptr;
  }
  for (const auto& [k, v] : list) {
    if (k == key) return &v;
  }
  return nullptr;
}

// Does nothing on a value that is no object. A known key keeps its position and gets the new
// value; a new key goes to the end.
void Value::set(std::string key, Value value) {
  auto* members = std::get_if<Members>(&v_);
  if (!members) return;
  auto& list = members->list;
  if (members->index) {
    if (const auto at = members->index->find(list, key)) {
      list[*at].second = std::move(value);
      return;
    }
  } else {
    for (auto& [k, v] : list) {
      if (k == key) {
        v = std::move(value);
        return;
      }
    }
  }
  list.emplace_back(std::move(key), std::move(value));
  // The index is updated after the append because `add_last` records the list's last member, and
  // the search above has shown the key to be new. Without an index, the member that brings the
  // list to 16 builds one over the whole list.
  if (members->index) {
    members->index->add_last(list);
  } else if (list.size() >= kHashFrom) {
    members->index = std::make_unique<KeyIndex>(list);
  }
}

Value::Object Value::take_members() {
  auto* members = std::get_if<Members>(&v_);
  if (!members) return {};
  // The index goes first, as its positions would point into a list that is about to be emptied.
  // The value remains an object, now without members.
  members->index.reset();
  return std::exchange(members->list, {});
}

std::string Value::describe() const {
  switch (kind()) {
    case Kind::Null:
      return "null";
    case Kind::Bool:
      return describe_bool(*as_bool());
    case Kind::Number:
      return describe_number(*as_number());
    case Kind::String:
      return describe_string(*as_string());
    case Kind::Array:
      return "sequence";
    case Kind::Object:
      return "map";
  }
  return {};
}

// Reads one value and leaves the reader right after it; what follows is the caller's matter. Each
// array or object takes a nesting level before the recursion, so the depth budget also bounds the
// call stack.
Result<Value> read_value(Reader& reader) {
  const auto c = reader.peek_ws();
  if (!c) return std::unexpected(reader.peek_error("EOF while parsing a value"));
  switch (*c) {
    case 'n':
      reader.bump();
      if (auto e = reader.read_ident("ull"); !e) return std::unexpected(e.error());
      return Value();
    case 't':
      reader.bump();
      if (auto e = reader.read_ident("rue"); !e) return std::unexpected(e.error());
      return Value(true);
    case 'f':
      reader.bump();
      if (auto e = reader.read_ident("alse"); !e) return std::unexpected(e.error());
      return Value(false);
    case '"': {
      reader.bump();
      auto s = reader.read_string_body();
      if (!s) return std::unexpected(s.error());
      // Copied, because the view may point into the reader's scratch buffer, which the next string
      // overwrites.
      return Value(std::string(*s));
    }
    case '[': {
      // The level is taken before the bracket, so a "recursion limit exceeded" error is placed on
      // the bracket itself.
      if (auto e = reader.enter(); !e) return std::unexpected(e.error());
      reader.bump();
      Value::Array items;
      bool first = true;
      while (true) {
        auto more = reader.seq_has_next(first);
        if (!more) return std::unexpected(more.error());
        if (!*more) break;
        auto item = read_value(reader);
        if (!item) return std::unexpected(item.error());
        items.push_back(std::move(*item));
      }
      reader.leave();
      return Value(std::move(items));
    }
    case '{': {
      if (auto e = reader.enter(); !e) return std::unexpected(e.error());
      reader.bump();
      // Member by member through `set`, whose key index keeps an answer of many keys linear.
      Value object(Value::Object{});
      bool first = true;
      while (true) {
        auto key = reader.map_next_key(first);
        if (!key) return std::unexpected(key.error());
        if (!*key) break;
        // The key must be owned before the value is read: a string inside the value would reuse
        // the buffer the view may point into.
        std::string owned(**key);
        auto item = read_value(reader);
        if (!item) return std::unexpected(item.error());
        // A repeated key is not an error here: `{"a":1,"b":2,"a":3}` gives `a` = 3, still ahead of
        // `b`.
        object.set(std::move(owned), std::move(*item));
      }
      reader.leave();
      return object;
    }
    default:
      if (*c == '-' || (*c >= '0' && *c <= '9')) {
        auto n = reader.read_number();
        if (!n) return std::unexpected(n.error());
        return Value(*n);
      }
      return std::unexpected(reader.peek_error("expected value"));
  }
}

// The result owns its strings and drops the number text, so it may outlive `text`. A valid value
// followed by anything but whitespace fails as a whole.
Result<Value> parse(std::string_view text, std::uint32_t depth_budget) {
  Reader reader(text, depth_budget);
  auto value = read_value(reader);
  if (!value) return value;
  if (auto end = reader.finish(); !end) return std::unexpected(end.error());
  return value;
}

namespace {

// The value's text has always written \b and \f as \u00xx and copied its bytes unchecked.
void write_string(std::string& out, std::string_view s) {
  append_string(out, s, {.letter_b_f = false, .replace_invalid = false});
}

// Appends compact text without any whitespace, members in their stored order. Appending to one
// string spares a temporary per nested value.
void write_value(std::string& out, const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Null:
      out += "null";
      return;
    case Value::Kind::Bool:
      out += *v.as_bool() ? "true" : "false";
      return;
    case Value::Kind::Number: {
      const auto& n = *v.as_number();
      if (n.cls == NumberClass::Unsigned) {
        out += fmt::format("{}", n.u);
      } else if (n.cls == NumberClass::Signed) {
        out += fmt::format("{}", n.i);
      } else if (!std::isfinite(n.f)) {
        // JSON has no notation for infinity or NaN, so these become `null` and read back as null,
        // not as a number.
        out += "null";
      } else if (n.f == std::trunc(n.f) && std::fabs(n.f) < 1e16) {
        // The forced decimal keeps the class: 5.0 is written as `5.0`, where the plain format
        // would give `5` and read back as an integer. From 1e16 on the plain format writes an
        // exponent, which also reads back as a float.
        out += fmt::format("{:.1f}", n.f);
      } else {
        out += fmt::format("{}", n.f);
      }
      return;
    }
    case Value::Kind::String:
      write_string(out, *v.as_string());
      return;
    case Value::Kind::Array: {
      out.push_back('[');
      bool first = true;
      for (const auto& item : *v.as_array()) {
        if (!first) out.push_back(',');
        first = false;
        write_value(out, item);
      }
      out.push_back(']');
      return;
    }
    case Value::Kind::Object: {
      out.push_back('{');
      bool first = true;
      for (const auto& [k, item] : *v.as_object()) {
        if (!first) out.push_back(',');
        first = false;
        write_string(out, k);
        out.push_back(':');
        write_value(out, item);
      }
      out.push_back('}');
      return;
    }
  }
}

}  // namespace

std::string to_text(const Value& value) {
  std::string out;
  write_value(out, value);
  return out;
}

// Recurses by the depth of the tree without a budget of its own. Members come in the tree's
// iteration order, which for `nlohmann::json` is sorted by key, not the order of the source text.
Value from_tree(const nlohmann::json& tree) {
  switch (tree.type()) {
    case nlohmann::json::value_t::boolean:
      return Value(tree.get<bool>());
    case nlohmann::json::value_t::number_unsigned:
      return Value::unsigned_int(tree.get<std::uint64_t>());
    case nlohmann::json::value_t::number_integer:
      return Value::signed_int(tree.get<std::int64_t>());
    case nlohmann::json::value_t::number_float:
      return Value::floating(tree.get<double>());
    case nlohmann::json::value_t::string:
      return Value(tree.get<std::string>());
    case nlohmann::json::value_t::array: {
      Value::Array items;
      items.reserve(tree.size());
      for (const auto& item : tree)
        items.push_back(from_tree(item));
      return Value(std::move(items));
    }
    case nlohmann::json::value_t::object: {
      Value::Object members;
      members.reserve(tree.size());
      for (auto it = tree.begin(); it != tree.end(); ++it)
        members.emplace_back(it.key(), from_tree(*it));
      return Value(std::move(members));
    }
    default:
      // Null lands here, as do the kinds without a JSON counterpart, binary and discarded.
      return Value();
  }
}

// The counterpart of `from_tree` for both nlohmann types: `ordered_json` keeps the order of the
// members, `json` sorts them by key. It recurses by the depth of the value.
template <class Tree>
Tree to_tree(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::Null:
      return nullptr;
    case Value::Kind::Bool:
      return *value.as_bool();
    case Value::Kind::String:
      return *value.as_string();
    case Value::Kind::Number: {
      const auto& number = *value.as_number();
      if (number.cls == NumberClass::Unsigned) return number.u;
      if (number.cls == NumberClass::Signed) return number.i;
      // The same rule as in `write_value`, so the tree and the text agree on non-finite numbers.
      if (!std::isfinite(number.f)) return nullptr;
      return number.f;
    }
    case Value::Kind::Array: {
      Tree list = Tree::array();
      // Works on the underlying array directly, so that room for all items can be reserved before
      // they are added.
      auto& items = list.template get_ref<typename Tree::array_t&>();
      items.reserve(value.as_array()->size());
      for (const auto& item : *value.as_array())
        items.push_back(to_tree<Tree>(item));
      return list;
    }
    case Value::Kind::Object: {
      // A value's keys are unique already; ordered_json appends each member without a look.
      Tree object = Tree::object();
      auto& members = object.template get_ref<typename Tree::object_t&>();
      // Only the ordered object is backed by a vector; the map behind `nlohmann::json` has no
      // `reserve`, so the branch must be dropped at compile time.
      if constexpr (std::is_same_v<Tree, nlohmann::ordered_json>) members.reserve(value.as_object()->size());
      for (const auto& [key, member] : *value.as_object()) {
        if constexpr (std::is_same_v<Tree, nlohmann::ordered_json>)
          members.emplace_back(key, to_tree<Tree>(member));
        else
          members.emplace(key, to_tree<Tree>(member));
      }
      return object;
    }
  }
  return nullptr;
}

// The template's body is in this source file, so other sources can link only against the
// instantiations made here; a further tree type needs its own line.
template nlohmann::json to_tree<nlohmann::json>(const Value& value);
template nlohmann::ordered_json to_tree<nlohmann::ordered_json>(const Value& value);

}  // namespace tovik_sf_core::json
