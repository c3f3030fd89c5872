// The Zephor settings panel without widgets: loading a block, writing edits back byte for
// byte, the refusals that leave the block alone, Close, calibration editing, the named
// isotope, the pulse generator's commands and expected readings, and service mode.

#include <gtest/gtest.h>

#include <QFile>
#include <functional>

#include "tests/datalog/panel_fixture.h"

using namespace modules::datalog;
using datalog_testing::ZephorPanel;
using datalog_testing::changedBytes;
using datalog_testing::zephorBlock;

TEST(SettingsPanel, LoadShowsEveryFieldOfTheBlock) {
  ZephorPanel z;
  z.arrive(zephorBlock());
  const SettingsPanel::Fields& f = z.panel.fields();

  EXPECT_EQ(f.serial, "ZX1234");
  EXPECT_EQ(f.caption, "Calibration Panel");
  // Loading also builds the module's title from the serial and hands the sensitivity to the host.
  EXPECT_EQ(z.module.applicationTitle(), "Zephor #ZX1234");
  EXPECT_EQ(f.deadTime, "2.500E-04");
  // The dead-time field shows three decimals in E notation, while deadTime() holds the applied
  // value in seconds.
  EXPECT_DOUBLE_EQ(z.panel.deadTime(), 2.5e-4);
  EXPECT_EQ(f.name, "CO60");
  EXPECT_EQ(f.isotopeEntries.at(kNamedIsotopeEntry), "CO60");
  EXPECT_TRUE(f.autoAveraging && f.alarmEnabled && f.datalogging);
  EXPECT_FALSE(f.circularBuffer || f.clicksEnabled || f.quietMode || f.bufferFull);
  EXPECT_EQ(f.alarmLevel, 3600);
  EXPECT_EQ(f.calibrationDate, QDate(2017, 3, 15));
  EXPECT_EQ(f.displayMode, 2);
  EXPECT_EQ(f.isotope, 3);
  EXPECT_EQ(f.contrast, 25);
  EXPECT_EQ(f.contrastLabel, "Contrast: 25");
  EXPECT_DOUBLE_EQ(f.efficiencies[kC14], 0.0317);
  EXPECT_DOUBLE_EQ(f.efficiencies[kAlpha], 0.5);
  EXPECT_EQ(f.presetTime, 30);
  EXPECT_EQ(f.backlight, 20);
  EXPECT_EQ(f.sensitivity, 3600);
  EXPECT_EQ(z.host.sensitivity, 3600);
  EXPECT_EQ(f.loggingInterval, 15);
  // A valid block loads without any dialog.
  EXPECT_TRUE(z.dialogs.texts.isEmpty());
}

