// The Halden 4 window's chart, grid, alarm, preferences, About box and help, offscreen,
// driven by hub messages and the user's clicks; controls are found by their object names.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <limits>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "modules/countrate/ui/cal_panel.h"
#include "modules/framework/core/chart_series_view.h"
#include "modules/framework/ui/about_box.h"
#include "modules/framework/ui/module_assembly.h"
#include "modules/framework/ui/preferences_dialog.h"
#include "platform/widgets/meter120.h"
#include "platform/widgets/strip_chart.h"
#include "tests/modules/module_fakes.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace module_testing;
using namespace modules::framework;
using platform::widgets::Meter120;

namespace {


// Returns the preset answer whatever title it is asked with, so a test sets answer before
// triggering a save; left empty, the choice comes back with no path.
class FakeSaveDialog final : public SaveDialog {
 public:
  std::optional<fs::path> choose(const QString&) override { return answer; }
  std::optional<fs::path> answer;
};

// Records each file it is asked to open and reports success, so a test can check which help file
// would be shown without launching anything.
class FakeOpener final : public DocumentOpener {
 public:
  // Every call is kept in order, so repeated help requests show up as repeated entries.
  bool open(const fs::path& file) override {
    opened.push_back(file);
    return true;
  }
  std::vector<fs::path> opened;
};

// A Halden 4 window as the program builds it, with its preference file, data folder, help
// folders and dialogs in a folder of the test's own.
class Halden4Recording : public ::testing::Test {
 protected:
  // The default locale is fixed to US English so the numbers the controls show and parse do not
  // depend on the machine; TearDown puts the system locale back for later tests.
  void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
  void TearDown() override { QLocale::setDefault(QLocale::system()); }

  // Every path the module may read or write lies inside the test's own temporary folder, and the
  // save dialog and opener are the fixture's fakes, so no test touches real files or opens real
  // windows.
  ModuleServices services() {
    ModuleServices s;
    s.preferenceFile = preferenceFile;
    s.dataFolder = dir.path();
    s.helpFolders = {dir.path() / "program", dir.path() / "share"};
    s.saveDialog = &saveDialog;
    s.opener = &opener;
    return s;
  }
  // A new module, as at a program start: its preferences loaded, its window shown.
  ModuleAssembly& start() {
    // The old assembly is destroyed before the new one is built, so a second start() in a test
    // reads the preference file that the first window wrote when it closed.
    assembly.reset();
    assembly = std::make_unique<ModuleAssembly>(profile, modules::countrate::addCalPanel, hub, clock, dialogs, services());
    // Preferences are loaded before the window is shown, as at a program start, so the checks
    // after start() see the loaded values.
    assembly->loadPreferences();
    window().setCaption("Halden 4 #77 ");
    window().show();
    return *assembly;
  }

