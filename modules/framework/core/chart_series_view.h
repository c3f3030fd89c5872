#pragma once
// One series of the chart's points, as a strip chart reads them.

#include "modules/framework/core/chart_points.h"
#include "platform/strip_chart_series.h"

namespace modules::framework {

// One series of the points, as the strip chart reads it.
class ChartSeriesView final : public platform::StripChartSeries {
 public:
  ChartSeriesView(const ChartPoints& points, int series) : points_(points), series_(series) {}
  std::int64_t size() const override { return points_.size(); }
  std::int64_t time(std::int64_t i) const override { return points_.time(i); }
  double value(std::int64_t i) const override { return points_.value(series_, i); }
  std::pair<double, double> extent(std::int64_t first, std::int64_t last) const override {
    return points_.extent(series_, first, last);
  }

 private:
  const ChartPoints& points_;
  int series_;
};

}  // namespace modules::framework
