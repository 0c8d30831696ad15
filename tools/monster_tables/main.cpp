// Turns the dungeon monster data file into the constant tables of the fight simulator. The file is
// checked strictly (layout, row counts, field order, types and ranges) so a damaged file fails the
// build instead of shipping wrong monsters.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/simulate/class.hpp"

namespace {

using Json = nlohmann::ordered_json;
using tovik_sf_core::simulate::class_from_name;

struct World {
  const char* key;
  const char* table;
  std::vector<std::size_t> rows;  // expected rows per slot
};

// Row counts as the data file holds them: light slot 29 (Training Camp) has no known figures, and
// slot 8 of both worlds lacks the tenth stage, a mirror of the player's own character.
std::vector<World> expected_worlds() {
  World light{"light", "kLight", std::vector<std::size_t>(36, 10)};
  light.rows[8] = 9;
  light.rows[14] = 100;
  light.rows[29] = 0;
  light.rows[30] = 1000;
  World shadow{"shadow", "kShadow", std::vector<std::size_t>(35, 10)};
  shadow.rows[8] = 9;
  shadow.rows[14] = 1000;
  shadow.rows[17] = 30;
  World other{"other", "kClassDungeons", std::vector<std::size_t>(4, 10)};
  return {light, shadow, other};
}

[[noreturn]] void fail(const std::string& where, const std::string& what) {
  throw std::runtime_error(where + ": " + what);
}

std::uint64_t unsigned_value(const Json& v, std::uint64_t max, const std::string& where) {
  if (!v.is_number_unsigned()) fail(where, "expected a non-negative integer");
  const auto n = v.get<std::uint64_t>();
  if (n > max) fail(where, "out of range");
  return n;
}

std::string literal(const std::string& s, const std::string& where) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == 0) fail(where, "name holds a NUL byte");
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      // Octal escapes end after three digits, so a following character never joins them.
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string row_text(const Json& row, const std::string& where) {
  static const char* const kFields[] = {"name",       "health", "attributes", "min_damage",
                                        "max_damage", "armor",  "rune_value", "resistances",
                                        "element",    "level",  "class"};
  if (!row.is_object() || row.size() != std::size(kFields)) fail(where, "expected an object with 11 fields");
  std::size_t i = 0;
  for (auto it = row.begin(); it != row.end(); ++it, ++i) {
    if (it.key() != kFields[i]) fail(where, "field " + std::to_string(i) + " must be " + kFields[i]);
  }
  constexpr std::uint64_t u32 = std::numeric_limits<std::uint32_t>::max();
  if (!row["name"].is_string()) fail(where, "name must be a string");
  const std::uint64_t health = unsigned_value(row["health"], std::uint64_t{1} << 53, where + ".health");
  auto array_of = [&](const char* key, std::size_t n) {
    const Json& a = row[key];
    if (!a.is_array() || a.size() != n) fail(where, std::string(key) + " must hold " + std::to_string(n));
    std::string text = "{";
    for (std::size_t k = 0; k < n; ++k) {
      text += (k ? ", " : "") + std::to_string(unsigned_value(a[k], u32, where + "." + key));
    }
    return text + "}";
  };
  const std::string attributes = array_of("attributes", 5);
  const std::uint64_t min_damage = unsigned_value(row["min_damage"], u32, where + ".min_damage");
  const std::uint64_t max_damage = unsigned_value(row["max_damage"], u32, where + ".max_damage");
  if (min_damage > max_damage) fail(where, "min_damage above max_damage");
  const std::uint64_t armor = unsigned_value(row["armor"], u32, where + ".armor");
  const std::uint64_t rune = unsigned_value(row["rune_value"], u32, where + ".rune_value");
  const std::string resistances = array_of("resistances", 3);
  const std::uint64_t element = unsigned_value(row["element"], 255, where + ".element");
  if (element > 2 && element != 255) fail(where, "element must be 0, 1, 2 or 255");
  if (element == 255 && (rune != 0 || resistances != "{0, 0, 0}")) {
    fail(where, "a row without an element has no rune or resistances");
  }
  const std::uint64_t level = unsigned_value(row["level"], 65535, where + ".level");
  if (!row["class"].is_string()) fail(where, "class must be a string");
  const std::string class_text = row["class"].get<std::string>();
  if (!class_from_name(class_text)) fail(where, "unknown class " + class_text);

  std::ostringstream out;
  out << "{" << literal(row["name"].get<std::string>(), where) << ", " << health << "ULL, " << attributes
      << ", " << min_damage << ", " << max_damage << ", " << armor << ", " << rune << ", " << resistances
      << ", " << element << ", " << level << ", Class::" << class_text << "}";
  return out.str();
}

std::string generate(const Json& doc) {
  const std::vector<World> worlds = expected_worlds();
  if (!doc.is_object() || doc.size() != worlds.size()) fail("root", "expected light, shadow and other");
  std::ostringstream rows;
  std::ostringstream tables;
  for (const World& world : worlds) {
    if (!doc.contains(world.key)) fail("root", std::string("missing ") + world.key);
    const Json& slots = doc[world.key];
    if (!slots.is_array() || slots.size() != world.rows.size()) {
      fail(world.key, "expected " + std::to_string(world.rows.size()) + " slots");
    }
    tables << "const std::array<std::span<const MonsterRow>, " << world.rows.size() << "> " << world.table
           << " = {{\n";
    for (std::size_t s = 0; s < slots.size(); ++s) {
      const std::string where = std::string(world.key) + "[" + std::to_string(s) + "]";
      const Json& slot = slots[s];
      if (!slot.is_array() || slot.size() != world.rows[s]) {
        fail(where, "expected " + std::to_string(world.rows[s]) + " rows");
      }
      if (slot.empty()) {
        tables << "    {},\n";
        continue;
      }
      const std::string name = std::string(world.table) + "_" + std::to_string(s);
      rows << "constexpr MonsterRow " << name << "[] = {\n";
      for (std::size_t r = 0; r < slot.size(); ++r) {
        rows << "    " << row_text(slot[r], where + "[" + std::to_string(r) + "]") << ",\n";
      }
      rows << "};\n";
      tables << "    " << name << ",\n";
    }
    tables << "}};\n";
  }
  return "// Generated by tools/monster_tables from data/dungeon_monsters.json. Do not edit.\n"
         "#include \"core/simulate/monster_tables.hpp\"\n\n"
         "namespace tovik_sf_core::simulate::monster_tables {\nnamespace {\n\n" +
         rows.str() + "\n}  // namespace\n\n" + tables.str() +
         "\n}  // namespace tovik_sf_core::simulate::monster_tables\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: monster_tables <dungeon_monsters.json> <output.cpp>\n";
    return 2;
  }
  try {
    std::ifstream in(argv[1]);
    if (!in) throw std::runtime_error(std::string("cannot read ") + argv[1]);
    const Json doc = Json::parse(in);
    const std::string text = generate(doc);
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) throw std::runtime_error(std::string("cannot write ") + argv[2]);
  } catch (const std::exception& e) {
    std::cerr << "monster_tables: " << e.what() << "\n";
    std::remove(argv[2]);
    return 1;
  }
  return 0;
}
