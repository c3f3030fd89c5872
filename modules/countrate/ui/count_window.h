#pragma once
// The Ostrel module's timed-count window (TfrmCount): shows the TimedCount's sums and
// forwards Start, Stop, Clear and the preset field's keys. Closing it only hides it; the
// count goes on.

#include <QDialog>

#include "modules/framework/core/model_family_part.h"

class QLineEdit;
class QPushButton;

namespace modules::countrate {

class TimedCount;

class CountWindow : public QDialog {
  Q_OBJECT

 public:
  CountWindow(TimedCount& count, QWidget* parent);

  // "Count...": shows the window at the centre of its main window.
  void showCount();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showState();

  TimedCount& count_;
  QLineEdit* edtCounts_ = nullptr;
  QLineEdit* edtTotalTime_ = nullptr;
  QLineEdit* edtPresetTime_ = nullptr;
  QPushButton* btnStart_ = nullptr;
  QPushButton* btnStop_ = nullptr;
};

// The Ostrel program's PanelMaker: the calibration panel, "Dead-time Correct" and
// "Count..." on the meter panel, and the timed-count window, created hidden.
void addOstrelPanels(framework::ModelFamilyPart& part, QWidget* window);

}  // namespace modules::countrate