  // The failure message carries the object name, so a control that is missing or renamed is named
  // in the test output.
  template <typename W>
  W* find(const char* name) {
    W* w = window().findChild<W*>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  ModuleWindow& window() { return assembly->window(); }
  Module& module() { return assembly->module(); }
  // One second of data: the fake clock moves on by a second before each count message on channel
  // 0, so every message gets a later time than the last.
  void second(int c) {
    clock.time = clock.time.addSecs(1);
    module().takeMessage(0, countPayload(c + 1));
  }
  // isVisibleTo asks whether the widget would be visible together with the window, which holds
  // offscreen as well and tells a hidden control from a shown one.
  bool shown(const char* name) { return find<QWidget>(name)->isVisibleTo(&window()); }
  QString preferences() { return QString::fromLatin1(testing_support::fileBytes(preferenceFile)); }

  // Members are built in declaration order, so dir exists before preferenceFile is built from its
  // path. Being last, assembly is destroyed first, while the fakes it points to still exist.
  testing_support::TempDir dir;
  fs::path preferenceFile = dir.path() / "config" / "Halden4.ini";
  Profile profile = modules::countrate::halden4Profile("1.1.2.0");
  FakeHub hub;
  FakeClock clock;
  RecordingDialogs dialogs;
  FakeSaveDialog saveDialog;
  FakeOpener opener;
  std::unique_ptr<ModuleAssembly> assembly;
};

// The keys in the order they are written, with their values at a first start.
constexpr const char* kDefaults =
    "[Preferences]\r\nAveragingTime=9\r\nUnits=1\r\nAutoRange=1\r\nRange=0\r\nAlarm=0\r\nScaleMax=100\r\n"
    "AlarmUnits=0\r\nLatch=0\r\nScroll=0\r\nScrollWidth=2\r\nGridOpt1=0\r\nGridOpt2=1\r\nIntervalSec=60\r\n"
    "AutoSaveGridDatapoints=100\r\nAutoSaveChartMin=60\r\nWriteToGrid=1\r\nAutoSaveChart=0\r\nAutoSaveGrid=1\r\n"
    "AudibleAlarm=1\r\nShowGrid=1\r\nWindowState=0\r\n";

}  // namespace

// Only the folder is created and no file, so the module finds nothing to load and must show and
// write every default.
TEST_F(Halden4Recording, AFirstStartWithoutAPreferenceFileShowsEveryDefaultAndWritesEveryKey) {
  fs::create_directories(preferenceFile.parent_path());
  start();
  EXPECT_TRUE(find<QCheckBox>("chkAutoRange")->isChecked());
  EXPECT_EQ(find<QComboBox>("cmbRange")->currentText(), "x1");
  EXPECT_EQ(find<QLineEdit>("edtScaleMax")->text(), "100");
  // AveragingTime is stored as the combo index: index 9 reads "10", as index 29 reads "30" in the
  // next test.
  EXPECT_EQ(find<QComboBox>("cmbAveragingTime")->currentText(), "10");
  EXPECT_EQ(find<QComboBox>("cmbUnits")->currentText(), "cpm");
  EXPECT_FALSE(find<QCheckBox>("chkAlarm")->isChecked());
  EXPECT_EQ(find<QLineEdit>("edtAlarmVal")->text(), "100");
  EXPECT_EQ(find<QComboBox>("cmbAlarmUnits")->currentText(), "cps");
  EXPECT_FALSE(find<QCheckBox>("chkLatch")->isChecked());
  EXPECT_FALSE(find<QPushButton>("btbtnReset")->isEnabled());
  EXPECT_FALSE(find<QCheckBox>("chkScroll")->isChecked());
  EXPECT_EQ(find<QLineEdit>("edtScrollWidth")->text(), "2");
  EXPECT_TRUE(find<QCheckBox>("chkShowGrid")->isChecked());
  EXPECT_TRUE(shown("grdData"));
  EXPECT_TRUE(find<QAction>("ViewAll1")->isChecked());
  const RecordingSettings& s = assembly->settings();
  EXPECT_EQ(std::tie(s.GridOpt1, s.GridOpt2, s.IntervalSec, s.AutoSaveGridDatapoints, s.AutoSaveChartMin),
            std::make_tuple(0, 1, 60, 100, 60));
  EXPECT_EQ(std::tie(s.WriteToGrid, s.AutoSaveChart, s.AutoSaveGrid, s.AudibleAlarm),
            std::make_tuple(true, false, true, true));
  for (const char* name : {"SaveChart1", "SaveGrid1", "Preferences1", "About1", "ShowHelp1"})
    EXPECT_TRUE(find<QAction>(name)->isEnabled()) << name;

  // Closing the window is what writes the preference file; the byte comparison checks the key
  // order, the values and the line ends all at once, and no message may appear.
  window().close();
  EXPECT_EQ(testing_support::fileBytes(preferenceFile), kDefaults);
  EXPECT_TRUE(dialogs.texts.isEmpty());
}

// The file holds only a foreign section with LF line ends. After the save it is still there,
// rewritten with CRLF ends, ahead of [Preferences].
TEST_F(Halden4Recording, ASavedRunComesBackAsItWasWithTheAlarmThresholdInBothFields) {
  fs::create_directories(preferenceFile.parent_path());
  {
    std::ofstream(preferenceFile) << "[Other]\nKept=yes\n";
  }
  start();
  find<QCheckBox>("chkAutoRange")->setChecked(false);
  find<QComboBox>("cmbRange")->setCurrentIndex(3);  // x1K
  // 250 is typed into the scale field but 300 into the alarm field; the file below stores
  // ScaleMax=300, and on reload both fields show 300.
  find<QLineEdit>("edtScaleMax")->setText("250");
  find<QComboBox>("cmbAveragingTime")->setCurrentIndex(29);
  find<QComboBox>("cmbUnits")->setCurrentIndex(kMicroSvh);
  find<QCheckBox>("chkAlarm")->setChecked(true);
  find<QLineEdit>("edtAlarmVal")->setText("300");
  find<QComboBox>("cmbAlarmUnits")->setCurrentIndex(kMilliRh);
  find<QCheckBox>("chkLatch")->setChecked(true);
  find<QLineEdit>("edtScrollWidth")->setText("5");
  find<QCheckBox>("chkScroll")->setChecked(true);
  find<QCheckBox>("chkShowGrid")->setChecked(false);
  find<QAction>("Preferences1")->trigger();
  auto* prefs = window().findChild<QDialog*>("frmPrefs");
  ASSERT_NE(prefs, nullptr);
  prefs->findChild<QLineEdit*>("edtIntervalSec")->setText("2");
  // Choosing this radio button turns GridOpt2 from its default 1 into 100 in the written file.
  prefs->findChild<QRadioButton*>("rdoValue2Blank")->setChecked(true);
  prefs->findChild<QCheckBox*>("chkAudibleAlarm")->setChecked(false);
  QTest::mouseClick(prefs->findChild<QPushButton*>("btnPrefsOK"), Qt::LeftButton);
  // ViewChart1 is saved as WindowState=1; at a first start ViewAll1 is checked and writes 0.
  find<QAction>("ViewChart1")->trigger();
  window().close();
  // Units and AlarmUnits hold the index of the unit chosen in each combo, and Range holds 3, the
  // index of x1K.
  EXPECT_EQ(preferences(),
            "[Other]\r\nKept=yes\r\n[Preferences]\r\nAveragingTime=29\r\nUnits=4\r\nAutoRange=0\r\nRange=3\r\nAlarm=1\r\n"
            "ScaleMax=300\r\nAlarmUnits=3\r\nLatch=1\r\nScroll=1\r\nScrollWidth=5\r\nGridOpt1=0\r\nGridOpt2=100\r\n"
            "IntervalSec=2\r\nAutoSaveGridDatapoints=100\r\nAutoSaveChartMin=60\r\nWriteToGrid=1\r\nAutoSaveChart=0\r\n"
            "AutoSaveGrid=1\r\nAudibleAlarm=0\r\nShowGrid=0\r\nWindowState=1\r\n");

  // A second start reads the file just written, as a new program run would.
  start();
  EXPECT_FALSE(find<QCheckBox>("chkAutoRange")->isChecked());
  EXPECT_EQ(find<QComboBox>("cmbRange")->currentText(), "x1K");
  EXPECT_EQ(find<QLineEdit>("edtScaleMax")->text(), "300");
  EXPECT_EQ(find<QLineEdit>("edtAlarmVal")->text(), "300");
  EXPECT_EQ(find<Meter120>("mMeter1")->valueTo(), 300000);  // the manual scale of the saved range
  EXPECT_EQ(find<QComboBox>("cmbAveragingTime")->currentText(), "30");
  EXPECT_EQ(find<QComboBox>("cmbUnits")->currentText(), QString::fromUtf8("\xC2\xB5Sv/h"));
  EXPECT_TRUE(find<QCheckBox>("chkAlarm")->isChecked());
  EXPECT_EQ(find<QComboBox>("cmbAlarmUnits")->currentText(), "mR/h");
  EXPECT_TRUE(find<QCheckBox>("chkLatch")->isChecked());
  EXPECT_TRUE(find<QCheckBox>("chkScroll")->isChecked());
  EXPECT_EQ(find<QLineEdit>("edtScrollWidth")->text(), "5");
  EXPECT_FALSE(find<QCheckBox>("chkShowGrid")->isChecked());
  EXPECT_FALSE(shown("grdData"));
  EXPECT_FALSE(shown("btnClearGrid"));
  EXPECT_TRUE(find<QAction>("ViewChart1")->isChecked());
  EXPECT_EQ(assembly->settings().IntervalSec, 2);
  EXPECT_FALSE(assembly->settings().AudibleAlarm);
  // Scroll was ticked before the width was read: its first window is the design 2 minutes;
  // from the first count on, the loaded 5.
  auto axes = assembly->chart().axes();
  EXPECT_EQ(axes.timeTo - axes.timeFrom, 2 * 60 * 1000);
  // As in the other tests, the block on channel 1 comes before the counts on channel 0.
  module().takeMessage(1, halden4Block());
  second(3);
  axes = assembly->chart().axes();
  EXPECT_EQ(axes.timeTo - axes.timeFrom, 5 * 60 * 1000);
  EXPECT_TRUE(dialogs.texts.isEmpty()) << dialogs.texts.join("; ").toStdString();
}

// A file with LF line ends and only three keys; every key it lacks keeps its default.
TEST_F(Halden4Recording, AManualRangeStartsWithItsScaleWhateverTheScaleMaximumText) {
  fs::create_directories(preferenceFile.parent_path());
  std::ofstream(preferenceFile) << "[Preferences]\nAutoRange=0\nRange=2\nScaleMax=100\n";
  start();
  EXPECT_EQ(find<QComboBox>("cmbRange")->currentText(), "x100");
  // x100 with ScaleMax=100 gives 10000, while the run above with x1K gives 300000.
  EXPECT_EQ(find<Meter120>("mMeter1")->valueTo(), 10000);
  EXPECT_EQ(find<Meter120>("mMeter1")->valueFrom(), 0);
}

TEST_F(Halden4Recording, PreferencesDialogOkCancelAndAnEditThatIsNoInteger) {
  start();
  auto& settings = assembly->settings();
  find<QAction>("Preferences1")->trigger();
  auto* prefs = window().findChild<QDialog*>("frmPrefs");
  ASSERT_NE(prefs, nullptr);
  EXPECT_TRUE(prefs->isVisible());
  // The dialog is not modal, so the test goes on driving the window while it is open.
  EXPECT_FALSE(prefs->isModal());
  EXPECT_EQ(prefs->windowTitle(), "Vantor USB Preferences");
  auto* interval = prefs->findChild<QLineEdit*>("edtIntervalSec");
  auto* rows = prefs->findChild<QLineEdit*>("edtAutoSaveGridDatapoints");
  auto* minutes = prefs->findChild<QLineEdit*>("edtAutoSaveChartMin");
  EXPECT_EQ(interval->text(), "60");
  EXPECT_TRUE(prefs->findChild<QRadioButton*>("rdoValue1cps")->isChecked());
  EXPECT_TRUE(prefs->findChild<QRadioButton*>("rdoValue2cpm")->isChecked());

  // Cancel leaves every setting as it was; opening again replaces what was not taken.
  interval->setText("5");
  prefs->findChild<QCheckBox*>("chkAutoSaveChart")->setChecked(true);
  QTest::mouseClick(prefs->findChild<QPushButton*>("btnPrefsCancel"), Qt::LeftButton);
  EXPECT_FALSE(prefs->isVisible());
  EXPECT_EQ(settings.IntervalSec, 60);
  EXPECT_FALSE(settings.AutoSaveChart);
  // Text typed while the dialog is closed is replaced by the current setting when Preferences is
  // triggered again.
  interval->setText("7");
  find<QAction>("Preferences1")->trigger();
  EXPECT_EQ(interval->text(), "60");
  EXPECT_FALSE(prefs->findChild<QCheckBox*>("chkAutoSaveChart")->isChecked());

  // An edit that is no integer: named in the message, the dialog stays, what came before it
  // is taken.
  module().takeMessage(1, halden4Block());
  // Thirty one-second counts at the default 60-second interval leave the grid half way through an
  // interval.
  for (int i = 0; i < 30; ++i) second(1);
  EXPECT_EQ(assembly->grid().GridSeconds(), 30);
  // The fields are read in order: the interval before the bad field is taken, the minutes field
  // after it is not, and the grid's interval is not restarted.
  interval->setText("10");
  rows->setText("abc");
  minutes->setText("1");
  QTest::mouseClick(prefs->findChild<QPushButton*>("btnPrefsOK"), Qt::LeftButton);
  EXPECT_EQ(dialogs.texts, QStringList{"'abc' is not a valid integer value"});
  EXPECT_TRUE(prefs->isVisible());
  EXPECT_EQ(settings.IntervalSec, 10);
  EXPECT_EQ(settings.AutoSaveChartMin, 60);
  EXPECT_EQ(assembly->grid().GridSeconds(), 30);
  // With every field an integer the whole dialog is taken: the grid restarts its interval count,
  // and the total it holds so far is kept.
  rows->setText("4");
  QTest::mouseClick(prefs->findChild<QPushButton*>("btnPrefsOK"), Qt::LeftButton);
  EXPECT_FALSE(prefs->isVisible());
  EXPECT_EQ(settings.AutoSaveGridDatapoints, 4);
  EXPECT_EQ(settings.AutoSaveChartMin, 1);
  EXPECT_EQ(assembly->grid().GridSeconds(), 0);  // a full interval from here
  EXPECT_EQ(assembly->grid().gridTotal(), 30);   // with the counts so far
}

// A plain file stands where the config folder should be, so the preference file cannot be created.
// The window must still close and report the failure in exactly one message.
TEST_F(Halden4Recording, AWindowWhosePreferencesCannotBeWrittenSaysSoOnceAndCloses) {
  fs::create_directories(dir.path() / "config");
  std::ofstream(dir.path() / "config" / "not a folder") << "";
  preferenceFile = dir.path() / "config" / "not a folder" / "Halden4.ini";
  start();
  window().close();
  EXPECT_FALSE(window().isVisible());
  ASSERT_EQ(dialogs.texts.size(), 1);
  EXPECT_TRUE(dialogs.texts[0].startsWith("The preferences were not saved: ")) << dialogs.texts[0].toStdString();
  // The message gives the path with '/' separators.
  EXPECT_TRUE(dialogs.texts[0].contains("not a folder/Halden4.ini"));
}

TEST_F(Halden4Recording, AboutBoxAndHelp) {
  start();
  find<QAction>("About1")->trigger();
  auto* about = window().findChild<QDialog*>("frmAboutH4");
  ASSERT_NE(about, nullptr);
  EXPECT_TRUE(about->isVisible());
  EXPECT_FALSE(about->isModal());
  EXPECT_EQ(about->windowTitle(), "About Halden 4 Module");
  EXPECT_EQ(about->size(), QSize(467, 496));
  EXPECT_EQ(about->findChild<QLabel*>("lblProduct")->text(), "Vantor USB");
  EXPECT_EQ(about->findChild<QLabel*>("lblModule")->text(), "Halden 4 Module");
  EXPECT_EQ(about->findChild<QLabel*>("lblVersion")->text(), "Version 1.1.2.0");
  QTest::mouseClick(about->findChild<QPushButton*>("btnClose"), Qt::LeftButton);
  EXPECT_FALSE(about->isVisible());
  // An empty version gives an empty line, with no "Version " prefix.
  EXPECT_EQ(AboutBox::versionLine(""), "");

  // With no help file in either help folder the user gets a message and the opener is not called.
  // Once the file exists under "share", that path is handed to the opener.
  find<QAction>("ShowHelp1")->trigger();
  EXPECT_EQ(dialogs.texts, QStringList{"Unable to locate Help file!"});
  const fs::path help = dir.path() / "share" / "Help" / "Vantor USB.html";
  fs::create_directories(help.parent_path());
  std::ofstream(help) << "<html></html>";
  find<QAction>("ShowHelp1")->trigger();
  EXPECT_EQ(opener.opened, std::vector<fs::path>{help});
}

TEST_F(Halden4Recording, GridChartAndAlarmControls) {
  start();
  module().takeMessage(1, halden4Block("77", "1600"));
  // The interval is set directly to 1 second so that each of the three seconds below adds its own
  // grid row.
  assembly->settings().IntervalSec = 1;
  for (int i = 0; i < 3; ++i) second(2);
  auto* grdData = find<QTableView>("grdData");
  EXPECT_EQ(grdData->model()->rowCount(), 3);
  EXPECT_EQ(grdData->model()->headerData(1, Qt::Horizontal).toString(), "Counts");
  EXPECT_EQ(grdData->model()->index(2, 1).data().toString(), "2");
  EXPECT_EQ(grdData->columnWidth(0), 140);

  // Show Grid hides the grid and its button; Clear Grid asks first.
  find<QCheckBox>("chkShowGrid")->setChecked(false);
  EXPECT_FALSE(shown("grdData"));
  EXPECT_FALSE(shown("btnClearGrid"));
  find<QCheckBox>("chkShowGrid")->setChecked(true);
  // Clear Grid shows a confirmation titled "Warning!"; after it the grid holds one row, not zero.
  QTest::mouseClick(find<QPushButton>("btnClearGrid"), Qt::LeftButton);
  EXPECT_EQ(dialogs.titles.back(), "Warning!");
  EXPECT_EQ(grdData->model()->rowCount(), 1);

  // The chart shows the display unit's series; Save Chart writes what it holds.
  auto* chart = find<platform::widgets::StripChart>("Chart1");
  EXPECT_EQ(chart->axes().valueTitle, "cpm");
  saveDialog.answer = dir.path() / "saved.txt";
  // The fake dialog returns saved.txt, so Save Chart writes there without a real file dialog.
  find<QAction>("SaveChart1")->trigger();
  const std::string saved = testing_support::fileBytes(dir.path() / "saved.txt");
  // Counting line breaks checks how many lines were written without depending on how each line is
  // formatted.
  EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 4);
  // Clear Chart asks with the title "Warning", without the exclamation mark of the grid's
  // question, and then empties the chart's points.
  QTest::mouseClick(find<QPushButton>("btnClearChart"), Qt::LeftButton);
  EXPECT_EQ(dialogs.titles.back(), "Warning");
  EXPECT_EQ(assembly->chart().points().size(), 0);

