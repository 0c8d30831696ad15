// The web shop: the HTML tree, the page reader with its numbers, the judging of answers, and the
// client against a TLS fake of the shop (logins, cookies, redirects, body cap).

#include <gtest/gtest.h>

#include "core/json/dom.hpp"
#include "core/protocol_settings.hpp"
#include "core/server/html.hpp"
#include "core/server/shop.hpp"
#include "tests/fakes/web_shop.hpp"

namespace {

namespace html = tovik_sf_core::server::html;
namespace shop = tovik_sf_core::server::shop;

// --- the tree --------------------------------------------------------------------------------------

TEST(HtmlTree, TextsTagsAndScripts) {
  // A "<" that opens no tag becomes a text of its own, hence three children.
  auto tree = html::read_html("a < b");
  ASSERT_EQ(tree.nodes[0].children.size(), 3u);
  // node_text ends texts with U+001E. The literal is split before "b" because "\x1eb" would be
  // read as one longer hex escape.
  EXPECT_EQ(html::node_text(tree, 0),
            "a\x1e<\x1e"
            "b");

  // The closing tag matches despite its capitals and space, and it also closes the p still open
  // inside the div. Only elements get a place in nodes, in the order they open: 0 is the root, 1
  // the div, 2 the inner p, 3 the second p and 4 the img.
  tree = html::read_html("<div><p>x</DIV >after<p><img>text</p><br/>y");
  EXPECT_EQ(tree.nodes[1].name, "div");
  EXPECT_EQ(tree.nodes[0].children.size(), 5u);  // div, "after", p, br, "y"
  const auto& p = tree.nodes[3];
  EXPECT_EQ(p.name, "p");
  EXPECT_EQ(p.children.size(), 2u);  // img and "text": a void element takes no children
  EXPECT_TRUE(tree.nodes[4].children.empty());

  // Script content is raw, so "a<b" opens no element, and the unclosed style runs to the end of
  // the input. Neither shows up in node_text; the three nodes are the root, the script and the
  // style.
  tree = html::read_html("<script>if (a<b) go();</SCRIPT >rest<style>x");
  EXPECT_EQ(html::node_text(tree, 0), "rest");
  EXPECT_EQ(tree.nodes.size(), 3u);

  // A comment that is not closed swallows the rest of the text.
  tree = html::read_html("<b>kept</b><!-- open");
  EXPECT_EQ(html::node_text(tree, 0), "kept");
}

TEST(HtmlTree, AttributesAndEntities) {
  // A ">" inside quotes does not end the tag. Data-ID repeats data-id in other capitals: both are
  // stored, which makes three attributes, and the lookup returns the first.
  auto tree = html::read_html("<a href=a/b><i title='x > y' data-id=\"7\" Data-ID=8>");
  EXPECT_EQ(*tree.nodes[1].attribute("href"), "a/b");
  EXPECT_EQ(*tree.nodes[2].attribute("title"), "x > y");
  EXPECT_EQ(*tree.nodes[2].attribute("data-id"), "7");
  EXPECT_EQ(tree.nodes[2].attributes.size(), 3u);
  // Entities are decoded in a single pass, so "&amp;lt;" stops at "&lt;". Names are
  // case-sensitive, and a surrogate such as D800 or an unknown name stays as written.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"&amp;lt;", "&lt;"}, {"&#x41;&#65;", "AA"}, {"&#xD800;", "&#xD800;"},        {"&LT;", "&LT;"},
               {"&nbsp;", " "},      {"a & b", "a & b"},    {"&abcdefghij;", "&abcdefghij;"}};
  for (const auto& c : cases)
    EXPECT_EQ(html::decode_entities(c.in), c.out) << c.in;
}

// --- the page --------------------------------------------------------------------------------------

TEST(ShopPage, NumbersInTexts) {
  // A separator counts as grouping when exactly three digits follow, so "1.234" is 1234 while
  // "2,50" stops at 2 and "1.2345" at 1. 4294967296 is one more than 32 bits can hold and gives no
  // value.
  struct Case {
    const char* text;
    std::optional<std::uint32_t> value;
  } cases[] = {{"1.234", 1234}, {"12,345,678", 12345678},    {"1 000", 1000}, {"2,50", 2}, {"1.5", 1},
               {"1.2345", 1},   {"4294967296", std::nullopt}};
  for (const auto& c : cases) {
    auto n = shop::number_at(c.text);
    EXPECT_EQ(n ? std::optional(n->first) : std::nullopt, c.value) << c.text;
  }
  // A "+" counts across any Unicode white space and U+001E before the digits.
  const struct {
    const char* text;
    std::optional<std::uint32_t> value;
  } plus[] = {
      {"+20 + 120", 120},
      {"60 +", std::nullopt},
      {"Elixir +\u200960", 60},  // "\u" takes four hex digits: U+2009, then "60"
      {"+\u3000\u00a0\x1e\u2029\u008575 more", 75},
      {"+\u16805 and +\u205f7", 7},
      {"+\u200b60", std::nullopt},  // a zero-width space is no white space
      {" \u200960", std::nullopt},
  };
  // The largest number behind a plus wins, so "+20 + 120" gives 120; in "60 +" the number stands
  // before the plus and does not count.
  for (const auto& c : plus)
    EXPECT_EQ(shop::largest_plus_number(c.text), c.value) << c.text;
}

