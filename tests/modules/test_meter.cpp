// The meter's auto range, manual range, key filter and text line.

#include <gtest/gtest.h>

#include <QLocale>

#include "modules/framework/core/meter_panel.h"
#include "modules/framework/core/meter_range.h"

using namespace modules::framework;

namespace {

Second secondAt(int unit, double value) {
  Second s;
  s.displayUnit = unit;
  s.rates.RateCps = s.rates.RateCpm = s.rates.RateURh = s.rates.RateMRh = s.rates.RateUSvh = value;
  return s;
}

class Meter : public ::testing::Test {
 protected:
  void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
  void TearDown() override { QLocale::setDefault(QLocale::system()); }
  int beeps = 0;
  MeterPanel panel{[this] { ++beeps; }};
};

}  // namespace

TEST_F(Meter, AutoRangeClimbsTheUnitsLadder) {
  struct Case {
    int unit;
    double v;
    float scaleMax;
    const char* text;
  };
  const Case cases[] = {
      {kCps, 4.9, 5, "4.9 cps"},          {kCps, 5, 10, "5.0 cps"},
      {kCpm, 120, 500, "120.0 cpm"},      {kCpm, 100, 500, "100.0 cpm"},
      {kCpm, 0, 5, "0.0 cpm"},            {kCpm, 12345.67, 50000, "12,345.7 cpm"},
      {kMilliRh, 0.04, 0.05f, "0.040 mR/h"}, {kMilliRh, 0.3, 0.5f, "0.300 mR/h"},
      {kMilliRh, 0.5, 1, "0.50 mR/h"},    {kMicroSvh, 0.3, 0.5f, "0.30 \xC2\xB5Sv/h"},
      {kMicroRh, 0.6, 1, "0.6 \xC2\xB5R/h"}, {kMicroSvh, 0.05, 0.1f, "0.05 \xC2\xB5Sv/h"},
  };
  for (const auto& c : cases) {
    panel.processSecond(secondAt(c.unit, c.v));
    EXPECT_EQ(panel.face().valueTo, c.scaleMax) << c.unit << " " << c.v;
    EXPECT_EQ(panel.face().text, QString::fromUtf8(c.text));
    EXPECT_FLOAT_EQ(panel.face().value, static_cast<float>(c.v));
  }
  // At the top of the ladder the scale stays and the needle goes past it.
  panel.processSecond(secondAt(kCpm, 60000000));
  EXPECT_EQ(panel.face().valueTo, 0.1f);
  EXPECT_EQ(panel.face().text, "60,000,000.0 cpm");
  // With no unit selected the meter is left alone.
  panel.processSecond(secondAt(-1, 7));
  EXPECT_FLOAT_EQ(panel.face().value, 60000000);
}

TEST_F(Meter, ManualRangeIsScaleMaxTimesTheRangeFactor) {
  struct Case {
    int range;
    QString scaleMax;
    float valueTo;
  };
  const Case cases[] = {{0, "100", 100}, {3, "2.5", 2500}, {4, "1", 10000}, {1, "0.5", 5}, {2, "99999", 9999900}};
  panel.setAutoRange(false);
  for (const auto& c : cases) {
    panel.selectRange(c.range);
    panel.setScaleMax(c.scaleMax);
    EXPECT_EQ(panel.face().valueTo, c.valueTo) << c.range << " " << c.scaleMax.toStdString();
    EXPECT_EQ(panel.face().valueFrom, 0);
  }
  // The needle follows the rate; the manual scale stays; mR/h keeps two decimals.
  panel.processSecond(secondAt(kMilliRh, 0.04));
  EXPECT_EQ(panel.face().valueTo, 9999900);
  EXPECT_EQ(panel.face().text, "0.04 mR/h");
  EXPECT_FLOAT_EQ(panel.face().value, 0.04f);

  // Not a number: a beep and the scale as it was. Empty: "1".
  panel.setScaleMax("1e");
  EXPECT_EQ(beeps, 1);
  EXPECT_EQ(panel.face().valueTo, 9999900);
  panel.selectRange(0);
  panel.setScaleMax("");
  EXPECT_EQ(panel.scaleMaxText(), "1");
  EXPECT_EQ(panel.face().valueTo, 1);

  // Auto range back on keeps the scale until the next second; off again restores the manual one.
  panel.setAutoRange(true);
  EXPECT_EQ(panel.face().valueTo, 1);
  panel.processSecond(secondAt(kCpm, 120));
  EXPECT_EQ(panel.face().valueTo, 500);
  panel.setAutoRange(false);
  EXPECT_EQ(panel.face().valueTo, 1);
}

TEST(MeterRange, ScaleMaxKeyFilter) {
  struct Case {
    QString text;
    QChar key;
    bool accepted;
  };
  const Case cases[] = {
      {"9999", '9', true},  {"10000", '0', false}, {"9999", '.', true}, {"99999.", '1', false},
      {"", 'a', false},     {"1", '-', false},     {"1", 'e', false},   {"100000", '\b', true},
      {"1.", '.', true},  // "1.." is not a number, so the key is let through
  };
  for (const auto& c : cases)
    EXPECT_EQ(acceptsScaleMaxKey(c.text, c.key), c.accepted) << c.text.toStdString() << " + " << char(c.key.unicode());
}
