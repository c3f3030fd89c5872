/*
 * Paints a time and value chart from a StripChartSeries and StripChartAxes. plotRect reserves
 * margins for the labels. paintEvent then draws the value grid, the time grid and the series, and
 * draws the frame last so it stays on top. Each painter separately widens an empty or inverted
 * range, to one value unit or one second. The series is reduced to one ChartColumn per pixel
 * column, so drawing the line costs about the width in pixels rather than the number of points.
 */
#include "platform/widgets/strip_chart.h"

#include <QDateTime>
#include <QLocale>
#include <QPainter>
#include <QPolygonF>
#include <algorithm>
#include <array>
#include <cmath>

namespace platform::widgets {
namespace {

constexpr std::int64_t kSecond = 1000;
constexpr int kTopMargin = 10;
constexpr int kRightMargin = 24;  // room for the last time label's right half
constexpr int kTick = 4;

// 1, 2 or 5 times a power of ten, at least x.
double niceStep(double x) {
  // For x = 0.37 the magnitude is 0.1; 0.1 and 0.2 fall short and 0.5 is returned. For x = 7, none
  // of 1, 2 or 5 is enough, so 10 is returned.
  const double magnitude = std::pow(10.0, std::floor(std::log10(x)));
  for (double m : {1.0, 2.0, 5.0})
    if (m * magnitude >= x) return m * magnitude;
  return 10 * magnitude;
}

// Candidate label steps from one second to four weeks, each a whole number of seconds, minutes,
// hours or days.
constexpr std::array<std::int64_t, 21> kTimeSteps = {
    1 * kSecond,    2 * kSecond,    5 * kSecond,     10 * kSecond,    15 * kSecond,    30 * kSecond,    60 * kSecond,
    120 * kSecond,  300 * kSecond,  600 * kSecond,   900 * kSecond,   1800 * kSecond,  3600 * kSecond,  7200 * kSecond,
    10800 * kSecond, 21600 * kSecond, 43200 * kSecond, 86400 * kSecond, 172800 * kSecond, 604800 * kSecond,
    2419200 * kSecond};

}  // namespace

StripChart::StripChart(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAutoFillBackground(false);
}

void StripChart::setSeries(const StripChartSeries* series) {
  series_ = series;
  update();
}

void StripChart::setAxes(const StripChartAxes& axes) {
  axes_ = axes;
  update();
}

QRect StripChart::plotRect() const {
  const QFontMetrics fm(font());
  const int lines = axes_.twoLineTimeLabels ? 2 : 1;
  // The left margin holds one font height for the rotated title, a label as wide as "0000000.0",
  // the tick, and a gap.
  const int left = fm.height() + fm.horizontalAdvance(QStringLiteral("0000000.0")) + kTick + 6;
  const int bottom = lines * fm.height() + kTick + 6;
  // At least one pixel each way, so a tiny widget still yields a valid rectangle.
  return QRect(left, kTopMargin, std::max(1, width() - left - kRightMargin), std::max(1, height() - kTopMargin - bottom));
}

QString StripChart::timeLabel(std::int64_t msecs) const {
  const QDateTime at = QDateTime::fromMSecsSinceEpoch(msecs);
  // The line break makes two-line labels, which paintTimeAxis measures line by line.
  return QLocale().toString(at, axes_.twoLineTimeLabels ? QStringLiteral("HH:mm:ss\ndd/MMM/yyyy")
                                                         : QStringLiteral("HH:mm:ss   dd/MMM/yyyy"));
}

void StripChart::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().window());
  const QRect plot = plotRect();
  p.fillRect(plot, Qt::white);
  paintValueAxis(p, plot);
  paintTimeAxis(p, plot);
  paintSeries(p, plot);
  p.setPen(Qt::black);
  p.setBrush(Qt::NoBrush);
  p.drawRect(plot.adjusted(0, 0, -1, -1));  // on the plot's outermost pixels
}