TEST(ShopPage, LoginStateOffersAndAmounts) {
  // The button lies outside the mainContent element, so nothing is read from it.
  EXPECT_EQ(shop::read_shop_page("<button data-action=buy-elixir data-id=1>"), shop::ShopPage{});
  auto logged_out = shop::read_shop_page(
      "<form id=loginForm></form><div id=mainContent><button data-action=claim-gift data-id=4>Claim 2 "
      "free</button>"
      "<button data-action=claim-gift data-id='  '>x</button><button data-action=buy-hourglasses "
      "data-id=5>x</button>"
      "</div>");
  // The login form decides this, even though mainContent is present; the gift in it is still read.
  // Its amount 2 comes from the button text, and the second gift is dropped for its blank id.
  EXPECT_FALSE(logged_out.logged_in);
  ASSERT_EQ(logged_out.gifts.size(), 1u);
  EXPECT_EQ(logged_out.gifts[0].amount, 2u);
  EXPECT_EQ(logged_out.gifts[0].price, 0u);
  EXPECT_TRUE(logged_out.purchases.empty());

  auto page = shop::read_shop_page(
      "<div id=mainContent>"
      "<div data-gift-id=9 data-gift-amount=x3><button data-action=claim-gift data-id=9>Claim</button></div>"
      "<span data-button-id=b1 data-hourglass=1.000 data-price=250></span>"
      "<div class='offer group big'><h3>Hourglasses</h3><button id=b1 data-action=buy-hourglass "
      "data-id=5>Buy 99 for "
      "300</button></div>"
      "<div class=groups><p>Quantity: 50 hourglasses</p><button data-action=buy-hourglass "
      "data-id=6>Buy</button></div>"
      "<div class=group><h2>Thirst for Adventure +60</h2><p>+20 +120</p>"
      "<button data-action=buy-elixir data-id=17 data-endpoint=' '>270</button></div>"
      "</div>");
  EXPECT_TRUE(page.logged_in);
  ASSERT_EQ(page.gifts.size(), 1u);
  EXPECT_EQ(page.gifts[0].amount, 3u);
  ASSERT_EQ(page.purchases.size(), 3u);
  // The span names the button through data-button-id, and its attributes win over the button text:
  // 1000 for 250, not 99 for 300.
  EXPECT_EQ(page.purchases[0].amount, 1000u);
  EXPECT_EQ(page.purchases[0].price, 250u);
  EXPECT_EQ(page.purchases[0].title, "Hourglasses");
  EXPECT_EQ(page.purchases[1].amount, 50u);
  // The heading's +60 is taken ahead of the larger +120 in the paragraph below it.
  EXPECT_EQ(page.purchases[2].amount, 60u);
  EXPECT_EQ(page.purchases[2].price, 270u);
  // The blank data-endpoint falls back to "tavern".
  EXPECT_EQ(page.purchases[2].endpoint, "tavern");
  EXPECT_TRUE(shop::is_thirst_offer(page.purchases[2]));
}