TEST(SettingsPanel, UpdateWritesEachEditIntoItsBytesAndNothingElse) {
  struct Case {
    const char* edit;
    std::function<void(SettingsPanel&)> apply;
    std::map<std::size_t, int> bytes;
  };
  // Each case applies one edit, calls update and lists the bytes that must then differ from the
  // block that arrived, with their new values; an empty map means the block is written back
  // unchanged but still marked pending.
  const std::vector<Case> cases = {
      {"nothing", [](SettingsPanel&) {}, {}},
      {"alarm level 160000", [](SettingsPanel& p) { p.edits().alarmLevel = 160000; },
       {{17, 0x00}, {18, 0x71}, {19, 0x02}}},
      {"preset time 300", [](SettingsPanel& p) { p.edits().presetTime = 300; }, {{46, 44}, {47, 1}}},
      {"flags: alarm off, circular and quiet on",
       [](SettingsPanel& p) {
         p.edits().alarmEnabled = false;
         p.edits().circularBuffer = true;
         p.edits().quietMode = true;
       },
       {{16, 0x53}}},
      {"contrast 40", [](SettingsPanel& p) { p.setContrast(40); }, {{27, 40}}},
      {"dead time 3.2E-4", [](SettingsPanel& p) { p.edits().deadTime = "3.2E-4"; }, {{28, 0x35}, {29, 0x0C}}},
      {"C-14 efficiency 0.0113", [](SettingsPanel& p) { p.edits().efficiencies[kC14] = 0.0113; }, {{38, 113}, {39, 0}}},
      {"largest efficiency", [](SettingsPanel& p) { p.edits().efficiencies[kAlpha] = 6.5535; },
       {{44, 0xFF}, {45, 0xFF}}},
      {"display mode cpm/dpm with Cs-137", [](SettingsPanel& p) { p.edits().displayMode = 0; }, {{22, 0}, {23, 6}}},
      {"serial number", [](SettingsPanel& p) { p.edits().serial = "AB12"; }, {{1, 'A'}, {2, 'B'}, {5, 0}, {6, 0}}},
      {"calibration date", [](SettingsPanel& p) { p.edits().calibrationDate = QDate(2024, 12, 1); },
       {{21, 1}, {24, 12}, {25, 24}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edit);
    ZephorPanel z;
    z.arrive(zephorBlock());
    c.apply(z.panel);
    z.panel.update();
    EXPECT_EQ(changedBytes(zephorBlock(), z.module.block()), c.bytes);
    EXPECT_TRUE(z.module.pendingUpdate());
    EXPECT_TRUE(z.dialogs.texts.isEmpty());
  }
}

TEST(SettingsPanel, RefusedUpdateLeavesTheWholeBlockAndSendsNothing) {
  const QString deadTimeMessage =
      "Dead time must be between 1.526E-05 and 1 seconds (or zero to disable dead-time correction)";
  struct Case {
    const char* edit;
    std::function<void(SettingsPanel::Fields&)> apply;
    QString message;
  };
  const std::vector<Case> cases = {
      {"7-character serial number", [](auto& f) { f.serial = "ZX12345"; },
       "Entered Serial Number exceeds 6 characters! Operatation canceled."},
      {"empty dead time", [](auto& f) { f.deadTime = ""; }, deadTimeMessage},
      {"dead time not a number", [](auto& f) { f.deadTime = "fast"; }, deadTimeMessage},
      {"dead time too short for 16 bits", [](auto& f) { f.deadTime = "1E-6"; }, deadTimeMessage},
      {"dead time above 1 second", [](auto& f) { f.deadTime = "2"; }, deadTimeMessage},
      {"efficiency beyond 16 bits", [](auto& f) { f.efficiencies[kP32] = 99.99; },
       "Efficiencies must be between 0.0100 and 6.5535"},
  };
  // A refused update must leave every byte alone, including the valid alarm-level edit, leave
  // nothing pending, and show its message as the only dialog.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edit);
    ZephorPanel z;
    z.arrive(zephorBlock());
    z.panel.edits().alarmLevel = 160000;  // an edit made before the refused one is not written either
    c.apply(z.panel.edits());
    z.panel.update();
    EXPECT_EQ(z.module.block(), zephorBlock());
    EXPECT_FALSE(z.module.pendingUpdate());
    EXPECT_EQ(z.dialogs.texts, QStringList{c.message});
    // The applied dead time stays at 2.5e-4 after a refusal.
    EXPECT_DOUBLE_EQ(z.panel.deadTime(), 2.5e-4);
  }
}

TEST(SettingsPanel, DeadTimeOfZeroOrBelowSwitchesTheCorrectionOff) {
  for (const char* text : {"0", "-1", "0.0"}) {
    SCOPED_TRACE(text);
    ZephorPanel z;
    z.arrive(zephorBlock());
    z.panel.edits().deadTime = text;
    z.panel.update();
    // Zero or a negative value writes reciprocal 0 into bytes 28 and 29, the value that means no
    // correction.
    EXPECT_EQ(changedBytes(zephorBlock(), z.module.block()), (std::map<std::size_t, int>{{28, 0}, {29, 0}}));
    // The dead time kept is the one applied, not the one before.
    EXPECT_EQ(z.panel.deadTime(), 0);
    z.panel.close();
    // Close refills the field from the applied dead time in the same E notation.
    EXPECT_EQ(z.panel.fields().deadTime, "0.000E+00");
  }
}

TEST(SettingsPanel, CloseRefillsSerialAndDeadTimeAndKeepsOtherEdits) {
  ZephorPanel z;
  z.arrive(zephorBlock());
  int hides = 0;
  QObject::connect(&z.panel, &SettingsPanel::hideRequested, [&] { ++hides; });
  z.panel.edits().serial = "NEW1";
  z.panel.edits().deadTime = "1E-3";
  z.panel.edits().alarmLevel = 5000;
  // Close requests hiding once, restores serial and dead time from what was applied, keeps the
  // other edits in the fields and writes nothing.
  z.panel.close();
  EXPECT_EQ(hides, 1);
  EXPECT_EQ(z.panel.fields().serial, "ZX1234");
  EXPECT_EQ(z.panel.fields().deadTime, "2.500E-04");
  EXPECT_EQ(z.panel.fields().alarmLevel, 5000);
  EXPECT_EQ(z.module.block(), zephorBlock());
  EXPECT_FALSE(z.module.pendingUpdate());
}

