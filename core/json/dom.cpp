#include "core/json/dom.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/json/append_string.hpp"

namespace tovik_sf_core::json {
namespace {

constexpr std::string_view kTreeEofValue = "EOF while parsing a value";
constexpr std::string_view kTreeEofList = "EOF while parsing a list";
constexpr std::string_view kTreeEofObject = "EOF while parsing an object";
constexpr std::size_t kLinearKeys = 16;

// Where the innermost open container sits: each open value's key in its parent object (`keys`,
// beside `open`) or its index in its parent array.
template <class Tree>
std::vector<std::string> tree_path(const std::vector<Tree*>& open,
                                   const std::vector<const std::string*>& keys) {
  std::vector<std::string> path;
  for (std::size_t i = 1; i < open.size(); ++i) {
    const Tree& parent = *open[i - 1];
    if (parent.is_array()) {
      const auto& elements = parent.template get_ref<const typename Tree::array_t&>();
      path.push_back(std::to_string(static_cast<std::size_t>(open[i] - elements.data())));
    } else {
      path.push_back(*keys[i]);
    }
  }
  return path;
}

// The repeated keys noted while a tree is read. A repeat drops what was noted inside the value it
// replaces: each open object remembers, for its finished members that noted any, the span of
// entries they noted, so a repeat costs its own path and not a scan of all noted so far. Dropped
// entries are only marked, and removed once when the read ends.
template <class Tree>
class RepeatNotes {
 public:
  explicit RepeatNotes(std::vector<RepeatedKey>* noted) : noted_(noted), base_(noted ? noted->size() : 0) {}
  RepeatNotes(const RepeatNotes&) = delete;
  RepeatNotes& operator=(const RepeatNotes&) = delete;
  ~RepeatNotes() {
    if (noted_ == nullptr) return;
    std::size_t kept = base_;
    for (std::size_t i = base_; i < noted_->size(); ++i)
      if (!dropped_[i - base_]) {
        if (kept != i) (*noted_)[kept] = std::move((*noted_)[i]);
        ++kept;
      }
    noted_->resize(kept);
  }

  bool active() const { return noted_ != nullptr; }
  // A container opens: what is noted from here on is inside it.
  void opened() { starts_.push_back(noted_->size()); }
  // The innermost container closes; `parent` holds it under `key` (null in an array or at the root).
  void closed(const Tree* container, const Tree* parent, const std::string* key) {
    const std::size_t start = starts_.back();
    starts_.pop_back();
    spans_.erase(container);
    if (parent != nullptr && key != nullptr && noted_->size() > start)
      spans_[parent].insert_or_assign(*key, std::pair{start, noted_->size()});
  }
  // `key` given again in the innermost open object.
  void repeated(const std::vector<Tree*>& open, const std::vector<const std::string*>& keys,
                const std::string& key) {
    if (const auto object = spans_.find(open.back()); object != spans_.end()) {
      if (const auto span = object->second.find(key); span != object->second.end()) {
        for (std::size_t i = span->second.first; i < span->second.second; ++i)
          dropped_[i - base_] = true;
        object->second.erase(span);
      }
    }
    noted_->push_back({tree_path(open, keys), key});
    dropped_.push_back(false);
  }

