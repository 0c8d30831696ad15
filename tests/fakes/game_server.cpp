/*
 * Plays the game's HTTP server and its sign-on service for tests, over a small world of ordered
 * "key:numbers" parts, mushrooms and resource fields. A request is decoded, logged and then
 * answered by a script, a login or the rules in spend_locked, which change the world and list the
 * changed parts for the answer. Functions ending in _locked, and resources(), expect mutex_ to be
 * held already. FakeWorld starts the servers under one test CA and routes the client's hosts to
 * them through a global hook, which its destructor clears.
 */
#include "tests/fakes/game_server.hpp"

#include <fmt/ranges.h>

#include <algorithm>
#include <charconv>

#include <openssl/evp.h>

#include <fmt/format.h>

#include "core/base64.hpp"
#include "core/gamestate/items.hpp"
#include "core/http/game_client.hpp"
#include "core/password.hpp"
#include "core/protocol_settings.hpp"

namespace tovik_sf_fake {
namespace {

using tovik_sf_core::base64::Alphabet;

// An absent header is recorded as an empty string, the same as a header sent empty.
std::string header(const httplib::Request& request, const char* name) {
  return request.has_header(name) ? request.get_header_value(name) : std::string();
}

std::optional<std::string> aes_cbc_decrypt(const std::string& cipher, const std::string& key,
                                           const std::string& iv) {
  // AES-128 needs a 16-byte key and IV, and CBC without padding needs whole 16-byte blocks.
  // Anything else is turned down before OpenSSL is called.
  if (key.size() != 16 || iv.size() != 16 || cipher.empty() || cipher.size() % 16 != 0) return std::nullopt;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (ctx == nullptr) return std::nullopt;
  // One block longer than the cipher text, the room OpenSSL asks for in the output of a decrypt
  // update.
  std::string plain(cipher.size() + 16, '\0');
  int length = 0;
  int tail = 0;
  // Padding is off because the plain text is filled up with bars, which decrypt strips, and not
  // with PKCS#7 bytes. The chain stops at the first failing call, and the context is freed below
  // in either case.
  const bool ok =
      EVP_DecryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                         reinterpret_cast<const unsigned char*>(iv.data())) == 1 &&
      EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
      EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(plain.data()), &length,
                        reinterpret_cast<const unsigned char*>(cipher.data()),
                        static_cast<int>(cipher.size())) == 1 &&
      EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(plain.data()) + length, &tail) == 1;
  EVP_CIPHER_CTX_free(ctx);
  if (!ok) return std::nullopt;
  plain.resize(static_cast<std::size_t>(length + tail));
  return plain;
}

// Never fails: a word that does not start with a number leaves 0, so "5//x/7" gives {5, 0, 0, 7}
// and the later numbers keep their index. An empty text gives an empty list, and "5/" gives just
// {5}, as the loop ends once the text is used up.
std::vector<std::int64_t> numbers_of(std::string_view text) {
  std::vector<std::int64_t> out;
  while (!text.empty()) {
    const auto slash = text.find('/');
    const auto word = text.substr(0, slash);
    std::int64_t value = 0;
    std::from_chars(word.data(), word.data() + word.size(), value);
    out.push_back(value);
    if (slash == std::string_view::npos) break;
    text.remove_prefix(slash + 1);
  }
  return out;
}

std::string text_of(const std::vector<std::int64_t>& numbers) {
  return fmt::format("{}", fmt::join(numbers, "/"));
}

// Only the first colon splits: "A:1/b:2" is command "A" with arguments "1/b:2". Without a colon
// the whole text is the command.
void split_command(const std::string& text, GameRequest& seen) {
  const auto colon = text.find(':');
  seen.command = text.substr(0, colon);
  seen.arguments = colon == std::string::npos ? std::string() : text.substr(colon + 1);
}

}  // namespace

FakeGameServer::FakeGameServer(const tovik_sf_test::TestCa& ca, Flavour flavour,
                               std::vector<std::string> host_names)
    : flavour_(flavour), server_(ca, host_names) {
  // Both endpoints share answer, and the flag marks the encrypted req.php form. The handlers hold
  // this, so the object has to stay where it was built.
  server_.on("GET", "/cmd.php", [this](const httplib::Request& request, httplib::Response& response) {
    answer(request, response, false);
  });
  server_.on("GET", "/req.php", [this](const httplib::Request& request, httplib::Response& response) {
    answer(request, response, true);
  });
}

void FakeGameServer::set_mushrooms(std::uint32_t mushrooms) {
  std::lock_guard lock(mutex_);
  mushrooms_ = mushrooms;
}

std::uint32_t FakeGameServer::mushrooms() const {
  std::lock_guard lock(mutex_);
  return mushrooms_;
}

void FakeGameServer::take_mushrooms(std::uint32_t amount) {
  std::lock_guard lock(mutex_);
  // The count is unsigned, so the amount is capped: taking 5 from 3 leaves 0 and does not wrap
  // around.
  mushrooms_ -= std::min(mushrooms_, amount);
}

void FakeGameServer::charge_mushrooms(const std::string& command, std::uint32_t amount) {
  charge_mushrooms(command, amount, {});
}

void FakeGameServer::charge_mushrooms(const std::string& command, std::uint32_t amount,
                                      std::function<bool(std::string_view arguments)> when) {
  std::lock_guard lock(mutex_);
  // Replaces an earlier charge for the same command. With an empty condition the charge applies
  // every time.
  charges_[command] = Charge{amount, std::move(when)};
}

void FakeGameServer::set_resource(std::size_t index, std::int64_t value) {
  std::lock_guard lock(mutex_);
  // Unlike put_resource_locked this marks no world change and counts nothing, since it is a test's
  // setup and not the effect of a request.
  resource_fields_[index] = value;
}

// Takes no lock, because its callers here already hold mutex_ and a std::mutex must not be locked
// twice by one thread.
std::string FakeGameServer::resources() const {
  if (resource_fields_.empty())
    return fmt::format("resources:0/{}/1000/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0", mushrooms_);
  std::vector<std::int64_t> numbers(20, 0);
  numbers[2] = 1000;
  // Fields with an index of 20 or more are stored but do not appear in the answer.
  for (const auto& [index, value] : resource_fields_)
    if (index < numbers.size()) numbers[index] = value;
  // Written after the stored fields, so a value set for index 1 through set_resource is overruled
  // by the mushroom count.
  numbers[1] = mushrooms_;
  return fmt::format("resources:{}", fmt::join(numbers, "/"));
}

// Replaces all parts, so those not named are gone afterwards; mushrooms and resource fields stay.
// Each part put in raises its count in part_changes_, so these counts need not be zero when the
// first request comes.
void FakeGameServer::set_login_state(std::string parts) {
  std::lock_guard lock(mutex_);
  world_.clear();
  absorb_locked(parts);
}

