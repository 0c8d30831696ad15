/*
 * Checks the process-wide protocol settings: the lengths of the defaults, replacing them through
 * set(), and the mail address that register_mail_for builds from them.
 */
#include "core/protocol_settings.hpp"

#include <gtest/gtest.h>

namespace tovik_sf_core::protocol_settings {
namespace {

class ProtocolSettingsTest : public ::testing::Test {
 protected:
  // An override stays in place until reset(), so without this it would reach the tests that run
  // afterwards.
  void TearDown() override { reset(); }
};

TEST_F(ProtocolSettingsTest, DefaultsHaveTheProtocolLengths) {
  auto s = current();
  EXPECT_EQ(s->password_salt.size(), 32u);
  EXPECT_EQ(s->legacy_default_key.size(), 16u);
  EXPECT_EQ(s->legacy_default_iv.size(), 16u);
  EXPECT_EQ(s->legacy_default_iv.back(), '\\');
  EXPECT_EQ(s->sso_client_id.size(), 36u);
  EXPECT_EQ(s->official_domain_word.size(), 6u);
  EXPECT_EQ(s->private_family_domain.size(), 13u);
  EXPECT_EQ(s->legacy_private_key, s->legacy_default_key);
}

TEST_F(ProtocolSettingsTest, OverrideIsSeenAndOldSnapshotsStayValid) {
  // set() puts new settings in place and leaves those already handed out unchanged, so this
  // snapshot still shows the default.
  auto before = current();
  ProtocolSettings changed;
  changed.sso_base_url = "https://sso.test:4443/";
  set(changed);
  EXPECT_EQ(current()->sso_base_url, "https://sso.test:4443/");
  EXPECT_EQ(before->sso_base_url, "https://sso.playa-games.com/");
}

TEST_F(ProtocolSettingsTest, RegisterNeedsAMailDomain) {
  // The default settings have no mail domain, so an error text comes back in place of an address.
  auto refused = register_mail_for("hero");
  EXPECT_FALSE(refused.address);
  EXPECT_FALSE(refused.error.empty());

  ProtocolSettings with_domain;
  with_domain.register_mail_domain = "mail.test";
  set(with_domain);
  EXPECT_EQ(register_mail_for("hero").address, "hero@mail.test");
}

}  // namespace
}  // namespace tovik_sf_core::protocol_settings
