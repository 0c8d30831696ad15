// The game's request text of every command, generated from commands.def, and the few commands whose
// text is written by hand.

#include <fmt/format.h>

#include <cstdlib>
#include <limits>
#include <mutex>
#include <random>

#include "core/command/command.hpp"
#include "core/command/dispatch.hpp"
#include "core/password.hpp"
#include "core/protocol_settings.hpp"

namespace tovik_sf_core::command {
namespace {

using RequestResult = std::expected<std::string, GameError>;

// These texts are fixed, so a refused argument is reported without its field name or its value.
constexpr std::string_view kArgumentText =
    "a name or ident sent as it is holds a slash or a control character";
constexpr std::string_view kCustomName = "a custom command name is letters and digits";
constexpr std::string_view kTowerText = "The tower must be fought with the FightTower command";
constexpr std::string_view kWheelText = "the wheel of 32.0 has no mushroom turn";
constexpr std::string_view kProductText = "a shop product id is letters, digits and underscores";
constexpr std::string_view kNoMailDomain = "no mail domain is set for registering game accounts";

// A text sent as it is must not hold the argument separator or a control character: either would
// change which arguments the server reads.
bool is_plain_argument(std::string_view text) {
  // An empty text passes, since there is no byte to refuse.
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Plain char may be signed; without the cast every UTF-8 byte from 0x80 up could compare as
    // negative and be refused as a control character.
    const auto uc = static_cast<unsigned char>(text[i]);
    if (text[i] == '/' || uc < 0x20 || uc == 0x7f) return false;
    // The C1 controls U+0080-U+009F, written in UTF-8 as C2 80 to C2 9F.
    if (uc == 0xC2 && i + 1 < text.size()) {
      // Only the pair decides: C2 85 is refused, while C2 A0 (U+00A0) and a C2 at the very end of
      // the text pass.
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return false;
    }
  }
  return true;
}

// Plain ASCII ranges keep the answer independent of the locale and let any char value be passed,
// negative ones included.
bool is_ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Decimal text of a 128-bit number: index arithmetic is done wide so that no sum wraps.
__extension__ typedef unsigned __int128 Wide;

std::string wide_decimal(Wide v) {
  // The loop below writes no digit for zero, so zero needs its own answer.
  if (v == 0) return "0";
  // The largest 128-bit value has 39 decimal digits, so 40 bytes hold any input. Digits are stored
  // lowest first and read back in reverse.
  char buf[40];
  int n = 0;
  while (v != 0) {
    buf[n++] = static_cast<char>('0' + static_cast<int>(v % 10));
    v /= 10;
  }
  std::string out;
  out.reserve(static_cast<std::size_t>(n));
  while (n > 0)
    out.push_back(buf[--n]);
  return out;
}

// Turns a zero-based index into the one-based number in the request. The largest 64-bit index
// gives 18446744073709551616 instead of wrapping to 0.
std::string p1(std::uint64_t v) {
  return wide_decimal(Wide{v} + 1);
}

// A hall-of-fame page names the rank in its middle: page x 51 + 26.
std::string hof(std::uint64_t page) {
  // Page 0 gives 26 and page 1 gives 77.
  return wide_decimal(Wide{page} * 51 + 26);
}

// Widens an enumeration to 64 bits and keeps its signedness, so a value of -1 prints as -1 and
// small underlying types print as numbers.
template <typename E>
auto num(E value) {
  using U = std::underlying_type_t<E>;
  if constexpr (std::is_signed_v<U>) {
    return static_cast<std::int64_t>(std::to_underlying(value));
  } else {
    return static_cast<std::uint64_t>(std::to_underlying(value));
  }
}

template <typename E>
auto num_p1(E value) {
  return num(value) + 1;
}

// The legendary dungeon's theme and gem travel unsigned, so Unknown (-1) wraps to the type's maximum.
std::uint64_t num_u64(EventType value) {
  // Sign extension to 64 bits comes first, so -1 becomes 18446744073709551615.
  return static_cast<std::uint64_t>(num(value));
}
std::uint32_t num_u32(GemOfFateType value) {
  // Narrowing through 32 bits makes -1 come out as 4294967295, not as the 64-bit maximum.
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(num(value)));
}

int b01(bool b) {
  return b ? 1 : 0;
}
// For requests that count the two choices from 1: false is 1, true is 2.
int b12(bool b) {
  return b ? 2 : 1;
}

// Takes any position type with a place and a zero-based position; the place number goes out
// unchanged, so index 0 in place 3 gives "3/1".
template <typename Position>
std::string pos(const Position& p) {
  return fmt::format("{}/{}", num(p.place), p1(p.position));
}

