#include "app/files/file_names.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using namespace tovik_sf_lib::files;

TEST(FileNames, EncodesEveryByteOutsideLettersAndDigits) {
  EXPECT_EQ(encode("srv|Anna Maria"), "srv_7CAnna_20Maria");
  EXPECT_EQ(encode("https://s1.example.net/|Bob_1"), "https_3A_2F_2Fs1_2Eexample_2Enet_2F_7CBob_5F1");
  EXPECT_EQ(encode("\xC3\xA4"), "_C3_A4");
  EXPECT_EQ(encode(""), "_");
  EXPECT_EQ(encode("../x"), "_2E_2E_2Fx");
}

TEST(FileNames, NamesThatMetInTheOldFormStayApart) {
  // All of these gave "srv_Anna" before.
  const std::string names[] = {"srv|Anna", "srv Anna", "srv_Anna", "srv.Anna",
                               "srv\xC3\xA4"
                               "Anna"};
  std::set<std::string> stems;
  for (const auto& name : names) {
    EXPECT_EQ(legacy_encode(name), "srv_Anna") << name;
    stems.insert(encode(name));
  }
  EXPECT_EQ(stems.size(), std::size(names));
  EXPECT_EQ(legacy_encode("srv|Anna Maria"), "srv_Anna_Maria");
}

TEST(FileNames, LongNamesStayShortAndDistinct) {
  std::string base(300, 'a');
  std::string a = base + "1", b = base + "2";
  std::string cyrillic;
  for (int i = 0; i < 100; ++i)
    cyrillic += "\xD0\x96";
  for (const auto& name : {a, b, cyrillic, cyrillic + "x"})
    EXPECT_LE(encode(name).size(), 200u) << name;
  EXPECT_NE(encode(a), encode(b));
  EXPECT_NE(encode(cyrillic), encode(cyrillic + "x"));
  // The kept part never ends inside an escape.
  auto long_stem = encode(cyrillic);
  auto tilde = long_stem.find('~');
  ASSERT_NE(tilde, std::string::npos);
  EXPECT_EQ(tilde % 3, 0u);
  EXPECT_EQ(encode(cyrillic).substr(0, tilde), encode(cyrillic.substr(0, tilde / 3)));
}

}  // namespace
