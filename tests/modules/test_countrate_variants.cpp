// What Halden4EC, Pallas and Ostrel add to the Halden 4 module, without widgets: Ostrel's
// dead-time correction and timed count, Pallas's settings kept in the configuration block,
// and the names and switches of each profile.

#include <gtest/gtest.h>

#include <cmath>

#include "modules/countrate/core/ostrel_calibration.h"
#include "modules/countrate/core/pallas_calibration.h"
#include "modules/framework/core/preferences.h"
#include "tests/modules/module_fakes.h"

using namespace module_testing;
using modules::countrate::OstrelCalibration;
using modules::countrate::TimedCount;

namespace {

// A Halden4Module built with the Ostrel profile. The casts in ostrel() and timed() rely on that
// profile making an OstrelCalibration family part.
struct OstrelModule : Halden4Module {
  OstrelModule() : Halden4Module(modules::countrate::ostrelProfile("1.0.0.2")) {}
  OstrelCalibration& ostrel() { return static_cast<OstrelCalibration&>(*familyPart); }
  TimedCount& timed() { return ostrel().timedCount(); }
  // The count the module recorded for the last second.
  std::int64_t recorded() const { return module.countRing().sum(1); }
};

// Pallas blocks are type 4. blockWith puts the averaging time in seconds at byte 182 and the
// display unit at byte 183, over the Halden 4 pattern with serial "5".
struct PallasModule : Halden4Module {
  PallasModule() : Halden4Module(modules::countrate::pallasProfile("1.0.0.1")) {}
  ConfigBlock blockWith(int averagingSeconds, int unit) {
    ConfigBlock b = halden4Block("5");
    b[0] = 4;
    b[182] = static_cast<std::uint8_t>(averagingSeconds);
    b[183] = static_cast<std::uint8_t>(unit);
    return b;
  }
};

}  // namespace

TEST(DeadTimeCorrection, NonParalysableModelCutTowardZeroOrNoneWhenNTimesTauReachesOne) {
  struct Case {
    std::int32_t raw;
    double deadTime;
    std::optional<std::int32_t> count;
  };
  // The count is raw / (1 - raw × tau), cut toward zero. 1000 at 1e-4 gives 1000 / 0.9 = 1111.1,
  // so 1111. 9999 gives 9999 / 0.0001 = 99990000. 65535 at 1/65536 gives 65535 × 65536 =
  // 4294901760, which is past the largest 32-bit signed count. A dead time of 0 leaves the raw
  // count unchanged.
  const Case cases[] = {
      {1000, 1e-4, 1111},  {5000, 1e-4, 10000}, {0, 1e-4, 0},          {65535, 0, 65535},
      {1000, 0, 1000},     {9999, 1e-4, 99990000},                      // 0.9999: still finite
      {10000, 1e-4, std::nullopt}, {20000, 1e-4, std::nullopt},        // n * tau = 1, 2
      {65535, 1.0 / 65536, std::nullopt},                               // finite, beyond 32 bits
  };
  for (const auto& c : cases)
    EXPECT_EQ(modules::countrate::deadTimeCorrected(c.raw, c.deadTime), c.count) << c.raw << " " << c.deadTime;
}

TEST(Ostrel, ShowsTheRawCountAndRecordsTheCorrectedOne) {
  OstrelModule m;
  m.ostrel().setCorrecting(true);
  // A reciprocal of 10000 in the block sets tau to 1e-4 s, the same dead time as the first cases
  // above.
  m.block(halden4Block("9", "1600", 10000));  // 100 us
  for (const auto& [raw, recorded] : {std::pair{1000, 1111}, {5000, 10000}, {0, 0}}) {
    EXPECT_EQ(m.count(raw), 1);
    // The count text shows the raw number, while the count ring records the corrected one.
    EXPECT_EQ(m.module.countText(), QString::number(raw));
    EXPECT_EQ(m.recorded(), recorded) << raw;
  }
  // Unticked, or a block without a dead time: counts are left as they are.
  m.ostrel().setCorrecting(false);
  m.count(1000);
  EXPECT_EQ(m.recorded(), 1000);
  m.ostrel().setCorrecting(true);
  // With a zero reciprocal there is no dead time to correct with, even while correcting is on.
  m.block(halden4Block("9", "1600", 0));
  m.count(1000);
  EXPECT_EQ(m.recorded(), 1000);

  // An accepted dead-time entry of the panel takes effect from the next count on.
  modules::countrate::Calibration::Entry e;
  e.updateDeadTime = true;
  e.deadTime = QStringLiteral("1E-4");
  // Only the dead-time flag is set on this entry, so the module's other values stay as they are.
  m.ostrel().updateSettings(e);
  m.count(1000);
  EXPECT_EQ(m.recorded(), 1111);
  EXPECT_TRUE(m.dialogs.texts.isEmpty()) << m.dialogs.texts.join("; ").toStdString();
}