std::string shop(const ShopPosition& p) {
  return fmt::format("{}/{}", num(p.typ), p1(p.pos));
}

std::string ident(const ItemCommandIdent& i) {
  return fmt::format("{}/{}/{}/{}", unsigned{i.typ}, i.full_model_id, i.price, i.mush_price);
}

std::string esc(std::string_view text) {
  return escape_server_text(text);
}

std::string dice_list(const Dice5& dices) {
  return fmt::format("{}/{}/{}/{}/{}", num(dices[0]), num(dices[1]), num(dices[2]), num(dices[3]),
                     num(dices[4]));
}

// Locked kinds are numbered four above the plain door at the same position: position 2 gives 3
// when plain and 7 when locked.
std::string door_number(std::uint64_t position, DoorType typ) {
  const bool locked =
      typ == DoorType::LockedDoor || typ == DoorType::EpicDoor || typ == DoorType::DoubleLockedDoor;
  return wide_decimal(Wide{position} + (locked ? 5 : 1));
}

int underworld_gather_number(UnderworldResourceType resource) {
  switch (resource) {
    case UnderworldResourceType::Souls:
      return 2;
    case UnderworldResourceType::Silver:
      return 1;
    case UnderworldResourceType::ThirstForAdventure:
      return 3;
  }
  // Reached only by a value outside the three named resources.
  return 0;
}

// The weapon or the magic shop, each half of the time, drawn anew for every request.
int random_sell_shop() {
  // Each thread seeds its own generator once, on its first call, so no lock is needed. Both bounds
  // of the distribution are inclusive.
  thread_local std::minstd_rand generator{std::random_device{}()};
  return std::uniform_int_distribution<int>(3, 4)(generator);
}

RequestResult special_request(const cmd::Custom& c) {
  // all_of is true for an empty range, so the empty name needs its own test.
  if (c.cmd_name.empty() || !std::all_of(c.cmd_name.begin(), c.cmd_name.end(), is_ascii_alnum)) {
    return std::unexpected(GameError::invalid_request(kCustomName));
  }
  std::string out = c.cmd_name;
  out.push_back(':');
  // The separator goes before each argument but the first: "a" and "b" give "Name:a/b", and no
  // arguments leave "Name:".
  for (std::size_t k = 0; k < c.arguments.size(); ++k) {
    if (k) out.push_back('/');
    out += c.arguments[k];
  }
  return out;
}

RequestResult special_request(const cmd::Login& c) {
  // The count is appended to the hash as decimal text with nothing between, so "abc" and 7 digest
  // "abc7". The same count is sent in the request beside the digest, and the two must stay equal.
  const auto digest = sha1_hex(fmt::format("{}{}", c.pw_hash, c.login_count));
  return fmt::format("AccountLogin:{}/{}/{}/unity3d_webglplayer//{}///0/", c.username, digest, c.login_count,
                     client_version());
}

RequestResult special_request(const cmd::Register& c) {
  // The settings are fetched once, so the domain tested here is the one written into the mail
  // address below.
  const auto settings = protocol_settings::current();
  if (!settings->register_mail_domain || settings->register_mail_domain->empty()) {
    return std::unexpected(GameError::invalid_request(kNoMailDomain));
  }
  // Gender and class are sent one above their enumeration values, race unchanged.
  return fmt::format("AccountCreate:{}/{}/{}@{}/{}/{}/{}/8,203,201,6,199,3,1,2,1/0//en", c.username,
                     c.password, c.username, *settings->register_mail_domain, num(c.gender) + 1, num(c.race),
                     num(c.class_) + 1);
}

RequestResult special_request(const cmd::FightDungeon& c) {
  const int mush = b01(c.use_mushroom);
  if (const auto* light = std::get_if<LightDungeon>(&c.dungeon.value)) {
    // Must come before the general line, which would otherwise build an ordinary dungeon request
    // for the tower.
    if (*light == LightDungeon::Tower) return std::unexpected(GameError::invalid_request(kTowerText));
    return fmt::format("PlayerDungeonBattle:{}/{}", num(*light) + 1, mush);
  }
  if (const auto* shadow = std::get_if<ShadowDungeon>(&c.dungeon.value)) {
    // The Twister is the exception among shadow dungeons: it goes out as a PlayerDungeonBattle
    // under the light Tower's number.
    if (*shadow == ShadowDungeon::Twister) {
      return fmt::format("PlayerDungeonBattle:{}/{}", num(LightDungeon::Tower) + 1, mush);
    }
    return fmt::format("PlayerShadowBattle:{}/{}", num(*shadow) + 1, mush);
  }
  // std::get throws if the variant holds another alternative, so a new kind of dungeon needs its
  // own branch above.
  const auto cls = std::get<ClassDungeon>(c.dungeon.value);
  return fmt::format("PlayerDungeonBattle:{}/{}", 100 + num(cls), mush);
}