  // Typed thresholds are whole numbers; a raised, latched alarm turns the bevel red until Reset.
  auto* threshold = find<QLineEdit>("edtAlarmVal");
  threshold->clear();
  // The edit rejects each character that is not a digit, so typing "1x.5" leaves "15".
  QTest::keyClicks(threshold, "1x.5");
  EXPECT_EQ(threshold->text(), "15");
  find<QComboBox>("cmbAlarmUnits")->setCurrentIndex(kCps);
  find<QCheckBox>("chkLatch")->setChecked(true);
  find<QCheckBox>("chkAlarm")->setChecked(true);
  auto* meter = find<Meter120>("mMeter1");
  second(200);  // 20.6 cps averaged over 10 s
  EXPECT_EQ(meter->innerBevelColour(), QColor(255, 0, 0));
  EXPECT_TRUE(find<QPushButton>("btbtnReset")->isEnabled());
  // A count of zero would end the alarm, but with Latch ticked the bevel stays red until Reset is
  // clicked.
  second(0);
  EXPECT_EQ(meter->innerBevelColour(), QColor(255, 0, 0));
  QTest::mouseClick(find<QPushButton>("btbtnReset"), Qt::LeftButton);
  // Reset brings back the bevel's normal colour and disables itself until the next alarm.
  EXPECT_EQ(meter->innerBevelColour(), QColor(255, 251, 240));
  EXPECT_FALSE(find<QPushButton>("btbtnReset")->isEnabled());
}

