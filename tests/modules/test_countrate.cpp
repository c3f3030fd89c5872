// The count-rate configuration block as a Halden 4 module applies it and writes it back, and
// the calibration panel's checks, without widgets.

#include <gtest/gtest.h>

#include <QLocale>

#include "platform/encoding.h"
#include "tests/modules/module_fakes.h"

using namespace module_testing;
using modules::countrate::Calibration;

namespace {

// Turns a block into a byte vector so that EXPECT_EQ can compare it directly with a payload the
// fake hub recorded.
std::vector<std::uint8_t> bytesOf(const ConfigBlock& b) { return {b.begin(), b.end()}; }

// Copies a recorded payload into a block, so that block readers such as serialOf can be used on
// it. A payload shorter than a block leaves the rest zero, and a longer one is cut at the block's
// size.
ConfigBlock blockOf(const Sent& s) {
  ConfigBlock b{};
  std::copy_n(s.payload.begin(), std::min(s.payload.size(), b.size()), b.begin());
  return b;
}

// Builds a calibration panel entry. The three flags choose which of the serial, dead time and
// calibration factor updateSettings is asked to take; the factor defaults to 16.
Calibration::Entry entry(bool sn, bool dt, bool cf, QString serial = {}, QString deadTime = {}, double calFactor = 16) {
  Calibration::Entry e;
  e.updateSerial = sn;
  e.updateDeadTime = dt;
  e.updateCalFactor = cf;
  e.serial = std::move(serial);
  e.deadTime = std::move(deadTime);
  e.calFactor = calFactor;
  return e;
}

class CountRateBlock : public ::testing::Test {
 protected:
  // Pins the default locale to US English so that number texts such as "1.000E-04" use a point.
  // TearDown puts the system locale back so later tests are not affected by this one.
  void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
  void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

}  // namespace

TEST_F(CountRateBlock, ApplyingABlockTakesSerialDeadTimeAndCalibrationFactor) {
  struct Case {
    std::string serial, calFactor;
    std::uint16_t deadTime;
    std::string title;
    QString deadTimeField;
    double deadTimeSeconds, calFactorValue;
  };
  // The factor characters are read as hundredths, so "1600" gives 16.0 and "0001" gives 0.01. The
  // dead time is the reciprocal in seconds, so 10000 gives 1e-4 s and 1 gives 1 s. A reciprocal of
  // 0 shows as a bare "0" with 0 seconds. The last serial holds a non-ASCII byte, so both the
  // expected title and the expected field go through fromCp1252.
  const Case cases[] = {
      {"77", "1600", 10000, "Hal4 #77", "1.000E-04", 1e-4, 16.0},
      {"ABCDEFGHIJKLMNOP", "0001", 1, "Hal4 #ABCDEFGHIJKLMNOP", "1.000E+00", 1.0, 0.01},
      {"", "9999", 0, "Hal4 #", "0", 0.0, 99.99},
      {"\xD8sterby", "0115", 33333, "Hal4 #\xD8sterby", "3.000E-05", 1.0 / 33333, 1.15},
  };
  for (const auto& c : cases) {
    Halden4Module m;
    // The module answers a type 1 message with 1.
    EXPECT_EQ(m.block(halden4Block(c.serial, c.calFactor, c.deadTime)), 1);
    const auto& f = m.calibration().fields();
    EXPECT_EQ(m.module.serialText(), c.serial);
    EXPECT_EQ(m.module.applicationTitle(), platform::fromCp1252(c.title));
    EXPECT_EQ(f.serial, platform::fromCp1252(c.serial));
    EXPECT_EQ(f.caption, "Calibration Panel");
    EXPECT_EQ(f.deadTime, c.deadTimeField) << c.serial;
    EXPECT_DOUBLE_EQ(m.calibration().deadTime(), c.deadTimeSeconds);
    EXPECT_DOUBLE_EQ(m.calibration().calFactor(), c.calFactorValue);
    // None of these blocks, including the empty serial and the zero dead time, raises a dialog.
    EXPECT_TRUE(m.dialogs.texts.isEmpty());
  }
}

TEST_F(CountRateBlock, CalibrationCharactersThatAreNotDigitsStopTheBlockAtThatStep) {
  Halden4Module m;
  m.block(halden4Block("77", "1600", 10000));
  // Setting the flag first shows whether the block's last step, which clears it, ran.
  m.module.setPendingUpdate(true);
  m.block(halden4Block("512", "16a0", 1));
  EXPECT_EQ(m.dialogs.texts, QStringList{"HandleCopyDataArray error"});
  EXPECT_EQ(m.module.serialText(), "512");          // taken before the failing step
  EXPECT_DOUBLE_EQ(m.calibration().deadTime(), 1);  // likewise
  // The factor keeps the 16 of the first block, because the failing "16a0" step stops the block
  // before the factor is taken.
  EXPECT_DOUBLE_EQ(m.calibration().calFactor(), 16);
  EXPECT_TRUE(m.module.pendingUpdate());            // the last step did not run
  EXPECT_TRUE(m.module.configReceived());
}

TEST_F(CountRateBlock, WriteBackCarriesTheBlockWithOnlyTheEditedFieldsChanged) {
  Halden4Module m;
  const ConfigBlock arrived = halden4Block("77", "1600", 10000);
  m.block(arrived);
  // Ticking all three fields sends at once: first the text of the old serial, then the whole
  // block.
  m.calibration().updateSettings(entry(true, true, true, "H4-0000000000512", "5E-5", 0.29));

  ASSERT_EQ(m.hub.sent.size(), 2u);
  EXPECT_TRUE(m.hub.sent[0].isText("77"));  // the target is the instrument's old serial number
  ConfigBlock expected = arrived;
  const std::string serial = "H4-0000000000512";  // 16 characters: no 0 byte after it
  std::copy(serial.begin(), serial.end(), expected.begin() + 1);
  // A factor of 0.29 is written as the four characters "0029" at bytes 21 to 24.
  expected[21] = '0', expected[22] = '0', expected[23] = '2', expected[24] = '9';
  // A dead time of 5E-5 has reciprocal 20000, or 0x4E20, stored with the high byte first at bytes
  // 25 and 26.
  expected[25] = 0x4E, expected[26] = 0x20;  // 20000
  expected[183] = 1;                          // the display unit, cpm
  // Every byte of the pattern from halden4Block apart from these must come back unchanged.
  EXPECT_EQ(m.hub.sent[1].payload, bytesOf(expected));
  EXPECT_FALSE(m.module.pendingUpdate());
  EXPECT_DOUBLE_EQ(m.calibration().calFactor(), 0.29);
  EXPECT_DOUBLE_EQ(m.calibration().deadTime(), 5e-5);
  EXPECT_EQ(m.module.serialText(), "77");  // until the instrument's next block says otherwise
}

TEST_F(CountRateBlock, DeadTimeAndCalibrationFactorEntries) {
  struct Case {
    QString deadTime;
    std::optional<std::uint16_t> reciprocal;
  };
  // An entry is accepted only when its reciprocal is a whole number from 1 to 65535. "3E-5" gives
  // 33333, "2" gives 0.5 and "1E-6" gives 1000000, so the last two are refused.
  const Case deadTimes[] = {
      {"1E-4", 10000}, {"3E-5", 33333}, {"0.001", 1000}, {"1", 1},
      {"1.000E-04", 10000},  // the panel's own text goes back unchanged
      {"0", std::nullopt},   {"abc", std::nullopt}, {"", std::nullopt},
      {"2", std::nullopt},      // reciprocal 0.5
      {"1E-6", std::nullopt},   // reciprocal 1000000
      {"-1E-4", std::nullopt},  {"inf", std::nullopt},
  };
  for (const auto& c : deadTimes) {
    double seconds = -1;
    EXPECT_EQ(Calibration::deadTimeReciprocalOf(c.deadTime, &seconds), c.reciprocal) << c.deadTime.toStdString();
  }

  struct Cal {
    double value;
    const char* chars;  // nullptr: refused
  };
  // A factor becomes its value times 100 as four digits. Both 100, which would need five, and 0
  // are refused.
  const Cal cals[] = {{1.15, "0115"}, {0.29, "0029"}, {99.99, "9999"}, {0.01, "0001"}, {16, "1600"},
                      {100, nullptr},  {0, nullptr}};
  for (const auto& c : cals) {
    Halden4Module m;
    m.block(halden4Block("77", "1234"));
    m.calibration().updateSettings(entry(false, false, true, {}, {}, c.value));
    if (c.chars) {
      ASSERT_EQ(m.hub.sent.size(), 2u) << c.value;
      EXPECT_EQ(std::string(m.hub.sent[1].payload.begin() + 21, m.hub.sent[1].payload.begin() + 25), c.chars);
    } else {
      EXPECT_TRUE(m.hub.sent.empty());
      EXPECT_EQ(m.dialogs.texts, QStringList{"Cal Factor must be between 0 and 10"});
      // On a refusal nothing is sent and the factor stays at 12.34 from the block's "1234".
      EXPECT_DOUBLE_EQ(m.calibration().calFactor(), 12.34);
    }
  }
}

TEST_F(CountRateBlock, UpdateSettingsChecksInOrderAndLeavesWhatItTookForTheTimer) {
  {  // nothing ticked: nothing happens
    Halden4Module m;
    m.block(halden4Block());
    m.calibration().updateSettings(entry(false, false, false, "99", "1E-4", 12));
    EXPECT_TRUE(m.hub.sent.empty());
    // With nothing ticked, the held block differs from the arrived one only at byte 183.
    EXPECT_EQ(m.module.block(), [] { auto b = halden4Block(); b[183] = 1; return b; }());
  }
  {  // 17 characters are refused, 16 taken
    Halden4Module m;
    m.block(halden4Block());
    m.calibration().updateSettings(entry(true, false, false, "ABCDEFGHIJKLMNOPQ"));
    EXPECT_EQ(m.dialogs.texts, QStringList{"Entered Serial Number exceeds 16 characters! Operatation canceled."});
    EXPECT_TRUE(m.hub.sent.empty());
    // The refusal comes before anything is taken, so no update waits for the timer.
    EXPECT_FALSE(m.module.pendingUpdate());
  }
  {  // dead time and calibration factor ticked, dead time not a number: factor not taken
    Halden4Module m;
    m.block(halden4Block("77", "1600", 10000));
    m.calibration().updateSettings(entry(false, true, true, {}, "fast", 20));
    EXPECT_EQ(m.dialogs.texts, QStringList{"Dead time must be between 3.921E-6 and 0.001 seconds!"});
    // The checks stop at the dead time, so the factor after it is not taken even though 20 alone
    // would pass.
    EXPECT_DOUBLE_EQ(m.calibration().calFactor(), 16);
    EXPECT_DOUBLE_EQ(m.calibration().deadTime(), 1e-4);
    EXPECT_TRUE(m.hub.sent.empty());
    EXPECT_FALSE(m.module.pendingUpdate());
  }
  {  // serial and dead time ticked, dead time bad: the new serial goes with the next tick
    Halden4Module m;
    m.block(halden4Block("77"));
    m.calibration().updateSettings(entry(true, true, false, "78", "0"));
    EXPECT_EQ(m.dialogs.texts, QStringList{"Dead time must be between 3.921E-6 and 0.001 seconds!"});
    EXPECT_TRUE(m.hub.sent.empty());
    // The serial, checked before the dead time, is already in the block, and only the flag marks
    // it as unsent.
    EXPECT_TRUE(m.module.pendingUpdate());
    m.count(1);
    // The watchdog tick, after a count, sends the waiting update. It addresses the instrument by
    // the serial it last reported ("77") and carries the new one ("78").
    m.module.watchdogTick();
    ASSERT_EQ(m.hub.sent.size(), 2u);
    EXPECT_TRUE(m.hub.sent[0].isText("77"));
    EXPECT_EQ(modules::countrate::serialOf(blockOf(m.hub.sent[1])), "78");
    EXPECT_FALSE(m.module.pendingUpdate());
  }
}

TEST_F(CountRateBlock, CancelRefillsTheFieldsFromWhatTheModuleHolds) {
  Halden4Module m;
  int hides = 0;
  QObject::connect(&m.calibration(), &Calibration::hideRequested, [&] { ++hides; });
  m.block(halden4Block("77", "1600", 0));
  // The serial is taken before the factor of 250 is refused.
  m.calibration().updateSettings(entry(true, false, true, "78", {}, 250));  // factor refused
  m.calibration().cancelPanel();
  const auto& f = m.calibration().fields();
  EXPECT_EQ(hides, 1);
  EXPECT_EQ(f.serial, "78");   // the block holds what was taken before the refusal
  EXPECT_EQ(f.caption, "78");  // the caption keeps the serial number until the next block
  // When refilled from the block, a zero reciprocal shows as "0.000E+00", whereas applying a block
  // shows it as a bare "0".
  EXPECT_EQ(f.deadTime, "0.000E+00");
  EXPECT_DOUBLE_EQ(f.calFactor, 16);
  EXPECT_TRUE(m.module.pendingUpdate());  // Cancel sends nothing and clears nothing
  m.block(halden4Block("77"));
  // Only the next block resets the caption.
  EXPECT_EQ(m.calibration().fields().caption, "Calibration Panel");
}

TEST_F(CountRateBlock, DeadTimeTextFollowsTheUsersDecimalSeparator) {
  // TearDown restores the system locale after this change too.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(modules::framework::deadTimeText(1e-4), "1,000E-04");
  double seconds = 0;
  // The comma written in German form is read back with the same separator, so the text round-trips
  // to the reciprocal 10000.
  EXPECT_EQ(Calibration::deadTimeReciprocalOf("1,000E-04", &seconds), std::optional<std::uint16_t>(10000));
  EXPECT_DOUBLE_EQ(seconds, 1e-4);
}
