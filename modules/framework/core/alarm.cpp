#include "modules/framework/core/alarm.h"

#include <QLocale>

#include "modules/framework/core/alarm_sound.h"
#include "modules/framework/core/module.h"

namespace modules::framework {

Alarm::Alarm(Module& module, const RecordingSettings& settings) : module_(module), settings_(settings) {}

void Alarm::setAlarmEnabled(bool checked) {
  enabled_ = checked;
  if (!checked) active_ = false;
  emit changed();
}

void Alarm::setThreshold(const QString& text) {
  threshold_ = text;
  emit changed();
}

void Alarm::setAlarmUnit(int unit) {
  alarmUnit_ = isUnit(unit) ? unit : -1;
  emit changed();
}

void Alarm::chooseAlarmUnit(int unit) {
  setAlarmUnit(unit);
  module_.applyDisplayUnit();
}

void Alarm::setLatch(bool latched) {
  latch_ = latched;
  emit changed();
}

void Alarm::resetAlarm() {
  active_ = false;
  resetEnabled_ = false;
  indicate(false);
  emit changed();
}

std::optional<double> Alarm::thresholdValue(const QString& text) {
  bool ok = false;
  const QString t = text.trimmed();
  double v = QLocale().toDouble(t, &ok);
  if (!ok) v = QLocale::c().toDouble(t, &ok);
  return ok ? std::optional<double>(v) : std::nullopt;
}

void Alarm::processSecond(const Second& second) {
  if (!enabled_) {
    indicate(false);
    emit changed();
    return;
  }
  // A threshold that is no number (an emptied field) cannot be compared with; the alarm
  // stays as it is rather than stopping the rest of the second, which would freeze the
  // meter on an old reading for as long as the field stays empty.
  const std::optional<double> threshold = thresholdValue(threshold_);
  // A unit the second has no rate in (an uncalibrated instrument's dose rate) never reaches
  // the threshold.
  if (threshold && isUnit(alarmUnit_)) {
    if (second.rates.has(alarmUnit_) && second.rates.in(alarmUnit_) >= *threshold)
      active_ = true;
    else if (!latch_)
      active_ = false;
  }
  if (active_) {
    indicate(true);
    // The player's own failures are not the alarm's: the bevel shows it regardless.
    if (settings_.AudibleAlarm && sound_) sound_->play();
    if (latch_) resetEnabled_ = true;
  } else {
    indicate(false);
  }
  emit changed();
}

void Alarm::indicate(bool raised) { indicated_ = raised; }

}  // namespace modules::framework
