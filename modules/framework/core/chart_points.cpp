/*
 * Maps display units to chart series and keeps one time column beside seven min-max columns,
 * tracking the earliest and latest time held.
 */
#include "modules/framework/core/chart_points.h"

#include <algorithm>

#include "modules/framework/core/units.h"

namespace modules::framework {

int seriesOfUnit(int unit) {
  switch (unit) {
    case kCps: return SeriesCPS;
    case kCpm: return SeriesCPM;
    case kMicroRh: return SeriesuRh;
    case kMilliRh: return SeriesmRh;
    case kMicroSvh: return SeriesuSvh;
    default: return -1;
  }
}

// After a clear the first point sets both bounds, so the zeros left by clear() never widen the
// range.
void ChartPoints::add(std::int64_t time, const Values& values) {
  earliest_ = times_.empty() ? time : std::min(earliest_, time);
  latest_ = times_.empty() ? time : std::max(latest_, time);
  times_.push_back(time);
  // values[s] goes to series s, in ChartSeries order, so every column grows by one together with
  // times_.
  for (std::size_t s = 0; s < series_.size(); ++s) series_[s].push(values[s]);
}

void ChartPoints::clear() {
  times_ = {};
  for (auto& s : series_) s.clear();
  earliest_ = latest_ = 0;
}

// Counts only the time column and each column's own report.
std::size_t ChartPoints::memoryBytes() const {
  std::size_t bytes = times_.size() * sizeof(std::int64_t);
  for (const auto& s : series_) bytes += s.memoryBytes();
  return bytes;
}

}  // namespace modules::framework
