#pragma once
// The widgets of the chart: they show what ChartRecorder holds and forward the user's actions
// to it, built into their area of the main window.

#include <QObject>
#include <memory>

class QCheckBox;
class QLineEdit;
class QWidget;

namespace platform::widgets {
class StripChart;
}

namespace modules::framework {

class ChartRecorder;
class ChartSeriesView;

// Chart1 in the chart area; chkScroll, edtScrollWidth and btnClearChart under it.
class ChartView : public QObject {
  Q_OBJECT

 public:
  // `keyFilter`: the scroll width takes digits only.
  ChartView(ChartRecorder& chart, QWidget* chartArea, QWidget* controlsArea, bool keyFilter = true);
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

}  // namespace modules::framework
