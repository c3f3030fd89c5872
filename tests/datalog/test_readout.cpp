// What reaches the data-logging readout: the count of a second by payload length, the
// instrument's display echoed per model, and the module's own rate with its decimals.

#include <gtest/gtest.h>

#include <QLocale>
#include <cmath>
#include <limits>
#include <vector>

#include "modules/datalog/core/count_decoding.h"
#include "modules/datalog/core/display_echo.h"
#include "modules/framework/core/units.h"

using namespace modules::datalog;
namespace fw = modules::framework;

namespace {

// A fixed US English locale keeps the grouping and decimal marks in the expected texts the same on
// every machine.
const QLocale kUs(QLocale::English, QLocale::UnitedStates);

Variant zephor() { return Variant{}; }

// Like the default variant but with echoBqRow off, so Bq values are echoed unscaled.
Variant halden() {
  Variant v;
  v.echoBqRow = false;
  return v;
}

// The byte-flags layout with both Bq and cps scaling off; 250 cps then echoes as 250.
Variant nimbrel() {
  Variant v;
  v.layout = Layout::ByteFlags;
  v.echoBqRow = false;
  v.echoCpsRow = false;
  return v;
}

}  // namespace

TEST(DataLoggingCount, ByPayloadLength) {
  struct Case {
    std::vector<std::uint8_t> payload;
    std::optional<std::int32_t> count;
  };
  // Payloads of one or two bytes read the first byte, three bytes read two, four read the whole
  // little-endian value, five and six read three, and seven and eight read four; one is then
  // subtracted, so {0x41,0x0D,0x03,0x00} is 200001 and gives 200000. A raw 0, and any count above
  // the signed 32-bit maximum, give no count.
  const Case cases[] = {
      {{}, std::nullopt},
      {{0x05}, 4},
      {{0x05, 0x09}, 4},
      {{0x00}, std::nullopt},
      {{0x01, 0x02, 0x07}, 512},
      // Four bytes: the hub's whole 32-bit value.
      {{0x01, 0x00, 0x00, 0x00}, 0},
      {{0x00, 0x01, 0x00, 0x00}, 255},
      {{0xFF, 0xFF, 0x00, 0x00}, 65534},
      {{0x00, 0x00, 0x01, 0x00}, 65535},
      {{0x41, 0x0D, 0x03, 0x00}, 200000},
      {{0x00, 0x00, 0x00, 0x80}, 2147483647},
      {{0x01, 0x00, 0x00, 0x80}, std::nullopt},
      {{0xFF, 0xFF, 0xFF, 0xFF}, std::nullopt},
      {{0x00, 0x00, 0x00, 0x00}, std::nullopt},
      {{0x01, 0x00, 0x01, 0xAA, 0xBB}, 65536},
      {{0x01, 0x00, 0x01, 0xAA, 0xBB, 0xCC}, 65536},
      {{0x01, 0x00, 0x00, 0x01, 0xAA, 0xBB, 0xCC}, 16777216},
      {{0x01, 0x00, 0x00, 0x01, 0xAA, 0xBB, 0xCC, 0xDD}, 16777216},
      {{0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, 0},
  };
  // The nine-byte case gives 0, so its leading 0x05 is not read the way the shorter payloads read
  // it.
  for (const auto& c : cases) EXPECT_EQ(decodeDataLoggingCount(c.payload), c.count) << c.payload.size() << " bytes";
}

TEST(DisplayEcho, ValueByUnitAndModel) {
  struct Case {
    const char* text;
    Variant variant;
    QString value, units;
  };
  // The number after DISP is scaled by the units: exactly mR/h and uSv/h are thousandths, while
  // cps, cps/h and Bq units are hundredths. Other units are shown unscaled, and the result is
  // formatted with grouping and decimals chosen by size, so 150000 mR/h gives 150.0.
  const Case cases[] = {
      {"DISP1500_mR/h", zephor(), "1.50", "mR/h"},
      {"DISP12345_cpm", zephor(), "12,345", "cpm"},
      {"DISP5_Bq C-14", zephor(), "0.05", "Bq C-14"},
      {"DISP250_cps", zephor(), "2.50", "cps"},
      {"DISP150000_mR/h", zephor(), "150.0", "mR/h"},
      {"DISP1234567_uSv/h", zephor(), "1,235", "uSv/h"},
      {"DISP5_uSv/h", zephor(), "0.005", "uSv/h"},
      {"DISP2500_Bq S-35", zephor(), "25.0", "Bq S-35"},
      {"DISP25000_cps", zephor(), "250", "cps"},
      {"DISP1500_cps/h", zephor(), "15.0", "cps/h"},
      {"DISP1500_MR/H", zephor(), "1,500", "MR/H"},   // only exactly "mR/h" is thousandths
      {"DISP123456_cpm", zephor(), "123,460", "cpm"},  // five significant figures
      {"DISP7_\xB5R/h", zephor(), "7", "\u00B5R/h"},
      {"DISP15_a_b", zephor(), "15", "a_b"},
      {"DISP1.5E3_cpm", zephor(), "1.5E3", "cpm"},      // shown as received
      {"DISPOVER_cpm", zephor(), "OVER", "cpm"},
      {"DISP5_Bq C-14", halden(), "5", "Bq C-14"},
      {"DISP250_cps", halden(), "2.50", "cps"},
      {"DISP250_cps", nimbrel(), "250", "cps"},
      {"DISP1500_mR/h", nimbrel(), "1.50", "mR/h"},
  };
  for (const auto& c : cases) {
    // The text is split at the first underscore, so units may contain further underscores, as a_b
    // does, and the byte 0xB5 reads as µ.
    const auto echo = readDisplayEcho(c.text, c.variant, kUs);
    ASSERT_TRUE(echo) << c.text;
    EXPECT_EQ(echo->value, c.value) << c.text;
    EXPECT_EQ(echo->units, c.units) << c.text;
  }

  const QLocale german(QLocale::German, QLocale::Germany);
  // The locale supplies both marks, so German swaps the decimal comma and the thousands point.
  EXPECT_EQ(readDisplayEcho("DISP1500_mR/h", zephor(), german)->value, "1,50");
  EXPECT_EQ(readDisplayEcho("DISP12345_cpm", zephor(), german)->value, "12.345");
}

TEST(DisplayEcho, MalformedOrOtherTextsGiveNothing) {
  // These are refused: no underscore, an empty or non-numeric value, a grouping comma, blanks
  // around the number, inf and nan, a lowercase prefix, and unrelated texts.
  for (const char* text : {"DISP1500mR/h", "DISPabc_cpm", "DISP_cpm", "DISP1,500_cpm", "DISP 15_cpm", "DISP15 _cpm",
                           "DISPinf_cpm", "DISPnan_cpm", "DISP12x_cpm", "DISP", "disp15_cpm", "EXIT", ""})
    EXPECT_FALSE(readDisplayEcho(text, zephor(), kUs)) << text;
  // isDisplayMessage checks only the DISP prefix, so it accepts a text that readDisplayEcho
  // refuses.
  EXPECT_TRUE(isDisplayMessage("DISP1500mR/h"));
  EXPECT_FALSE(isDisplayMessage("DIS"));
}

TEST(Readout, DecimalsByUnitAndSize) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double rate;
    int unit;
    QString text;
  };
  // Decimals fall as the rate grows: in mR/h, 1.0 gives 1.00, 12.345 gives 12.35, 123.44 gives
  // 123.4 and 1234.4 gives 1,234. A NaN rate, or a unit of -1 or kUnitCount, gives an empty text.
  const Case cases[] = {
      {0.5, fw::kCps, "0.50"},      {5, fw::kCps, "5.0"},          {60, fw::kCps, "60"},
      {1234.4, fw::kCps, "1,234"},  {3600, fw::kCpm, "3,600"},     {0.4, fw::kCpm, "0.4"},
      {9.6, fw::kCpm, "10"},        {0.4, fw::kMicroRh, "0.4"},    {1000, fw::kMicroRh, "1,000"},
      {1.0, fw::kMilliRh, "1.00"},  {0.0123, fw::kMilliRh, "0.012"}, {12.345, fw::kMilliRh, "12.35"},
      {123.44, fw::kMilliRh, "123.4"}, {1234.4, fw::kMilliRh, "1,234"}, {10, fw::kMicroSvh, "10.00"},
      {0.001, fw::kMicroSvh, "0.001"}, {nan, fw::kMilliRh, ""},     {nan, fw::kCpm, ""},
      {5, -1, ""},                  {5, fw::kUnitCount, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(readoutText(c.rate, c.unit, kUs), c.text) << c.rate << " in unit " << c.unit;
}
