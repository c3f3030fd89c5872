// Chart, grid, their files and autosaves, and the alarm, driven by count messages on a
// Halden 4 module without widgets.

#include <gtest/gtest.h>

#include <QLocale>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "modules/framework/core/alarm.h"
#include "modules/framework/core/alarm_sound.h"
#include "modules/framework/core/chart_recorder.h"
#include "modules/framework/core/grid_recorder.h"
#include "modules/framework/core/meter_panel.h"
#include "modules/framework/core/record_files.h"
#include "modules/framework/core/save_dialog.h"
#include "tests/modules/module_fakes.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace module_testing;
using namespace modules::framework;

namespace {

// Expected file contents are kept under the test data folder.
std::string expected(const char* name) { return testing_support::fileBytes(fs::path(VANTOR_TEST_DATA_DIR) / "modules" / name); }

// Counts '\n' bytes, so a file that ends with a newline has as many lines as this returns.
std::size_t lines(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

// Counts plays so that tests can see when the alarm sounded.
class FakeSound final : public AlarmSound {
 public:
  void play() override { ++plays; }
  int plays = 0;
};

// Records each proposed name and returns answer. A nullopt answer acts as Cancel.
class FakeSaveDialog final : public SaveDialog {
 public:
  std::optional<fs::path> choose(const QString& proposed) override {
    proposals << proposed;
    return answer;
  }
  QStringList proposals;
  std::optional<fs::path> answer;
};

// A Halden 4 module with its recorders and alarm, a calibration factor of 16 and N = 10,
// one second of clock time per count, saving into a folder of its own.
class Recording : public ::testing::Test, public Halden4Module {
 protected:
  // The default QLocale is process-wide, so it is fixed to US English here to make numbers and
  // times in files match the expected bytes, and the destructor puts the system locale back.
  Recording() {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    module.attach(Stage::Grid, grid);
    module.attach(Stage::Chart, chart);
    module.attach(Stage::Alarm, alarm);
    grid.setDataFolder(folder);
    chart.setDataFolder(folder);
    alarm.setSound(&sound);
    // Serial 77 with a calibration factor text of "1600", which is 16 cps per mR/h.
    block(halden4Block("77", "1600"));
  }
  ~Recording() override { QLocale::setDefault(QLocale::system()); }

  // The clock moves on before each count, so points, rows and automatic file names each get their
  // own second.
  void second(int c) {
    clock.time = clock.time.addSecs(1);
    count(c);
  }
  void seconds(int n, int c) {
    for (int i = 0; i < n; ++i) second(c);
  }
  // Row 0 holds the headings, so the last row is gridRowCount() - 1.
  GridRow lastRow() const { return grid.cells(grid.gridRowCount() - 1); }

  testing_support::TempDir dir;
  // Initialised from dir, which is declared first, so the folder exists before it is used.
  fs::path folder = dir.path();
  RecordingSettings settings;
  GridRecorder grid{module, settings};
  ChartRecorder chart{module, settings};
  Alarm alarm{module, settings};
  FakeSound sound;
};

}  // namespace

// generalNumber rounds to 15 significant figures, drops trailing zeros and switches to exponent
// form below 1E-5 and from 1E15 up, writing "E" with no plus sign or leading zeros.
TEST(GeneralNumber, FifteenFiguresNoTrailingZerosExponentOutsideTheFixedRange) {
  struct Case {
    double v;
    const char* text;
  };
  const Case cases[] = {
      {0, "0"},
      {12, "12"},
      {0.625, "0.625"},
      {6.25, "6.25"},
      {0.3 * 60, "18"},  // 17.999999999999996 rounds to 15 figures
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3 * 100, "66.6666666666667"},
      {0.00001, "0.00001"},
      {0.000001, "1E-6"},
      {0.0000015, "1.5E-6"},
      {999999999999999, "999999999999999"},
      {1e15, "1E15"},
      {123456789012345678.0, "1.23456789012346E17"},
      {-0.25, "-0.25"},
      {65535, "65535"},
  };
  for (const auto& c : cases) EXPECT_EQ(generalNumber(c.v), c.text) << c.text;
  // The second argument replaces the decimal point.
  EXPECT_EQ(generalNumber(6.25, ','), "6,25");
}

