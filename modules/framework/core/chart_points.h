#pragma once
// The points of the chart's seven series. They are kept in step (point i of every series
// belongs to the same second, as the chart file needs), so they share one time column.

#include <array>
#include <cstdint>
#include <deque>

#include "modules/framework/core/min_max_column.h"

namespace modules::framework {

// In the order the chart step adds their points.
enum ChartSeries : int { SeriesCPM, SeriesCPS, SeriesuRh, SeriesmRh, SeriesuSvh, SeriesTot, SeriesAvgTime };
inline constexpr int kSeriesCount = 7;

// The series that shows a display unit; -1 for none.
int seriesOfUnit(int unit);

class ChartPoints {
 public:
  using Values = std::array<double, kSeriesCount>;

  // `time`: milliseconds since the epoch.
  void add(std::int64_t time, const Values& values);
  void clear();

  std::int64_t size() const { return static_cast<std::int64_t>(times_.size()); }
  std::int64_t time(std::int64_t i) const { return times_[static_cast<std::size_t>(i)]; }
  double value(int series, std::int64_t i) const { return series_[static_cast<std::size_t>(series)][i]; }
  MinMaxColumn::Extent extent(int series, std::int64_t first, std::int64_t last) const {
    return series_[static_cast<std::size_t>(series)].extent(first, last);
  }
  // The earliest and latest time held; a clock set back can make them other than the first
  // and the last point's.
  std::int64_t earliest() const { return earliest_; }
  std::int64_t latest() const { return latest_; }

  std::size_t memoryBytes() const;

 private:
  std::deque<std::int64_t> times_;
  std::array<MinMaxColumn, kSeriesCount> series_;
  std::int64_t earliest_ = 0;
  std::int64_t latest_ = 0;
};

}  // namespace modules::framework
