#pragma once
// The strip chart's behaviour, without widgets: one point per processed second in each of
// the seven series, the series of the display unit shown, the axes and the scrolling
// window, Clear Chart, the chart file and its autosave.

#include <QObject>
#include <QString>
#include <filesystem>

#include "modules/framework/core/autosave.h"
#include "modules/framework/core/chart_points.h"
#include "modules/framework/core/module_part.h"
#include "modules/framework/core/recording_settings.h"
#include "platform/status.h"
#include "platform/strip_chart_series.h"

namespace modules::framework {

class Module;
class SaveDialog;

class ChartRecorder : public QObject, public ModulePart {
  Q_OBJECT

 public:
  ChartRecorder(Module& module, const RecordingSettings& settings);

  const ChartPoints& points() const { return points_; }
  // The series of the display unit, -1 while none is shown.
  int shownSeries() const { return shownSeries_; }
  // The axes as they stand: fixed ranges, or the points' own where the axis is automatic.
  platform::StripChartAxes axes() const;

  // chkScroll and edtScrollWidth (whole minutes). A width that is not a number is reported
  // as "chkScrollClick error", the name the text has always had.
  bool scroll() const { return scroll_; }
  void setScroll(bool checked);
  const QString& scrollWidth() const { return scrollWidth_; }
  void setScrollWidth(const QString& text);
  void clearChart();

  // Creates or replaces the file.
  platform::Status writeFile(const std::filesystem::path& file) const;
  void saveChartAs(SaveDialog& dialog);
  void setDataFolder(const std::filesystem::path& folder) { autosave_.setFolder(folder); }

  // The chart step and the chart autosave.
  void processSecond(const Second& second) override;
  // The scrolling window.
  void countMessageEnded(const QDateTime& now) override;
  void lostSignalTick(const QDateTime& now, int averagingTime) override;
  void displayUnitApplied(int unit) override;
  void blockApplied() override;

 signals:
  // Points, axes or controls changed.
  void changed();

 private:
  std::optional<int> scrollMinutes() const;
  void add(const QDateTime& at, const ChartPoints::Values& values);

  Module& module_;
  const RecordingSettings& settings_;
  ChartPoints points_;
  Autosave autosave_;

  int shownSeries_ = -1;
  QString valueTitle_;
  bool twoLineTimeLabels_ = false;
  bool scroll_ = false;
  QString scrollWidth_ = QStringLiteral("2");

  // Axes: a fixed range, or automatic (the points' own).
  bool timeAutomatic_ = true;
  std::int64_t timeFrom_ = 0, timeTo_ = 0;  // ms since the epoch
  bool valueAutomaticMax_ = true;
  double valueMax_ = 10;
};

}  // namespace modules::framework