TEST(RecordFiles, AutomaticNamesAndTheLocalesSeparators) {
  // The name is the prefix followed by the date as four, two and two digits joined with '_' and
  // the time as three two-digit fields joined with '.', then ".txt".
  EXPECT_EQ(automaticName("Grid ", QDateTime(QDate(2013, 5, 17), QTime(14, 3, 59))), "Grid 2013_05_17 14.03.59.txt");
  const FileLocale german = FileLocale::of(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(german.dateSeparator, '.');
  EXPECT_EQ(german.decimalPoint, ',');
  const FileLocale us = FileLocale::of(QLocale(QLocale::English, QLocale::UnitedStates));
  EXPECT_EQ(std::string({us.dateSeparator, us.timeSeparator, us.decimalPoint}), "/:.");
  // A locale whose short date has no usual separator keeps "/".
  EXPECT_EQ(FileLocale::of(QLocale::c()).dateSeparator, '/');
}

// Rows are written every IntervalSec seconds, and an interval of zero or below writes one every
// second. An interval of 3 over 7 seconds writes rows at seconds 3 and 6, leaving the seventh
// pending.
TEST_F(Recording, GridRowsAtTheIntervalIncludingZeroAndBelow) {
  struct Case {
    int interval;
    int seconds;
    std::vector<int> rowSeconds;  // the processed second (1-based) each row was written in
  };
  const Case cases[] = {{60, 180, {60, 120, 180}}, {0, 3, {1, 2, 3}}, {-5, 2, {1, 2}}, {3, 7, {3, 6}}};
  for (const auto& c : cases) {
    settings.AutoSaveGrid = false;
    settings.IntervalSec = c.interval;
    // Restarts the interval count, so each case starts a fresh interval.
    grid.restartInterval();
    std::vector<int> written;
    int rowsBefore = grid.gridRowCount();
    // An empty grid still has an empty row 1, which the first write fills instead of adding a row,
    // so both growth and filling count as a written row.
    bool firstRow = grid.cells(1)[0].isEmpty();
    for (int s = 1; s <= c.seconds; ++s) {
      second(1);
      if (grid.gridRowCount() > rowsBefore || (firstRow && !grid.cells(1)[0].isEmpty())) written.push_back(s);
      rowsBefore = grid.gridRowCount();
      firstRow = grid.cells(1)[0].isEmpty();
    }
    EXPECT_EQ(written, c.rowSeconds) << c.interval;
    // Each row's counts cover its whole interval.
    EXPECT_EQ(lastRow()[1], QString::number(std::max(c.interval, 1))) << c.interval;
    grid.clearGrid();
  }
}

// After ten seconds of 10 counts the ten-second average is 10 cps or 600 cpm. At 16 cps per mR/h
// that is 0.625 mR/h, shown as "0.6", 625 uR/h and 6.25 uSv/h, shown as "6.3". Unknown codes leave
// the column empty.
TEST_F(Recording, GridValueColumnsAndTheHeadings) {
  settings.IntervalSec = 1;
  settings.AutoSaveGrid = false;
  struct Case {
    int code;
    const char* text;
  };
  // 10 counts a second for 10 seconds, then one more row: 10 cps, cal factor 16.
  seconds(10, 10);
  const Case cases[] = {{0, "10.0 cps"},  {1, "600.0 cpm"},     {2, "625.0 \xC2\xB5R/h"}, {3, "0.6 mR/h"},
                        {4, "6.3 \xC2\xB5Sv/h"}, {100, ""}, {7, ""}, {-1, ""}};
  for (const auto& c : cases) {
    settings.GridOpt1 = c.code;
    settings.GridOpt2 = kCpm;
    second(10);
    // Column 2 follows GridOpt1 and column 3 follows GridOpt2, each read when the row is written.
    EXPECT_EQ(lastRow()[2], QString::fromUtf8(c.text)) << c.code;
    EXPECT_EQ(lastRow()[3], "600.0 cpm");
    EXPECT_EQ(lastRow()[1], "10");
  }
  EXPECT_EQ(grid.cells(0), (GridRow{"Date/Time", "Counts", "Val 1", "Val 2"}));
  EXPECT_EQ(grid.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Date/Time");
  // The model's rowCount leaves out the heading row.
  EXPECT_EQ(grid.rowCount(), grid.gridRowCount() - 1);
}

// While WriteToGrid is off, the interval's seconds and counts are held at zero, so turning it back
// on starts a full interval.
TEST_F(Recording, WriteToGridOffKeepsTheCountersAtZeroAndLostSignalResetsThem) {
  settings.AutoSaveGrid = false;
  settings.IntervalSec = 5;
  seconds(3, 7);
  EXPECT_EQ(grid.GridSeconds(), 3);
  EXPECT_EQ(grid.gridTotal(), 21);
  settings.WriteToGrid = false;
  seconds(4, 7);
  EXPECT_EQ(grid.GridSeconds(), 0);
  EXPECT_EQ(grid.gridTotal(), 0);
  settings.WriteToGrid = true;
  seconds(4, 7);
  EXPECT_TRUE(grid.cells(1)[0].isEmpty());  // a full interval starts again
  second(7);
  // Five seconds at 7 counts make 35.
  EXPECT_EQ(grid.cells(1)[1], "35");
  // OK in the preferences restarts the interval but keeps the counts; a lost signal drops both.
  seconds(2, 1);
  // Two seconds in, the restart keeps their counts: 2 + 4 = 6. Four seconds are still short of the
  // restarted five-second interval, so no row is written.
  grid.restartInterval();
  seconds(4, 1);
  EXPECT_EQ(grid.gridTotal(), 6);
  // Three ticks without a count are enough to lose the signal here.
  for (int i = 0; i < 3; ++i) module.watchdogTick();
  EXPECT_EQ(grid.GridSeconds(), 0);
  EXPECT_EQ(grid.gridTotal(), 0);
}

// Ticks 3 to 5 each add a zero point with averaging time 10, which keeps every series the same
// length: 3 + 3 + 1 points.
TEST_F(Recording, ChartSeriesStayInStepThroughALostSignal) {
  seconds(3, 5);
  for (int i = 0; i < 5; ++i) {
    // The clock moves with each tick so that every zero point gets its own time.
    clock.time = clock.time.addSecs(1);
    module.watchdogTick();  // the third tick and later add zero points
  }
  second(5);  // only clears the lost signal
  second(6);
  const ChartPoints& p = chart.points();
  ASSERT_EQ(p.size(), 3 + 3 + 1);
  for (int i = 3; i < 6; ++i) {
    for (int s : {SeriesCPM, SeriesCPS, SeriesuRh, SeriesmRh, SeriesuSvh, SeriesTot}) EXPECT_EQ(p.value(s, i), 0);
    EXPECT_EQ(p.value(SeriesAvgTime, i), 10);
  }
  EXPECT_EQ(p.value(SeriesTot, 6), 6);
  // The rate ring holds only the 6 counts after the lost signal: 6 / 10 = 0.6 cps, 36 cpm, and 0.6
  // / 16 = 0.0375 mR/h, which is 37.5 uR/h.
  EXPECT_DOUBLE_EQ(p.value(SeriesCPS, 6), 0.6);  // the ring restarted at the lost signal
  EXPECT_DOUBLE_EQ(p.value(SeriesCPM, 6), 36);
  EXPECT_DOUBLE_EQ(p.value(SeriesuRh, 6), 37.5);
}

TEST_F(Recording, TheDisplayUnitChoosesTheSeriesAndTheAxisTitle) {
  EXPECT_EQ(chart.shownSeries(), SeriesCPM);  // applied with the block
  EXPECT_EQ(chart.axes().valueTitle, "cpm");
  EXPECT_TRUE(chart.axes().twoLineTimeLabels);
  module.setDisplayUnit(kMicroSvh);
  EXPECT_EQ(chart.shownSeries(), SeriesuSvh);
  EXPECT_EQ(chart.axes().valueTitle, QString::fromUtf8("\xC2\xB5Sv/h"));
  module.setDisplayUnit(-1);  // none: the chart stays as it was
  EXPECT_EQ(chart.shownSeries(), SeriesuSvh);
}

// The scrolled window spans the last two minutes up to the newest point. Its value axis runs from
// 0 to 1.01 times the largest CPM inside the window, so the 20-count seconds that lie before the
// window do not scale it.
TEST_F(Recording, ScrollingWindowAndClearChart) {
  for (int i = 0; i < 200; ++i) second(i < 50 ? 20 : 1);  // the high seconds lie before the window
  chart.setScroll(true);
  second(1);
  auto a = chart.axes();
  EXPECT_EQ(a.timeTo, clock.time.toMSecsSinceEpoch());
  EXPECT_EQ(a.timeTo - a.timeFrom, 2 * 60 * 1000);
  double largest = 0;
  const auto& p = chart.points();
  // One point per second, so the last 120 points are the two-minute window.
  for (auto i = p.size() - 120; i < p.size(); ++i) largest = std::max(largest, p.value(SeriesCPM, i));
  EXPECT_DOUBLE_EQ(a.valueTo, largest * 1.01);
  EXPECT_EQ(a.valueFrom, 0);

  // Cleared while scrolling: the next second scales from the new points alone.
  chart.clearChart();
  // Cleared so that the later count of messages starts from zero.
  dialogs.texts.clear();
  // p refers to the chart's own points, so it shows the clear.
  EXPECT_EQ(p.size(), 0);
  second(0);
  // The rate ring is not emptied by clearChart: nine ones and a zero give 54 cpm, below the
  // earlier 60.
  EXPECT_LT(p.value(SeriesCPM, 0), largest);
  EXPECT_DOUBLE_EQ(chart.axes().valueTo, p.value(SeriesCPM, 0) * 1.01);

  // Unticked: both axes follow the points again.
  chart.setScroll(false);
  second(0);
  a = chart.axes();
  // Without scrolling, the time axis runs from the first point to the last.
  EXPECT_EQ(a.timeFrom, p.time(0));
  EXPECT_EQ(a.timeTo, p.time(p.size() - 1));

  // An empty width fails the handler with its message and the scrolling step silently.
  chart.setScrollWidth("");
  chart.setScroll(true);
  EXPECT_EQ(dialogs.texts.back(), "chkScrollClick error");
  const auto before = p.size();
  second(3);
  // The second still adds its point.
  EXPECT_EQ(p.size(), before + 1);
  // The failed scrolling step adds no message of its own.
  EXPECT_EQ(dialogs.texts.size(), 1);
}

// With an interval of 2, five seconds give two full rows and a pending one, and the chart gets
// five points.
TEST_F(Recording, ChartAndGridFilesByteForByte) {
  settings.IntervalSec = 2;
  settings.AutoSaveGrid = false;
  settings.GridOpt1 = kCps;
  settings.GridOpt2 = kMicroRh;
  for (int c : {3, 5, 8, 13, 2}) second(c);
  ASSERT_TRUE(chart.writeFile(folder / "chart.txt").ok());
  ASSERT_TRUE(grid.writeFile(folder / "grid.txt").ok());
  EXPECT_EQ(testing_support::fileBytes(folder / "chart.txt"), expected("chart_5_seconds.txt"));
  EXPECT_EQ(testing_support::fileBytes(folder / "grid.txt"), expected("grid_2_rows.txt"));

  // A grid with no rows: the headings and one line of three tabs.
  grid.clearGrid();
  ASSERT_TRUE(grid.writeFile(folder / "grid.txt").ok());  // replaces the earlier file
  EXPECT_EQ(testing_support::fileBytes(folder / "grid.txt"), "Date/Time\tCounts\tVal 1\tVal 2\r\n\t\t\t\r\n");
}

// Cancel writes nothing and reports nothing. The dialog proposes the bare names "Chart" and
// "Grid".
TEST_F(Recording, SavingThroughTheDialogReportsAFailure) {
  second(4);
  FakeSaveDialog dialog;
  chart.saveChartAs(dialog);  // Cancel
  grid.saveGridAs(dialog);
  EXPECT_EQ(dialog.proposals, (QStringList{"Chart", "Grid"}));
  EXPECT_TRUE(testing_support::filesStartingWith(folder, "").empty());

  dialog.answer = folder / "mine.txt";
  chart.saveChartAs(dialog);
  // The header plus the one point recorded so far.
  EXPECT_EQ(lines(testing_support::fileBytes(folder / "mine.txt")), 2u);
  EXPECT_TRUE(dialogs.texts.isEmpty());

  dialog.answer = folder / "missing" / "mine.txt";
  grid.saveGridAs(dialog);
  ASSERT_EQ(dialogs.texts.size(), 1);
  // The message names the path that failed.
  EXPECT_TRUE(dialogs.texts[0].startsWith("The grid was not saved: ")) << dialogs.texts[0].toStdString();
  EXPECT_TRUE(dialogs.texts[0].contains("missing/mine.txt"));
}

// The chart threshold is in minutes of points: 1 saves at 60 points and clears them, so 130
// seconds leave 2 files and 10 points. The grid threshold is in rows: 3 rows in 5 seconds leave 1
// file and 2 rows. A threshold of 0 saves every second.
TEST_F(Recording, AutosaveThresholds) {
  struct Case {
    bool chart;
    int threshold;
    int seconds;
    std::size_t files;
    std::int64_t left;  // points or rows kept after the last second
  };
  const Case cases[] = {
      {true, 1, 59, 0, 59},   {true, 1, 60, 1, 0},   {true, 1, 130, 2, 10},
      {true, 0, 3, 3, 0},     {false, 3, 5, 1, 2},   {false, 0, 2, 2, 0},
  };
  for (const auto& c : cases) {
    // A fresh folder per case keeps the file counts of one case out of the next.
    testing_support::TempDir out;
    chart.setDataFolder(out.path());
    grid.setDataFolder(out.path());
    chart.clearChart();
    grid.clearGrid();
    dialogs.texts.clear();
    settings.AutoSaveChart = c.chart;
    settings.AutoSaveChartMin = c.threshold;
    settings.AutoSaveGrid = !c.chart;
    settings.AutoSaveGridDatapoints = c.threshold;
    settings.IntervalSec = 1;
    seconds(c.seconds, 2);
    const auto files = testing_support::filesStartingWith(out.path(), c.chart ? "Chart " : "Grid ");
    EXPECT_EQ(files.size(), c.files) << c.chart << " " << c.threshold;
    if (c.chart) {
      EXPECT_EQ(chart.points().size(), c.left) << c.threshold;
      if (!files.empty()) {
        // The header plus 60 points per minute of threshold, or one point when it is 0.
        EXPECT_EQ(lines(testing_support::fileBytes(files.front())), 1 + std::max<std::size_t>(60 * c.threshold, 1));
      }
    } else {
      // The heading row and an empty placeholder row are not counted.
      EXPECT_EQ(grid.gridRowCount() - 1 - (lastRow()[0].isEmpty() ? 1 : 0), c.left);
    }
  }
  // With 0 rows the grid is saved every second even when no row is written.
  testing_support::TempDir out;
  grid.setDataFolder(out.path());
  settings.AutoSaveChart = false;
  settings.AutoSaveGrid = true;
  settings.AutoSaveGridDatapoints = 0;
  // With an interval of 60, no row is written in these two seconds.
  settings.IntervalSec = 60;
  seconds(2, 1);
  const auto files = testing_support::filesStartingWith(out.path(), "Grid ");
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(testing_support::fileBytes(files[0]), "Date/Time\tCounts\tVal 1\tVal 2\r\n\t\t\t\r\n");
  // The file is named after the clock time of the second it was saved in, so the two names differ.
  EXPECT_EQ(files[1].filename(), automaticName("Grid ", clock.time).toStdString());
  EXPECT_TRUE(dialogs.texts.isEmpty());
}

// Saving into a missing folder fails without dropping any points or rows. Only the first failure
// of each recorder shows a message, grid first, and the notice comes back after a later failure
// that follows a successful save.
TEST_F(Recording, AFailingAutosaveKeepsEverythingAndNotifiesOnceUntilASaveSucceeds) {
  const fs::path missing = folder / "not yet";
  chart.setDataFolder(missing);
  grid.setDataFolder(missing);
  settings.AutoSaveChart = true;
  settings.AutoSaveChartMin = 1;
  settings.IntervalSec = 1;
  settings.AutoSaveGridDatapoints = 2;
  seconds(65, 1);
  EXPECT_EQ(chart.points().size(), 65);
  // 65 rows plus the heading row.
  EXPECT_EQ(grid.gridRowCount(), 66);
  EXPECT_EQ(dialogs.texts, (QStringList{"Grid Autosave failed!", "Chart Autosave failed!"}));
  EXPECT_EQ(dialogs.titles.front(), "Hal4 #77");

  // The folder appears: the next second saves everything kept, and clears it.
  fs::create_directory(missing);
  second(1);
  EXPECT_EQ(chart.points().size(), 0);
  EXPECT_TRUE(grid.cells(1)[0].isEmpty());
  const auto charts = testing_support::filesStartingWith(missing, "Chart "), grids = testing_support::filesStartingWith(missing, "Grid ");
  ASSERT_EQ(charts.size(), 1u);
  ASSERT_EQ(grids.size(), 1u);
  // 66 points or rows after the heading, the new second included.
  EXPECT_EQ(lines(testing_support::fileBytes(charts[0])), 1 + 66u);
  EXPECT_EQ(lines(testing_support::fileBytes(grids[0])), 1 + 66u);

  // A new run of failures brings a new notice.
  fs::remove_all(missing);
  seconds(61, 1);
  // One new notice each for the grid and the chart.
  EXPECT_EQ(dialogs.texts.size(), 4);
  EXPECT_EQ(chart.points().size(), 61);
}

// An automatic name that is already taken is not overwritten: the row is kept and the save is
// tried again a second later under that second's name.
TEST_F(Recording, AnAutomaticNameAlreadyTakenWaitsForTheNextSecond) {
  settings.AutoSaveGrid = true;
  settings.AutoSaveGridDatapoints = 1;
  settings.IntervalSec = 1;
  const QDateTime next = clock.time.addSecs(1);
  {
    std::ofstream other(folder / automaticName("Grid ", next).toStdString(), std::ios::binary);
    other << "another module's grid";
  }
  second(4);
  EXPECT_EQ(testing_support::fileBytes(folder / automaticName("Grid ", next).toStdString()), "another module's grid");
  EXPECT_EQ(grid.gridRowCount(), 2);
  EXPECT_FALSE(grid.cells(1)[0].isEmpty());
  second(5);
  EXPECT_TRUE(grid.cells(1)[0].isEmpty());
  // The heading and the two kept rows.
  EXPECT_EQ(lines(testing_support::fileBytes(folder / automaticName("Grid ", clock.time).toStdString())), 3u);
  EXPECT_TRUE(dialogs.texts.isEmpty());
}

// Unlatched, the alarm follows each second's rate. Latched, it stays on until reset. Unticking the
// latch clears the alarm but leaves Reset enabled. The three plays match the three seconds in
// which the alarm was active.
TEST_F(Recording, AlarmWithAndWithoutLatchResetAndUnitChange) {
  alarm.setAlarmEnabled(true);
  alarm.setAlarmUnit(kCpm);
  alarm.setThreshold("100");
  // N = 1 so that each second's rate is its own count: 1 count = 60 cpm.
  module.setAveragingIndex(0);
  struct Step {
    int count;
    bool latch;
    bool active, indicated, resetEnabled;
  };
  const Step steps[] = {
      {1, false, false, false, false},
      {2, false, true, true, false},  // exactly 120 >= 100
      {1, false, false, false, false},
      {2, true, true, true, true},
      {1, true, true, true, true},    // latched below the threshold
      {1, false, false, false, true},  // latch unticked: cleared; Reset stays enabled
  };
  for (const auto& s : steps) {
    alarm.setLatch(s.latch);
    second(s.count);
    EXPECT_EQ(alarm.alarmActive(), s.active) << s.count << s.latch;
    EXPECT_EQ(alarm.indicated(), s.indicated);
    EXPECT_EQ(alarm.resetEnabled(), s.resetEnabled);
  }
  EXPECT_EQ(sound.plays, 3);

  alarm.setLatch(true);
  second(2);
  // Reset clears the alarm, its indication and the Reset button together.
  alarm.resetAlarm();
  EXPECT_FALSE(alarm.alarmActive());
  EXPECT_FALSE(alarm.indicated());
  EXPECT_FALSE(alarm.resetEnabled());
  second(2);  // still at the threshold: raised again
  EXPECT_TRUE(alarm.alarmActive());

  // cps instead of cpm: 2 cps is below 100.
  alarm.resetAlarm();
  alarm.setLatch(false);
  module.block()[183] = 9;
  alarm.chooseAlarmUnit(kCps);
  // Choosing an alarm unit applies the display unit to the block again.
  EXPECT_EQ(module.block()[183], kCpm);  // the change re-applied the display unit
  second(2);
  EXPECT_FALSE(alarm.alarmActive());
  second(100);
  // 100 cps reaches the threshold of 100.
  EXPECT_TRUE(alarm.alarmActive());

  // Without the audible alarm only the bevel shows it; unticking the alarm clears it.
  settings.AudibleAlarm = false;
  const int plays = sound.plays;
  second(100);
  // With the audible alarm off no sound is played, although the alarm is still indicated.
  EXPECT_EQ(sound.plays, plays);
  EXPECT_TRUE(alarm.indicated());
  alarm.setAlarmEnabled(false);
  // Unticking the alarm clears it at once, and the indication goes at the next second.
  EXPECT_FALSE(alarm.alarmActive());
  second(100);
  EXPECT_FALSE(alarm.indicated());
}

// A threshold that cannot be read leaves the alarm as it was, shows no message and lets the rest
// of the second go on.
TEST_F(Recording, AnUnreadableThresholdLeavesTheAlarmAsItIsAndTheSecondGoesOn) {
  alarm.setAlarmEnabled(true);
  alarm.setAlarmUnit(kCps);
  alarm.setThreshold("");
  for (int i = 0; i < 10; ++i) second(50);
  EXPECT_FALSE(alarm.alarmActive());
  EXPECT_DOUBLE_EQ(module.rates().RateCps, 50);
  EXPECT_EQ(chart.points().size(), 10);
  alarm.setThreshold("2.5");
  second(50);
  // 50 cps reaches the 2.5 threshold.
  EXPECT_TRUE(alarm.alarmActive());
  alarm.setThreshold("x");
  second(0);
  // The unreadable "x" keeps the alarm raised even at 0 counts.
  EXPECT_TRUE(alarm.alarmActive());
  EXPECT_TRUE(dialogs.texts.isEmpty());
}

// With a calibration factor of zero, the dose units have no value: the alarm is not raised even at
// a threshold of 0, the meter shows no text and a NaN value, and dose columns in the grid and
// chart files are left empty.
TEST_F(Recording, AnUncalibratedInstrumentGivesNoValueInADoseUnit) {
  MeterPanel meter([] {});
  module.attach(Stage::Meter, meter);
  // This block replaces the calibration factor of 16 with zero.
  block(halden4Block("77", "0000"));
  module.setAveragingIndex(0);
  settings.IntervalSec = 1;
  settings.AutoSaveGrid = false;
  settings.GridOpt1 = kMilliRh;
  settings.GridOpt2 = kCps;
  // Threshold 0: any rate there is reaches it.
  alarm.setAlarmEnabled(true);
  alarm.setThreshold("0");
  struct Case {
    int unit;
    bool hasValue;
  };
  const Case cases[] = {{kMicroRh, false}, {kMilliRh, false}, {kMicroSvh, false}, {kCps, true}, {kCpm, true}};
  for (const auto& c : cases) {
    module.setDisplayUnit(c.unit);
    alarm.setAlarmUnit(c.unit);
    second(10);
    EXPECT_EQ(alarm.alarmActive(), c.hasValue) << c.unit;
    EXPECT_EQ(meter.face().text.isEmpty(), !c.hasValue) << c.unit;
    EXPECT_EQ(std::isnan(meter.face().value), !c.hasValue) << c.unit;
    EXPECT_TRUE(lastRow()[2].isEmpty());
    EXPECT_EQ(lastRow()[3], "10.0 cps");
  }

  ASSERT_TRUE(chart.writeFile(folder / "chart.txt").ok());
  ASSERT_TRUE(grid.writeFile(folder / "grid.txt").ok());
  std::istringstream chartLines(testing_support::fileBytes(folder / "chart.txt"));
  std::string line;
  std::getline(chartLines, line);
  // The first getline skips the header.
  std::getline(chartLines, line);
  // The three dose columns are empty. The trailing CR is left over because getline splits only on
  // the LF.
  EXPECT_EQ(line.substr(line.find('\t')), "\t10\t10\t600\t\t\t\t1\r");
  std::istringstream gridLines(testing_support::fileBytes(folder / "grid.txt"));
  std::getline(gridLines, line);
  std::getline(gridLines, line);
  // Column 2 (mR/h) is empty, while the cps column keeps its value.
  EXPECT_EQ(line.substr(line.find('\t')), "\t10\t\t10.0 cps\r");
  EXPECT_EQ(dialogs.notices.size(), 1);
}

// The year has four digits in every locale. US English uses a 12-hour clock with AM or PM and no
// leading zeros on month, day or hour. The others use a zero-padded 24-hour clock.
TEST(GridTime, AFourDigitYearInTheLocalesOwnOrderAndSeparators) {
  const QDateTime at(QDate(2026, 12, 5), QTime(14, 3, 9));
  struct Case {
    QLocale::Language language;
    QLocale::Territory territory;
    const char* text;
  };
  const Case cases[] = {
      {QLocale::English, QLocale::UnitedStates, "12/5/2026 2:03:09 PM"},
      {QLocale::English, QLocale::UnitedKingdom, "05/12/2026 14:03:09"},
      {QLocale::German, QLocale::Germany, "05.12.2026 14:03:09"},
      {QLocale::French, QLocale::France, "05/12/2026 14:03:09"},
  };
  for (const auto& c : cases) EXPECT_EQ(GridRecorder::timeText(at, QLocale(c.language, c.territory)), c.text) << c.text;
}

// H4Alarm.wav is preferred over Alarm.wav in either folder, and for the same name the current
// folder comes first, so the lookup order is current H4Alarm.wav, installed H4Alarm.wav, current
// Alarm.wav, then installed Alarm.wav.
TEST(AlarmWave, LookedUpInTheCurrentFolderFirstThenTheInstalledOne) {
  testing_support::TempDir current, installed;
  auto touch = [](const fs::path& p) { std::ofstream(p) << "RIFF"; };
  EXPECT_EQ(findAlarmWave(current.path(), installed.path()), std::nullopt);
  touch(installed.path() / "Alarm.wav");
  EXPECT_EQ(findAlarmWave(current.path(), installed.path()), installed.path() / "Alarm.wav");
  touch(current.path() / "Alarm.wav");
  EXPECT_EQ(findAlarmWave(current.path(), installed.path()), current.path() / "Alarm.wav");
  touch(installed.path() / "H4Alarm.wav");
  EXPECT_EQ(findAlarmWave(current.path(), installed.path()), installed.path() / "H4Alarm.wav");
  touch(current.path() / "H4Alarm.wav");
  EXPECT_EQ(findAlarmWave(current.path(), installed.path()), current.path() / "H4Alarm.wav");
}