// This clock, like the stamp clock and the conditions kept by the other setters, is called with
// mutex_ held. It must not call a method of this server that locks.
void FakeGameServer::set_now(std::function<std::int64_t()> now) {
  std::lock_guard lock(mutex_);
  now_ = std::move(now);
}

void FakeGameServer::stamp_answers(std::function<std::int64_t()> clock) {
  std::lock_guard lock(mutex_);
  stamp_clock_ = std::move(clock);
}

void FakeGameServer::garble_answers(std::function<bool(std::string_view command)> which) {
  std::lock_guard lock(mutex_);
  garbled_ = std::move(which);
}

void FakeGameServer::leave_unchanged(std::function<bool(std::string_view command)> which) {
  std::lock_guard lock(mutex_);
  unchanged_ = std::move(which);
}

void FakeGameServer::answer_with_world(bool on) {
  std::lock_guard lock(mutex_);
  with_world_ = on;
}

// Each part ends in "&", so the text can stand directly before the next piece of an answer. It is
// empty unless answer_with_world is on.
std::string FakeGameServer::world_text_locked() const {
  std::string text;
  if (!with_world_) return text;
  for (const auto& [key, value] : world_)
    text += fmt::format("{}:{}&", key, value);
  return text;
}

// Whole seconds since the epoch, from the system clock unless a test has set its own.
std::int64_t FakeGameServer::now_locked() const {
  return now_ ? now_()
              : std::chrono::duration_cast<std::chrono::seconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
}

std::string FakeGameServer::stamp_locked() const {
  return stamp_clock_ ? fmt::format("timestamp:{}&", stamp_clock_()) : std::string();
}

// Searches in stored order, which is also the order a login answer lists the parts in. Callers use
// the pointer at once, before any part is added.
std::string* FakeGameServer::world_part(std::string_view key) {
  for (auto& [name, value] : world_)
    if (name == key) return &value;
  return nullptr;
}

// Cuts at "&" and ends each key at its first colon, so "a:1/2&b:3" puts two parts. A piece without
// a colon, such as the empty one between two "&", is skipped.
void FakeGameServer::absorb_locked(std::string_view parts) {
  while (!parts.empty()) {
    const auto amp = parts.find('&');
    const auto part = parts.substr(0, amp);
    if (const auto colon = part.find(':'); colon != std::string_view::npos) {
      put_part_locked(part.substr(0, colon), std::string(part.substr(colon + 1)));
    }
    if (amp == std::string_view::npos) break;
    parts.remove_prefix(amp + 1);
  }
}

void FakeGameServer::put_part_locked(std::string_view key, std::string value) {
  if (auto* held = world_part(key)) {
    // Writing the value already held is no change: the world is not marked moved and the part's
    // count stays.
    if (*held == value) return;
    *held = std::move(value);
  } else {
    world_.emplace_back(std::string(key), std::move(value));
  }
  world_moved_ = true;
  ++part_changes_[std::string(key)];
}

// Compares with the shown value before storing, so that rewriting the same number counts as no
// change. The field is stored either way, and from then on resources() builds its answer from the
// stored fields.
void FakeGameServer::put_resource_locked(std::size_t index, std::int64_t value) {
  // An absent field reads as its default in the answer (1000 silver, 0 for the rest).
  if (resource_locked(index, index == 2 ? 1000 : 0) != value) {
    world_moved_ = true;
    ++part_changes_["resources"];
  }
  resource_fields_[index] = value;
}

// The caller names the value an absent field stands for, 1000 for silver and 0 for the others, to
// match what resources() writes.
std::int64_t FakeGameServer::resource_locked(std::size_t index, std::int64_t otherwise) const {
  const auto found = resource_fields_.find(index);
  return found != resource_fields_.end() ? found->second : otherwise;
}

