// Coupon codes: the candidates a text holds, and the per-character record of codes tried.

#include "app/bot/daily/coupon.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "app/bot/daily/rewards.hpp"
#include "app/files/file_names.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace coupon = tovik_sf_lib::bot::coupon;
using Codes = std::vector<std::string>;

// Every rejected word in the second row breaks one rule: letters only, digits only, five
// characters, 26 characters. The shortest codes accepted here have six. An underscore inside a
// word spoils the whole word, so abc_123 does not yield a part of itself.
TEST(Coupon, CodeCandidates) {
  const struct {
    std::string text;
    // Expected in order of first appearance, with a repeated code listed once.
    Codes codes;
  } cases[] = {
      {"Thanks! SF-2024-GIFT!", {"SF-2024-GIFT"}},
      {"ABCDEF 12345678 A1B2C abcdefghijklmnopqrstuvw123", {}},
      {"(abc123) abc_123", {"abc123"}},
      {"WINTER-GEMS24\u00A0ABC-123\tA1B2C3\nWINTER-GEMS24", {"WINTER-GEMS24", "ABC-123", "A1B2C3"}},
      {"code\u3000X9Y8Z7,", {"X9Y8Z7"}},
      {"\u00E9ABC123\u00E9", {"ABC123"}},
      {"", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tovik_sf_lib::bot::rewards::coupon_codes_in_text(c.text), c.codes) << c.text;
}

TEST(Coupon, RecordReadsTrimmedLinesAndAppendsPrivately) {
  // A last line without its line feed was cut while it was written: no record.
  EXPECT_EQ(coupon::parse_coupon_record("ABC123\r\n  XYZ789  \n\n LAST1"),
            (std::set<std::string, std::less<>>{"ABC123", "XYZ789"}));
  EXPECT_EQ(coupon::payment_string({7, 12, 3}), "7_12_3_1");

  tovik_sf_test::TempDir dir;
  coupon::CouponRecords records(tovik_sf_lib::files::fixed_data_folder(dir.path() / "data"));
  const auto path = records.coupon_record_path("a.b|c");
  ASSERT_TRUE(path);
  // Two characters whose keys differ only in punctuation must not share a file, or a code tried by
  // one would count as tried by the other.
  EXPECT_NE(*path, *records.coupon_record_path("a_b|c"));
  EXPECT_EQ(path->filename(), "redeemed_coupons_" + tovik_sf_lib::files::encode("a.b|c") + ".txt");
  records.record_redeemed_coupon("a.b|c", "A & B ü");
  records.record_redeemed_coupon("a.b|c", "A & B ü");
  {
    tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::coupon"});
    // Written as it stands, this code would be read back as two codes, TWO and LINES.
    records.record_redeemed_coupon("a.b|c", "TWO\nLINES");
    EXPECT_EQ(logs.lines(), std::vector<std::string>{
                                "Coupon: the code 'TWO\\nLINES' holds a line break and is not recorded"});
  }
  std::ifstream in(*path);
  // The repeated code stands twice because recording only appends. The set that loading returns
  // merges the two lines.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "A & B ü\nA & B ü\n");
  struct stat info {};
  ASSERT_EQ(::stat(path->c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(records.load_redeemed_coupons("a.b|c"), (std::set<std::string, std::less<>>{"A & B ü"}));

  // With no data folder to write to, recording is dropped quietly and loading gives an empty set.
  coupon::CouponRecords nowhere([] { return std::optional<std::filesystem::path>(); });
  nowhere.record_redeemed_coupon("k", "ABC123");
  EXPECT_TRUE(nowhere.load_redeemed_coupons("k").empty());
}

TEST(Coupon, AnOldNamedRecordIsCarriedOverAndKept) {
  tovik_sf_test::TempDir dir;
  // The old name has an underscore for each of the colon, the bar and the dot in srv:1|Ann.B.
  const auto old = dir.path() / "redeemed_coupons_srv_1_Ann_B.txt";
  std::ofstream(old) << "OLD111\r\n";
  coupon::CouponRecords records(tovik_sf_lib::files::fixed_data_folder(dir.path()));
  // The first recording under the new name must bring OLD111 along, or the character would try it
  // again.
  records.record_redeemed_coupon("srv:1|Ann.B", "NEW222");
  EXPECT_EQ(records.load_redeemed_coupons("srv:1|Ann.B"),
            (std::set<std::string, std::less<>>{"NEW222", "OLD111"}));
  EXPECT_TRUE(std::filesystem::exists(old));
  // Once the new file exists the old one is not read again.
  std::ofstream(old, std::ios::app) << "LATE333\n";
  EXPECT_FALSE(records.load_redeemed_coupons("srv:1|Ann.B").contains("LATE333"));
}

}  // namespace