// The chart widget is used alone and never shown; render() paints it into an image whose pixels
// are checked.
TEST(StripChart, DrawsThePointsOfItsWindowInRed) {
  modules::framework::ChartPoints points;
  // A minute of zeros with one spike to 10 at second 30.
  for (int s = 0; s < 60; ++s) points.add((1000 + s) * 1000LL, {s == 30 ? 10.0 : 0.0, 0, 0, 0, 0, 0, 0});
  const ChartSeriesView series(points, SeriesCPM);
  platform::widgets::StripChart chart;
  chart.resize(600, 300);
  chart.setSeries(&series);
  platform::StripChartAxes axes;
  axes.timeFrom = 1000'000;
  axes.timeTo = 1059'000;
  axes.valueTo = 10;
  axes.valueTitle = "cpm";
  chart.setAxes(axes);
  QImage image(chart.size(), QImage::Format_RGB32);
  chart.render(&image);
  const QRect plot = chart.plotRect();
  auto redIn = [&](int x0, int x1, int y0, int y1) {
    for (int x = x0; x <= x1; ++x)
      for (int y = y0; y <= y1; ++y)
        if (image.pixelColor(x, y) == QColor(255, 0, 0)) return true;
    return false;
  };
  // Sixty points spread over the plot's width less 3 pixels. For a plot 503 pixels wide starting
  // at x 40, second 30 lands at 40 + 1 + 15000/59 = 40 + 1 + 254 = 295.
  const int spikeX = plot.left() + 1 + 30 * (plot.width() - 3) / 59;
  // valueTo equals the spike's value of 10, so the spike reaches the first rows inside the top of
  // the frame.
  EXPECT_TRUE(redIn(spikeX - 2, spikeX + 2, plot.top() + 1, plot.top() + 3));  // the spike reaches the top
  // Left of the spike the upper half of the plot has no red, so no zero point is drawn above the
  // baseline.
  EXPECT_FALSE(redIn(plot.left() + 1, spikeX - 10, plot.top() + 1, plot.center().y()));
  // The zeros are drawn just above the bottom edge of the frame, not on it.
  EXPECT_TRUE(redIn(plot.left() + 1, spikeX - 10, plot.bottom() - 2, plot.bottom() - 1));  // the zeros, inside the frame
}