// Applies one command's rules to the world. It returns a refusal, which the caller sends alone, or
// the changed parts in order, or nothing when the command is unknown, its arguments are too few or
// the part it needs is absent. A refusal is returned before the first write of its branch, so it
// leaves the world as it was; new branches must keep that order.
FakeGameServer::Spent FakeGameServer::spend_locked(const GameRequest& seen) {
  Spent spent;
  const std::int64_t now = now_locked();
  const auto args = numbers_of(seen.arguments);
  // Stores the part and lists it for the answer, even if its value is the same as before. Whether
  // it counts as a change is left to put_part_locked.
  auto changed = [&](std::string_view key, const std::vector<std::int64_t>& numbers) {
    put_part_locked(key, text_of(numbers));
    spent.parts.push_back(fmt::format("{}:{}", key, text_of(numbers)));
  };
  // Hands out a copy, so edits reach the world only through changed.
  auto numbers = [&](std::string_view key) -> std::optional<std::vector<std::int64_t>> {
    const auto* part = world_part(key);
    if (!part) return std::nullopt;
    return numbers_of(*part);
  };
  constexpr std::size_t kItem = tovik_sf_core::gamestate::kItemNumbers;
  // Where a place's position (from 1) sits in its part: the backpack part holds the main bag (2),
  // slots 0 to 4, then the extended bag (5).
  const auto slot_at = [](std::int64_t place, std::int64_t position) {
    // Main bag position 3 starts at 2 * kItem and extended bag position 1 at 5 * kItem. For the
    // worn items and shops the offset is zero, so position 1 starts at 0.
    return (static_cast<std::size_t>(position - 1) + (place == 5 ? 5 : 0)) * kItem;
  };
  // Accepts only the two bag places, and no position below 1, which would turn into a huge
  // unsigned index.
  const auto bag_at = [&](std::int64_t place, std::int64_t position) -> std::optional<std::size_t> {
    if (position < 1 || (place != 2 && place != 5)) return std::nullopt;
    return slot_at(place, position);
  };

  if (seen.command == "RollDice") {
    auto dice = numbers("dice");
    if (!dice || dice->size() < 2 || args.size() < 6) return spent;
    // Five zeros after the first argument ask for a new game; anything else is the second roll of
    // the current one.
    const bool new_game = std::all_of(args.begin() + 1, args.begin() + 6, [](auto d) { return d == 0; });
    if (new_game) {
      if ((*dice)[1] <= 0) return {{}, "Error:no more dice games today"};
      // A new game takes one from the games left at 1 and puts a time 600 seconds ahead at 0.
      --(*dice)[1];
      (*dice)[0] = now + 600;
      changed("dice", *dice);
      changed("dicestatus", {1, 1, 4, 2, 1});
    } else {
      std::vector<std::int64_t> table(args.begin() + 1, args.begin() + 6);
      // The second roll always succeeds: every die takes the highest value sent. With {0, 4, 0, 4,
      // 0} the table becomes five 4s and the reward "5/100".
      const auto kept = *std::max_element(table.begin(), table.end());
      for (auto& die : table)
        die = kept;
      changed("dicestatus", table);
      changed("dicereward", {kept + 1, 100});
    }
  } else if (seen.command == "PlayerToilettWash") {
    // "1/{bag index + 1}": the slot counts through the whole bag, whatever its place.
    auto bag = numbers("backpack");
    if (!bag || args.size() < 2 || args[1] < 1) return spent;
    // Place 2 adds no offset, so a position counted through both bags fits as it is: position 7 is
    // the second slot of the extended bag.
    const auto at = slot_at(2, args[1]);
    if (at + kItem > bag->size() || (*bag)[at] == 0) return {{}, "Error:item not found"};
    (*bag)[at + 18] = 1;
    changed("backpack", *bag);
  } else if (seen.command == "PetsPvPFight") {
    auto pets = numbers("ownpets");
    if (!pets || pets->size() < 236 || args.size() < 3 || args[2] < 1 || args[2] > 5) return spent;
    // Five flags from 223 on, one for each class, so class 3 is number 225. The time at 232 moves
    // an hour ahead only if it has already passed, so a fight sent before then leaves it alone.
    auto& fought = (*pets)[223 + static_cast<std::size_t>(args[2] - 1)];
    if (fought == 1) return {{}, "Error:you already have a pvp pet of this class today"};
    fought = 1;
    // A paid duel's mushroom is the test's to charge (`charge_mushrooms`).
    if ((*pets)[232] <= now) (*pets)[232] = now + 3600;
    changed("ownpets", *pets);
  } else if (seen.command == "PlayerOpenCalender") {
    auto status = numbers("characterstatus");
    if (!status || status->size() < 10) return spent;
    // The time at 9 says when the next opening is allowed. Each one counts 8 up and sets 9 to
    // 86,400 seconds from now, so a second opening within that span is refused.
    if ((*status)[9] > now) return {{}, "Error:calendar already opened today"};
    ++(*status)[8];
    (*status)[9] = now + 86'400;
    changed("characterstatus", *status);
  } else if (seen.command == "UnderworldUpgradeUnit") {
    auto prices = numbers("underworldupgradeprice");
    auto tower = numbers("owntower");
    if (!prices || args.empty() || args[0] < 1 || args[0] > 3) return spent;
    // Each unit owns three numbers: one that the upgrade raises, then the silver price and the
    // souls price. Unit 2 has index 1, so its prices sit at 4 and 5 and the part must hold at
    // least 6 numbers.
    const auto unit = static_cast<std::size_t>(args[0] - 1);
    if (prices->size() < 3 * unit + 3) return spent;
    const auto silver = resource_locked(2, 1000);
    const auto souls = resource_locked(11, 0);
    // Both prices are checked before either is paid, so a refusal costs nothing. The prices
    // themselves do not rise with the upgrade.
    if (silver < (*prices)[3 * unit + 1] || souls < (*prices)[3 * unit + 2])
      return {{}, "Error:need more souls"};
    put_resource_locked(2, silver - (*prices)[3 * unit + 1]);
    put_resource_locked(11, souls - (*prices)[3 * unit + 2]);
    ++(*prices)[3 * unit];
    changed("underworldupgradeprice", *prices);
    // The tower keeps its own number for each unit, 148 apart: 146, 294 and 442. A missing or
    // shorter tower does not stop the purchase.
    if (tower && tower->size() > 146 + 148 * unit) {
      ++(*tower)[146 + 148 * unit];
      changed("owntower", *tower);
    }
  } else if (seen.command == "PlayerToilettLoad") {
    // The item goes, the mana rises by a tenth of the tank, one sacrifice less today.
    auto bag = numbers("backpack");
    auto toilet = numbers("arcanetoilet");
    auto state = numbers("toiletstate");
    if (!bag || args.size() < 2) return spent;
    // The state is optional: without it, or with fewer than three numbers, sacrifices are not
    // limited.
    if (state && state->size() >= 3 && (*state)[2] <= 0) return {{}, "Error:no more sacrifices today"};
    const auto at = bag_at(args[0], args[1]);
    if (!at) return spent;
    if (*at + kItem > bag->size() || (*bag)[*at] == 0) return {{}, "Error:item not found"};
    std::fill(bag->begin() + static_cast<std::ptrdiff_t>(*at),
              bag->begin() + static_cast<std::ptrdiff_t>(*at + kItem), 0);
    changed("backpack", *bag);
    // The rise is at least 1 and stops at the tank's size: 95 of 100 becomes 100, and a tank of 5
    // gains 1 although a tenth of it rounds down to 0.
    if (toilet && toilet->size() >= 4) {
      (*toilet)[1] = std::min((*toilet)[3], (*toilet)[1] + std::max<std::int64_t>(1, (*toilet)[3] / 10));
      changed("arcanetoilet", *toilet);
    }
    if (state && state->size() >= 3) {
      --(*state)[2];
      changed("toiletstate", *state);
    }
  } else if (seen.command == "PlayerToilettFlush") {
    auto toilet = numbers("arcanetoilet");
    if (!toilet || toilet->size() < 4) return spent;
    // The mana at 1 has to reach the tank's size at 3 before a flush is accepted, and the flush
    // then sets it to 0.
    if ((*toilet)[1] < (*toilet)[3]) return {{}, "Error:toilet not full"};
    (*toilet)[1] = 0;
    changed("arcanetoilet", *toilet);
  } else if (seen.command == "UnderworldGather") {
    // The building's store goes to the character; the store starts again from now.
    auto tower = numbers("owntower");
    if (!tower || tower->size() < 476 || args.empty()) return spent;
    // Picks where the building's store sits in the tower; 0 stands for an unknown building, which
    // changes nothing.
    const std::size_t stored = args[0] == 1 ? 464 : args[0] == 2 ? 459 : args[0] == 3 ? 473 : 0;
    if (stored == 0) return spent;
    // Read before the store is emptied, because the credits below still need it.
    const auto amount = (*tower)[stored];
    (*tower)[stored] = 0;
    (*tower)[467] = now;
    changed("owntower", *tower);
    // Building 1 pays into silver and building 2 into souls. Building 3 adds 60 for each stored
    // unit to characterstatus's 6, so a store of 5 adds 300; without that part the store is
    // emptied all the same.
    if (args[0] == 1) put_resource_locked(2, resource_locked(2, 1000) + amount);
    if (args[0] == 2) put_resource_locked(11, resource_locked(11, 0) + amount);
    if (auto status = numbers("characterstatus"); args[0] == 3 && status && status->size() > 6) {
      (*status)[6] += amount * 60;
      changed("characterstatus", *status);
    }
  } else if (seen.command == "PlayerAttributIncrease") {
    // The attribute rises to the asked value for ten silver a point of it.
    if (args.size() < 2 || args[0] < 1 || args[0] > 5) return spent;
    // Without a save of its own the world knows no attribute: the purchase is taken as it comes.
    auto save = numbers("ownplayersavecharacter");
    if (!save) return spent;
    // A short save is filled up with zeros to 60 numbers, so that the five attributes at 30 to 34
    // exist.
    if (save->size() < 35) save->resize(60, 0);
    const auto at = 30 + static_cast<std::size_t>(args[0] - 1);
    // The request names the value to reach, not a step. From 7 only 8 is accepted, for 80 silver,
    // so sending the same purchase twice cannot raise the attribute twice.
    if (args[1] != (*save)[at] + 1) return {{}, "Error:wrong attribute value"};
    const auto price = args[1] * 10;
    const auto silver = resource_locked(2, 1000);
    if (silver < price) return {{}, "Error:need more gold"};
    put_resource_locked(2, silver - price);
    (*save)[at] = args[1];
    changed("ownplayersavecharacter", *save);
  } else if (seen.command == "PlayerWorkStart") {
    auto status = numbers("characterstatus");
    if (!status || status->size() < 4 || args.empty()) return spent;
    // A 0 at 1 means idle. Work sets it to 1, with the hours at 2 and the end at 3: two hours
    // started at time 1000 end at 8200.
    if ((*status)[1] != 0) return {{}, "Error:character is busy"};
    (*status)[1] = 1;
    (*status)[2] = args[0];
    (*status)[3] = now + args[0] * 3600;
    changed("characterstatus", *status);
  } else if (seen.command == "PlayerWorkFinished") {
    auto status = numbers("characterstatus");
    if (!status || status->size() < 4) return spent;
    if ((*status)[1] != 1 || (*status)[3] > now) return {{}, "Error:not working"};
    // Pays 100 silver for each hour stored at 2, so it has to run before the three fields are
    // cleared.
    put_resource_locked(2, resource_locked(2, 1000) + 100 * (*status)[2]);
    (*status)[1] = (*status)[2] = (*status)[3] = 0;
    changed("characterstatus", *status);
  } else if (seen.command == "UnderworldBuildFinished" || seen.command == "FortressBuildFinished") {
    // A finished upgrade collected: the building one level up, the upgrade gone. The underworld's
    // tower holds the levels from 448, the building (from 1) at 468 and its end at 469; the
    // fortress its levels from 0, the building at 12 and its end at 13.
    const bool underworld = seen.command == "UnderworldBuildFinished";
    const std::string_view key = underworld ? "owntower" : "fortress";
    const std::size_t levels = underworld ? 448 : 0, building = underworld ? 468 : 12;
    auto part = numbers(key);
    // Room for three numbers from the building on: the building, its end and the one after it, all
    // cleared when the upgrade is collected.
    if (!part || part->size() < building + 3 || args.size() < 2) return spent;
    if ((*part)[building] != args[0] || args[0] < 1) return {{}, "Error:building not upgrading"};
    // A second argument other than 0 skips the wait. No mushrooms are taken here.
    if (args[1] == 0 && (*part)[building + 1] > now) return {{}, "Error:building not finished"};
    // Buildings count from 1 and levels from 0: building 4 raises number 3 of the fortress, or 451
    // of the underworld's tower.
    ++(*part)[levels + static_cast<std::size_t>(args[0] - 1)];
    (*part)[building] = (*part)[building + 1] = (*part)[building + 2] = 0;
    changed(key, *part);
  } else if (seen.command == "FortressBuildStart") {
    // "{building from 1}/0": one building at a time goes up for an hour.
    auto fortress = numbers("fortress");
    if (!fortress || args.empty() || args[0] < 1 || args[0] > 12) return spent;
    // Filled up to 25 numbers, enough for the upgrade at 12 to 14 and also the gem search at 22 to
    // 24.
    if (fortress->size() < 25) fortress->resize(25, 0);
    // A 0 at 12 means that no upgrade runs, so an upgrade blocks the next one until it is
    // collected, even after its end has passed.
    if ((*fortress)[12] != 0) return {{}, "Error:another building is being upgraded"};
    (*fortress)[12] = args[0], (*fortress)[13] = now + 3600, (*fortress)[14] = now;
    changed("fortress", *fortress);
  } else if (seen.command == "FortressBuildUnitStart") {
    // "{unit from 1}/{count}": the count joins the unit's training queue, a minute a unit.
    if (args.size() < 2 || args[0] < 1 || args[0] > 3 || args[1] < 1) return spent;
    // A world without this part begins with twelve zeros. For each of the three units the queue
    // length sits from 3 on, the start from 6 and the end from 9.
    auto units = numbers("fortressunits").value_or(std::vector<std::int64_t>(12, 0));
    if (units.size() < 12) units.resize(12, 0);
    const auto u = static_cast<std::size_t>(args[0] - 1);
    // Has to run before the count is added: only an order into an empty queue sets the start, and
    // a later one keeps it.
    if (units[3 + u] == 0) units[6 + u] = now;
    units[3 + u] += args[1];
    // An order extends a running queue from its end and an idle one from now. At time 1000 two
    // units end at 1120, and three more ordered right then end at 1300.
    units[9 + u] = std::max(units[9 + u], now) + args[1] * 60;
    changed("fortressunits", units);
  } else if (seen.command == "FortressGemstoneStart" || seen.command == "FortressGemstoneFinished" ||
             seen.command == "FortressGemStoneStop") {
    // The fortress holds the search's target at 22, its end at 23 and its start at 24; a finished
    // search (or one finished early for its mushrooms, the test's to charge) leaves a gem in the bag.
    auto fortress = numbers("fortress");
    if (!fortress) return spent;
    if (fortress->size() < 25) fortress->resize(25, 0);
    auto& f = *fortress;
    if (seen.command == "FortressGemstoneStart") {
      if (f[23] != 0) return {{}, "Error:gem search already running"};
      f[22] = 1, f[23] = now + 3600, f[24] = now;
    } else {
      if (f[23] == 0) return {{}, "Error:no gem search running"};
      const bool finish = seen.command == "FortressGemstoneFinished";
      // Only finishing has to wait for the end, unless its first argument is not 0. Stopping is
      // accepted at any time and leaves no gem.
      if (finish && f[23] > now && (args.empty() || args[0] == 0))
        return {{}, "Error:gem search not finished"};
      f[22] = f[23] = f[24] = 0;
      // The gem goes into the first empty slot. With no bag or a full one the search still ends,
      // and no gem is placed.
      if (auto bag = numbers("backpack"); finish && bag) {
        // The bound keeps the loop to whole slots, so leftover numbers at the end of the bag are
        // never written.
        for (std::size_t at = 0; at + kItem <= bag->size(); at += kItem)
          if ((*bag)[at] == 0) {
            (*bag)[at] = 15, (*bag)[at + 3] = 11, (*bag)[at + 16] = 20;  // a dexterity gem
            changed("backpack", *bag);
            break;
          }
      }
    }
    changed("fortress", f);
  } else if (seen.command == "WorldBossOpenChest" && !args.empty() && args[0] == 0) {
    // The battle's loot chest: the loot issued by wbcharacter's 14 (when it came), opened once.
    auto boss = numbers("wbcharacter");
    if (!boss || boss->size() < 15) return spent;
    // A 0 means no loot was issued, and a later time that it has not come yet; both are refused
    // alike. Opening sets it back to 0, so the chest pays its 200 silver once.
    if ((*boss)[14] == 0 || (*boss)[14] > now) return {{}, "Error:no battle loot"};
    (*boss)[14] = 0;
    changed("wbcharacter", *boss);
    put_resource_locked(2, resource_locked(2, 1000) + 200);
  } else if (seen.command == "WorldBossUpgradeUnlock" && !args.empty() && args[0] > 0) {
    // A catapult for the asked hours (wbupgrade's 0: when it breaks), one at a time.
    auto upgrade = numbers("wbupgrade");
    if (!upgrade || upgrade->size() < 17) return spent;
    // A catapult whose time has passed counts as broken and may be replaced without any clearing
    // step.
    if ((*upgrade)[0] > now) return {{}, "Error:catapult already built"};
    (*upgrade)[0] = now + args[0] * 3600, (*upgrade)[1] = 2, (*upgrade)[3] = 1;
    changed("wbupgrade", *upgrade);
  } else if (seen.command == "UnderworldBuildStart") {
    // "{building from 1}/{mushrooms}": one building at a time goes up for an hour; the tower holds the
    // building at 468, its end at 469 and its start at 470.
    auto tower = numbers("owntower");
    if (!tower || tower->size() < 471 || args.empty() || args[0] < 1 || args[0] > 9) return spent;
    // As in the fortress, any number other than 0 here blocks a new upgrade until
    // UnderworldBuildFinished clears it.
    if ((*tower)[468] != 0) return {{}, "Error:another building is being upgraded"};
    (*tower)[468] = args[0], (*tower)[469] = now + 3600, (*tower)[470] = now;
    changed("owntower", *tower);
  } else if (seen.command == "PlayerItemMove" && args.size() >= 3 && args[2] == 203) {
    // The blacksmith takes a bag item's gem out into the first free bag slot, for one charge of the day.
    auto bag = numbers("backpack");
    auto smith = numbers("smith");
    // Works out the slot from the arguments alone; whether the bag is long enough and the slot
    // filled is checked below.
    const auto at = bag_at(args[0], args[1]);
    if (!bag || !at) return spent;
    if (!smith || smith->empty() || (*smith)[0] <= 0) return {{}, "Error:no dismantles left"};
    // An item's number 1 is its socket: 0 for none, 1 for an empty one, 10 or more for the gem
    // inside. Number 16 travels with the gem, and extraction leaves 1 and 0 behind.
    if (*at + kItem > bag->size() || (*bag)[*at] == 0 || (*bag)[*at + 1] < 10)
      return {{}, "Error:no gem to extract"};
    std::size_t free = 0;
    // A slot whose first number is 0 is empty. With none left, free ends past the last whole slot,
    // which the check below turns into a refusal before the smith's charge is used.
    while (free + kItem <= bag->size() && (*bag)[free] != 0)
      free += kItem;
    if (free + kItem > bag->size()) return {{}, "Error:inventory full"};
    (*bag)[free] = 15, (*bag)[free + 3] = (*bag)[*at + 1], (*bag)[free + 16] = (*bag)[*at + 16];
    (*bag)[*at + 1] = 1, (*bag)[*at + 16] = 0;
    changed("backpack", *bag);
    --(*smith)[0];
    changed("smith", *smith);
  } else if (seen.command == "PlayerItemMove" && args.size() >= 4 && args[2] == 1 && args[3] >= 1 &&
             (args[0] == 2 || args[0] == 5) && [&] {
               // Part of the branch's condition: only a gem, an item whose first number is 15, is
               // handled here. Other bag items moved onto the body fall through to the ordinary
               // move further down.
               const auto bag = numbers("backpack");
               const auto at = slot_at(args[0], args[1]);
               return bag && at + kItem <= bag->size() && (*bag)[at] == 15;
             }()) {
    // A bag gem put on a worn item goes into its socket (an empty one, or in place of the gem there).
    auto bag = numbers("backpack");
    auto worn = numbers("ownplayersaveequipment");
    const auto at = slot_at(args[0], args[1]);
    // Worn slots count from 1, so slot 2 starts at kItem.
    const auto target = static_cast<std::size_t>(args[3] - 1) * kItem;
    if (!worn || target + kItem > worn->size() || (*worn)[target] == 0 || (*worn)[target + 1] == 0)
      return {{}, "Error:no socket"};
    (*worn)[target + 1] = (*bag)[at + 3], (*worn)[target + 16] = (*bag)[at + 16];
    // Emptied only after the gem's numbers were copied to the worn item; the other way round the
    // socket would receive zeros. A gem that was in the socket before is lost.
    std::fill(bag->begin() + static_cast<std::ptrdiff_t>(at),
              bag->begin() + static_cast<std::ptrdiff_t>(at + kItem), 0);
    changed("backpack", *bag);
    changed("ownplayersaveequipment", *worn);
  } else if (seen.command == "WorldBossOpenChest" && !args.empty() && args[0] == 1) {
    // The day's chests of the world boss, all opened at once.
    auto chests = numbers("wbdailychests");
    // all_of is true for an empty list as well, so a part without numbers is refused like one full
    // of zeros.
    if (!chests || std::all_of(chests->begin(), chests->end(), [](auto n) { return n == 0; }))
      return {{}, "Error:no chests to open"};
    std::fill(chests->begin(), chests->end(), 0);
    changed("wbdailychests", *chests);
    // Pays a fixed 500 silver, however many chests were waiting.
    put_resource_locked(2, resource_locked(2, 1000) + 500);
  } else if (seen.command == "PlayerItemMove" && args.size() >= 3 && args[2] == 201) {
    // The blacksmith dismantles a bag item for metal and arcane, one charge of the day.
    auto bag = numbers("backpack");
    auto smith = numbers("smith");
    const auto at = bag_at(args[0], args[1]);
    if (!bag || !at) return spent;
    // The charges left stand at 0. A missing smith counts as having none, so a test has to set the
    // part before dismantling works.
    if (!smith || smith->empty() || (*smith)[0] <= 0) return {{}, "Error:no dismantles left"};
    if (*at + kItem > bag->size() || (*bag)[*at] == 0) return {{}, "Error:item not found"};
    std::fill(bag->begin() + static_cast<std::ptrdiff_t>(*at),
              bag->begin() + static_cast<std::ptrdiff_t>(*at + kItem), 0);
    changed("backpack", *bag);
    --(*smith)[0];
    if (smith->size() > 1) (*smith)[1] = now;
    changed("smith", *smith);
    // The yield does not depend on the item: 10 go to resource 9 and 1 to resource 10.
    put_resource_locked(9, resource_locked(9, 0) + 10);
    put_resource_locked(10, resource_locked(10, 0) + 1);
  } else if (seen.command == "PlayerItemMove") {
    // Places: 1 worn (slot 0 drinks a potion), 2 the bag, 3 and 4 the two shops.
    if (args.size() < 4) return spent;
    // This branch takes the moves that the extraction, socket and dismantling branches above leave
    // over, so it has to stay behind them. A place it does not know gives an empty key, and the
    // request then changes nothing.
    auto part_of = [](std::int64_t place) -> std::string_view {
      switch (place) {
        case 1:
          return "ownplayersaveequipment";
        case 2:
        case 5:
          return "backpack";
        case 3:
          return "storeitemsshakes";
        case 4:
          return "storeitemsfidget";
        default:
          return {};
      }
    };
    const auto from_key = part_of(args[0]);
    const auto to_key = part_of(args[2]);
    if (from_key.empty() || to_key.empty() || args[1] < 1) return spent;
    auto from = numbers(from_key);
    if (!from) return spent;
    const auto from_at = slot_at(args[0], args[1]);
    if (from_at + kItem > from->size() || (*from)[from_at] == 0) return {{}, "Error:item not found"};
    // Copied out, because the writes below may replace the slot it came from before the item is
    // needed again.
    std::vector<std::int64_t> item(from->begin() + static_cast<std::ptrdiff_t>(from_at),
                                   from->begin() + static_cast<std::ptrdiff_t>(from_at + kItem));
    // A move from shop to shop is neither a sale nor a purchase, so it costs nothing and is
    // treated as a swap.
    const bool gone = (args[2] == 3 || args[2] == 4) && args[0] != 3 && args[0] != 4;  // sold
    const bool drunk = args[2] == 1 && args[3] == 0;
    const bool bought = (args[0] == 3 || args[0] == 4) && args[2] != 3 && args[2] != 4;
    if (bought) {
      // A shop's offer costs its price (the item's 13) in silver.
      const auto silver = resource_locked(2, 1000);
      if (silver < item[13]) return {{}, "Error:need more gold"};
      put_resource_locked(2, silver - item[13]);
    }
    if (gone || drunk) {
      // A sold or drunk item just disappears from its slot. Selling credits no silver here.
      std::fill(from->begin() + static_cast<std::ptrdiff_t>(from_at),
                from->begin() + static_cast<std::ptrdiff_t>(from_at + kItem), 0);
      changed(from_key, *from);
      return spent;
    }
    if (args[3] < 1) return spent;
    const auto to_at = slot_at(args[2], args[3]);
    // When both places share one part, a single copy has to take both writes. With two copies the
    // one stored last would undo the other.
    auto to = from_key == to_key ? from : numbers(to_key);
    if (!to) to = std::vector<std::int64_t>{};
    // A missing or short target is filled up with empty slots as far as the one asked for.
    if (to->size() < to_at + kItem) to->resize(to_at + kItem, 0);
    // What lay in the target slot goes back to the source, so moving onto a filled slot swaps the
    // two. An empty target holds zeros, and copying those back clears the source.
    std::vector<std::int64_t> held(to->begin() + static_cast<std::ptrdiff_t>(to_at),
                                   to->begin() + static_cast<std::ptrdiff_t>(to_at + kItem));
    std::copy(item.begin(), item.end(), to->begin() + static_cast<std::ptrdiff_t>(to_at));
    auto& source = from_key == to_key ? *to : *from;
    // A shop never shows an empty slot: a fresh offer like the bought one takes its place.
    const auto& left = bought ? item : held;
    std::copy(left.begin(), left.end(), source.begin() + static_cast<std::ptrdiff_t>(from_at));
    // A move inside one part is listed once, under the target's key.
    if (from_key != to_key) changed(from_key, *from);
    changed(to_key, *to);
  }
  return spent;
}