TEST(Ostrel, ASecondBeyondTheDeadTimeIsRecordedRawAndToldOnceWithoutWaiting) {
  OstrelModule m;
  m.ostrel().setCorrecting(true);
  m.block(halden4Block("9", "1600", 10000));
  // At 1e-4 s, 10000 and 30000 give n × tau of 1 and 3, for which there is no corrected count, so
  // the raw count is recorded instead.
  for (int raw : {10000, 30000, 10000}) {
    EXPECT_EQ(m.count(raw), 1);
    EXPECT_EQ(m.recorded(), raw);
  }
  // Three such seconds produce one notice. RecordingDialogs also records a notice as a message, so
  // texts holds exactly that one entry.
  EXPECT_EQ(m.dialogs.notices.size(), 1);
  EXPECT_EQ(m.dialogs.texts.size(), 1);
  // A recorded raw count keeps the computed rate finite and not negative.
  EXPECT_GE(m.module.rates().RateCps, 0);
  EXPECT_TRUE(std::isfinite(m.module.rates().RateCps));
}

TEST(Ostrel, DeadTimeCorrectIsReadAfterAutoRangeAndWrittenAfterUnits) {
  OstrelModule m;
  modules::framework::Preferences p;
  for (const char* key : {"AveragingTime", "Units", "AutoRange", "Range"}) {
    p.loads.push_back({key, false, [](const modules::framework::PreferenceValue&) {}});
    p.saves.push_back({key, [] { return modules::framework::PreferenceValue(false); }});
  }
  // adjustPreferences adds the "DTC" key. It loads after "AutoRange" and saves after "Units", and
  // every other key keeps its order.
  m.ostrel().adjustPreferences(p);
  std::vector<std::string> loads, saves;
  for (const auto& l : p.loads) loads.push_back(l.key);
  for (const auto& s : p.saves) saves.push_back(s.key);
  EXPECT_EQ(loads, (std::vector<std::string>{"AveragingTime", "Units", "AutoRange", "DTC", "Range"}));
  EXPECT_EQ(saves, (std::vector<std::string>{"AveragingTime", "Units", "DTC", "AutoRange", "Range"}));

  modules::framework::IniFile file;
  file.setValue("Preferences", "DTC", QStringLiteral("1"));
  // Loading runs the "DTC" entry, which turns correcting on from the file's "1".
  p.load(file);
  EXPECT_TRUE(m.ostrel().correcting());
  m.ostrel().setCorrecting(false);
  // Saving writes the current state, off, as "0".
  p.save(file);
  EXPECT_EQ(file.value("Preferences", "DTC"), QStringLiteral("0"));
}

