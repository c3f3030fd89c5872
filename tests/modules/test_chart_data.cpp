// The chart's points and their per-column summary: extents over any range agree with a walk
// over the values, and the columns of a plot hold exactly the points of their time span.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "modules/framework/core/chart_points.h"
#include "modules/framework/core/chart_series_view.h"
#include "modules/framework/core/min_max_column.h"
#include "platform/strip_chart_series.h"

using namespace modules::framework;
using platform::ChartColumn;
using platform::chartColumns;

TEST(MinMaxColumn, ExtentsAgreeWithAWalkOverTheValues) {
  MinMaxColumn column;
  std::vector<double> values;
  std::mt19937 random(7);
  std::uniform_real_distribution<double> value(-50, 50);
  // Past the largest summary (262144 values), so that every level and the edges between
  // them take part.
  // NaN (no value) in a run longer than a middle summary, and scattered.
  const double none = std::numeric_limits<double>::quiet_NaN();
  for (int i = 0; i < 300'000; ++i) {
    const bool missing = (i >= 4000 && i < 8300) || i % 37 == 0;
    values.push_back(missing ? none : value(random));
    column.push(values.back());
  }
  auto walk = [&](std::int64_t first, std::int64_t last) {
    std::pair<double, double> e{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (auto i = first; i < last; ++i)
      if (!std::isnan(values[static_cast<std::size_t>(i)]))
        e = {std::min(e.first, values[static_cast<std::size_t>(i)]), std::max(e.second, values[static_cast<std::size_t>(i)])};
    return e;
  };
  std::vector<std::pair<std::int64_t, std::int64_t>> ranges = {
      {0, 1},      {0, 64},     {63, 65},      {64, 128},       {0, 4096},       {4095, 4097},
      {100, 270000}, {0, 262144}, {262143, 262145}, {0, 300'000}, {299'999, 300'000}, {4000, 8300}, {4100, 8200},
      {37, 38}};
  std::uniform_int_distribution<std::int64_t> index(0, 299'999);
  for (int i = 0; i < 200; ++i) {
    auto a = index(random), b = index(random);
    ranges.emplace_back(std::min(a, b), std::max(a, b) + 1);
  }
  for (const auto& [first, last] : ranges) EXPECT_EQ(column.extent(first, last), walk(first, last)) << first << ".." << last;

  column.clear();
  EXPECT_EQ(column.size(), 0);
  column.push(3);
  EXPECT_EQ(column.extent(0, 1), std::make_pair(3.0, 3.0));
}

TEST(ChartPoints, SevenSeriesShareTheirTimesAndClearTogether) {
  ChartPoints points;
  points.add(5000, {1, 2, 3, 4, 5, 6, 7});
  points.add(3000, {8, 9, 10, 11, 12, 13, 14});  // a clock set back
  EXPECT_EQ(points.size(), 2);
  EXPECT_EQ(points.value(SeriesAvgTime, 1), 14);
  EXPECT_EQ(points.earliest(), 3000);
  EXPECT_EQ(points.latest(), 5000);
  EXPECT_EQ(points.extent(SeriesCPS, 0, 2), std::make_pair(2.0, 9.0));
  EXPECT_EQ(seriesOfUnit(0), SeriesCPS);
  EXPECT_EQ(seriesOfUnit(4), SeriesuSvh);
  EXPECT_EQ(seriesOfUnit(-1), -1);
  points.clear();
  EXPECT_EQ(points.size(), 0);
  EXPECT_EQ(points.memoryBytes(), 0u);
}

TEST(ChartColumns, EachColumnHoldsThePointsOfItsTimeSpan) {
  ChartPoints points;
  // One point a second for 100 seconds from t = 1000 s, value = the second.
  for (int s = 0; s < 100; ++s) points.add((1000 + s) * 1000LL, {double(s), 0, 0, 0, 0, 0, 0});
  const ChartSeriesView series(points, SeriesCPM);

  // 10 columns over seconds 1010..1059: 5 points each, the last column including its end.
  auto columns = chartColumns(series, 1010'000, 1059'000, 10);
  ASSERT_EQ(columns.size(), 10u);
  for (int c = 0; c < 10; ++c) {
    const ChartColumn& col = columns[static_cast<std::size_t>(c)];
    EXPECT_EQ(col.count, 5) << c;
    EXPECT_EQ(col.firstValue, 10 + 5 * c) << c;
    EXPECT_EQ(col.low, col.firstValue);
    EXPECT_EQ(col.high, col.lastValue);
  }
  std::int64_t total = 0;
  for (const auto& col : columns) total += col.count;
  EXPECT_EQ(total, 50);

  // More columns than points: empty columns between them; before and after the points, none.
  columns = chartColumns(series, 900'000, 1200'000, 300);
  total = 0;
  for (const auto& col : columns) total += col.count;
  EXPECT_EQ(total, 100);
  EXPECT_EQ(columns.front().count, 0);
  EXPECT_EQ(columns.back().count, 0);

  // No time span and no columns.
  EXPECT_EQ(chartColumns(series, 1050'000, 1050'000, 4)[0].count, 1);
  EXPECT_TRUE(chartColumns(series, 0, 1, 0).empty());
}