void FakeGameServer::refuse_bearer(std::string token) {
  std::lock_guard lock(mutex_);
  // Kept with its prefix, because answer compares it with the whole Authorization header.
  refused_bearer_ = "Bearer " + token;
}

void FakeGameServer::script(const std::string& command, Scripted answer) {
  std::lock_guard lock(mutex_);
  // Scripts for one command queue up and each serves one request. When they are used up, the
  // world's own rules answer again.
  scripts_[command].push_back(std::move(answer));
}

std::vector<GameRequest> FakeGameServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<std::string> FakeGameServer::commands() const {
  std::vector<std::string> names;
  // Loops over the copy that requests() returns. That call takes the lock itself, so this method
  // must not hold it.
  for (const auto& seen : requests())
    names.push_back(seen.command);
  return names;
}

void FakeGameServer::clear_requests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

// Applies to two logs, the loopback server's and this class's own. A log already longer than the
// limit here is cut when the next request arrives.
void FakeGameServer::limit_request_log(std::size_t most) {
  server_.limit_request_log(most);
  std::lock_guard lock(mutex_);
  request_log_limit_ = most;
}

std::string FakeGameServer::default_save() {
  // Payment id, player id 4711, level 12 at index 3, the rest zero.
  std::string save = "0/4711/0/12";
  // Indices 0 to 3 are given above, and the loop fills 4 to 59, which makes 60 numbers.
  for (int k = 4; k < 60; ++k)
    save += "/0";
  return save;
}

