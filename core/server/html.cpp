#include "core/server/html.hpp"

#include "core/misc.hpp"
#include "core/utf8.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace tovik_sf_core::server::html {

namespace {

constexpr std::size_t kMaxOpenElements = 1024;

// The code point at `i` and its length; a broken sequence reads as one byte U+FFFD.
std::pair<char32_t, std::size_t> html_decode_at(std::string_view s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return {c, 1};
  std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
  if (n == 0 || i + n > s.size()) return {0xFFFD, 1};
  char32_t cp = c & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return {0xFFFD, 1};
    cp = (cp << 6) | (b & 0x3F);
  }
  return {cp, n};
}

bool html_is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

char html_ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool html_tag_space(char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

bool html_is_void(std::string_view name) {
  static constexpr std::string_view kVoid[] = {"br",   "hr",   "col",   "img",   "wbr",   "area",  "base",
                                               "link", "meta", "embed", "input", "param", "track", "source"};
  return std::find(std::begin(kVoid), std::end(kVoid), name) != std::end(kVoid);
}

// A numeric reference's code point, or none.
std::optional<char32_t> html_numeric(std::string_view name) {
  if (name.size() < 2 || name[0] != '#') return std::nullopt;
  int base = 10;
  std::string_view digits = name.substr(1);
  if (digits[0] == 'x' || digits[0] == 'X') {
    base = 16;
    digits.remove_prefix(1);
  }
  if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  return static_cast<char32_t>(value);
}

}  // namespace

const std::string* HtmlNode::attribute(std::string_view wanted) const {
  for (const auto& [name, value] : attributes)
    if (name == wanted) return &value;
  return nullptr;
}

std::string_view trim_unicode_space(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    auto [cp, n] = html_decode_at(text, start);
    if (!html_is_unicode_space(cp)) break;
    start += n;
  }
  std::size_t end = start;
  for (std::size_t i = start; i < text.size();) {
    auto [cp, n] = html_decode_at(text, i);
    i += n;
    if (!html_is_unicode_space(cp)) end = i;
  }
  return text.substr(start, end - start);
}

