#pragma once
// The widgets of the chart, the grid and the alarm: they show what ChartRecorder,
// GridRecorder and Alarm hold and forward the user's actions to them. Each is built into
// its area of the main window.

#include <QObject>
#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTableView;
class QWidget;

namespace platform::widgets {
class StripChart;
}

namespace modules::framework {

class Alarm;
class ChartRecorder;
class ChartSeriesView;
class GridRecorder;

// Chart1 in the chart area; chkScroll, edtScrollWidth and btnClearChart under it.
class ChartView : public QObject {
  Q_OBJECT

 public:
  ChartView(ChartRecorder& chart, QWidget* chartArea, QWidget* controlsArea);
  ~ChartView() override;

 private:
  void show();

  ChartRecorder& chart_;
  platform::widgets::StripChart* plot_ = nullptr;
  QCheckBox* chkScroll_ = nullptr;
  QLineEdit* edtScrollWidth_ = nullptr;
  int shownSeries_ = -1;
  std::unique_ptr<ChartSeriesView> series_;
};

// grdData with chkShowGrid and btnClearGrid.
class GridView : public QObject {
  Q_OBJECT

 public:
  GridView(GridRecorder& grid, QWidget* area);

 private:
  GridRecorder& grid_;
  QTableView* grdData_ = nullptr;
  QCheckBox* chkShowGrid_ = nullptr;
  QPushButton* btnClearGrid_ = nullptr;
};

// chkAlarm, edtAlarmVal, cmbAlarmUnits, chkLatch and btbtnReset.
class AlarmView : public QObject {
  Q_OBJECT

 public:
  AlarmView(Alarm& alarm, QWidget* area);

 private:
  void show();

  Alarm& alarm_;
  QCheckBox* chkAlarm_ = nullptr;
  QLineEdit* edtAlarmVal_ = nullptr;
  QComboBox* cmbAlarmUnits_ = nullptr;
  QCheckBox* chkLatch_ = nullptr;
  QPushButton* btbtnReset_ = nullptr;
};

}  // namespace modules::framework