// Locks mutex_ itself, so a caller must not hold it.
std::string FakeGameServer::login_answer(const std::string& name) const {
  std::lock_guard lock(mutex_);
  std::string text = fmt::format(
      "login count:3&sessionid:{}&cryptoid:{}&ownplayername:{}&ownplayersave:0/4711/0/12&serverversion:2022",
      kSessionId, kCryptoId, name);
  // The world's own save once it holds one (a raised attribute).
  if (std::none_of(world_.begin(), world_.end(),
                   [](const auto& part) { return part.first == "ownplayersavecharacter"; }))
    text += "&ownplayersavecharacter:" + default_save();
  // Only the legacy flavour hands out a key. It is the one decrypt uses once a request carries
  // kCryptoId.
  if (flavour_ == Flavour::Legacy) text += fmt::format("&cryptokey:{}", kCryptoKey);
  // A login lists the whole world whether or not answer_with_world is on.
  for (const auto& [key, value] : world_)
    text += fmt::format("&{}:{}", key, value);
  text += "&" + resources();
  return text;
}

// The value is 16 characters of crypto id in the clear, followed by the encrypted text in URL-safe
// base64. crypto_id is filled in before decoding, so the log has it even when the rest cannot be
// read.
std::optional<std::string> FakeGameServer::decrypt(const std::string& req_value,
                                                   std::string& crypto_id) const {
  const auto settings = tovik_sf_core::protocol_settings::current();
  if (req_value.size() < 16) return std::nullopt;
  crypto_id = req_value.substr(0, 16);
  const auto cipher = tovik_sf_core::base64::decode(req_value.substr(16), Alphabet::UrlSafe);
  if (!cipher) return std::nullopt;
  // Before the login the client uses the default key; afterwards the key this server handed out.
  const std::string key = crypto_id == kCryptoId ? std::string(kCryptoKey) : settings->legacy_default_key;
  auto plain = aes_cbc_decrypt(*cipher, key, settings->legacy_default_iv);
  if (!plain) return std::nullopt;
  // Bars at the end only fill the last cipher block and would otherwise end up in the arguments.
  while (!plain->empty() && plain->back() == '|')
    plain->pop_back();
  return plain;
}

