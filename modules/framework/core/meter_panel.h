#pragma once
// The meter and the controls that choose its scale, without widgets: the per-second text,
// scale and needle, auto range, the manual range, and the alarm colour of the inner bevel.

#include <QObject>
#include <QString>
#include <functional>

#include "modules/framework/core/module_part.h"

namespace modules::framework {

// What the meter shows.
struct MeterFace {
  QString text = QStringLiteral("0.0 cpm");
  double valueFrom = 0.000001;
  float valueTo = 100;  // single precision, as the gauge holds it
  float value = 0;      // the needle; NaN: none, there is no value to show
  bool alarm = false;   // red inner bevel instead of cream
};

class MeterPanel : public QObject, public ModulePart {
  Q_OBJECT

 public:
  // `beep` sounds the default beep (a scale maximum that is not a number).
  explicit MeterPanel(std::function<void()> beep);

  const MeterFace& face() const { return face_; }
  bool autoRange() const { return autoRange_; }
  int rangeIndex() const { return rangeIndex_; }
  const QString& scaleMaxText() const { return scaleMaxText_; }

  // User actions.
  void setAutoRange(bool checked);
  void selectRange(int index);
  // The preferences at start: selects a range without applying it.
  void loadRangeIndex(int index);
  void setScaleMax(const QString& text);
  void setAlarm(bool raised);

  // The per-second meter update.
  void processSecond(const Second& second) override;

 signals:
  void changed();

 private:
  std::function<void()> beep_;
  MeterFace face_;
  bool autoRange_ = true;
  int rangeIndex_ = 0;
  QString scaleMaxText_ = QStringLiteral("100");
};

}  // namespace modules::framework