 private:
  std::vector<RepeatedKey>* noted_;
  std::size_t base_;
  std::vector<bool> dropped_;
  std::vector<std::size_t> starts_;  // beside the open containers
  std::unordered_map<const Tree*, std::unordered_map<std::string, std::pair<std::size_t, std::size_t>>>
      spans_;
};

template <class Tree>
Tree tree_number(const Number& n) {
  switch (n.cls) {
    case NumberClass::Unsigned:
      return n.u;
    case NumberClass::Signed:
      return n.i;
    case NumberClass::Float:
      return n.f;
  }
  return nullptr;
}

// The integer's magnitude and sign, whatever nlohmann's class holds it.
struct TreeInteger {
  bool negative;
  std::uint64_t magnitude;
};
TreeInteger tree_integer(const nlohmann::json& j) {
  if (j.is_number_unsigned()) return {false, j.get<std::uint64_t>()};
  const auto i = j.get<std::int64_t>();
  if (i >= 0) return {false, static_cast<std::uint64_t>(i)};
  return {true, static_cast<std::uint64_t>(-(i + 1)) + 1};
}

// Whether the tree of the value ahead would cost more than `budget`, counted as `read_tree` counts
// it, step for step, but without building anything: a value refused for its memory is then refused
// before any of it is allocated. False also when the text fails first: the builder then gives that
// error itself.
bool tree_over_budget(std::string_view text, std::size_t max_open, std::size_t budget) {
  Reader in(text);
  std::size_t bytes = 0;
  const auto over = [&](std::size_t cost) {
    bytes += cost;
    return bytes > budget;
  };
  const auto key_over = [&] {
    const std::size_t start = in.offset();
    if (!in.read_string_body()) return std::optional<bool>();
    if (over(TreeCosts::kMember + TreeCosts::text(in.offset() - start - 1))) return std::optional<bool>(true);
    if (!in.map_colon()) return std::optional<bool>();
    return std::optional<bool>(false);
  };
  std::vector<char> open;
  while (true) {
    const auto c = in.peek_ws();
    if (!c) return false;
    if ((*c == '[' || *c == '{') && open.size() >= max_open) return false;
    if (*c == '[') {
      in.bump();
      if (over(TreeCosts::kValue + TreeCosts::kArray)) return true;
      if (in.peek_ws() == ']') {
        in.bump();
      } else {
        open.push_back('[');
        continue;
      }
    } else if (*c == '{') {
      in.bump();
      if (over(TreeCosts::kValue + TreeCosts::kObject)) return true;
      const auto next = in.peek_ws();
      if (next == '}') {
        in.bump();
      } else {
        if (next != '"') return false;
        in.bump();
        const auto key = key_over();
        if (!key) return false;
        if (*key) return true;
        open.push_back('{');
        continue;
      }
    } else if (*c == 'n' || *c == 't' || *c == 'f') {
      in.bump();
      if (!in.read_ident(*c == 'n' ? "ull" : *c == 't' ? "rue" : "alse")) return false;
      if (over(TreeCosts::kValue)) return true;
    } else if (*c == '"') {
      in.bump();
      const std::size_t start = in.offset();
      if (!in.read_string_body()) return false;
      if (over(TreeCosts::kValue + TreeCosts::kString + TreeCosts::text(in.offset() - start - 1)))
        return true;
    } else if (*c == '-' || (*c >= '0' && *c <= '9')) {
      if (!in.read_number()) return false;
      if (over(TreeCosts::kValue)) return true;
    } else {
      return false;
    }
    while (true) {
      if (open.empty()) return false;
      const auto next = in.peek_ws();
      if (!next) return false;
      if (open.back() == '[') {
        if (*next == ']') {
          in.bump();
          open.pop_back();
          continue;
        }
        if (*next != ',') return false;
        in.bump();
        if (in.peek_ws() == ']') return false;
        break;
      }
      if (*next == '}') {
        in.bump();
        open.pop_back();
        continue;
      }
      if (*next != ',') return false;
      in.bump();
      if (in.peek_ws() != '"') return false;
      in.bump();
      const auto key = key_over();
      if (!key) return false;
      if (*key) return true;
      break;
    }
  }
}

// No tree costs more than this per byte of its text (an object of empty objects, `"":{},` for 192
// bytes), besides what its nesting adds: a budget above it needs no count before the build.
constexpr std::size_t kMostTreeBytesPerByte = 32;
constexpr std::size_t kMostTreeBytesPerLevel = 256;

}  // namespace

template <class Tree>
Result<Tree> read_tree(Reader& in, const TreeLimits& limits) {
  // Iterative, as `validate` is: the open arrays and objects live in a stack of their own. A slot's
  // address stays valid while it is open, since only the innermost open value grows.
  const std::size_t max_open = limits.depth_budget > 0 ? limits.depth_budget - 1 : 0;
  std::size_t bytes = 0;
  const auto over = [&](std::size_t cost) {
    bytes += cost;
    return bytes > limits.max_tree_bytes;
  };
  const auto over_budget = [&] { return std::unexpected(Reader::unplaced(limits.over_budget)); };
  if (limits.max_tree_bytes != SIZE_MAX && !limits.refuse_repeated_keys) {
    const std::size_t rest = in.text().size() - in.offset();
    const bool could_pass_budget =
        rest > (limits.max_tree_bytes -
                std::min<std::size_t>(limits.max_tree_bytes, kMostTreeBytesPerLevel * limits.depth_budget)) /
                   kMostTreeBytesPerByte;
    if (could_pass_budget && tree_over_budget(in.text().substr(in.offset()), max_open, limits.max_tree_bytes))
      return over_budget();
  }
  std::vector<Tree*> open;
  // Beside `open`: each open container's key in its parent object (null in an array, at the root).
  std::vector<const std::string*> open_keys;
  // The key of the member being read (null for an array's element).
  const std::string* slot_key = nullptr;
  RepeatNotes<Tree> notes(limits.repeated_keys);
  std::unordered_map<const Tree*, std::unordered_map<std::string, std::size_t>> key_index;
  // The key just read, as written (its length counts, not its unescaped bytes).
  const auto read_key = [&](Tree& object) -> Result<Tree*> {
    const std::size_t start = in.offset();
    auto read = in.read_string_body();
    if (!read) return std::unexpected(read.error());
    std::string key(*read);
    if (over(TreeCosts::kMember + TreeCosts::text(in.offset() - start - 1))) return over_budget();
    if (auto colon = in.map_colon(); !colon) return std::unexpected(colon.error());
    if constexpr (std::is_same_v<Tree, nlohmann::ordered_json>) {
      // ordered_json looks a key up member by member: past a few members an open object keeps an
      // index of its keys, so a long object still reads in linear time.
      auto& members = object.template get_ref<typename Tree::object_t&>();
      std::optional<std::size_t> at;
      auto& keys = key_index[&object];
      if (keys.empty() && members.size() < kLinearKeys) {
        for (std::size_t k = 0; k < members.size() && !at; ++k)
          if (members.begin()[k].first == key) at = k;
      } else {
        if (keys.empty())
          for (std::size_t k = 0; k < members.size(); ++k)
            keys.emplace(members.begin()[k].first, k);
        if (const auto it = keys.find(key); it != keys.end()) at = it->second;
      }
      if (at) {
        if (limits.refuse_repeated_keys) return std::unexpected(in.error(duplicate_field(key)));
        if (notes.active()) notes.repeated(open, open_keys, key);
        auto& member = members.begin()[*at];
        member.second = nullptr;
        slot_key = &member.first;
        return &member.second;
      }
      if (!keys.empty()) keys.emplace(key, members.size());
      members.emplace_back(std::move(key), nullptr);
      slot_key = &members.back().first;
      return &members.back().second;
    } else {
      auto& members = object.template get_ref<typename Tree::object_t&>();
      // A key already there is not moved from.
      const auto [member, added] = members.try_emplace(std::move(key));
      if (!added) {
        if (limits.refuse_repeated_keys) return std::unexpected(in.error(duplicate_field(member->first)));
        if (notes.active()) notes.repeated(open, open_keys, member->first);
      }
      slot_key = &member->first;
      return &member->second;
    }
  };
  const auto push = [&](Tree* container) {
    open.push_back(container);
    open_keys.push_back(slot_key);
    if (notes.active()) notes.opened();
  };
  // Forgets the index of an object that closes: its address may be taken by a later one.
  const auto close = [&] {
    if constexpr (std::is_same_v<Tree, nlohmann::ordered_json>) key_index.erase(open.back());
    if (notes.active())
      notes.closed(open.back(), open.size() > 1 ? open[open.size() - 2] : nullptr, open_keys.back());
    open.pop_back();
    open_keys.pop_back();
  };

  Tree root;
  Tree* slot = &root;
  while (true) {
    auto c = in.peek_ws();
    if (!c) return std::unexpected(in.peek_error(kTreeEofValue));
    if ((*c == '[' || *c == '{') && open.size() >= max_open)
      return std::unexpected(in.peek_error("recursion limit exceeded"));
    if (*c == '[') {
      in.bump();
      if (over(TreeCosts::kValue + TreeCosts::kArray)) return over_budget();
      *slot = Tree::array();
      if (in.peek_ws() == ']') {
        in.bump();
      } else {
        push(slot);
        slot = &slot->template get_ref<typename Tree::array_t&>().emplace_back();
        slot_key = nullptr;
        continue;
      }
    } else if (*c == '{') {
      in.bump();
      if (over(TreeCosts::kValue + TreeCosts::kObject)) return over_budget();
      *slot = Tree::object();
      const auto next = in.peek_ws();
      if (next == '}') {
        in.bump();
      } else {
        if (next != '"') {
          if (!next) return std::unexpected(in.peek_error(kTreeEofObject));
          return std::unexpected(in.peek_error("key must be a string"));
        }
        in.bump();
        push(slot);
        auto member = read_key(*slot);
        if (!member) return std::unexpected(member.error());
        slot = *member;
        continue;
      }
    } else if (*c == 'n' || *c == 't' || *c == 'f') {
      in.bump();
      auto ident = in.read_ident(*c == 'n' ? "ull" : *c == 't' ? "rue" : "alse");
      if (!ident) return std::unexpected(ident.error());
      if (over(TreeCosts::kValue)) return over_budget();
      *slot = *c == 'n' ? Tree(nullptr) : Tree(*c == 't');
    } else if (*c == '"') {
      in.bump();
      const std::size_t start = in.offset();
      auto text = in.read_string_body();
      if (!text) return std::unexpected(text.error());
      if (over(TreeCosts::kValue + TreeCosts::kString + TreeCosts::text(in.offset() - start - 1)))
        return over_budget();
      *slot = std::string(*text);
    } else if (*c == '-' || (*c >= '0' && *c <= '9')) {
      auto number = in.read_number();
      if (!number) return std::unexpected(number.error());
      if (over(TreeCosts::kValue)) return over_budget();
      *slot = tree_number<Tree>(*number);
    } else {
      return std::unexpected(in.peek_error("expected value"));
    }
    // A value is complete: close what ends here, or move to the next element or member.
    while (true) {
      if (open.empty()) return root;
      Tree& parent = *open.back();
      const auto next = in.peek_ws();
      if (parent.is_array()) {
        if (!next) return std::unexpected(in.peek_error(kTreeEofList));
        if (*next == ']') {
          in.bump();
          close();
          continue;
        }
        if (*next != ',') return std::unexpected(in.peek_error("expected `,` or `]`"));
        in.bump();
        if (in.peek_ws() == ']') return std::unexpected(in.peek_error("trailing comma"));
        slot = &parent.template get_ref<typename Tree::array_t&>().emplace_back();
        slot_key = nullptr;
        break;
      }
      if (!next) return std::unexpected(in.peek_error(kTreeEofObject));
      if (*next == '}') {
        in.bump();
        close();
        continue;
      }
      if (*next != ',') return std::unexpected(in.peek_error("expected `,` or `}`"));
      in.bump();
      const auto after = in.peek_ws();
      if (after == '}') return std::unexpected(in.peek_error("trailing comma"));
      if (after != '"') {
        if (!after) return std::unexpected(in.peek_error(kTreeEofValue));
        return std::unexpected(in.peek_error("key must be a string"));
      }
      in.bump();
      auto member = read_key(parent);
      if (!member) return std::unexpected(member.error());
      slot = *member;
      break;
    }
  }
}

template <class Tree>
Result<Tree> parse_tree(std::string_view text, const TreeLimits& limits) {
  Reader reader(text, limits.depth_budget);
  auto value = read_tree<Tree>(reader, limits);
  if (!value) return value;
  if (auto end = reader.finish(); !end) return std::unexpected(end.error());
  return value;
}

Result<nlohmann::json> parse_answer(std::string_view text, std::uint32_t depth_budget) {
  return parse_tree(text, {.depth_budget = depth_budget,
                           .max_tree_bytes = kAnswerTreeBytesPerByte * text.size() + kAnswerTreeAllowance});
}

template Result<nlohmann::json> read_tree<nlohmann::json>(Reader&, const TreeLimits&);
template Result<nlohmann::ordered_json> read_tree<nlohmann::ordered_json>(Reader&, const TreeLimits&);
template Result<nlohmann::json> parse_tree<nlohmann::json>(std::string_view, const TreeLimits&);
template Result<nlohmann::ordered_json> parse_tree<nlohmann::ordered_json>(std::string_view,
                                                                           const TreeLimits&);

namespace {

template <class Tree>
void write_tree(std::string& out, const Tree& tree) {
  switch (tree.type()) {
    case nlohmann::json::value_t::boolean:
      out += tree.template get<bool>() ? "true" : "false";
      return;
    case nlohmann::json::value_t::number_unsigned:
      out += fmt::format("{}", tree.template get<std::uint64_t>());
      return;
    case nlohmann::json::value_t::number_integer: {
      const auto i = tree.template get<std::int64_t>();
      out += fmt::format("{}", i);
      return;
    }
    case nlohmann::json::value_t::number_float: {
      const double f = tree.template get<double>();
      if (!std::isfinite(f))
        out += "null";
      else if (f == std::trunc(f) && std::fabs(f) < 1e16)
        out += fmt::format("{:.1f}", f);
      else
        out += fmt::format("{}", f);
      return;
    }
    case nlohmann::json::value_t::string:
      append_string(out, tree.template get_ref<const std::string&>(),
                    {.letter_b_f = false, .replace_invalid = false});
      return;
    case nlohmann::json::value_t::array: {
      out.push_back('[');
      bool first = true;
      for (const auto& item : tree) {
        if (!first) out.push_back(',');
        first = false;
        write_tree(out, item);
      }
      out.push_back(']');
      return;
    }
    case nlohmann::json::value_t::object: {
      out.push_back('{');
      bool first = true;
      for (auto it = tree.begin(); it != tree.end(); ++it) {
        if (!first) out.push_back(',');
        first = false;
        append_string(out, it.key(), {.letter_b_f = false, .replace_invalid = false});
        out.push_back(':');
        write_tree(out, *it);
      }
      out.push_back('}');
      return;
    }
    default:
      out += "null";
      return;
  }
}

}  // namespace

template <class Tree>
std::string tree_text(const Tree& tree) {
  std::string out;
  write_tree(out, tree);
  return out;
}

template std::string tree_text<nlohmann::json>(const nlohmann::json&);
template std::string tree_text<nlohmann::ordered_json>(const nlohmann::ordered_json&);

bool same_value(const nlohmann::json& a, const nlohmann::json& b) {
  if (a.is_number() && b.is_number()) {
    if (a.is_number_float() != b.is_number_float()) return false;
    if (a.is_number_float()) return a.get<double>() == b.get<double>();
    const auto x = tree_integer(a);
    const auto y = tree_integer(b);
    return x.negative == y.negative && x.magnitude == y.magnitude;
  }
  if (a.type() != b.type()) return false;
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k)
      if (!same_value(a[k], b[k])) return false;
    return true;
  }
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y)
      if (x.key() != y.key() || !same_value(*x, *y)) return false;
    return true;
  }
  return a == b;
}

}  // namespace tovik_sf_core::json