// Takes mutex_ in separate stretches and not once for the whole call: to log the request and pick
// a script, to stamp a login, and to change the world. In between, login_answer can take the lock
// itself and a stalled answer does not block other requests.
void FakeGameServer::answer(const httplib::Request& request, httplib::Response& response, bool legacy) {
  GameRequest seen;
  seen.endpoint = legacy ? "req.php" : "cmd.php";
  seen.authorization = header(request, "Authorization");
  seen.pg_session = header(request, "pg-session");
  seen.pg_player = header(request, "pg-player");
  seen.referer = header(request, "Referer");
  bool understood = true;
  if (legacy) {
    seen.counter = request.get_param_value("c");
    const auto plain = decrypt(request.get_param_value("req"), seen.crypto_id);
    if (plain) {
      // The decrypted text reads "session|command:arguments". Without a bar it is all session id,
      // and the command stays empty.
      const auto bar = plain->find('|');
      seen.session_id = plain->substr(0, bar);
      split_command(bar == std::string::npos ? std::string() : plain->substr(bar + 1), seen);
    } else {
      understood = false;
    }
  } else {
    seen.crypto_id = request.get_param_value("sid");
    seen.session_id = seen.pg_session;
    seen.command = request.get_param_value("req");
    // In the modern form only the arguments are encoded, so the log still names the command of a
    // request whose arguments cannot be decoded.
    const auto params = tovik_sf_core::base64::decode(request.get_param_value("params"), Alphabet::UrlSafe);
    if (params) {
      seen.arguments = *params;
    } else {
      understood = false;
    }
  }

  std::optional<Scripted> scripted;
  {
    std::lock_guard lock(mutex_);
    // The order matters: a legacy server answers cmd.php with 404 even if the request is
    // unreadable, and neither an unreadable request nor a login with the refused bearer uses up a
    // script.
    if (!legacy && flavour_ == Flavour::Legacy) {
      seen.status = 404;
    } else if (!understood) {
      seen.status = 400;
    } else if (seen.command == "SFAccountCharLogin" && refused_bearer_ == seen.authorization) {
      scripted = Scripted{"Error:sessionid invalid"};
    } else if (auto found = scripts_.find(seen.command); found != scripts_.end() && !found->second.empty()) {
      scripted = std::move(found->second.front());
      found->second.pop_front();
      seen.status = scripted->status;
    }
    // The counts as they stand before this request changes anything, so each log entry shows the
    // world the request met.
    seen.world_changes = world_changes_;
    seen.part_changes = part_changes_;
    seen.at = now_locked();
    requests_.push_back(seen);
    // Drops the oldest entries first. With a limit of 0 nothing is kept.
    if (requests_.size() > request_log_limit_)
      requests_.erase(requests_.begin(),
                      requests_.begin() + static_cast<std::ptrdiff_t>(requests_.size() - request_log_limit_));
  }
  // A script may carry status 404 too, and that one has to go out with its own body further down.
  if (seen.status == 404 && !scripted) {
    response.status = 404;
    response.set_content("not found", "text/plain");
    return;
  }
  if (!understood) {
    response.status = 400;
    response.set_content("Error:bad request", "text/plain");
    return;
  }
  // A script with neither shop_json nor state is the whole answer, and the world is not consulted.
  // One with either goes on below, where the stamp and the resources are added.
  if (scripted && scripted->shop_json.empty() && scripted->state.empty()) {
    if (scripted->stall) {
      server_.stall()(request, response);
      return;
    }
    response.status = scripted->status;
    if (!scripted->location.empty()) response.set_header("Location", scripted->location);
    response.set_content(scripted->body, "text/plain");
    return;
  }
  if (seen.command == "AccountLogin" || seen.command == "SFAccountCharLogin") {
    // The character's name: the user name of a direct login, the character id of a sign-on one.
    const auto slash = seen.arguments.find('/');
    // Of "a/42/x" a sign-on login takes "42", the text between the first two slashes, or all after
    // the first if there is no second. A direct login takes the text before the first slash.
    const auto second = seen.arguments.find('/', slash == std::string::npos ? 0 : slash + 1);
    const std::string name =
        seen.command == "AccountLogin"
            ? seen.arguments.substr(0, slash)
            : seen.arguments.substr(slash + 1,
                                    second == std::string::npos ? std::string::npos : second - slash - 1);
    // Built before the lock below is taken, as login_answer locks the same mutex.
    std::string login = login_answer(name);
    {
      std::lock_guard lock(mutex_);
      login = stamp_locked() + login;
    }
    response.set_content(login, "text/plain");
    return;
  }
  std::lock_guard lock(mutex_);
  if (garbled_ && garbled_(seen.command)) {
    // A time stamp that is no number: the client cannot read the answer, and the world stays.
    response.set_content("timestamp:garbled&" + resources(), "text/plain");
    return;
  }
  if (unchanged_ && unchanged_(seen.command)) {
    // Read and accepted, and nothing in the world moved.
    response.set_content(stamp_locked() + world_text_locked() + resources(), "text/plain");
    return;
  }
  // Whatever this request changes marks the world moved; a refusal changes nothing.
  world_moved_ = false;
  // Counts one change for a request however many parts it moved, and does so at scope exit to
  // cover each return below. Declared after the lock, it is destroyed before it, so the counter
  // changes with mutex_ still held.
  struct Counted {
    FakeGameServer& server;
    ~Counted() {
      if (server.world_moved_) ++server.world_changes_;
    }
  } counted{*this};
  std::string spent_parts;
  if (scripted) {
    // The scripted state becomes part of the world, so later answers and logins show it too. The
    // spending rules are skipped for a scripted request.
    if (!scripted->state.empty()) absorb_locked(scripted->state);
  } else {
    auto spent = spend_locked(seen);
    // Returning here skips the charges below, so a refused command costs no mushrooms.
    if (spent.refusal) {
      response.set_content(*spent.refusal, "text/plain");
      return;
    }
    for (const auto& part : spent.parts)
      spent_parts += part + "&";
  }
  if (const auto charge = charges_.find(seen.command);
      charge != charges_.end() && (!charge->second.when || charge->second.when(seen.arguments))) {
    // Takes what is there and never refuses: a charge of 3 with 2 left takes 2. With none left
    // nothing counts as changed.
    const auto taken = std::min(mushrooms_, charge->second.amount);
    mushrooms_ -= taken;
    if (taken > 0) {
      world_moved_ = true;
      ++part_changes_["resources"];
    }
  }
  // An arena fight sent with its mushroom flag costs one, as the game charges it.
  if (seen.command == "PlayerArenaFight" && seen.arguments.ends_with("/1") && mushrooms_ > 0) {
    // Comes on top of any charge set for this command. The condition above keeps the unsigned
    // count from dropping below 0.
    --mushrooms_;
    world_moved_ = true;
    ++part_changes_["resources"];
  }
  // A script's shop_json goes out in place of its state, though the state was still taken into the
  // world above.
  const std::string prefix =
      scripted ? (scripted->shop_json.empty() ? scripted->state : scripted->shop_json) + "&" : spent_parts;
  response.status = scripted ? scripted->status : 200;
  // The resources are put together last, after all charges, so the answer shows the mushrooms that
  // are left.
  response.set_content(stamp_locked() + world_text_locked() + prefix + resources(), "text/plain");
}

