#pragma once
// A strip chart: one line series over a date-time axis, with a value axis that has a title.
// It draws one summary per pixel column (the first, last, least and greatest value of the
// points that fall into it), so that repainting costs the same for an hour of points as for
// a week, provided the series answers its extent queries without walking every point.

#include <QWidget>

#include "platform/strip_chart_series.h"

namespace platform::widgets {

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