void StripChart::paintValueAxis(QPainter& p, const QRect& plot) {
  const QFontMetrics fm(font());
  const double from = axes_.valueFrom;
  const double to = axes_.valueTo > from ? axes_.valueTo : from + 1;
  // Aims for one label per two text heights, with at least two labels.
  const int maxTicks = std::max(2, plot.height() / (2 * fm.height()));
  const double step = niceStep((to - from) / maxTicks);
  // Decimals come from the step's power of ten: step 0.5 gives 1, step 0.02 gives 2, and step 10
  // is clamped to 0.
  const int decimals = std::clamp(static_cast<int>(-std::floor(std::log10(step))), 0, 6);
  const QLocale locale;
  // Starts at the first whole step at or above `from`. The tiny tolerance keeps the last line when
  // rounding leaves v a hair above `to`.
  for (double v = std::ceil(from / step) * step; v <= to + step * 1e-9; v += step) {
    // `from` lands one pixel above the bottom and `to` plot.height() − 3 pixels higher, so grid
    // lines stay inside the frame.
    const int y = plot.bottom() - 1 - static_cast<int>(std::lround((v - from) / (to - from) * (plot.height() - 3)));
    p.setPen(QColor(225, 225, 225));
    p.drawLine(plot.left() + 1, y, plot.right() - 1, y);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawLine(plot.left() - kTick, y, plot.left() - 1, y);
    // A value within rounding of zero prints as 0 rather than as a tiny or negative number.
    const QString label = locale.toString(std::abs(v) < step * 1e-9 ? 0.0 : v, 'f', decimals);
    const QRect box(0, y - fm.height() / 2, plot.left() - kTick - 3, fm.height());
    p.drawText(box, Qt::AlignRight | Qt::AlignVCenter, label);
  }
  if (!axes_.valueTitle.isEmpty()) {
    QFont bold = font();
    bold.setBold(true);
    p.save();
    p.setFont(bold);
    // Rotated −90 degrees about a point 2 pixels from the left, so the title reads bottom to top,
    // centred on the plot's height.
    p.translate(2, plot.center().y());
    p.rotate(-90);
    const int w = QFontMetrics(bold).horizontalAdvance(axes_.valueTitle);
    p.drawText(QRect(-w / 2 - 2, 0, w + 4, QFontMetrics(bold).height()), Qt::AlignCenter, axes_.valueTitle);
    p.restore();
  }
}

void StripChart::paintTimeAxis(QPainter& p, const QRect& plot) {
  const std::int64_t from = axes_.timeFrom;
  const std::int64_t to = axes_.timeTo > from ? axes_.timeTo : from + kSecond;
  const std::int64_t span = to - from;
  const QFontMetrics fm(font());
  int labelWidth = 0;
  for (const QString& line : timeLabel(from).split(QLatin1Char('\n')))
    labelWidth = std::max(labelWidth, fm.horizontalAdvance(line));
  // Each label is given its width plus 16 pixels; there is always room for at least one.
  const std::int64_t maxLabels = std::max(1, plot.width() / (labelWidth + 16));
  std::int64_t step = kTimeSteps.back();
  // The smallest listed step that fits within maxLabels wins; beyond the list, the largest step
  // doubles until it fits.
  for (std::int64_t s : kTimeSteps)
    if (span / s <= maxLabels) {
      step = s;
      break;
    }
  while (span / step > maxLabels) step *= 2;
  // Ticks on whole steps of local time (midnight for days).
  const std::int64_t offset = std::int64_t{QDateTime::fromMSecsSinceEpoch(from).offsetFromUtc()} * kSecond;
  const std::int64_t local = from + offset;
  // Rounds up: local 90 s with a 60 s step gives 120 s, while an exact multiple stays where it is.
  std::int64_t t = (local / step + (local % step > 0 ? 1 : 0)) * step - offset;
  const int lines = axes_.twoLineTimeLabels ? 2 : 1;
  for (; t <= to; t += step) {
    // `from` lies one pixel right of the plot's left edge and `to` lies plot.width() − 3 pixels
    // further.
    const int x = plot.left() + 1 + static_cast<int>((t - from) * (plot.width() - 3) / span);
    p.setPen(QColor(225, 225, 225));
    p.drawLine(x, plot.top() + 1, x, plot.bottom() - 1);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawLine(x, plot.bottom() + 1, x, plot.bottom() + kTick);
    const QRect box(x - labelWidth / 2 - 8, plot.bottom() + kTick + 2, labelWidth + 16, lines * fm.height());
    p.drawText(box, Qt::AlignHCenter | Qt::AlignTop, timeLabel(t));
  }
}