TEST(SettingsPanel, ArrivingBlockReplacesEditsNotApplied) {
  ZephorPanel z;
  z.arrive(zephorBlock());
  z.panel.edits().alarmLevel = 5000;
  z.panel.edits().quietMode = true;
  BlockBytes next = zephorBlock();
  next[19] = 1;  // alarm level 3600 + 65536
  z.arrive(next);
  // 3600 + 65536 = 69136, because byte 19 is the third byte of the little-endian alarm level; the
  // unapplied edits give way to the new block.
  EXPECT_EQ(z.panel.fields().alarmLevel, 69136);
  EXPECT_FALSE(z.panel.fields().quietMode);
}

TEST(SettingsPanel, BlockWithoutValidDateLoadsTheRestAndKeepsItsDateBytes) {
  ZephorPanel z;
  z.arrive(zephorBlock());
  ASSERT_TRUE(z.panel.fields().calibrationDate);

  BlockBytes uncalibrated = zephorBlock();
  uncalibrated[21] = 0;  // day
  uncalibrated[24] = 0;  // month
  uncalibrated[25] = 0;  // year
  uncalibrated[51] = 45;  // logging interval: the last field loaded
  z.arrive(uncalibrated);
  const SettingsPanel::Fields& f = z.panel.fields();
  EXPECT_FALSE(f.calibrationDate);
  EXPECT_EQ(f.displayMode, 2);
  EXPECT_EQ(f.contrast, 25);
  EXPECT_EQ(f.sensitivity, 3600);
  EXPECT_EQ(f.loggingInterval, 45);
  EXPECT_TRUE(z.dialogs.texts.isEmpty());

  // With no date decoded, update writes the date bytes back as they came, so the uncalibrated
  // block stays unchanged.
  z.panel.update();
  EXPECT_EQ(z.module.block(), uncalibrated);

  // The block before any has arrived.
  z.arrive(BlockBytes{});
  EXPECT_FALSE(z.panel.fields().calibrationDate);
  EXPECT_EQ(z.panel.fields().sensitivity, 0);
  EXPECT_TRUE(z.dialogs.texts.isEmpty());
}

TEST(SettingsPanel, NameReplacesTheSeventhIsotopeEntryKeepingTheSelection) {
  ZephorPanel z;
  z.arrive(zephorBlock());
  // The name is upper-cased and replaces the isotope entry at kNamedIsotopeEntry, while the
  // selected index 3 stays.
  z.panel.setName("tc99m");
  const SettingsPanel::Fields& f = z.panel.fields();
  EXPECT_EQ(f.name, "TC99M");
  EXPECT_EQ(f.isotopeEntries,
            QStringList({"None (cpm/cps)", "S-35", "Sr/Y-90", "Cs-137", "P-32", "C-14", "I-131", "TC99M", "Alpha"}));
  EXPECT_EQ(f.isotope, 3);
  z.panel.update();
  // Only bytes 9 to 13 change: "TC99M" is one letter longer than "CO60", and byte 14 already holds
  // the zero that follows it.
  EXPECT_EQ(changedBytes(zephorBlock(), z.module.block()),
            (std::map<std::size_t, int>{{9, 'T'}, {10, 'C'}, {11, '9'}, {12, '9'}, {13, 'M'}}));
}

TEST(SettingsPanel, CalibrationEditingNeedsYes) {
  const QString question = "This will allow calibration settings to be altered.\nAre you SURE you want to do this?";
  for (bool yes : {true, false}) {
    SCOPED_TRACE(yes);
    ZephorPanel z;
    z.dialogs.answer = yes;
    // Turning calibration editing on asks once with a warning; the box stays ticked whatever the
    // answer, but the calibration fields are enabled only on yes.
    z.panel.setCalibrationEditing(true);
    EXPECT_EQ(z.dialogs.titles, QStringList{"Warning!"});
    EXPECT_EQ(z.dialogs.texts, QStringList{question});
    EXPECT_TRUE(z.panel.fields().editCalibration);
    EXPECT_EQ(z.panel.fields().calibrationEnabled, yes);

    z.arrive(zephorBlock());  // a load leaves it as it is
    EXPECT_EQ(z.panel.fields().calibrationEnabled, yes);

    // Turning it off disables the fields without asking again, so one dialog remains in all.
    z.panel.setCalibrationEditing(false);
    EXPECT_FALSE(z.panel.fields().editCalibration);
    EXPECT_FALSE(z.panel.fields().calibrationEnabled);
    EXPECT_EQ(z.dialogs.texts.size(), 1);
  }
}

