/*
 * Records one point per second in seven series, autosaves the chart once enough minutes are held,
 * and derives the axes: automatic from the points' own range, or a fixed scrolling window ending
 * at the latest count message. The module drives it through the part callbacks, and every change
 * emits changed().
 */
#include "modules/framework/core/chart_recorder.h"

#include <QLocale>
#include <algorithm>
#include <stdexcept>

#include "modules/framework/core/module.h"
#include "modules/framework/core/save_dialog.h"
#include "modules/framework/core/units.h"

namespace modules::framework {
namespace {

constexpr std::int64_t kMinute = 60 * 1000;  // ms
// The scrolling window's value axis: 1 % above the largest value, and never below this.
constexpr double kScrollFloor = 0.01;
constexpr double kScrollHeadroom = 1.01;

struct NoScrollWidth : std::runtime_error {
  NoScrollWidth() : std::runtime_error("scroll width is not a whole number of minutes") {}
};

}  // namespace

ChartRecorder::ChartRecorder(Module& module, const RecordingSettings& settings)
    : module_(module),
      settings_(settings),
      autosave_(QStringLiteral("Chart "), QStringLiteral("Chart Autosave failed!")) {
  // Both fixed ends start at construction time, so a fixed time axis set before any scroll is an
  // empty range.
  timeFrom_ = timeTo_ = module.clock().now().toMSecsSinceEpoch();
}

platform::StripChartAxes ChartRecorder::axes() const {
  platform::StripChartAxes a;
  a.valueTitle = valueTitle_;
  a.twoLineTimeLabels = twoLineTimeLabels_;
  a.valueFrom = 0;
  const bool any = points_.size() > 0;
  // With no points held, the automatic axis falls back to the fixed range.
  a.timeFrom = timeAutomatic_ && any ? points_.earliest() : timeFrom_;
  a.timeTo = timeAutomatic_ && any ? points_.latest() : timeTo_;
  a.valueTo = valueMax_;
  // The automatic top is the shown series' largest value over every point; with no shown series
  // the fixed valueMax_ stays.
  if (valueAutomaticMax_ && any && shownSeries_ >= 0) a.valueTo = points_.extent(shownSeries_, 0, points_.size()).second;
  return a;
}

std::optional<int> ChartRecorder::scrollMinutes() const {
  bool ok = false;
  // Trimmed and base 10: " 2 " gives 2, while "1.5" or "" gives none; negatives are refused, but 0
  // is accepted and gives a zero-width window.
  const int minutes = scrollWidth_.trimmed().toInt(&ok, 10);
  if (!ok || minutes < 0) return std::nullopt;
  return minutes;
}

void ChartRecorder::setScroll(bool checked) {
  scroll_ = checked;
  if (checked) {
    const auto minutes = scrollMinutes();
    // scroll_ stays set although the window did not move; the report comes after the changed
    // signal.
    if (!minutes) {
      emit changed();
      module_.report(QStringLiteral("chkScrollClick error"));
      return;
    }
    const std::int64_t now = module_.clock().now().toMSecsSinceEpoch();
    timeAutomatic_ = false;
    timeTo_ = now;
    // A width of "2" puts timeFrom_ 120000 ms before now.
    timeFrom_ = now - *minutes * kMinute;
  } else {
    timeAutomatic_ = true;
  }
  emit changed();
}

void ChartRecorder::setScrollWidth(const QString& text) {
  scrollWidth_ = text;
  emit changed();
}

void ChartRecorder::clearChart() {
  if (!module_.dialogs().confirm(
          QStringLiteral("Warning"),
          QStringLiteral("This will permanently delete ALL data currently displayed in the Chart. Continue?")))
    return;
  points_.clear();
  // Restores the initial top of 10 and returns the value axis to automatic.
  valueMax_ = 10;
  valueAutomaticMax_ = true;
  emit changed();
}

platform::Status ChartRecorder::writeFile(const std::filesystem::path& file) const {
  const FileLocale locale = FileLocale::of(QLocale());
  return saveReplacing(file, [&](QIODevice& out) { return writeChartFile(out, points_, locale); });
}

void ChartRecorder::saveChartAs(SaveDialog& dialog) {
  const auto file = dialog.choose(QStringLiteral("Chart"));
  if (!file) return;
  if (const platform::Status s = writeFile(*file); !s)
    module_.report(QStringLiteral("The chart was not saved: %1").arg(QString::fromStdString(s.detail)));
}

void ChartRecorder::add(const QDateTime& at, const ChartPoints::Values& values) {
  points_.add(at.toMSecsSinceEpoch(), values);
}

void ChartRecorder::processSecond(const Second& s) {
  const Rates& r = s.rates;
  add(s.now, {r.RateCpm, r.RateCps, r.RateURh, r.RateMRh, r.RateUSvh, static_cast<double>(s.count),
              static_cast<double>(s.averagingTime)});
  // AutoSaveChartMin counts minutes at one point per second: 5 needs 300 points. Points are
  // cleared only after a whole save, so a failed save keeps them and the save is tried again the
  // next second.
  if (settings_.AutoSaveChart && points_.size() >= std::int64_t{settings_.AutoSaveChartMin} * 60) {
    const FileLocale locale = FileLocale::of(QLocale());
    if (autosave_.save(module_, [&](QIODevice& out) { return writeChartFile(out, points_, locale); }))
      points_.clear();
  }
  emit changed();
}

void ChartRecorder::countMessageEnded(const QDateTime& now) {
  if (!scroll_) {
    timeAutomatic_ = true;
    valueAutomaticMax_ = true;
    emit changed();
    return;
  }
  const auto minutes = scrollMinutes();
  // Unlike setScroll, a width that is no number throws here, before any axis is changed.
  if (!minutes) throw NoScrollWidth();
  const std::int64_t at = now.toMSecsSinceEpoch();
  timeAutomatic_ = false;
  timeTo_ = at;
  timeFrom_ = at - *minutes * kMinute;
  valueAutomaticMax_ = false;
  double top = kScrollFloor;
  const std::int64_t n = points_.size();
  // Only the last width's worth of points is scanned: with 2 minutes and 500 points, indices 380
  // up to 500.
  const std::int64_t scanned = std::min<std::int64_t>(n, std::int64_t{*minutes} * 60);
  if (shownSeries_ >= 0 && scanned > 0) top = std::max(top, points_.extent(shownSeries_, n - scanned, n).second);
  // A largest value of 50 gives a top of 50.5; with no points, or only values below 0.01, the top
  // is 0.0101.
  valueMax_ = top * kScrollHeadroom;
  emit changed();
}

void ChartRecorder::lostSignalTick(const QDateTime& now, int averagingTime) {
  // Zero rates for the silent second. The hidden series get their point too (no counts,
  // the averaging time as selected), so that point i of every series stays the same second.
  add(now, {0, 0, 0, 0, 0, 0, static_cast<double>(averagingTime)});
  emit changed();
}

void ChartRecorder::displayUnitApplied(int unit) {
  if (!isUnit(unit)) return;
  // Units without a series give -1, which leaves the value axis at its fixed top in axes().
  shownSeries_ = seriesOfUnit(unit);
  valueTitle_ = unitLabel(unit);
  emit changed();
}

void ChartRecorder::blockApplied() {
  // Once set it stays true; nothing here clears it.
  twoLineTimeLabels_ = true;
  emit changed();
}

}  // namespace modules::framework
