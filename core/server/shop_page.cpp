#include "core/server/shop_page.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <climits>
#include <unordered_map>

#include "core/misc.hpp"
#include "core/server/html.hpp"
#include "core/wire/command_keys.hpp"

namespace tovik_sf_core::server::shop {

namespace {

using html::HtmlTree;

// Budget of buttons read from one page: each costs a walk of its container.
constexpr std::size_t kMaxShopButtons = 1000;

bool page_digit(char c) {
  return c >= '0' && c <= '9';
}

// The separator at `i` and its byte length: space, "'", ",", "." or U+00A0.
std::size_t page_separator_len(std::string_view t, std::size_t i) {
  const char c = t[i];
  if (c == ' ' || c == '\'' || c == ',' || c == '.') return 1;
  if (static_cast<unsigned char>(c) == 0xC2 && i + 1 < t.size() &&
      static_cast<unsigned char>(t[i + 1]) == 0xA0)
    return 2;
  return 0;
}

std::string page_plain(std::string text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    out.push_back(c == '\x1e' ? ' ' : c);
  return out;
}

std::optional<std::uint32_t> page_first_number(std::string_view text) {
  auto numbers = numbers_in_text(text);
  if (numbers.empty()) return std::nullopt;
  return numbers.front().second;
}

std::optional<std::uint32_t> page_last_number(std::string_view text) {
  auto numbers = numbers_in_text(text);
  if (numbers.empty()) return std::nullopt;
  return numbers.back().second;
}

bool page_has_class_group(const html::HtmlNode& node) {
  const auto* cls = node.attribute("class");
  if (!cls) return false;
  std::string_view rest = *cls;
  while (!rest.empty()) {
    const auto start = rest.find_first_not_of("\t\n\f\r ");
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    const auto end = rest.find_first_of("\t\n\f\r ");
    if (rest.substr(0, end) == "group") return true;
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end);
  }
  return false;
}

// Whether the character at `i` is a letter or digit (Unicode alphabetic or numeric), and its byte
// length; a byte that starts no valid UTF-8 character counts as neither, one byte long.
std::pair<bool, std::size_t> page_alnum_at(std::string_view t, std::size_t i) {
  const auto length = static_cast<std::int32_t>(std::min<std::size_t>(t.size(), INT32_MAX));
  auto at = static_cast<std::int32_t>(i);
  UChar32 c = 0;
  U8_NEXT(t.data(), at, length, c);
  const auto width = static_cast<std::size_t>(at) - i;
  if (c < 0) return {false, width};
  const auto kind = u_charType(c);
  const bool numeric = kind == U_DECIMAL_DIGIT_NUMBER || kind == U_LETTER_NUMBER || kind == U_OTHER_NUMBER;
  return {numeric || u_isUAlphabetic(c), width};
}

// "quantity", then within 6 bytes past it and with no letter or digit between, the first digit.
// Found in the Unicode lower-cased text, and only when lower-casing kept every byte where it was.
std::optional<std::uint32_t> page_quantity_amount(std::string_view container) {
  const std::string lowered = tovik_sf_core::wire::unicode_lower(container);
  if (lowered.size() != container.size()) return std::nullopt;
  const auto word = lowered.find("quantity");
  if (word == std::string::npos) return std::nullopt;
  const std::size_t after = word + 8;
  std::size_t i = after;
  while (i < container.size() && i <= after + 6) {
    if (page_digit(container[i])) {
      auto number = number_at(container.substr(i));
      if (!number) return std::nullopt;
      return number->first;
    }
    const auto [alnum, width] = page_alnum_at(container, i);
    if (alnum) return std::nullopt;
    i += width;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::pair<std::uint32_t, std::size_t>> number_at(std::string_view t) {
  std::uint64_t value = 0;
  bool overflow = false;
  std::size_t i = 0;
  while (i < t.size()) {
    if (page_digit(t[i])) {
      value = value * 10 + static_cast<std::uint64_t>(t[i] - '0');
      if (value > 0xFFFFFFFFull) overflow = true;
      if (overflow) value = 0xFFFFFFFFFull;  // stays too large
      ++i;
      continue;
    }
    const std::size_t sep = page_separator_len(t, i);
    if (sep == 0) break;
    const std::size_t g = i + sep;
    const bool group = g + 3 <= t.size() && page_digit(t[g]) && page_digit(t[g + 1]) &&
                       page_digit(t[g + 2]) && (g + 3 == t.size() || !page_digit(t[g + 3]));
    if (!group) break;
    i = g;
  }
  if (overflow) return std::nullopt;
  return std::pair{static_cast<std::uint32_t>(value), i};
}

std::vector<std::pair<std::size_t, std::uint32_t>> numbers_in_text(std::string_view text) {
  std::vector<std::pair<std::size_t, std::uint32_t>> out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (!page_digit(text[i])) {
      ++i;
      continue;
    }
    if (auto number = number_at(text.substr(i))) {
      out.emplace_back(i, number->first);
      i += number->second;
    } else {
      ++i;
    }
  }
  return out;
}

std::optional<std::uint32_t> largest_plus_number(std::string_view text) {
  std::optional<std::uint32_t> best;
  for (const auto& [pos, value] : numbers_in_text(text)) {
    std::size_t i = pos;
    char met = 0;
    // Walk back over Unicode white space and U+001E.
    while (i > 0) {
      // The character before `i`, read in the few bytes before it (offsets stay small).
      const std::size_t from = i >= 4 ? i - 4 : 0;
      std::int32_t at = static_cast<std::int32_t>(i - from);
      UChar32 c = 0;
      U8_PREV_OR_FFFD(text.data() + from, 0, at, c);
      if (c != 0x1E && !u_isUWhiteSpace(c)) {
        met = text[i - 1];
        break;
      }
      i = from + static_cast<std::size_t>(at);
    }
    if (met == '+' && (!best || value > *best)) best = value;
  }
  return best;
}

bool is_thirst_offer(const ShopOffer& offer) {
  const auto text = ascii_lower(offer.title + " " + offer.text);
  return text.find("thirst") != std::string::npos && text.find("sobriety") == std::string::npos;
}

ShopPage read_shop_page(std::string_view page_text) {
  const HtmlTree tree = html::read_html(page_text);
  const auto& nodes = tree.nodes;
  auto id_is = [&](std::string_view wanted) {
    for (const auto& node : nodes)
      if (const auto* id = node.attribute("id"); id && *id == wanted) return true;
    return false;
  };
  ShopPage page;
  if (id_is("loginForm"))
    page.logged_in = false;
  else if (id_is("mainContent") || id_is("menuCategories"))
    page.logged_in = true;
  else
    return page;

  // One index of the info nodes by data-button-id, so each button looks its own up at once.
  std::unordered_map<std::string, std::size_t> info_by_button;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const auto* button = nodes[i].attribute("data-button-id");
    if (button && nodes[i].attribute("data-hourglass")) info_by_button.try_emplace(*button, i);
  }

  std::size_t buttons = 0;
  for (std::size_t b = 0; b < nodes.size() && buttons < kMaxShopButtons; ++b) {
    const auto& node = nodes[b];
    const auto* action = node.attribute("data-action");
    if (!action || (*action != "buy-hourglass" && *action != "buy-elixir" && *action != "claim-gift"))
      continue;
    const auto* raw_id = node.attribute("data-id");
    if (!raw_id) continue;
    const auto id = std::string(html::trim_unicode_space(*raw_id));
    if (id.empty()) continue;
    ++buttons;
    const std::string button_text = html::node_text(tree, b);
    if (*action == "claim-gift") {
      ShopOffer gift{"claim-gift", id, "", "", page_plain(button_text), std::nullopt, 0u};
      std::optional<std::size_t> box;
      for (auto p = node.parent; p; p = nodes[*p].parent)
        if (nodes[*p].attribute("data-gift-id")) {
          box = *p;
          break;
        }
      if (box)
        if (const auto* amount = nodes[*box].attribute("data-gift-amount"))
          gift.amount = page_first_number(*amount);
      if (!gift.amount) gift.amount = page_last_number(button_text);
      page.gifts.push_back(std::move(gift));
      continue;
    }
    std::size_t container = node.parent.value_or(0);
    for (auto p = node.parent; p; p = nodes[*p].parent)
      if (page_has_class_group(nodes[*p])) {
        container = *p;
        break;
      }
    const std::string container_text = html::node_text(tree, container);
    ShopOffer offer;
    offer.action = *action;
    offer.id = id;
    offer.text = page_plain(container_text);
    const auto below = html::descendants(tree, container);
    for (std::size_t d : below) {
      const auto& n = nodes[d].name;
      if (n.size() == 2 && n[0] == 'h' && n[1] >= '1' && n[1] <= '6') {
        offer.title = page_plain(html::node_text(tree, d));
        break;
      }
    }
    if (*action == "buy-hourglass") {
      std::optional<std::size_t> info;
      if (const auto* own = node.attribute("id"))
        if (auto it = info_by_button.find(*own); it != info_by_button.end()) info = it->second;
      if (!info)
        for (std::size_t d : below)
          if (nodes[d].attribute("data-hourglass")) {
            info = d;
            break;
          }
      if (info) offer.amount = page_first_number(*nodes[*info].attribute("data-hourglass"));
      if (!offer.amount) offer.amount = page_quantity_amount(container_text);
      if (info)
        if (const auto* price = nodes[*info].attribute("data-price")) offer.price = page_first_number(*price);
      if (!offer.price) offer.price = page_last_number(button_text);
    } else {
      offer.amount = largest_plus_number(offer.title);
      if (!offer.amount) offer.amount = largest_plus_number(container_text);
      offer.price = page_last_number(button_text);
    }
    const auto* endpoint = node.attribute("data-endpoint");
    const auto trimmed = endpoint ? html::trim_unicode_space(*endpoint) : std::string_view();
    offer.endpoint = trimmed.empty() ? "tavern" : std::string(trimmed);
    page.purchases.push_back(std::move(offer));
  }
  return page;
}

}  // namespace tovik_sf_core::server::shop