TEST(SettingsPanel, ClearMemoryAsksFirst) {
  for (bool yes : {true, false}) {
    SCOPED_TRACE(yes);
    ZephorPanel z;
    z.dialogs.answer = yes;
    // ClearMem is sent only after yes; a no sends nothing.
    z.panel.clearMemory();
    EXPECT_EQ(z.dialogs.titles, QStringList{"Warning"});
    EXPECT_EQ(z.dialogs.texts,
              QStringList{"This will permanently delete ALL logged data currently stored in the Zephor. Continue?"});
    EXPECT_EQ(z.host.commands, yes ? std::vector<std::string>{"ClearMem"} : std::vector<std::string>{});
  }
}

TEST(SettingsPanel, PulseGeneratorSendsItsCommandAndExpectedReadings) {
  struct Case {
    const char* deadTime;
    int sensitivity;
    int pulse;
    const char* command;
    QStringList expected;  // cps, cpm, mR/h, uSv/h
  };
  const QStringList unknown = {"??? cps", "??? cpm", "??? mR/h", "??? uSv/h"};
  const std::vector<Case> cases = {
      {"0", 3600, kPulse10, "Pa", {"10 cps", "600 cpm", "0.1667 mR/h", "1.667 uSv/h"}},
      {"2.500E-04", 3600, kPulse2000, "Pd", {"4000 cps", "240000 cpm", "66.67 mR/h", "666.7 uSv/h"}},
      {"0", 3600, kPulse100, "Pb", {"100 cps", "6000 cpm", "1.667 mR/h", "16.67 uSv/h"}},
      {"slow", 3600, kPulse1000, "Pc", unknown},
      {"0", 0, kPulse100, "Pb", unknown},
      // One pulse period or more of dead time: no finite, positive reading.
      {"1E-3", 3600, kPulse1000, "Pc", unknown},
      {"1E-3", 3600, kPulse2000, "Pd", unknown},
      {"slow", 0, kPulseOff, "p", {"", "", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    ZephorPanel z;
    z.panel.choosePulse(kPulse10);  // the Off case must empty what was shown
    z.panel.edits().deadTime = c.deadTime;
    z.panel.edits().sensitivity = c.sensitivity;
    z.panel.choosePulse(c.pulse);
    const SettingsPanel::Fields& f = z.panel.fields();
    // The pulse rates send Pa, Pb, Pc and Pd, and Off sends p.
    EXPECT_EQ(z.host.commands.back(), c.command);
    EXPECT_EQ(QStringList({f.expectedCps, f.expectedCpm, f.expectedMRh, f.expectedUSvh}), c.expected);
  }
}

TEST(SettingsPanel, RefreshAndOneSecondAveraging) {
  ZephorPanel z;
  int selectorChanges = 0;
  QObject::connect(&z.module, &modules::framework::Module::selectorsChanged, [&] { ++selectorChanges; });
  z.panel.refresh();
  // One-second averaging sets averaging index 0 and signals the selectors once without sending a
  // command; only refresh sends RefreshFeature.
  z.panel.chooseOneSecondAveraging();
  EXPECT_EQ(z.host.commands, std::vector<std::string>{"RefreshFeature"});
  EXPECT_EQ(z.module.averagingIndex(), 0);
  EXPECT_EQ(selectorChanges, 1);
}

TEST(SettingsPanel, ServiceModeFollowsTheMarkerFileAtEveryLoadAndTheChordBetween) {
  ZephorPanel z;
  z.arrive(zephorBlock());
  EXPECT_FALSE(z.panel.fields().serviceMode);
  z.panel.toggleServiceMode();
  EXPECT_TRUE(z.panel.fields().serviceMode);
  // Each load resets service mode to whether the marker file exists in the fixture's folder, which
  // discards the toggle.
  z.arrive(zephorBlock());
  EXPECT_FALSE(z.panel.fields().serviceMode);

  QFile marker(z.folder.filePath(kServiceMarkerFile));
  ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
  marker.close();
  // Once the file exists, the next load turns service mode on, and the toggle can still switch it
  // off until the following load.
  z.arrive(zephorBlock());
  EXPECT_TRUE(z.panel.fields().serviceMode);
  z.panel.toggleServiceMode();
  EXPECT_FALSE(z.panel.fields().serviceMode);
}
