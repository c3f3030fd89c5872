// The settings panel of the other data-logging programs without widgets: the Halden 200 and
// 1000EC (the full panel without isotopes, efficiencies written as 1.0000) and the Nimbrel
// 200 (byte-flags block, its own fields and serial number room), byte for byte.

#include <gtest/gtest.h>

#include <functional>

#include "modules/datalog/core/profiles.h"
#include "tests/datalog/panel_fixture.h"

using namespace modules::datalog;
using datalog_testing::changedBytes;
using datalog_testing::ModelPanel;
using datalog_testing::nimbrelBlock;
using datalog_testing::zephorBlock;

namespace {

using Bytes = std::map<std::size_t, int>;

// The bytes a Halden update writes whatever was edited: 10000 in each of the eight efficiencies.
Bytes withAllEfficienciesOne(Bytes bytes, const BlockBytes& before) {
  // Bytes 30 to 45 hold eight two-byte efficiencies, low byte first, so 0x10 and 0x27 make 0x2710
  // = 10000. Only bytes whose old value differs are added, because changedBytes reports changes
  // only. emplace leaves alone an entry a case already names.
  for (std::size_t at = 30; at < 46; at += 2) {
    if (before[at] != 0x10) bytes.emplace(at, 0x10);
    if (before[at + 1] != 0x27) bytes.emplace(at + 1, 0x27);
  }
  return bytes;
}

// A Halden 200 block: the Zephor fixture's, with no isotope applied and instrument-name bytes
// behind a 0 that the program must not touch.
BlockBytes haldenBlock() {
  BlockBytes b = zephorBlock();
  b[0] = 10;
  b[26] = 0;
  b[12] = 0;
  // Bytes 13 and 15 are set behind the zero in byte 12. The load test reads an empty name, and no
  // update case lists bytes 12 to 15 among its changes.
  b[13] = 'Q';
  b[15] = 0xE9;
  return b;
}

// Loads `block`, makes the edit and updates: the bytes that changed, with the new values.
Bytes bytesWrittenBy(ModelPanel& p, const BlockBytes& block, const std::function<void(SettingsPanel&)>& edit) {
  // The edit goes into the panel's pending edits before update. A refused update, or one that
  // leaves nothing pending, fails the two checks here. The result maps each changed index to its
  // new value, so unchanged bytes never appear.
  p.arrive(block);
  edit(p.panel);
  p.panel.update();
  EXPECT_TRUE(p.module.pendingUpdate());
  EXPECT_TRUE(p.dialogs.texts.isEmpty());
  return changedBytes(block, p.module.block());
}

}  // namespace

TEST(HaldenPanel, LoadsWithoutNameOrIsotopesUnderItsTitle) {
  // Both Halden profiles load the same block and differ only in the title they set. The name is
  // empty because the zero in byte 12 comes before 'Q'. The isotope list holds only the no-isotope
  // entry, at index 0.
  for (const auto& [profile, title] : {std::pair{halden200Profile("1"), "Halden 200 #ZX1234"},
                                       std::pair{halden1000ecProfile("1"), "Halden 1000 EC #ZX1234"}}) {
    SCOPED_TRACE(title);
    ModelPanel h(profile);
    h.arrive(haldenBlock());
    const SettingsPanel::Fields& f = h.panel.fields();
    EXPECT_EQ(h.module.applicationTitle(), title);
    EXPECT_EQ(f.serial, "ZX1234");
    EXPECT_EQ(f.name, "");
    EXPECT_EQ(f.isotopeEntries, QStringList{"None (cpm/cps)"});
    EXPECT_EQ(f.isotope, 0);
    EXPECT_EQ(f.sensitivity, 3600);
  }
}

