#pragma once
// A JSON value read strictly by the program's reader, with the game formats' number classes and
// equality: an integer never equals a float, integers of equal value are equal whatever their sign
// class. Objects keep their members in text order; a repeated key keeps its first place and takes
// the later value.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/json/reader.hpp"

namespace tovik_sf_core::json {

class Value {
 public:
  enum class Kind : std::uint8_t { Null, Bool, Number, String, Array, Object };
  using Array = std::vector<Value>;
  using Member = std::pair<std::string, Value>;
  using Object = std::vector<Member>;

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : v_(b) {}
  Value(Number n);
  Value(std::string s) : v_(std::move(s)) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(Array a) : v_(std::move(a)) {}
  Value(Object o) : v_(Members(std::move(o))) {}

  static Value unsigned_int(std::uint64_t v) { return Value(Number::from_unsigned(v)); }
  static Value signed_int(std::int64_t v) { return Value(Number::from_signed(v)); }
  static Value floating(double v) { return Value(Number::from_float(v)); }

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool is_null() const { return kind() == Kind::Null; }

  const bool* as_bool() const { return std::get_if<bool>(&v_); }
  const Number* as_number() const { return std::get_if<Number>(&v_); }
  const std::string* as_string() const { return std::get_if<std::string>(&v_); }
  const Array* as_array() const { return std::get_if<Array>(&v_); }
  const Object* as_object() const {
    const auto* members = std::get_if<Members>(&v_);
    return members ? &members->list : nullptr;
  }
  Array* as_array() { return std::get_if<Array>(&v_); }

  // The member of an object by key, or null when this is no object or has no such key.
  const Value* find(std::string_view key) const;
  // Sets a member: replaces the value of an existing key in place, else appends.
  void set(std::string key, Value value);
  // Moves an object's members out (leaving it empty), to reorder or rename them; other kinds give
  // none. Members are changed only through the value, so its key index stays true.
  Object take_members();

  // Describes the value for "invalid type" messages: null, boolean `true`, integer `5`, ...
  std::string describe() const;

  friend bool operator==(const Value& a, const Value& b) { return a.v_ == b.v_; }

 private:
  class KeyIndex;
  // An object's members and, once there are many, their keys by hash, so a look-up or a new key
  // does not scan them all. It takes no more room in the variant than a number does.
  struct Members {
    explicit Members(Object members);
    Members(const Members& other);
    Members(Members&& other) noexcept;
    Members& operator=(const Members& other);
    Members& operator=(Members&& other) noexcept;
    ~Members();
    friend bool operator==(const Members& a, const Members& b) { return a.list == b.list; }

    Object list;
    std::unique_ptr<KeyIndex> index;  // null below the size at which hashing pays
  };

  std::variant<std::monostate, bool, Number, std::string, Array, Members> v_;
};

// Reads one value at the reader's position; each array or object takes one level of the budget.
Result<Value> read_value(Reader& reader);

// Reads a whole text as one value; only whitespace may follow it.
Result<Value> parse(std::string_view text, std::uint32_t depth_budget = kDefaultDepthBudget);

// Compact JSON text of a value (strings escaped as JSON wants; floats in shortest round-trip form).
std::string to_text(const Value& value);

}  // namespace tovik_sf_core::json