// The password field of a login must equal hash_password's result with "0" appended, put through
// sha1_hex. It is worked out once here, so the handler only compares strings.
FakeSignOn::FakeSignOn(const tovik_sf_test::TestCa& ca, std::string username, std::string password)
    : server_(ca, {"sso.playa-games.com", "sfgame.net"}),
      username_(std::move(username)),
      expected_password_(tovik_sf_core::sha1_hex(tovik_sf_core::hash_password(password) + "0")) {
  server_.on("POST", "/json/login", [this](const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(mutex_);
    // A scripted answer comes before the credential check and does not count as a login.
    // take_script relies on the lock taken just above.
    if (take_script("/json/login", response)) return;
    if (request.get_param_value("username") != username_ ||
        request.get_param_value("password") != expected_password_) {
      response.set_content(R"({"success":false,"status":1,"message":"Wrong username or password"})",
                           "application/json");
      return;
    }
    // Raised before the answer is written, so the first login hands out token-1.
    ++logins_;
    response.set_content(
        fmt::format(R"({{"success":true,"status":200,"data":{{"token":{{"access_token":"token-{}"}},)"
                    R"("account":{{"uuid":"acc-uuid-1"}}}}}})",
                    logins_),
        "application/json");
  });
  server_.on("GET", "/json/client/characters",
             [this](const httplib::Request& request, httplib::Response& response) {
               std::lock_guard lock(mutex_);
               if (take_script("/json/client/characters", response)) return;
               // Only the newest login's token is accepted: after a second login token-1 is
               // refused, which lets a test play out an expired session.
               if (header(request, "Authorization") != fmt::format("Bearer token-{}", logins_)) {
                 response.set_content(R"({"success":false,"status":1,"message":"Unauthorized"})",
                                      "application/json");
                 return;
               }
               std::string list;
               for (const auto& character : characters_) {
                 if (!list.empty()) list += ',';
                 // Ids and names are inserted as they are, so they must not contain characters
                 // that JSON would need escaped.
                 list += fmt::format(R"({{"id":"{}","name":"{}","server_id":{}}})", character.id,
                                     character.name, character.server_id);
               }
               response.set_content(
                   fmt::format(R"({{"success":true,"status":200,"data":{{"characters":[{}]}}}})", list),
                   "application/json");
             });
  server_.on("GET", "/config.json", [this](const httplib::Request&, httplib::Response& response) {
    std::lock_guard lock(mutex_);
    if (take_script("/config.json", response)) return;
    response.set_content(config_json_, "application/json");
  });
}

