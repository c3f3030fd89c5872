// A Halden 4 module holding a week of one-second points in its seven chart series and a week
// of one-second grid rows, filled through the module's own per-second processing (grid,
// chart, alarm, meter): the memory of the chart data and of the grid (its rows, and the
// grid view's own share), the repaint of the chart at 1000 pixels wide after an hour and
// after a week, the repaint of the grid at its design size, and the processing time of one
// second with a week behind it. Prints its figures and whether each meets its goal (64 MB
// each, 10 ms, 0.5 ms).

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QTableView>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <unistd.h>
#include <vector>

#include "bench/module_fakes.h"
#include "modules/countrate/core/block_layout.h"
#include "modules/countrate/core/profiles.h"
#include "modules/framework/core/alarm.h"
#include "modules/framework/core/chart_recorder.h"
#include "modules/framework/core/chart_series_view.h"
#include "modules/framework/core/grid_recorder.h"
#include "modules/framework/core/meter_panel.h"
#include "modules/framework/core/module.h"
#include "platform/dialogs.h"
#include "platform/widgets/strip_chart.h"

using namespace modules::framework;
using Steady = std::chrono::steady_clock;

using bench::NoHub;
using bench::QuietDialogs;
using bench::StepClock;

namespace {

constexpr int kWeek = 7 * 24 * 3600;
constexpr int kHour = 3600;
constexpr int kMeasuredSeconds = 20000;

double residentMegabytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double milliseconds(Steady::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

struct Halden4 {
  Halden4() {
    module.setFamilyPart(familyPart.get());
    module.attach(Stage::Grid, grid);
    module.attach(Stage::Chart, chart);
    module.attach(Stage::Alarm, alarm);
    module.attach(Stage::Meter, meter);
    settings.AutoSaveGrid = false;  // a week in memory, as with autosave off
    settings.IntervalSec = 1;       // a grid row every second
    alarm.setAlarmEnabled(true);
    alarm.setThreshold("100000");
    modules::framework::ConfigBlock block{};
    block[0] = 1;
    modules::countrate::putSerial(block, "77");
    for (std::size_t i = 0; i < 4; ++i) block[21 + i] = static_cast<std::uint8_t>("1600"[i]);
    module.takeMessage(1, block);
  }
  void second(int count) {
    clock.time = clock.time.addSecs(1);
    const std::uint8_t payload[] = {static_cast<std::uint8_t>(count + 1), static_cast<std::uint8_t>((count + 1) >> 8), 0,
                                    0};
    module.takeMessage(0, payload);
  }

  Profile profile = modules::countrate::halden4Profile("1.1.2.0");
  NoHub hub;
  StepClock clock;
  QuietDialogs dialogs;
  Module module{profile, hub, clock, dialogs};
  std::unique_ptr<ModelFamilyPart> familyPart = profile.makeFamilyPart(module);
  RecordingSettings settings;
  GridRecorder grid{module, settings};
  ChartRecorder chart{module, settings};
  Alarm alarm{module, settings};
  MeterPanel meter{[] {}};
};

// The median of repainting the chart of the display unit at 1000 x 301 pixels.
double repaintMilliseconds(const ChartRecorder& chart) {
  const ChartSeriesView series(chart.points(), chart.shownSeries());
  platform::widgets::StripChart widget;
  widget.resize(1000, 301);
  widget.setSeries(&series);
  widget.setAxes(chart.axes());
  QImage image(widget.size(), QImage::Format_RGB32);
  std::vector<double> times;
  for (int i = 0; i < 31; ++i) {
    const auto start = Steady::now();
    widget.render(&image);
    times.push_back(milliseconds(Steady::now() - start));
  }
  return percentile(times, 0.5);
}

// The grid as the module window shows it: grdData in its area of the bottom panel.
struct GridWidget {
  explicit GridWidget(GridRecorder& grid) {
    view.setModel(&grid);
    view.verticalHeader()->hide();
    view.verticalHeader()->setDefaultSectionSize(18);
    const int widths[] = {140, 80, 80, 80};
    for (int c = 0; c < GridRecorder::kColumns; ++c) view.setColumnWidth(c, widths[c]);
    view.resize(408, 180);
  }
  QTableView view;
};

// The median of repainting the grid at its design size: at its end, then at places all over
// the week as a user dragging the scroll bar sees them.
std::pair<double, double> gridRepaintMilliseconds(QTableView& view) {
  QImage image(view.size(), QImage::Format_RGB32);
  QScrollBar* bar = view.verticalScrollBar();
  std::vector<double> atEnd, scrolled;
  std::mt19937 random(3);
  for (int i = 0; i < 31; ++i) {
    bar->setValue(bar->maximum());
    auto start = Steady::now();
    view.render(&image);
    atEnd.push_back(milliseconds(Steady::now() - start));
    start = Steady::now();
    bar->setValue(std::uniform_int_distribution<int>(0, bar->maximum())(random));
    view.render(&image);
    scrolled.push_back(milliseconds(Steady::now() - start));
  }
  return {percentile(atEnd, 0.5), percentile(scrolled, 0.5)};
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  auto m = std::make_unique<Halden4>();
  std::mt19937 random(1);
  std::poisson_distribution<int> counts(40);

  const double residentBefore = residentMegabytes();
  for (int s = 0; s < kHour; ++s) m->second(counts(random));
  const double hourRepaint = repaintMilliseconds(m->chart);

  for (int s = kHour; s < kWeek - kMeasuredSeconds; ++s) m->second(counts(random));
  std::vector<double> perSecond;
  for (int s = 0; s < kMeasuredSeconds; ++s) {
    const int c = counts(random);
    const auto start = Steady::now();
    m->second(c);
    perSecond.push_back(milliseconds(Steady::now() - start));
  }
  const double residentAfter = residentMegabytes();
  const double chartMegabytes = static_cast<double>(m->chart.points().memoryBytes()) / (1024.0 * 1024.0);
  const long long weekPoints = m->chart.points().size();
  const double weekRepaint = repaintMilliseconds(m->chart);

  // The scrolling window over the whole week: its value axis comes from the summaries too.
  m->chart.setScrollWidth(QString::number(kWeek / 60));
  m->chart.setScroll(true);
  std::vector<double> scrolling;
  for (int s = 0; s < 2000; ++s) {
    const int c = counts(random);
    const auto start = Steady::now();
    m->second(c);
    scrolling.push_back(milliseconds(Steady::now() - start));
  }
  const double scrollRepaint = repaintMilliseconds(m->chart);

  // The grid: its rows, then the view that shows them, laid out over the whole week.
  const long long gridRows = m->grid.rowCount();
  const double gridMegabytes = static_cast<double>(m->grid.memoryBytes()) / (1024.0 * 1024.0);
  const double residentBeforeView = residentMegabytes();
  GridWidget gridWidget(m->grid);
  const auto [gridEndRepaint, gridScrollRepaint] = gridRepaintMilliseconds(gridWidget.view);
  const double viewMegabytes = residentMegabytes() - residentBeforeView;
  std::vector<double> withView;
  for (int s = 0; s < 2000; ++s) {
    const int c = counts(random);
    const auto start = Steady::now();
    m->second(c);
    withView.push_back(milliseconds(Steady::now() - start));
  }

  const double perSecondMedian = percentile(perSecond, 0.5);
  const double perSecond99 = percentile(perSecond, 0.99);
  auto verdict = [](bool met) { return met ? "met" : "MISSED"; };
  std::printf("chart data: %lld points in 7 series, %.1f MB held (process grew %.1f MB with the grid rows)\n",
              weekPoints, chartMegabytes, residentAfter - residentBefore);
  std::printf("repaint at 1000 px: an hour %.2f ms, a week %.2f ms, scrolling over the week %.2f ms\n", hourRepaint,
              weekRepaint, scrollRepaint);
  std::printf("per-second processing with a week behind it: median %.4f ms, 99th percentile %.4f ms; "
              "scrolling over the week: median %.4f ms\n",
              perSecondMedian, perSecond99, percentile(scrolling, 0.5));
  std::printf("grid: %lld rows, %.1f MB held, the view %.1f MB more; repaint at 408 x 180 px: at the end %.2f ms, "
              "scrolled anywhere %.2f ms; per second with the view attached: median %.4f ms\n",
              gridRows, gridMegabytes, viewMegabytes, gridEndRepaint, gridScrollRepaint, percentile(withView, 0.5));
  std::printf("goals: chart memory under 64 MB %s, grid memory under 64 MB %s, repaint under 10 ms %s, "
              "per second under 0.5 ms %s\n",
              verdict(chartMegabytes < 64), verdict(gridMegabytes + viewMegabytes < 64),
              verdict(std::max({hourRepaint, weekRepaint, scrollRepaint, gridEndRepaint, gridScrollRepaint}) < 10),
              verdict(perSecond99 < 0.5));
  return 0;
}
