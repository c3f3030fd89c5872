#pragma once
// The widgets of the alarm: they show what Alarm holds and forward the user's actions
// to it, built into their area of the main window.

#include <QObject>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QWidget;

namespace modules::framework {

class Alarm;

// chkAlarm, edtAlarmVal, cmbAlarmUnits, chkLatch and btbtnReset.
class AlarmView : public QObject {
  Q_OBJECT

 public:
  // `keyFilter`: the threshold takes digits only. `unitAppliesDisplay`: choosing an alarm
  // unit re-applies the display unit.
  AlarmView(Alarm& alarm, QWidget* area, bool keyFilter = true, bool unitAppliesDisplay = true);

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