TEST(HaldenPanel, UpdateWritesEfficienciesOfOneAndItsOwnUnitCodesAndLeavesTheNameBytes) {
  // Each case may alter the block before loading, then edits and updates. Its bytes list
  // everything but the efficiencies, which withAllEfficienciesOne adds as 10000 each.
  struct Case {
    const char* edit;
    std::function<void(BlockBytes&)> block;
    std::function<void(SettingsPanel&)> apply;
    Bytes bytes;  // besides the efficiencies
  };
  const auto asIs = [](BlockBytes&) {};
  // The display mode sets two bytes. Byte 22 gets the mode index, and byte 23 a unit code: 0, 1 or
  // 23 for modes 0, 1 or 3. With mode 0, a reported isotope of 3 in byte 26 becomes 255.
  // Efficiencies edited to 0.5 still come out as 10000. Serial "H2" over "ZX1234" changes bytes 1
  // and 2 and zeroes bytes 3 to 6.
  const std::vector<Case> cases = {
      {"nothing", asIs, [](SettingsPanel&) {}, {}},
      {"cpm/dpm with Cs-137 reported: code 0, isotope 255", [](BlockBytes& b) { b[26] = 3; },
       [](SettingsPanel& p) { p.edits().displayMode = 0; }, {{22, 0}, {23, 0}, {26, 255}}},
      {"uR/h: code 1", asIs, [](SettingsPanel& p) { p.edits().displayMode = 1; }, {{22, 1}, {23, 1}}},
      {"cps/Bq: code 23", asIs, [](SettingsPanel& p) { p.edits().displayMode = 3; }, {{22, 3}, {23, 23}}},
      {"efficiencies edited anyway", asIs, [](SettingsPanel& p) { p.edits().efficiencies.fill(0.5); }, {}},
      {"contrast bar moved", asIs, [](SettingsPanel& p) { p.edits().contrast = 40; }, {{27, 40}}},
      {"serial number", asIs, [](SettingsPanel& p) { p.edits().serial = "H2"; },
       {{1, 'H'}, {2, '2'}, {3, 0}, {4, 0}, {5, 0}, {6, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edit);
    // Each case gets a fresh panel, so no earlier update or pending state carries over.
    ModelPanel h(halden200Profile("1"));
    BlockBytes before = haldenBlock();
    c.block(before);
    EXPECT_EQ(bytesWrittenBy(h, before, c.apply), withAllEfficienciesOne(c.bytes, before));
  }
}

TEST(NimbrelPanel, LoadsTheByteFlagsBlock) {
  ModelPanel n(nimbrel200Profile("1"));
  BlockBytes b = nimbrelBlock();
  b[22] = 2;  // auto averaging: only 1 is on
  n.arrive(b);
  const SettingsPanel::Fields& f = n.panel.fields();
  EXPECT_EQ(f.serial, "N200123");
  EXPECT_EQ(f.caption, "Calibration Panel");
  EXPECT_EQ(n.module.serialText(), "N200123");
  EXPECT_EQ(n.module.applicationTitle(), "Nimbrel 200 #N200123");
  EXPECT_EQ(f.deadTime, "2.500E-04");
  EXPECT_TRUE(f.circularBuffer && f.american && f.datalogging);
  EXPECT_FALSE(f.autoAveraging);
  EXPECT_EQ(f.alarmLevel, 3600);
  EXPECT_EQ(f.contrast, 5);
  EXPECT_EQ(f.presetTime, 30);
  EXPECT_EQ(f.backlight, 20);
  EXPECT_EQ(f.sensitivity, 3600);
  // The host receives the block's sensitivity at load, not only at update.
  EXPECT_EQ(n.host.sensitivity, 3600);
  EXPECT_EQ(f.loggingInterval, 15);
  EXPECT_TRUE(f.calibrationEnabled);  // dead time and sensitivity need no confirmation
  EXPECT_TRUE(n.dialogs.texts.isEmpty());

  b[27] = 30;  // beyond the display's contrast: the bar stands at its end
  n.arrive(b);
  EXPECT_EQ(n.panel.fields().contrast, 7);
}

TEST(NimbrelPanel, UpdateWritesEachEditIntoItsByteAndTheFixedValues) {
  // Every Nimbrel update writes 100 to byte 21 and 1 to byte 24, whatever was edited. insert below
  // keeps a case's own entry for those bytes if it names one.
  const Bytes fixed = {{21, 100}, {24, 1}};
  struct Case {
    const char* edit;
    std::function<void(BlockBytes&)> block;
    std::function<void(SettingsPanel&)> apply;
    Bytes bytes;  // besides the fixed values
  };
  const auto asIs = [](BlockBytes&) {};
  // Multi-byte values go low byte first. Alarm 160000 = 0x027100 fills bytes 17 to 19, preset
  // 65534 = 0xFFFE fills 46 and 47, and sensitivity 1200 = 0x04B0 fills 49 and 50. Dead time
  // 3.2E-4 becomes 0x0C35 = 3125, its reciprocal. A circular-buffer byte of 5 loads as off, so any
  // update writes 0. Serial "N9" over "N200123" keeps 'N', puts '9' at byte 2 and zeroes bytes 3
  // to 7.
  const std::vector<Case> cases = {
      {"nothing", asIs, [](SettingsPanel&) {}, {}},
      {"circular buffer unticked", asIs, [](SettingsPanel& p) { p.edits().circularBuffer = false; }, {{16, 0}}},
      {"circular buffer byte 5 read as off", [](BlockBytes& b) { b[16] = 5; }, [](SettingsPanel&) {}, {{16, 0}}},
      {"metric, auto averaging and datalogging off",
       [](BlockBytes&) {},
       [](SettingsPanel& p) {
         p.edits().american = false;
         p.edits().autoAveraging = false;
         p.edits().datalogging = false;
       },
       {{22, 0}, {23, 0}, {25, 0}}},
      {"alarm level 160000", asIs, [](SettingsPanel& p) { p.edits().alarmLevel = 160000; },
       {{17, 0x00}, {18, 0x71}, {19, 0x02}}},
      {"contrast 7", asIs, [](SettingsPanel& p) { p.edits().contrast = 7; }, {{27, 7}}},
      {"dead time 3.2E-4", asIs, [](SettingsPanel& p) { p.edits().deadTime = "3.2E-4"; }, {{28, 0x35}, {29, 0x0C}}},
      {"preset 65534, backlight 30", asIs,
       [](SettingsPanel& p) {
         p.edits().presetTime = 65534;
         p.edits().backlight = 30;
       },
       {{46, 0xFE}, {47, 0xFF}, {48, 30}}},
      {"sensitivity 1200, interval 60", asIs,
       [](SettingsPanel& p) {
         p.edits().sensitivity = 1200;
         p.edits().loggingInterval = 60;
       },
       {{49, 0xB0}, {50, 0x04}, {51, 60}}},
      {"isotope position and efficiencies travel back as reported", [](BlockBytes& b) { b[26] = 200; },
       [](SettingsPanel& p) { p.edits().efficiencies.fill(0.5); }, {}},
      {"15-character serial number, whole", asIs, [](SettingsPanel& p) { p.edits().serial = "ABCDEFGHIJKLMNO"; },
       {{1, 'A'}, {2, 'B'}, {3, 'C'}, {4, 'D'}, {5, 'E'}, {6, 'F'}, {7, 'G'}, {8, 'H'}, {9, 'I'}, {10, 'J'},
        {11, 'K'}, {12, 'L'}, {13, 'M'}, {14, 'N'}, {15, 'O'}}},
      {"short serial number, zeros after it", asIs, [](SettingsPanel& p) { p.edits().serial = "N9"; },
       {{2, '9'}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edit);
    ModelPanel n(nimbrel200Profile("1"));
    BlockBytes before = nimbrelBlock();
    c.block(before);
    Bytes expected = c.bytes;
    expected.insert(fixed.begin(), fixed.end());
    EXPECT_EQ(bytesWrittenBy(n, before, c.apply), expected);
  }
  // A sensitivity edit reaches the host as soon as update runs, not at the next block.
  ModelPanel n(nimbrel200Profile("1"));
  n.arrive(nimbrelBlock());
  n.panel.edits().sensitivity = 1200;
  n.panel.update();
  EXPECT_EQ(n.host.sensitivity, 1200);  // the main window converts with it at once
}

TEST(NimbrelPanel, RefusedUpdateLeavesTheWholeBlock) {
  struct Case {
    const char* edit;
    QString serial;
    QString deadTime;
    QString message;
  };
  const std::vector<Case> cases = {
      // The block holds 15 characters; the 16th would land on the circular-buffer byte.
      {"16-character serial number", "ABCDEFGHIJKLMNOP", "2.500E-04",
       "Entered Serial Number exceeds 15 characters! Operatation canceled."},
      {"dead time not a number", "N200123", "fast",
       "Dead time must be between 1.526E-05 and 1 seconds (or zero to disable dead-time correction)"},
  };
  // A valid edit, the buffer turned off, rides along in each case. A refused update leaves the
  // whole block as loaded, queues nothing and gives exactly one message. The lower dead-time
  // limit, 1.526E-05, equals 1/65535.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edit);
    ModelPanel n(nimbrel200Profile("1"));
    n.arrive(nimbrelBlock());
    n.panel.edits().circularBuffer = false;
    n.panel.edits().serial = c.serial;
    n.panel.edits().deadTime = c.deadTime;
    n.panel.update();
    EXPECT_EQ(n.module.block(), nimbrelBlock());
    EXPECT_FALSE(n.module.pendingUpdate());
    EXPECT_EQ(n.dialogs.texts, QStringList{c.message});
  }
}

TEST(NimbrelPanel, CloseRefillsTheWholeSerialNumber) {
  ModelPanel n(nimbrel200Profile("1"));
  BlockBytes b = nimbrelBlock();
  // Bytes 1 to 15 get 'b' to 'p' ('a' + 1 to 'a' + 15), filling the whole field with no zero.
  // Close drops the "X" edit and reloads all 15 characters.
  for (std::size_t i = 1; i <= 15; ++i) b[i] = static_cast<std::uint8_t>('a' + i);
  n.arrive(b);
  n.panel.edits().serial = "X";
  n.panel.close();
  EXPECT_EQ(n.panel.fields().serial, "bcdefghijklmnop");
}

// The family part takes the serial number and the sensitivity from the byte-flags block and
// loads the panel from it.
TEST(NimbrelPanel, ArrivingBlockReachesThePanelThroughTheFamilyPart) {
  const modules::framework::Profile profile = nimbrel200Profile("1");
  module_testing::FakeHub hub;
  module_testing::FakeClock clock;
  module_testing::RecordingDialogs dialogs;
  modules::framework::Module module{profile, hub, clock, dialogs};
  // The family part is made from the profile but never set on the module. applyBlock is called by
  // hand once the block is in place, and from it come the serial, sensitivity, panel fields and
  // title.
  const auto part = profile.makeFamilyPart(module);
  auto& family = static_cast<DataLogging&>(*part);
  module.block() = nimbrelBlock();
  family.applyBlock();
  EXPECT_EQ(module.serialText(), "N200123");
  EXPECT_EQ(family.sensitivity(), 3600);
  EXPECT_EQ(family.settingsPanel().fields().serial, "N200123");
  EXPECT_EQ(family.settingsPanel().fields().contrast, 5);
  EXPECT_EQ(module.applicationTitle(), "Nimbrel 200 #N200123");
}
