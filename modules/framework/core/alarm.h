#pragma once
// The threshold alarm without widgets: the alarm step of every processed second, the latch
// and Reset, the indication on the meter's inner bevel and the sound.

#include <QObject>
#include <QString>
#include <optional>

#include "modules/framework/core/module_part.h"
#include "modules/framework/core/recording_settings.h"

namespace modules::framework {

class AlarmSound;
class Module;

class Alarm : public QObject, public ModulePart {
  Q_OBJECT

 public:
  Alarm(Module& module, const RecordingSettings& settings);
  // Null: the alarm runs without sound.
  void setSound(AlarmSound* sound) { sound_ = sound; }

  // chkAlarm "Enable Alarm at".
  bool enabled() const { return enabled_; }
  void setAlarmEnabled(bool checked);
  // edtAlarmVal: the threshold in the alarm unit.
  const QString& threshold() const { return threshold_; }
  void setThreshold(const QString& text);
  // cmbAlarmUnits: a UnitIndex, -1 for none. Setting it runs no handler; the user's choice
  // (chooseAlarmUnit) also re-applies the display unit.
  int alarmUnit() const { return alarmUnit_; }
  void setAlarmUnit(int unit);
  void chooseAlarmUnit(int unit);
  // chkLatch "Latch Alarm".
  bool latch() const { return latch_; }
  void setLatch(bool latched);
  void resetAlarm();

  bool alarmActive() const { return active_; }
  bool resetEnabled() const { return resetEnabled_; }
  // The inner bevel is red.
  bool indicated() const { return indicated_; }

  // The threshold as a number: the user's locale first, then "." as the decimal point.
  static std::optional<double> thresholdValue(const QString& text);

  void processSecond(const Second& second) override;

 signals:
  void changed();

 private:
  void indicate(bool raised);

  Module& module_;
  const RecordingSettings& settings_;
  AlarmSound* sound_ = nullptr;
  bool enabled_ = false;
  QString threshold_ = QStringLiteral("100");
  int alarmUnit_ = 1;  // cpm, as designed; the preferences set it at start
  bool latch_ = false;
  bool active_ = false;
  bool resetEnabled_ = false;
  bool indicated_ = false;
};

}  // namespace modules::framework