void StripChart::paintSeries(QPainter& p, const QRect& plot) {
  // Without a series, or with an empty one, only the empty plot is shown.
  if (!series_ || series_->size() == 0) return;
  const StripChartSeries& s = *series_;
  // Inside the frame: a value at the axis minimum lies just above the frame's bottom line.
  const QRect inner = plot.adjusted(1, 1, -1, -1);
  const std::int64_t from = axes_.timeFrom;
  const std::int64_t to = axes_.timeTo > from ? axes_.timeTo : from + kSecond;
  const double vFrom = axes_.valueFrom;
  const double vTo = axes_.valueTo > vFrom ? axes_.valueTo : vFrom + 1;
  const double top = inner.top(), bottom = inner.bottom();
  // Values far off the plot are held just outside it, where the clip hides them.
  auto yOf = [&](double v) {
    const double y = bottom - (v - vFrom) / (vTo - vFrom) * (bottom - top);
    return std::clamp(y, top - 2, bottom + 2);
  };
  auto xOf = [&](std::int64_t t) {
    return inner.left() + static_cast<double>(t - from) * (inner.width() - 1) / static_cast<double>(to - from);
  };

  const std::int64_t n = s.size();
  // Together with `last`, this bounds the points inside the window, which are the ones given
  // markers.
  const std::int64_t first = firstPointFrom(s, from, 0, n);
  const std::int64_t last = firstPointFrom(s, to + 1, first, n);  // one past the window
  const std::vector<ChartColumn> columns = chartColumns(s, from, to, inner.width());

  // A NaN is no value: the line breaks there.
  std::vector<QPolygonF> lines(1);
  // Each column adds at most four points, plus one point at each edge.
  lines.back().reserve(4 * static_cast<qsizetype>(columns.size()) + 2);
  auto add = [&](double x, double v) {
    if (!std::isnan(v)) lines.back() << QPointF(x, yOf(v));
  };
  // A new polyline starts only when the current one has points, so a run of value-less columns
  // makes one break, not many.
  auto gap = [&] {
    if (!lines.back().isEmpty()) lines.emplace_back();
  };
  // Where the line from a point outside the window crosses the window's edge.
  auto edge = [&](std::int64_t outside, std::int64_t inside, std::int64_t at) {
    const double t0 = static_cast<double>(s.time(outside)), t1 = static_cast<double>(s.time(inside));
    // Linear interpolation: outside at time 0 with value 10, inside at time 100 with value 20, and
    // at = 40 give f = 0.4 and value 14. When the two times are equal, the outside point's value
    // is used.
    const double f = t1 != t0 ? (static_cast<double>(at) - t0) / (t1 - t0) : 0;
    add(xOf(at), s.value(outside) + f * (s.value(inside) - s.value(outside)));
  };
  // Joins the line to the last point before the window, cut off at the left edge.
  if (first > 0 && first < n) edge(first - 1, first, from);
  for (std::size_t c = 0; c < columns.size(); ++c) {
    const ChartColumn& col = columns[c];
    if (col.count == 0) continue;
    // extent reports low above high when the column holds only NaN.
    if (col.low > col.high) {  // no value in the whole column
      gap();
      continue;
    }
    // Column c sits on the c-th pixel of the inner rectangle, because chartColumns was asked for
    // inner.width() columns.
    const double x = inner.left() + static_cast<double>(c);
    add(x, col.firstValue);
    // First, highest, lowest and last value share one x. This vertical stroke shows the column's
    // whole range and still meets its neighbours at the right heights.
    if (col.count > 1) {
      add(x, col.high);
      add(x, col.low);
      add(x, col.lastValue);
    }
  }
  // Continues the line to the first point after the window, cut off at the right edge.
  if (last < n && last > 0) edge(last, last - 1, to);

  p.save();
  p.setClipRect(inner);
  p.setPen(QPen(QColor(255, 0, 0), 1));
  for (const QPolygonF& line : lines)
    if (line.size() > 1) p.drawPolyline(line);
  // Small dot markers, where points lie far enough apart to be told apart.
  if ((last - first) * kMarkerSpacing <= inner.width()) {
    p.setBrush(QColor(255, 0, 0));
    for (std::int64_t i = first; i < last; ++i)
      if (const double v = s.value(i); !std::isnan(v)) p.drawEllipse(QPointF(xOf(s.time(i)), yOf(v)), 1.5, 1.5);
  }
  p.restore();
}

}  // namespace platform::widgets
