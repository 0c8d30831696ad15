#include "app/update/signature.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sodium.h>
#include <algorithm>

#include <cstdlib>
#include <fstream>

#include "tests/support/temp_dir.hpp"

namespace tovik_sf_lib::update {
namespace {

using ::testing::HasSubstr;

std::string signature_base64(std::string_view text) {
  std::string out(sodium_base64_ENCODED_LEN(text.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

std::span<const std::uint8_t> bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A key pair and signatures made by the real minisign program.
class UpdateSignatureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // scripts/packages.txt installs minisign for the test command: without it the test fails.
    ASSERT_EQ(std::system("command -v minisign >/dev/null"), 0) << "minisign is not installed";
    package_ = std::string(100000, 'p') + "package end";
    dir_.write("package.tar.gz", package_);
    ASSERT_TRUE(make_keys("a"));
    ASSERT_TRUE(make_keys("b"));
  }

  bool make_keys(const std::string& name) {
    return run("minisign -G -W -p " + name + ".pub -s " + name + ".key") == 0;
  }

  int run(const std::string& command) const {
    return std::system(
        ("cd '" + dir_.path().string() + "' && " + command + " </dev/null >/dev/null 2>&1").c_str());
  }

  std::string sign(const std::string& key, const std::string& extra) {
    EXPECT_EQ(run("minisign -S -s " + key + ".key -m package.tar.gz -x out.minisig " + extra), 0);
    return dir_.read("out.minisig");
  }

  std::string key_setting(const std::string& name) const {
    return signature_base64(dir_.read(name + ".pub"));
  }

  tovik_sf_test::TempDir dir_;
  std::string package_;
};

TEST_F(UpdateSignatureTest, BothMinisignFormsVerify) {
  std::string prehashed = sign("a", "-t 'release 2.30.0'");
  std::string legacy = sign("a", "-l");
  ASSERT_THAT(prehashed, HasSubstr("trusted comment: release 2.30.0"));
  for (const auto& signature : {prehashed, legacy, signature_base64(prehashed), signature_base64(legacy)}) {
    auto result = verify_signature(bytes(package_), signature, key_setting("a"));
    EXPECT_TRUE(result.has_value()) << result.error();
  }
  // The untrusted comment is not signed: changing it changes nothing.
  std::string relabelled = prehashed;
  relabelled.insert(std::string("untrusted comment: ").size(), "relabelled ");
  EXPECT_TRUE(verify_signature(bytes(package_), relabelled, key_setting("a")).has_value());
  // The key may also be given as minisign's own text.
  EXPECT_TRUE(verify_signature(bytes(package_), prehashed, dir_.read("a.pub")).has_value());
}

TEST_F(UpdateSignatureTest, RefusedSignatures) {
  std::string prehashed = sign("a", "");
  std::string legacy = sign("a", "-l");
  std::string truncated = package_.substr(0, package_.size() - 1);

  auto altered_comment = [](std::string text) {
    auto at = text.find("\ntrusted comment: ");
    text.insert(at + 18, "x");
    return text;
  };
  struct Case {
    const char* name;
    std::string package, signature, key;
    const char* error_part;
  };
  const Case cases[] = {
      {"wrong key id", package_, prehashed, key_setting("b"), "signed with key"},
      {"truncated package (prehashed)", truncated, prehashed, key_setting("a"), "does not match"},
      {"truncated package (legacy)", truncated, legacy, key_setting("a"), "does not match"},
      {"altered trusted comment", package_, altered_comment(prehashed), key_setting("a"), "trusted comment"},
      {"not a signature", package_, "hello", key_setting("a"), "minisign format"},
      {"placeholder key", package_, prehashed, std::string(kPlaceholderPublicKey), "placeholder"},
      {"garbage key", package_, prehashed, "bm90IGEga2V5", "not a minisign public key"},
  };
  for (const auto& c : cases) {
    auto result = verify_signature(bytes(c.package), c.signature, c.key);
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_THAT(result.error(), HasSubstr(c.error_part)) << c.name;
  }
}

TEST_F(UpdateSignatureTest, KeyIdIsReadFromTheKey) {
  std::string text = dir_.read("a.pub");
  auto key = parse_public_key(signature_base64(text));
  ASSERT_TRUE(key.has_value()) << key.error();
  std::string id;
  for (auto it = key->key_id.rbegin(); it != key->key_id.rend(); ++it)
    id += fmt::format("{:02X}", *it);
  // minisign prints the id as a plain hex number, without leading zeros.
  id.erase(0, std::min(id.find_first_not_of('0'), id.size() - 1));
  EXPECT_THAT(text, HasSubstr("minisign public key " + id + "\n"));
}

}  // namespace
}  // namespace tovik_sf_lib::update