// The timed count's states: Idle (Start enabled) and Running (Start disabled).
TEST(TimedCount, StartPresetReachedAlreadyMetAndResumeAfterStop) {
  OstrelModule m;
  TimedCount& t = m.timed();
  // A preset of 10 stops the count by itself once ten counted seconds have been summed.
  t.start(QStringLiteral("10"));
  ASSERT_TRUE(t.running());
  for (int i = 0; i < 10; ++i) m.count(7);  // before the first block too, uncorrected
  EXPECT_FALSE(t.running());
  EXPECT_EQ(t.elapsedText(), "10");
  EXPECT_EQ(t.totalText(), "70");
  m.count(7);  // idle: not summed
  EXPECT_EQ(t.elapsed(), 10);

  // Starting with a preset that the elapsed 10 already meets leaves the count idle and shows the
  // one message checked at the end.
  t.start(QStringLiteral("10"));
  EXPECT_FALSE(t.running());
  // A larger preset continues from elapsed 10 and total 70 rather than from zero.
  t.start(QStringLiteral("12"));  // resumes from the sums it has
  EXPECT_TRUE(t.running());
  m.count(1);
  t.stop();
  // After stop, counts are not summed, so elapsed stays at 11.
  m.count(1);
  EXPECT_EQ(t.elapsed(), 11);
  t.start(QStringLiteral("12"));
  m.count(1);
  EXPECT_FALSE(t.running());
  // 70 plus the two single counts summed while running gives 72.
  EXPECT_EQ(t.total(), 72);
  EXPECT_EQ(m.dialogs.texts, QStringList{"Preset time has already been met"});
}

TEST(TimedCount, RefusedPresetsChangeNothingElse) {
  struct Case {
    const char* text;
    const char* message;
    std::int32_t preset;  // PresetSeconds afterwards
  };
  // Each case starts from a finished five-second count. Text that is not an integer leaves the
  // preset at 5. Zero and negative integers are stored but do not start the count, and neither
  // does 3, which elapsed 5 already meets. Elapsed never changes.
  const Case cases[] = {
      {"abc", "Preset time must be an integer", 5},
      {"1.5", "Preset time must be an integer", 5},
      {"", "Preset time must be an integer", 5},
      {"0", "Preset time must be an integer greater than zero", 0},
      {"-3", "Preset time must be an integer greater than zero", -3},
      {"3", "Preset time has already been met", 3},
  };
  for (const auto& c : cases) {
    OstrelModule m;
    TimedCount& t = m.timed();
    t.start(QStringLiteral("5"));
    for (int i = 0; i < 5; ++i) m.count(1);
    ASSERT_FALSE(t.running());
    t.start(QString::fromLatin1(c.text));
    EXPECT_FALSE(t.running()) << c.text;
    EXPECT_EQ(t.presetSeconds(), c.preset) << c.text;
    EXPECT_EQ(t.elapsed(), 5) << c.text;
    EXPECT_EQ(m.dialogs.texts, QStringList{QString::fromLatin1(c.message)}) << c.text;
  }
}

TEST(TimedCount, ClearWhileRunningGoesOnFromZeroAndATypedDigitRaisesThePresetAtOnce) {
  OstrelModule m;
  TimedCount& t = m.timed();
  t.start(QStringLiteral("3"));
  m.count(4);
  m.count(4);
  // clear empties elapsed and total but keeps the count running. The next count is the first
  // second again.
  t.clear();
  EXPECT_TRUE(t.running());
  EXPECT_EQ(t.elapsedText(), "");
  EXPECT_EQ(t.totalText(), "");
  m.count(4);
  EXPECT_EQ(t.elapsedText(), "1");

  // "60" then "0": 600 at once; the running count uses it from the next second.
  EXPECT_TRUE(t.acceptPresetKey(QStringLiteral("6"), QLatin1Char('0')));
  EXPECT_TRUE(t.acceptPresetKey(QStringLiteral("60"), QLatin1Char('0')));
  EXPECT_EQ(t.presetSeconds(), 600);
  // After clear, the count reaches elapsed 6 here, past the old preset of 3. It still runs only
  // because the preset is now 600.
  for (int i = 0; i < 5; ++i) m.count(4);
  EXPECT_TRUE(t.running());
  // Backspace changes nothing else; other keys, and digits beyond 32 bits, are refused.
  EXPECT_TRUE(t.acceptPresetKey(QStringLiteral("600"), QLatin1Char('\b')));
  for (QChar key : {QLatin1Char('.'), QLatin1Char('a'), QLatin1Char('-'), QLatin1Char(' ')})
    EXPECT_FALSE(t.acceptPresetKey(QStringLiteral("600"), key)) << key.toLatin1();
  // Appending a digit to 2147483647 would overflow 32 bits, so it is refused. "214748364" followed
  // by "7" reaches exactly that largest value, so it is accepted.
  EXPECT_FALSE(t.acceptPresetKey(QStringLiteral("2147483647"), QLatin1Char('0')));
  EXPECT_TRUE(t.acceptPresetKey(QStringLiteral("214748364"), QLatin1Char('7')));
  EXPECT_EQ(t.presetSeconds(), 2147483647);
}

