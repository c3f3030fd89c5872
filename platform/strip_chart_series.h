#pragma once
// What a strip chart shows, apart from the widget that draws it: the points of a series, the
// axes, and the summary of the points per pixel column. The modules' chart behaviour fills
// these without widgets; platform/widgets/strip_chart.h draws them.

#include <QString>
#include <cstdint>
#include <utility>
#include <vector>

namespace platform {

// The points of one series as the chart reads them. Times are milliseconds since the epoch
// and normally ascend; a clock set back makes them dip, which costs the chart nothing worse
// than points drawn in a neighbouring column.
class StripChartSeries {
 public:
  virtual ~StripChartSeries() = default;
  virtual std::int64_t size() const = 0;
  virtual std::int64_t time(std::int64_t i) const = 0;
  // NaN: the point has no value, and the line breaks there.
  virtual double value(std::int64_t i) const = 0;
  // The least and greatest value of the points first .. last - 1 (first < last), leaving
  // NaN out; least above greatest when there are only NaN. Asked once per pixel column, so
  // it must not walk every point of a long range.
  virtual std::pair<double, double> extent(std::int64_t first, std::int64_t last) const = 0;
};

struct StripChartAxes {
  std::int64_t timeFrom = 0;  // ms since the epoch; labels in local time
  std::int64_t timeTo = 0;
  double valueFrom = 0;
  double valueTo = 10;
  QString valueTitle;
  // "hh:mm:ss" over "dd/MMM/yyyy"; otherwise both on one line, three blanks apart.
  bool twoLineTimeLabels = false;
};

// One pixel column of the plot: the points whose time falls into it.
struct ChartColumn {
  std::int64_t first = 0;  // index of its first point
  std::int64_t count = 0;  // 0: none
  double firstValue = 0, lastValue = 0, low = 0, high = 0;
};

// `columns` columns of equal time span from `from` to `to` (both inside); a span of no time
// is widened to one second.
// The first index in [lo, hi) whose time is `time` or later. On times that dip (a clock set
// back) it still returns an index in range, only not necessarily the first.
std::int64_t firstPointFrom(const StripChartSeries& series, std::int64_t time, std::int64_t lo, std::int64_t hi);

std::vector<ChartColumn> chartColumns(const StripChartSeries& series, std::int64_t from, std::int64_t to, int columns);

}  // namespace platform
