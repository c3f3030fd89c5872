// The Zephor module's data path without widgets: counts to rates by the sensitivity, the
// readout and the display echo, "EXIT", the commands it addresses, its preference keys.

#include <QLocale>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cmath>

#include "modules/datalog/core/block_layout.h"
#include "modules/datalog/core/data_logging.h"
#include "modules/datalog/core/profiles.h"
#include "modules/framework/core/alarm.h"
#include "modules/framework/core/chart_recorder.h"
#include "modules/framework/core/grid_recorder.h"
#include "modules/framework/core/preference_keys.h"
#include "modules/framework/core/recording_settings.h"
#include "modules/framework/core/save_dialog.h"
#include "tests/datalog/panel_fixture.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"
#include "tests/modules/module_fakes.h"

using namespace modules::framework;
using modules::datalog::BlockBytes;
using modules::datalog::DataLogging;
using modules::datalog::Readout;
using module_testing::countPayload;

namespace {

// The panel tests' Zephor block, with its sensitivity and serial number.
BlockBytes zephorBlock(std::uint16_t sensitivity = 3600, const std::string& serial = "201234") {
  BlockBytes b = datalog_testing::zephorBlock();
  modules::datalog::PackedSettings s = modules::datalog::decodePacked(b);
  s.serial = serial;
  s.sensitivity = sensitivity;
  modules::datalog::encodePacked(s, b);
  return b;
}

std::vector<std::uint8_t> text(const std::string& t) {
  std::vector<std::uint8_t> p(t.begin(), t.end());
  p.push_back(0);
  return p;
}

class Zephor : public ::testing::Test {
 protected:
  Zephor() {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    clock.sentSoFar = [this] { return hub.sent.size(); };
    module.setFamilyPart(familyPart.get());
    module.attach(Stage::Grid, grid);
    module.attach(Stage::Alarm, alarm);
    settings.IntervalSec = 1;
    settings.AutoSaveGrid = false;
    settings.GridOpt1 = kMilliRh;
    settings.GridOpt2 = kCpm;
  }
  ~Zephor() override { QLocale::setDefault(QLocale::system()); }

  DataLogging& zephor() { return static_cast<DataLogging&>(*familyPart); }
  std::int64_t block(const BlockBytes& b) { return module.takeMessage(1, b); }
  std::int64_t count(std::uint32_t c) { return module.takeMessage(0, countPayload(c + 1)); }
  std::int64_t display(const std::string& t) { return module.takeMessage(3, text(t)); }
  GridRow lastRow() const { return grid.cells(grid.gridRowCount() - 1); }