void FakeSignOn::script(const std::string& path, std::string body, int status) {
  std::lock_guard lock(mutex_);
  scripts_[path].emplace_back(std::move(body), status);
}

// Expects mutex_ to be held. Each script serves one request; false leaves the response untouched,
// and the handler then gives its regular answer.
bool FakeSignOn::take_script(const std::string& path, httplib::Response& response) {
  auto found = scripts_.find(path);
  if (found == scripts_.end() || found->second.empty()) return false;
  auto [body, status] = std::move(found->second.front());
  found->second.pop_front();
  response.status = status;
  response.set_content(body, "application/json");
  return true;
}

void FakeSignOn::set_characters(std::vector<Character> characters) {
  std::lock_guard lock(mutex_);
  characters_ = std::move(characters);
}

void FakeSignOn::set_config_json(std::string body) {
  std::lock_guard lock(mutex_);
  config_json_ = std::move(body);
}

int FakeSignOn::logins() const {
  std::lock_guard lock(mutex_);
  return logins_;
}

std::string FakeSignOn::current_token() const {
  std::lock_guard lock(mutex_);
  return fmt::format("token-{}", logins_);
}

FakeWorld::FakeWorld(std::chrono::milliseconds request_timeout)
    : official_(ca_, FakeGameServer::Flavour::Modern, {std::string(kOfficialHost)}),
      legacy_(ca_, FakeGameServer::Flavour::Legacy,
              std::vector<std::string>(kPrivateHosts.begin(), kPrivateHosts.end())),
      family_(ca_, FakeGameServer::Flavour::Legacy, {std::string(kFamilyHost), std::string(kFamilyPlayHost)}),
      sign_on_(ca_, std::string(kUser), std::string(kPassword)) {
  namespace http = tovik_sf_core::http;
  // Collects the mappings of all four servers in one set of options. They share one CA, so the
  // file taken from the official server's options serves for the others as well.
  auto mapped = tovik_sf_test::loopback_client_options(official_.http(), {std::string(kOfficialHost)});
  // Binding to a member of the returned value keeps that whole value alive until the loop ends.
  for (auto& mapping :
       tovik_sf_test::loopback_client_options(
           legacy_.http(), std::vector<std::string>(kPrivateHosts.begin(), kPrivateHosts.end()))
           .connect_to) {
    mapped.connect_to.push_back(mapping);
  }
  for (auto& mapping : tovik_sf_test::loopback_client_options(
                           family_.http(), {std::string(kFamilyHost), std::string(kFamilyPlayHost)})
                           .connect_to) {
    mapped.connect_to.push_back(mapping);
  }
  for (auto& mapping :
       tovik_sf_test::loopback_client_options(sign_on_.http(), {"sso.playa-games.com", "sfgame.net"})
           .connect_to) {
    mapped.connect_to.push_back(mapping);
  }
  // The hook owns copies of the mappings and the timeout, so it does not depend on this
  // constructor's locals.
  http::set_test_adjustment([mapped, request_timeout](http::HttpClientOptions& options) {
    options.connect_to = mapped.connect_to;
    options.extra_ca_file = mapped.extra_ca_file;
    options.only_extra_ca = true;
    options.request_timeout = request_timeout;
  });
  // Reset first, so that settings left by an earlier test do not leak into the copy edited below;
  // only the family domain then differs.
  tovik_sf_core::protocol_settings::reset();
  auto settings = *tovik_sf_core::protocol_settings::current();
  settings.private_family_domain = std::string(kFamilyDomain);
  tovik_sf_core::protocol_settings::set(std::move(settings));
}

// Without this, clients made later would still be sent to the ports of servers that no longer run.
FakeWorld::~FakeWorld() {
  tovik_sf_core::http::set_test_adjustment({});
}

}  // namespace tovik_sf_fake