TEST(ShopPage, QuantityFallbackReadsLettersAndCaseByUnicode) {
  // The number must follow the word "quantity" within a few bytes and with no letter or other
  // digit between. The gap is counted in bytes: the en dash takes three, so with its two spaces
  // the gap is five and passes, while two em dashes and two spaces make eight and fail. The Kelvin
  // sign shrinks from three bytes to one in lower case, so offsets in the lowered text lie two
  // short of those in the original.
  struct Case {
    const char* text;
    std::optional<std::uint32_t> amount;
  } cases[] = {
      {"Quantity: 50 hourglasses", 50},
      {"Quantity \xC3\x97 50", 50},                            // multiplication sign: no letter
      {"Quantity \xE2\x80\x93 50", 50},                        // en dash
      {"QUANTITY\xC2\xA0 50", 50},                             // no-break space
      {"Quantity x 50", std::nullopt},                         // a letter between
      {"Quantity \xC3\xA9 50", std::nullopt},                  // a letter beyond ASCII
      {"Quantity \xD9\xA3 50", std::nullopt},                  // a digit beyond ASCII
      {"quantity........50", std::nullopt},                    // eight bytes between
      {"Quantity \xE2\x80\x94\xE2\x80\x94 50", std::nullopt},  // the digit 8 bytes on
      {"\xE2\x84\xAA Quantity: 50", std::nullopt},             // Kelvin sign lower-cases to one byte
  };
  for (const auto& c : cases) {
    // The button says just "Buy" and has no amount attribute, so the paragraph is the one place an
    // amount can come from.
    const auto page =
        shop::read_shop_page(std::string("<div id=mainContent><div class=group><p>") + c.text +
                             "</p><button data-action=buy-hourglass data-id=6>Buy</button></div>"
                             "</div>");
    ASSERT_EQ(page.purchases.size(), 1u) << c.text;
    EXPECT_EQ(page.purchases[0].amount, c.amount) << c.text;
  }
}

// --- judging ---------------------------------------------------------------------------------------

TEST(ShopAnswers, JudgeTable) {
  // Status 401 asks for a login even when the body reports success, and an expired session does so
  // under status 200. The word "success" must match in lower case, a numeric message is turned
  // into text, and anything after the JSON value makes the whole body count as no JSON.
  struct Case {
    int status;
    const char* body;
    bool success, needs_login;
    const char* message;
  } cases[] = {
      {200, R"({"status":"error","message":"Session expired"})", false, true, "Session expired"},
      {401, R"({"status":"success"})", false, true, ""},
      {502, "<html>Bad gateway</html>", false, false, "HTTP 502, not a JSON answer"},
      {200, R"({"status":"success","message":7})", true, false, "7"},
      {200, R"({"status":"Success"})", false, false, ""},
      {200, R"({"status":"success"} trailing)", false, false, "HTTP 200, not a JSON answer"},
  };
  for (const auto& c : cases) {
    const auto answer = shop::judge_shop_answer(c.status, c.body);
    EXPECT_EQ(answer.success, c.success) << c.body;
    EXPECT_EQ(answer.needs_login, c.needs_login) << c.body;
    EXPECT_EQ(answer.message, c.message) << c.body;
  }
  EXPECT_EQ(shop::judge_shop_answer(200, R"({"player":{"mushroom":"1.234"}})").mushrooms, 1234u);
  // The full_value is used, since "12.5K" has lost digits.
  EXPECT_EQ(
      shop::judge_shop_answer(200, R"({"currencies":{"hourglass":{"value":"12.5K","full_value":"12500"}}})")
          .hourglasses,
      12500u);
  EXPECT_EQ(shop::judge_shop_answer(200, R"({"currencies":{"mushroom":-5}})").mushrooms, std::nullopt);
  auto count = [](const char* text) {
    return shop::json_count(*tovik_sf_core::json::parse_tree<nlohmann::ordered_json>(text));
  };
  // A string has its separators dropped and its digits joined, so "1.5" is 15 here, whereas
  // number_at stops at 1. The JSON number 1.5 in the third check is no whole count and gives
  // nothing.
  EXPECT_EQ(count(R"("1.5")"), 15u);
  EXPECT_EQ(count(R"("1 234")"), 1234u);
  EXPECT_EQ(count("1.5"), std::nullopt);
  EXPECT_EQ(count("18446744073709551615"), 18446744073709551615ull);
}

TEST(ShopAnswers, ShortenText) {
  const std::string long_text(161, 'x');
  EXPECT_EQ(shop::shorten_text(long_text), std::string(160, 'x') + "...");
  // White space is trimmed before the length is measured, so these 160 characters still fit and
  // get no dots.
  EXPECT_EQ(shop::shorten_text("  " + std::string(160, 'y') + " \n"), std::string(160, 'y'));
}

// --- the client ------------------------------------------------------------------------------------

struct ShopRig {
  // The order of these members matters: they are built from top to bottom, the fake needs the CA,
  // and the connection needs the options of the running fake.
  tovik_sf_test::TestCa ca;
  tovik_sf_fake::FakeWebShop fake{ca, {"s1.pandorasf.com", "play.pandorasf.com"}, "Anna", "secret"};
  shop::ShopConnection connection =
      *shop::ShopConnection::open("https://s1.pandorasf.com/shop/", fake.client_options());
  ShopRig() {
    fake.set_offers(
        "<div class=group><h3>Glasses</h3><button data-action=buy-hourglass data-id=5 "
        "data-hourglass=10>250</button>"
        "</div><div class=group><h3>Thirst for Adventure (XXL)</h3><button data-action=buy-elixir data-id=17 "
        "data-endpoint=tavern>270</button></div>");
  }
};

