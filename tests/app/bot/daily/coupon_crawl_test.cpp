// The coupon crawl's readers: the codes a public page lists and the maker's shared list.

#include "app/bot/daily/coupon_crawl.hpp"

#include <gtest/gtest.h>

namespace {

namespace crawl = tovik_sf_lib::bot::coupon_crawl;
using Codes = std::vector<std::string>;

// Finds codes in single list items or table cells that also hold a keyword. Digits alone, letters
// alone and lower case are passed over, and a code seen twice is given once. An item without its
// closing tag gives nothing, while an unclosed script tag does not hide the words after it.
TEST(CouponCrawl, PageScan) {
  const struct {
    std::string html;
    Codes codes;
  } cases[] = {
      {"<ul><li>Redeem <b>WINTER-GEMS24</b> for 10 mushrooms</li></ul>", {"WINTER-GEMS24"}},
      {"<li>Reward codes: ABC-123, A1B2C3; AB-1234 12345678 ABCDE ABCDEFGHIJKLMNOPQRSTUVWXYZ Code2024</li>",
       {"ABC-123", "A1B2C3"}},
      {"<li>reward (CODE1234), \xE2\x80\x9C"
       "CODE5678\xE2\x80\x9D</li>",
       {"CODE1234", "CODE5678"}},
      {"<li>WINTER-GEMS24 only</li>", {}},                                    // no keyword
      {"<table><tr><td>WINTER-GEMS24</td><td>redeem</td></tr></table>", {}},  // each cell alone
      {"<li>redeem&nbsp;ABC123X&quot;</li>", {"ABC123X"}},
      {"<li>redeem <script>var c = 'HIDDEN123';</script> SHOWN123</li>", {"SHOWN123"}},
      {"<li>redeem <script>SCRIPTED1 SHOWN123</li>", {"SCRIPTED1", "SHOWN123"}},
      {"<li>Einl\xC3\xB6sen: GERMAN12</li><li>redeem GERMAN12</li>", {"GERMAN12"}},
      {"<li>redeem " + std::string(800, 'x') + " LONG1234</li><li>redeem SHORT123</li>", {"SHORT123"}},
      {"<li>redeem OPEN1234", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(crawl::scan_coupon_page(c.html), c.codes) << c.html;

  // Forty codes against a limit of 25: the first ones in page order are kept, CODE1000 to
  // CODE1024.
  std::string many;
  for (int i = 0; i < 40; ++i)
    many += "<li>redeem CODE" + std::to_string(1000 + i) + "</li>";
  const auto codes = crawl::scan_coupon_page(many);
  ASSERT_EQ(codes.size(), 25u);
  EXPECT_EQ(codes.front(), "CODE1000");
  EXPECT_EQ(codes.back(), "CODE1024");
  // Tags vanish, runs of white space become one space, and a tag cut off at the end is dropped.
  EXPECT_EQ(crawl::coupon_element_text("<li> a <i>b</i>\n\tc <br"), "a b c");
  // One pass per entity: "&amp;" followed by "nbsp;" stays "&nbsp;".
  EXPECT_EQ(crawl::coupon_element_text("<li>a&amp;nbsp;b&quot;c</li>"), "a&nbsp;b c");
}

// An unusable code, such as one with a space or 65 characters, costs just its own entry. A wrong
// shape, a repeated key or trailing text refuses the whole list.
TEST(CouponCrawl, SharedListReader) {
  using Shared = std::vector<crawl::SharedCode>;
  // Entries may be objects or short arrays, and a missing proven mark reads as false. An empty
  // list is a valid answer, unlike no list at all.
  const struct {
    std::string text;
    std::optional<Shared> codes;
  } cases[] = {
      {"{}", Shared{}},
      {R"({"codes":[]})", Shared{}},
      {R"({"codes":[{"code":"abc"},{"code":" WIN-1 ","proven":true,"extra":[1]}],"more":null})",
       Shared{{"abc", false}, {"WIN-1", true}}},
      {R"([[["abc"],["XYZ",true]]])", Shared{{"abc", false}, {"XYZ", true}}},
      {R"({"codes":[{"code":"A B"},{"code":""},{"code":"ok\u0007"},{"code":"fine"}]})",
       Shared{{"fine", false}}},
      {"{\"codes\":[{\"code\":\"" + std::string(65, 'A') + "\"}]}", Shared{}},
      {R"({"codes":[],"codes":[]})", std::nullopt},
      {R"({"codes":[{"code":"a","code":"b"}]})", std::nullopt},
      {R"({"codes":[{"proven":true}]})", std::nullopt},
      {R"({"codes":[{"code":5}]})", std::nullopt},
      {R"({"codes":[]} x)", std::nullopt},
      {R"([])", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(crawl::read_shared_list(c.text), c.codes) << c.text;

  // 1200 entries, more than are kept: the surplus is cut from the end, so C999 comes last, and the
  // list is not refused.
  std::string big = "{\"codes\":[";
  for (int i = 0; i < 1'200; ++i)
    big += (i ? "," : "") + std::string("[\"C") + std::to_string(i) + "\"]";
  big += "]}";
  const auto read = crawl::read_shared_list(big);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->size(), crawl::kMaxSharedCodes);
  EXPECT_EQ(read->back().code, "C999");
  // Deep nesting must end in a refusal rather than exhaust the stack.
  EXPECT_FALSE(crawl::read_shared_list(std::string(100'000, '[')));
}

}  // namespace