std::string decode_entities(std::string_view text) {
  if (text.find('&') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto amp = text.find('&', i);
    if (amp == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    out.append(text.substr(i, amp - i));
    const auto semi = text.find(';', amp + 1);
    if (semi != std::string_view::npos && semi - amp <= 10 && semi > amp + 1) {
      const auto name = text.substr(amp + 1, semi - amp - 1);
      std::optional<std::string> replacement;
      if (name == "lt")
        replacement = "<";
      else if (name == "gt")
        replacement = ">";
      else if (name == "amp")
        replacement = "&";
      else if (name == "quot")
        replacement = "\"";
      else if (name == "apos" || name == "#39")
        replacement = "'";
      else if (name == "nbsp")
        replacement = " ";
      else if (auto cp = html_numeric(name)) {
        replacement.emplace();
        utf8::append(*replacement, *cp);
      }
      if (replacement) {
        out.append(*replacement);
        i = semi + 1;
        continue;
      }
    }
    out.push_back('&');
    i = amp + 1;
  }
  return out;
}

HtmlTree read_html(std::string_view text) {
  HtmlTree tree;
  tree.nodes.push_back(HtmlNode{std::nullopt, "#root", {}, {}});
  std::vector<std::size_t> stack{0};
  auto current = [&] { return stack.empty() ? std::size_t{0} : stack.back(); };
  auto add_text = [&](std::string_view piece) {
    if (trim_unicode_space(piece).empty()) return;
    tree.nodes[current()].children.push_back(HtmlChild{true, decode_entities(piece), 0});
  };
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto lt = text.find('<', pos);
    if (lt == std::string_view::npos) {
      add_text(text.substr(pos));
      break;
    }
    add_text(text.substr(pos, lt - pos));
    const auto rest = text.substr(lt);
    if (rest.starts_with("<!--")) {
      const auto end = text.find("-->", lt);
      if (end == std::string_view::npos) break;
      pos = end + 3;
      continue;
    }
    if (rest.starts_with("<!") || rest.starts_with("<?")) {
      const auto end = text.find('>', lt);
      if (end == std::string_view::npos) break;
      pos = end + 1;
      continue;
    }
    if (rest.starts_with("</")) {
      const auto end = text.find('>', lt);
      const auto name = ascii_lower(trim_unicode_space(
          text.substr(lt + 2, (end == std::string_view::npos ? text.size() : end) - lt - 2)));
      for (std::size_t k = stack.size(); k-- > 1;) {
        if (tree.nodes[stack[k]].name == name) {
          stack.resize(k);
          break;
        }
      }
      if (end == std::string_view::npos) break;
      pos = end + 1;
      continue;
    }
    const char next = lt + 1 < text.size() ? text[lt + 1] : '\0';
    if (!((next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z'))) {
      tree.nodes[current()].children.push_back(HtmlChild{true, "<", 0});
      pos = lt + 1;
      continue;
    }
    // A start tag.
    std::size_t i = lt + 1;
    const std::size_t name_start = i;
    while (i < text.size()) {
      const char c = text[i];
      if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' ||
            c == '-'))
        break;
      ++i;
    }
    HtmlNode node;
    node.parent = current();
    node.name = ascii_lower(text.substr(name_start, i - name_start));
    bool self_closing = false;
    bool closed = false;
    while (i < text.size()) {
      const char c = text[i];
      if (html_tag_space(c)) {
        ++i;
      } else if (c == '/') {
        self_closing = i + 1 < text.size() && text[i + 1] == '>';
        ++i;
      } else if (c == '>') {
        closed = true;
        ++i;
        break;
      } else {
        const std::size_t a = i;
        while (i < text.size() && !html_tag_space(text[i]) && text[i] != '/' && text[i] != '=' &&
               text[i] != '>')
          ++i;
        std::string name = ascii_lower(text.substr(a, i - a));
        const bool stray = name.empty();
        if (stray) ++i;  // the "=" itself
        std::size_t after_name = i;
        while (i < text.size() && html_tag_space(text[i]))
          ++i;
        std::string value;
        if (!stray && i < text.size() && text[i] == '=') {
          ++i;
          while (i < text.size() && html_tag_space(text[i]))
            ++i;
          if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
            const char quote = text[i];
            const auto close = text.find(quote, i + 1);
            const auto stop = close == std::string_view::npos ? text.size() : close;
            value = decode_entities(text.substr(i + 1, stop - i - 1));
            i = close == std::string_view::npos ? text.size() : close + 1;
          } else {
            const std::size_t v = i;
            while (i < text.size() && !html_tag_space(text[i]) && text[i] != '>')
              ++i;
            value = decode_entities(text.substr(v, i - v));
          }
        } else if (stray) {
          // A stray "=": its value is read and dropped, and one more character skipped.
          while (i < text.size() && html_tag_space(text[i]))
            ++i;
          if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
            const auto close = text.find(text[i], i + 1);
            i = close == std::string_view::npos ? text.size() : close + 1;
          } else {
            while (i < text.size() && !html_tag_space(text[i]) && text[i] != '>')
              ++i;
          }
          if (i < text.size()) ++i;
          continue;
        } else {
          i = after_name;
        }
        node.attributes.emplace_back(std::move(name), std::move(value));
      }
    }
    const std::size_t index = tree.nodes.size();
    const std::string name = node.name;
    tree.nodes[current()].children.push_back(HtmlChild{false, {}, index});
    tree.nodes.push_back(std::move(node));
    pos = i;
    if (self_closing || html_is_void(name)) continue;
    if (name == "script" || name == "style") {
      // Skip the content up to "</name" in any letter case, then past its ">"; compared in place, so
      // a page with many scripts costs no lower-cased copies.
      std::size_t close = std::string_view::npos;
      for (auto at = text.find("</", pos); at != std::string_view::npos; at = text.find("</", at + 2)) {
        if (at + 2 + name.size() > text.size()) break;
        bool same = true;
        for (std::size_t k = 0; k < name.size() && same; ++k)
          same = html_ascii_lower(text[at + 2 + k]) == name[k];
        if (same) {
          close = at;
          break;
        }
      }
      if (close == std::string_view::npos) break;
      const auto gt = text.find('>', close);
      if (gt == std::string_view::npos) break;
      pos = gt + 1;
      continue;
    }
    if (!closed && pos >= text.size()) break;
    // Depth budget: past it elements stay childless, so a page of unclosed tags cannot make every
    // closing tag search a huge stack.
    if (stack.size() < kMaxOpenElements) stack.push_back(index);
  }
  return tree;
}

namespace {

// Visits the subtree below `node` depth first, children in order, without recursion.
template <typename OnText, typename OnElement>
void html_walk(const HtmlTree& tree, std::size_t node, OnText on_text, OnElement on_element) {
  std::vector<std::pair<std::size_t, std::size_t>> walk{{node, 0}};
  while (!walk.empty()) {
    const std::size_t at = walk.back().first;
    const std::size_t child = walk.back().second++;
    const auto& children = tree.nodes[at].children;
    if (child >= children.size()) {
      walk.pop_back();
      continue;
    }
    const auto& c = children[child];
    if (c.is_text) {
      on_text(c.text);
    } else {
      on_element(c.element);
      walk.emplace_back(c.element, 0);
    }
  }
}

}  // namespace

std::string node_text(const HtmlTree& tree, std::size_t node) {
  std::string out;
  html_walk(
      tree, node,
      [&](std::string_view t) {
        std::string piece;
        std::size_t i = 0;
        while (i < t.size()) {
          while (i < t.size()) {
            auto [cp, n] = html_decode_at(t, i);
            if (!html_is_unicode_space(cp)) break;
            i += n;
          }
          const std::size_t start = i;
          while (i < t.size()) {
            auto [cp, n] = html_decode_at(t, i);
            if (html_is_unicode_space(cp)) break;
            i += n;
          }
          if (i > start) {
            if (!piece.empty()) piece.push_back(' ');
            piece.append(t.substr(start, i - start));
          }
        }
        if (piece.empty()) return;
        if (!out.empty()) out.append(kPieceSeparator);
        out.append(piece);
      },
      [](std::size_t) {});
  return out;
}

std::vector<std::size_t> descendants(const HtmlTree& tree, std::size_t node) {
  std::vector<std::size_t> out;
  html_walk(
      tree, node, [](std::string_view) {}, [&](std::size_t element) { out.push_back(element); });
  return out;
}

}  // namespace tovik_sf_core::server::html
