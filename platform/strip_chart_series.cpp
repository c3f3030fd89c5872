/*
 * Summarises a time-ordered series per pixel column. A binary search finds where a time begins in
 * the series. chartColumns walks the columns left to right, each one starting at the index where
 * the previous one ended, so the columns cover consecutive index ranges that never overlap.
 */
#include "platform/strip_chart_series.h"

#include <algorithm>
#include <tuple>

namespace platform {

// Lower-bound search: indices before lo stay earlier than `time` and hi only moves down onto a
// match. The loop ends with lo == hi, so an empty range returns lo.
std::int64_t firstPointFrom(const StripChartSeries& series, std::int64_t time, std::int64_t lo, std::int64_t hi) {
  while (lo < hi) {
    const std::int64_t mid = lo + (hi - lo) / 2;
    if (series.time(mid) < time)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

std::vector<ChartColumn> chartColumns(const StripChartSeries& series, std::int64_t from, std::int64_t to, int columns) {
  std::vector<ChartColumn> out(static_cast<std::size_t>(std::max(columns, 0)));
  if (columns <= 0) return out;
  // A window of no time is widened: from == to == 5000 becomes 5000 .. 6000.
  if (to <= from) to = from + 1000;  // ms
  const std::int64_t span = to - from;
  const std::int64_t n = series.size();
  std::int64_t start = firstPointFrom(series, from, 0, n);
  for (int c = 0; c < columns; ++c) {
    // The last column includes `to` itself.
    const std::int64_t boundary = c + 1 == columns ? to + 1 : from + span * (c + 1) / columns;
    const std::int64_t end = std::max(start, firstPointFrom(series, boundary, start, n));
    ChartColumn& col = out[static_cast<std::size_t>(c)];
    col.first = start;
    col.count = end - start;
    if (col.count > 0) {
      col.firstValue = series.value(start);
      col.lastValue = series.value(end - 1);
      // extent is only asked about columns that hold points, which keeps its first < last rule.
      std::tie(col.low, col.high) = series.extent(start, end);
    }
    start = end;
  }
  return out;
}

}  // namespace platform