TEST(TimedCount, ALostSignalNeitherStopsNorAdvancesItAndItsFirstMessageIsNotCounted) {
  OstrelModule m;
  TimedCount& t = m.timed();
  m.block(halden4Block());
  t.start(QStringLiteral("10"));
  m.count(2);
  // Three watchdog ticks with no count between them set the lost signal.
  for (int i = 0; i < 3; ++i) m.module.watchdogTick();
  ASSERT_TRUE(m.module.lostSignal());
  EXPECT_TRUE(t.running());
  EXPECT_EQ(m.count(2), 0);  // clears the lost signal only
  EXPECT_EQ(t.elapsed(), 1);
  m.count(2);
  EXPECT_EQ(t.elapsed(), 2);
  // Only the two counts summed while the signal was live add up: 2 + 2 = 4.
  EXPECT_EQ(t.total(), 4);
}

TEST(Pallas, AveragingTimeAndUnitComeFromEveryBlockAndNotFromItsPreferences) {
  PallasModule m;
  // Before any block, the averaging index is 9 and there is no unit.
  EXPECT_EQ(m.module.displayUnit(), -1);  // no unit until a block names one
  EXPECT_EQ(m.module.averagingIndex(), 9);

  modules::framework::Preferences p;
  for (const char* key : {"AveragingTime", "Units", "AutoRange"}) {
    p.loads.push_back({key, 0, [](const modules::framework::PreferenceValue&) {}});
    p.saves.push_back({key, [] { return modules::framework::PreferenceValue(0); }});
  }
  // For Pallas, the averaging time and unit are removed from the preferences, so only "AutoRange"
  // is loaded and only one key is saved.
  m.familyPart->adjustPreferences(p);
  ASSERT_EQ(p.loads.size(), 1u);
  EXPECT_EQ(p.loads[0].key, "AutoRange");
  ASSERT_EQ(p.saves.size(), 1u);

  // A restart while the hub keeps its copy, a fresh hub copy, values out of range.
  struct Case {
    int seconds, unit;
    int index, displayUnit;
  };
  // The index is the block's seconds minus one for 1 to 60, so 30 gives 29 and 1 gives 0. Both 0
  // and 61 give index 9. Units 0 to 4 are taken as they are, while 5 and 255 give 1. The held
  // block's byte 183 is set to that display unit.
  const Case cases[] = {{30, 4, 29, 4}, {0, 0, 9, 0}, {61, 5, 9, 1}, {1, 2, 0, 2}, {60, 255, 59, 1}};
  for (const auto& c : cases) {
    // Each block clears a pending update, even one set before it, because the hub's copy wins.
    m.module.setPendingUpdate(true);
    m.block(m.blockWith(c.seconds, c.unit));
    EXPECT_EQ(m.module.averagingIndex(), c.index) << c.seconds;
    EXPECT_EQ(m.module.displayUnit(), c.displayUnit) << c.unit;
    EXPECT_EQ(m.module.block()[183], c.displayUnit);
    EXPECT_FALSE(m.module.pendingUpdate());
  }
}

