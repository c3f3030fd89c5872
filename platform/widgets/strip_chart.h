#pragma once
// A strip chart: one line series over a date-time axis, with a value axis that has a title.
// It draws one summary per pixel column (the first, last, least and greatest value of the
// points that fall into it), so that repainting costs the same for an hour of points as for
// a week, provided the series answers its extent queries without walking every point.

#include <QString>
#include <QWidget>
#include <cstdint>
#include <utility>
#include <vector>

namespace platform::widgets {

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
std::vector<ChartColumn> chartColumns(const StripChartSeries& series, std::int64_t from, std::int64_t to, int columns);

class StripChart : public QWidget {
  Q_OBJECT

 public:
  explicit StripChart(QWidget* parent = nullptr);

  // The series shown, or none. The chart keeps the pointer; call update() or setAxes()
  // after the points change.
  void setSeries(const StripChartSeries* series);
  void setAxes(const StripChartAxes& axes);
  const StripChartAxes& axes() const { return axes_; }
  // Where the points are drawn, inside the axes' labels.
  QRect plotRect() const;

  QSize sizeHint() const override { return {792, 301}; }

  // Point markers are drawn only where points lie at least this far apart on average.
  static constexpr int kMarkerSpacing = 4;  // pixels

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void paintValueAxis(QPainter& p, const QRect& plot);
  void paintTimeAxis(QPainter& p, const QRect& plot);
  void paintSeries(QPainter& p, const QRect& plot);
  QString timeLabel(std::int64_t msecs) const;

  const StripChartSeries* series_ = nullptr;
  StripChartAxes axes_;
};

}  // namespace platform::widgets