  Profile profile = modules::datalog::zephorProfile("1.0.0.0");
  module_testing::FakeHub hub;
  module_testing::FakeClock clock;
  module_testing::RecordingDialogs dialogs;
  Module module{profile, hub, clock, dialogs};
  std::unique_ptr<ModelFamilyPart> familyPart = profile.makeFamilyPart(module);
  RecordingSettings settings;
  GridRecorder grid{module, settings};
  Alarm alarm{module, settings};
};

TEST_F(Zephor, RatesFromTheSensitivityAndTheReadoutInEachUnit) {
  block(zephorBlock(3600));
  EXPECT_EQ(module.serialText(), "201234");
  EXPECT_EQ(module.applicationTitle(), "Zephor #201234");
  for (int i = 0; i < 10; ++i) EXPECT_EQ(count(60), 1);
  const Rates& r = module.rates();
  EXPECT_DOUBLE_EQ(r.RateCps, 60);
  EXPECT_DOUBLE_EQ(r.RateCpm, 3600);
  EXPECT_DOUBLE_EQ(r.RateMRh, 1);
  EXPECT_DOUBLE_EQ(r.RateURh, 1000);
  EXPECT_DOUBLE_EQ(r.RateUSvh, 10);
  EXPECT_EQ(lastRow()[2], "1.0 mR/h");
  EXPECT_EQ(lastRow()[3], "3,600.0 cpm");

  const std::pair<int, const char*> readouts[] = {
      {kCpm, "3,600"}, {kMilliRh, "1.00"}, {kCps, "60"}, {kMicroRh, "1,000"}, {kMicroSvh, "10.00"}};
  for (const auto& [unit, shown] : readouts) {
    module.setDisplayUnit(unit);
    count(60);
    EXPECT_EQ(zephor().readout().text(), shown) << unit;
  }
  // The count is not what the hidden edit holds in these modules.
  EXPECT_TRUE(module.countText().isEmpty());
}

// The hub sends count + 1 in four bytes: a second of more than 65534 counts arrives whole.
TEST_F(Zephor, CountsAboveSixteenBitsArriveWhole) {
  block(zephorBlock(3600));
  module.setAveragingIndex(0);
  for (std::uint32_t c : {65535u, 65536u, 200000u}) {
    count(c);
    EXPECT_DOUBLE_EQ(module.rates().RateCps, c) << c;
  }
}

// No sensitivity: counts, cps and cpm go on being recorded, no dose rate is made up, and the
// user is told once, without waiting.
TEST_F(Zephor, ASensitivityOfZeroRecordsCountsWithoutADoseRateAndSaysSoOnce) {
  module.setDisplayUnit(kMilliRh);
  block(zephorBlock(0));
  block(zephorBlock(0));
  module.setAveragingIndex(0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(count(60), 1);
  ASSERT_EQ(grid.gridRowCount(), 1 + 3);  // the headings and a row a second
  EXPECT_TRUE(lastRow()[2].isEmpty());
  EXPECT_EQ(lastRow()[3], "3,600.0 cpm");
  EXPECT_TRUE(std::isnan(module.rates().RateMRh));
  EXPECT_TRUE(zephor().readout().text().isEmpty());
  ASSERT_EQ(dialogs.notices.size(), 1);
  EXPECT_TRUE(dialogs.notices[0].contains("no sensitivity"));

  // A sensitivity set later brings the dose rate back at once.
  block(zephorBlock(3600));
  count(60);
  EXPECT_EQ(lastRow()[2], "1.0 mR/h");
  EXPECT_EQ(zephor().readout().text(), "1.00");
}

// A threshold that is no number raises no alarm and stops nothing.
TEST_F(Zephor, AThresholdThatIsNoNumberStopsNeitherReadoutNorRecording) {
  block(zephorBlock(3600));
  module.setDisplayUnit(kCpm);
  alarm.setAlarmEnabled(true);
  alarm.setAlarmUnit(kCps);
  alarm.setThreshold("abc");
  module.setAveragingIndex(0);
  count(10);
  count(20);
  EXPECT_EQ(zephor().readout().text(), "1,200");
  EXPECT_EQ(grid.gridRowCount(), 1 + 2);  // the headings and a row a second
  EXPECT_FALSE(alarm.alarmActive());
}

// Display messages: with the echo the readout shows the instrument's own value and unit; the
// hidden edit takes both; malformed ones leave everything as it was.
TEST_F(Zephor, DisplayEchoAndTheReadoutOfTheModulesOwnRate) {
  Readout& readout = zephor().readout();
  readout.setEcho(true);
  EXPECT_TRUE(readout.text().isEmpty());  // before any display message
  display("DISP1500_mR/h");  // also before any block
  EXPECT_EQ(readout.text(), "1.50");
  EXPECT_EQ(readout.echoUnits(), "mR/h");
  EXPECT_EQ(module.countText(), "1.50 mR/h");
  for (const char* bad : {"DISP12x_cpm", "DISP1500", "DISPabc_cps"}) {
    display(bad);
    EXPECT_EQ(readout.text(), "1.50") << bad;
    EXPECT_EQ(module.countText(), "1.50 mR/h") << bad;
  }
  display("DISP5_Bq C-14");
  EXPECT_EQ(readout.text(), "0.05");
  EXPECT_EQ(readout.echoUnits(), "Bq C-14");

  // Echo off: the module's own rate, by its seconds; a display message does not change it.
  block(zephorBlock(3600));
  module.setDisplayUnit(kCpm);
  readout.setEcho(false);
  module.setAveragingIndex(0);
  count(100);
  EXPECT_EQ(readout.text(), "6,000");
  display("DISP12345_cpm");
  EXPECT_EQ(readout.text(), "6,000");
  EXPECT_EQ(readout.echoUnits(), "cpm");
  readout.setEcho(true);
  EXPECT_EQ(readout.text(), "12,345");
}

// The other programs' display echo and sensitivity rules.
TEST(DataLoggingVariants, DisplayEchoRowsAndASensitivityOfZero) {
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  struct Case {
    Profile profile;
    const char* cps;  // DISP250_cps
    const char* bq;   // DISP5_Bq C-14
    double mRhAtZeroSensitivity;  // 60 counts a second
  };
  const Case cases[] = {
      {modules::datalog::zephorProfile("1"), "2.50", "0.05", NAN},
      {modules::datalog::halden1000ecProfile("1"), "2.50", "5", NAN},
      {modules::datalog::halden200Profile("1"), "2.50", "5", NAN},
      {modules::datalog::nimbrel200Profile("1"), "250", "5", 3600},
  };
  for (const Case& c : cases) {
    module_testing::FakeHub hub;
    module_testing::FakeClock clock;
    module_testing::RecordingDialogs dialogs;
    Module module{c.profile, hub, clock, dialogs};
    auto part = c.profile.makeFamilyPart(module);
    module.setFamilyPart(part.get());
    auto& family = static_cast<DataLogging&>(*part);
    family.readout().setEcho(true);
    module.takeMessage(3, text("DISP250_cps"));
    EXPECT_EQ(family.readout().text(), c.cps) << c.profile.programName;
    module.takeMessage(3, text("DISP5_Bq C-14"));
    EXPECT_EQ(family.readout().text(), c.bq) << c.profile.programName;
    module.takeMessage(3, text("DISP1500_mR/h"));
    EXPECT_EQ(family.readout().text(), "1.50") << c.profile.programName;

    module.takeMessage(1, zephorBlock(0));
    module.setAveragingIndex(0);
    module.takeMessage(0, countPayload(61));
    if (std::isnan(c.mRhAtZeroSensitivity)) {
      EXPECT_TRUE(std::isnan(module.rates().RateMRh)) << c.profile.programName;
      EXPECT_EQ(dialogs.notices.size(), 1) << c.profile.programName;
    } else {
      EXPECT_DOUBLE_EQ(module.rates().RateMRh, c.mRhAtZeroSensitivity) << c.profile.programName;
      EXPECT_TRUE(dialogs.notices.isEmpty()) << c.profile.programName;
    }
    module.setFamilyPart(nullptr);
  }
  QLocale::setDefault(QLocale::system());
}

TEST_F(Zephor, ExitEndsTheModuleAndNearMissesDoNot) {
  QSignalSpy quits(&module, &Module::quitRequested);
  for (const char* t : {"exit", "EXIT ", "EXITS", "XEXIT", "Exit"}) display(t);
  EXPECT_EQ(quits.count(), 0);
  display("EXIT");
  EXPECT_EQ(quits.count(), 1);
  EXPECT_TRUE(dialogs.texts.isEmpty());
}

// Commands name the instrument by the serial number of the last block.
TEST_F(Zephor, CommandsAddressTheInstrumentOfTheLastBlock) {
  zephor().synchronizeClock();  // before any block: an empty serial number
  block(zephorBlock(3600, "201234"));
  clock.time = QDateTime(QDate(2027, 1, 2), QTime(9, 7, 5));
  zephor().synchronizeClock();
  zephor().refreshFeature();
  const std::size_t before = hub.sent.size();
  zephor().showPanel();
  ASSERT_GE(hub.sent.size(), 3u);
  EXPECT_TRUE(hub.sent[0].isText("XYTimeZ24 01 31 23 59 58"));
  EXPECT_TRUE(hub.sent[1].isText("X201234YTimeZ27 01 02 09 07 05"));
  EXPECT_TRUE(hub.sent[2].isText("X201234YRefreshFeature"));
  EXPECT_EQ(hub.sent.size() - before, 2u);
  EXPECT_EQ(hub.count("X201234YRefreshFeature"), 3u);
}

// A block cut short is refused with the family's error number; nothing of it is taken.
TEST_F(Zephor, AShortBlockIsRefusedWithItsNumber) {
  block(zephorBlock(3600));
  const BlockBytes b = zephorBlock(1200, "999999");
  EXPECT_EQ(module.takeMessage(1, std::span(b).first(64)), 0);
  ASSERT_EQ(dialogs.texts.size(), 1);
  EXPECT_EQ(dialogs.texts[0], "HandleCopyDataArray error 200");
  EXPECT_EQ(zephor().sensitivity(), 3600);
}

// The preference file: "Echo" right after "Units"; no meter keys; "ScaleMax" once, the threshold.
TEST_F(Zephor, PreferenceKeys) {
  RecordingSettings s;
  ChartRecorder chart{module, s};
  Preferences p = frameworkPreferences({module, nullptr, alarm, chart, grid, s, [] { return 0; }, [](int) {}});
  familyPart->adjustPreferences(p);
  std::vector<std::string> loads, saves;
  for (const auto& l : p.loads) loads.push_back(l.key);
  for (const auto& k : p.saves) saves.push_back(k.key);
  const std::vector<std::string> firstLoads(loads.begin(), loads.begin() + 4);
  EXPECT_EQ(firstLoads, (std::vector<std::string>{"AveragingTime", "Units", "Echo", "Alarm"}));
  const std::vector<std::string> firstSaves(saves.begin(), saves.begin() + 5);
  EXPECT_EQ(firstSaves, (std::vector<std::string>{"AveragingTime", "Units", "Echo", "Alarm", "ScaleMax"}));
  for (const auto* keys : {&loads, &saves}) {
    EXPECT_EQ(std::count(keys->begin(), keys->end(), "ScaleMax"), 1);
    EXPECT_EQ(std::count(keys->begin(), keys->end(), "AutoRange"), 0);
    EXPECT_EQ(std::count(keys->begin(), keys->end(), "Range"), 0);
  }

  IniFile file;
  file.setValue(kPreferencesSection, "Echo", QStringLiteral("1"));
  p.load(file);
  EXPECT_TRUE(zephor().readout().echo());
}

}  // namespace

namespace {

// The hub writes `dump` into the data folder while it handles "GetMem", and answers `answer`.
class ZephorMemory : public Zephor {
 protected:
  ZephorMemory() {
    zephor().setDataFolder(dir.path());
    block(zephorBlock(3600, "201234"));
    hub.onMessage = [this](const module_testing::Sent& s) {
      if (s.isText("X201234YGetMem")) testing_support::writeFile(dir.path() / "MemDump.txt", dump);
    };
  }
  modules::datalog::MemoryRetrieval& retrieval() { return zephor().memoryRetrieval(); }