TEST(ShopClient, LoginCookiesAndFormFieldsInOrder) {
  ShopRig rig;
  auto page = rig.connection.load_page("Anna", "secret");
  ASSERT_TRUE(page) << page.error().to_string();
  ASSERT_EQ(page->purchases.size(), 2u);
  // Bought in reverse page order, so the log below also shows that each request follows the
  // purchase it was given.
  auto bought = rig.connection.perform(page->purchases[1], "Anna", "secret");
  ASSERT_TRUE(bought);
  EXPECT_TRUE(bought->success);
  auto hourglass = rig.connection.perform(page->purchases[0], "Anna", "secret");
  ASSERT_TRUE(hourglass);
  // The page comes from the answer to the login, as no second GET follows it. The purchases log in
  // no further, so the session carries over. The elixir request sends its endpoint as category,
  // while the hourglass request sends a quantity.
  EXPECT_EQ(rig.fake.log(),
            (std::vector<std::string>{"GET /shop/", "POST /shop/ login=Anna&password=secret",
                                      "POST /shop/ajax.php action=buy_elixir&category=tavern&buy=17",
                                      "POST /shop/ajax.php action=buy_hourglass&buy=5&quantity=1"}));
}

TEST(ShopClient, SessionExpiredLogsInOnceAndARefusedLoginFails) {
  ShopRig rig;
  // Two expired answers are queued: one for the first try and one for the repeat after the login.
  rig.fake.script_ajax({200, R"({"status":"error","message":"Session expired"})"});
  rig.fake.script_ajax({200, R"({"status":"error","message":"Session expired"})"});
  auto answer = rig.connection.perform({"buy-hourglass", "5", "tavern", "", "", 10u, 250u}, "Anna", "secret");
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->needs_login);  // the second answer comes back as it is
  // Purchase, login, purchase: a second expired answer starts no further round.
  EXPECT_EQ(rig.fake.http().request_count(), 3u);

  rig.fake.refuse_logins(true);
  // The login from the purchase above has to be forgotten, or load_page could get the page without
  // logging in and the refusal would not be met.
  rig.fake.forget_logins();
  auto refused = rig.connection.load_page("Anna", "secret");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, shop::ShopError::Kind::LoginRefused);
}

TEST(ShopClient, RedirectsOnlyToTheSameHttpsHost) {
  ShopRig rig;
  // A listening server for the second host, which connect_to maps to this machine. If a redirect
  // there were followed, the request would arrive and be counted.
  tovik_sf_test::LoopbackServer elsewhere(rig.ca, {"evil.example"});
  auto options = rig.fake.client_options();
  options.connect_to.push_back({"evil.example", 443, "127.0.0.1", elsewhere.port()});
  auto connection = *shop::ShopConnection::open("https://s1.pandorasf.com/shop/", options);
  // Both statuses tell a client to repeat the request with the same method and body, so following
  // them would send the login form to the other host.
  for (int status : {307, 308}) {
    // The scripted pages are used in order: the login form answers the GET, and the redirect
    // answers the login POST.
    rig.fake.script_page({200, "<div id=loginForm></div>"});
    rig.fake.script_page({status, "", "https://evil.example/steal"});
    auto page = connection.load_page("Anna", "secret");
    ASSERT_FALSE(page);
    EXPECT_EQ(page.error().kind, shop::ShopError::Kind::NoAnswer);
  }
  EXPECT_EQ(elsewhere.request_count(), 0u);

  rig.fake.script_page({200, "<div id=loginForm></div>"});
  rig.fake.script_page({307, "", "https://s1.pandorasf.com/shop/"});
  auto followed = connection.load_page("Anna", "secret");
  ASSERT_TRUE(followed) << followed.error().to_string();
  EXPECT_TRUE(followed->logged_in);
  const auto log = rig.fake.log();
  // After a redirect within the same host the form is posted again with its fields, not turned
  // into a GET.
  EXPECT_EQ(log.back(), "POST /shop/ login=Anna&password=secret");
}

TEST(ShopClient, BodyCap) {
  ShopRig rig;
  // One byte over the limit of 4194304 (4 MiB) is the smallest body that must fail; it ends in an
  // error and not in a page cut short.
  rig.fake.script_page({200, std::string(shop::kShopBodyLimit + 1, 'x')});
  auto page = rig.connection.load_page("Anna", "secret");
  ASSERT_FALSE(page);
  EXPECT_NE(page.error().to_string().find("the answer is larger than 4194304 bytes"), std::string::npos);
}

}  // namespace