TEST(Pallas, AChoiceIsWrittenToTheBlockAndSentAtTheNextTick) {
  PallasModule m;
  m.block(m.blockWith(30, 4));
  m.count(1);
  // Index 4 is written to byte 182 as 5 seconds (index plus one). The write-back waits for the
  // next tick.
  m.module.setAveragingIndex(4);  // "5"
  EXPECT_EQ(m.module.block()[182], 5);
  EXPECT_TRUE(m.module.pendingUpdate());
  EXPECT_TRUE(m.hub.sent.empty());
  m.module.watchdogTick();
  ASSERT_EQ(m.hub.sent.size(), 2u);
  // The write-back is addressed by the block's serial "5" and carries the untouched display unit
  // 4.
  EXPECT_TRUE(m.hub.sent[0].isText("5"));
  EXPECT_EQ(m.hub.sent[1].payload[182], 5);
  EXPECT_EQ(m.hub.sent[1].payload[183], 4);

  // The display unit and the alarm unit (whose choice re-applies the display unit) alike.
  for (int unit : {int{modules::framework::kCps}, -1}) {
    m.module.setDisplayUnit(unit);
    EXPECT_TRUE(m.module.pendingUpdate());
    m.count(1);
    m.module.watchdogTick();
    EXPECT_FALSE(m.module.pendingUpdate());
  }
  // After kCps was sent, selecting -1 leaves byte 183 as kCps wrote it, which is 0.
  EXPECT_EQ(m.hub.sent.back().payload[183], 0);  // no unit selected leaves the byte
  // applyDisplayUnit marks the block as pending even though the unit did not change.
  m.module.applyDisplayUnit();
  EXPECT_TRUE(m.module.pendingUpdate());
}

TEST(CountRateProfiles, EachProgramsNamesAndSwitches) {
  struct Case {
    modules::framework::Profile profile;
    const char *windowClass, *captionPrefix, *titleTag, *prefsClass, *aboutClass, *moduleTitle, *panel, *cancel;
    bool focusesPanel;
    std::size_t helpFiles;
  };
  using namespace modules::countrate;
  // The about caption and the first help file are the same for all four profiles. Pallas alone has
  // one help file, names its cancel button "Button1", and does not ask for focus.
  const Case cases[] = {
      {halden4Profile("1.1.2.0"), "TfrmHalden4", "Halden 4 #", "Hal4 #", "TfrmPrefs", "TfrmAboutH4", "Halden 4 Module",
       "frmCal", "btnCancel", true, 3},
      {halden4ecProfile("1.1.2.0"), "TfrmHalden4EC", "Halden 4EC #", "Hal4EC #", "TfrmPrefsH4EC", "TfrmAboutH4EC",
       "Halden 4EC Module", "frmCalH4EC", "btnCancel", true, 3},
      {pallasProfile("1.0.0.1"), "TfrmPallas", "Pallas #", "Pallas #", "TfrmPrefsPallas", "TfrmAboutPallas",
       "Pallas Module", "frmCalPallas", "Button1", false, 1},
      {ostrelProfile("1.0.0.2"), "TfrmOstrel", "Ostrel Adapter #", "Ostrel #", "TfrmPrefsOstrel", "TfrmAboutOstrel",
       "Ostrel Adapter Module", "frmCalOstrel", "btnCancel", true, 3},
  };
  for (const auto& c : cases) {
    const auto& p = c.profile;
    SCOPED_TRACE(p.programName);
    EXPECT_EQ(p.windowClass, c.windowClass);
    EXPECT_EQ(p.captionPrefix, c.captionPrefix);
    EXPECT_EQ(p.titleTag, c.titleTag);
    EXPECT_EQ(p.prefsClass, c.prefsClass);
    EXPECT_EQ(p.aboutClass, c.aboutClass);
    EXPECT_EQ(p.aboutCaption, "About Halden 4 Module");
    EXPECT_EQ(p.moduleTitle, c.moduleTitle);
    EXPECT_EQ(p.helpFiles.size(), c.helpFiles);
    EXPECT_EQ(p.helpFiles.front(), "Help/Vantor USB.html");

    Halden4Module m(p);
    auto& cal = static_cast<Calibration&>(*m.familyPart);
    EXPECT_EQ(cal.panelNames().panel, c.panel);
    EXPECT_EQ(cal.panelNames().cancel, c.cancel);
    int focused = 0;
    QObject::connect(&cal, &Calibration::cancelFocusRequested, [&] { ++focused; });
    // A block makes every profile except Pallas ask for focus on its cancel button once, and the
    // title becomes the profile's tag followed by the serial "12".
    m.block(halden4Block("12"));
    EXPECT_EQ(focused, c.focusesPanel ? 1 : 0);
    EXPECT_EQ(m.module.applicationTitle().toStdString(), std::string(c.titleTag) + "12");
  }
}