RequestResult special_request(const cmd::SpinWheel& c) {
  switch (c.payment) {
    case FortunePayment::LuckyCoins:
      return fmt::format("WheelOfFortuneSpin:{}/2", unsigned{c.wheel});
    case FortunePayment::FreeTurn:
      return fmt::format("WheelOfFortuneSpin:{}/4", unsigned{c.wheel});
    case FortunePayment::Mushrooms:
      break;
  }
  // Mushrooms, and any value outside the enumeration, end here.
  return std::unexpected(GameError::invalid_request(kWheelText));
}

RequestResult special_request(const cmd::ShopCheckout& c) {
  // The id must be tested for emptiness separately, and a slash in it would start another
  // argument.
  const bool ok = !c.product_id.empty() && std::all_of(c.product_id.begin(), c.product_id.end(), [](char ch) {
    return is_ascii_alnum(ch) || ch == '-' || ch == '_';
  });
  if (!ok) return std::unexpected(GameError::invalid_request(kProductText));
  return fmt::format("ShopCheckout:1/{}/", c.product_id);
}

// The macros below turn each entry of commands.def into one request_of overload, selected by the
// command's type. A unit command has no fields to read, so its parameter stays unnamed.
#define TSF_UNIT(Name, Request)                \
  RequestResult request_of(const cmd::Name&) { \
    return std::string(Request);               \
  }
#define TSF_UNIT_CHARGED(Name, Request) TSF_UNIT(Name, Request)
// Opens a function body that TSF_COMMAND_END closes; the entries between them become its
// statements and read the command as c.
#define TSF_COMMAND_BEGIN(Name) RequestResult request_of(const cmd::Name& c) {
// Has to precede the request entry of its command, because that one returns.
#define TSF_CHECK_ARG(Name, Field) \
  if (!is_plain_argument(c.Field)) return std::unexpected(GameError::invalid_request(kArgumentText));
// FMT_STRING checks the format against the argument types while compiling, and __VA_OPT__ drops
// the comma when a request has no arguments.
#define TSF_REQUEST(Name, Format, ...) return fmt::format(FMT_STRING(Format) __VA_OPT__(, ) __VA_ARGS__);
// The special_request overloads must be declared above the include of commands.def, or the lookup
// here would not find them.
#define TSF_REQUEST_SPECIAL(Name) return special_request(c);
#define TSF_COMMAND_END(Name) }
#include "core/command/commands.def"

}  // namespace

std::expected<std::string, GameError> Command::request_text() const {
  // The optional starts empty because the result type is filled inside the callback; dispatch must
  // call it for the current kind before the dereference below. An error from request_of is passed
  // on unchanged, and nothing is cached between calls.
  std::optional<RequestResult> out;
  detail::dispatch(kind_, [&]<typename T>(std::type_identity<T>) { out.emplace(request_of(*get_if<T>())); });
  return std::move(*out);
}

// One pass over the input, so the "$" of an inserted code is not escaped again: "a/b$" becomes
// "a$sb$d". The letter case of a code matters, as "$s" is a slash and "$S" a semicolon. Other
// bytes, UTF-8 included, are copied unchanged.
std::string escape_server_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '"':
        out += "$q";
        break;
      case '#':
        out += "$r";
        break;
      case '$':
        out += "$d";
        break;
      case '%':
        out += "$P";
        break;
      case '&':
        out += "$+";
        break;
      case ',':
        out += "$C";
        break;
      case '/':
        out += "$s";
        break;
      case ':':
        out += "$c";
        break;
      case ';':
        out += "$S";
        break;
      case '|':
        out += "$p";
        break;
      case '\n':
        out += "$b";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

// Accepts 1 to 15 ASCII digits; null, empty, longer or other text gives the built-in version.
std::string client_version_from(const char* value) {
  if (value != nullptr) {
    const std::string_view v(value);
    const bool digits = std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!v.empty() && v.size() <= 15 && digits) return std::string(v);
  }
  return "307000000000";
}

const std::string& client_version() {
  // The environment is read once, on the first call, and later changes to the variable have no
  // effect. The returned reference stays valid until the statics are destroyed at exit.
  static const std::string version = client_version_from(std::getenv("TOVIK_SF_CLIENT_VERSION"));
  return version;
}

}  // namespace tovik_sf_core::command