TEST(StripChart, TheLineBreaksWhereThereIsNoValue) {
  modules::framework::ChartPoints points;
  // A minute at 5 with no value (NaN) from second 20 to 39.
  const double none = std::numeric_limits<double>::quiet_NaN();
  // Seconds 20 to 39 are NaN, so 19 is the last value drawn before the gap and 40 the first after
  // it.
  for (int s = 0; s < 60; ++s) points.add((1000 + s) * 1000LL, {s >= 20 && s < 40 ? none : 5.0, 0, 0, 0, 0, 0, 0});
  const ChartSeriesView series(points, SeriesCPM);
  platform::widgets::StripChart chart;
  chart.resize(600, 300);
  chart.setSeries(&series);
  platform::StripChartAxes axes;
  axes.timeFrom = 1000'000;
  axes.timeTo = 1059'000;
  axes.valueTo = 10;
  chart.setAxes(axes);
  QImage image(chart.size(), QImage::Format_RGB32);
  chart.render(&image);
  const QRect plot = chart.plotRect();
  // The same mapping from second to x as the spike test uses.
  auto xOf = [&](int second) { return plot.left() + 1 + second * (plot.width() - 3) / 59; };
  auto redIn = [&](int x0, int x1) {
    for (int x = x0; x <= x1; ++x)
      for (int y = plot.top() + 1; y < plot.bottom(); ++y)
        if (image.pixelColor(x, y) == QColor(255, 0, 0)) return true;
    return false;
  };
  EXPECT_TRUE(redIn(xOf(5), xOf(15)));
  // The range stays 3 pixels inside seconds 19 and 40, so the line ends at those two points do not
  // count as red inside the gap.
  EXPECT_FALSE(redIn(xOf(19) + 3, xOf(40) - 3));
  EXPECT_TRUE(redIn(xOf(45), xOf(55)));
}