  testing_support::TempDir dir;
  std::string dump = "          \t     \tTotal   \r\n2024/01/31\t12:05\tPower On\r\n";
};

class FixedSaveDialog final : public SaveDialog {
 public:
  explicit FixedSaveDialog(std::optional<std::filesystem::path> f) : file(std::move(f)) {}
  std::optional<std::filesystem::path> choose(const QString&) override { return file; }
  std::optional<std::filesystem::path> file;
};

TEST_F(ZephorMemory, RetrievalShowsTheDumpThenAsksForFreshSettings) {
  hub.answer = modules::datalog::kDumpComplete;
  const std::size_t before = hub.sent.size();
  retrieval().retrieve();
  ASSERT_EQ(hub.sent.size() - before, 2u);
  EXPECT_TRUE(hub.sent[before].isText("X201234YGetMem"));
  EXPECT_TRUE(hub.sent[before + 1].isText("X201234YRefreshFeature"));
  ASSERT_FALSE(clock.pauses.empty());
  EXPECT_EQ(clock.pauses.back().first, std::chrono::seconds(1));
  EXPECT_EQ(clock.pauses.back().second, before + 1);  // after the download, before the refresh
  EXPECT_EQ(retrieval().text(), "          \t     \tTotal   \n2024/01/31\t12:05\tPower On");
  EXPECT_EQ(dialogs.texts, QStringList{QString::fromStdString(zephor().variant().retrievalQuestion)});

  // A second retrieval shows only the second dump; saving writes it back byte for byte.
  dump = "          \t     \tTotal   \r\n";
  retrieval().retrieve();
  EXPECT_EQ(retrieval().text(), "          \t     \tTotal   ");
  FixedSaveDialog save(dir.path() / "copy.txt");
  retrieval().saveAs(retrieval().text(), save);
  EXPECT_EQ(testing_support::fileBytes(dir.path() / "copy.txt"), dump);
  FixedSaveDialog unwritable(dir.path() / "no such folder" / "copy.txt");
  retrieval().saveAs(retrieval().text(), unwritable);
  EXPECT_TRUE(dialogs.texts.back().startsWith("The memory data was not saved"));
}

TEST_F(ZephorMemory, RefusedWhileThePanelIsOpenAndOnNo) {
  zephor().settingsPanel().show();
  std::size_t before = hub.sent.size();
  retrieval().retrieve();
  EXPECT_EQ(hub.sent.size(), before);
  EXPECT_EQ(dialogs.texts.back(),
            "Cannot retreive data while the Calibration Panel is open. Please close the Calibration Panel and try again.");
  zephor().settingsPanel().close();
  dialogs.answer = false;
  retrieval().retrieve();
  EXPECT_EQ(hub.sent.size(), before);
  EXPECT_TRUE(retrieval().text().isEmpty());
}

// What the hub answered decides what the user is told.
TEST_F(ZephorMemory, AnIncompleteDumpIsShownAndSaidAndNoDownloadShowsNoStaleDump) {
  hub.answer = modules::datalog::kDumpIncomplete;
  retrieval().retrieve();
  EXPECT_FALSE(retrieval().text().isEmpty());
  EXPECT_TRUE(dialogs.texts.back().contains("incomplete"));
  EXPECT_EQ(hub.count("X201234YRefreshFeature"), 1u);

  hub.answer = modules::datalog::kNoDownload;
  dump = "something else\r\n";
  retrieval().retrieve();
  EXPECT_NE(retrieval().text(), "something else");
  EXPECT_TRUE(dialogs.texts.back().startsWith("No memory was retrieved"));
  EXPECT_EQ(hub.count("X201234YRefreshFeature"), 1u);

  // Without a hub nothing is downloaded: the window shows what an earlier retrieval left.
  hub.present = false;
  retrieval().retrieve();
  EXPECT_EQ(retrieval().text(), "something else");
}

}  // namespace
