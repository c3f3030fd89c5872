/*
 * Builds the alarm's five widgets in their area and keeps them bound to Alarm both ways: each user
 * action calls an Alarm setter, and each Alarm::changed makes show() copy Alarm's state back into
 * the widgets, as it also does once at construction.
 */
#include "modules/framework/ui/alarm_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>

#include "modules/framework/core/alarm.h"
#include "modules/framework/core/units.h"
#include "modules/framework/ui/digit_key_filter.h"
#include "modules/framework/ui/placement.h"

namespace modules::framework {

AlarmView::AlarmView(Alarm& alarm, QWidget* area, bool keyFilter, bool unitAppliesDisplay)
    : QObject(area), alarm_(alarm) {
  chkAlarm_ = placed(new QCheckBox(QStringLiteral("Enable Alarm at"), area), "chkAlarm", 0, 0, 120, 20);
  edtAlarmVal_ = placed(new QLineEdit(area), "edtAlarmVal", 2, 22, 54, 22);
  if (keyFilter) edtAlarmVal_->installEventFilter(new DigitKeyFilter(edtAlarmVal_));
  cmbAlarmUnits_ = placed(new QComboBox(area), "cmbAlarmUnits", 60, 22, 60, 22);
  for (int u = 0; u < kUnitCount; ++u) cmbAlarmUnits_->addItem(unitLabel(u));
  chkLatch_ = placed(new QCheckBox(QStringLiteral("Latch Alarm"), area), "chkLatch", 0, 48, 120, 20);
  btbtnReset_ = placed(new QPushButton(QStringLiteral("Reset"), area), "btbtnReset", 2, 70, 80, 25);
  btbtnReset_->setIcon(area->style()->standardIcon(QStyle::SP_DialogResetButton));

  connect(chkAlarm_, &QCheckBox::toggled, &alarm_, &Alarm::setAlarmEnabled);
  connect(edtAlarmVal_, &QLineEdit::textChanged, &alarm_, &Alarm::setThreshold);
  // With unitAppliesDisplay the combo calls chooseAlarmUnit, otherwise setAlarmUnit; the combo's
  // index is passed as the unit number, in unitLabel's order.
  connect(cmbAlarmUnits_, &QComboBox::currentIndexChanged, &alarm_,
          unitAppliesDisplay ? &Alarm::chooseAlarmUnit : &Alarm::setAlarmUnit);
  connect(chkLatch_, &QCheckBox::toggled, &alarm_, &Alarm::setLatch);
  connect(btbtnReset_, &QPushButton::clicked, &alarm_, &Alarm::resetAlarm);
  connect(&alarm_, &Alarm::changed, this, &AlarmView::show);
  show();
}

void AlarmView::show() {
  // Blocking keeps these updates from re-entering Alarm's setters and emitting changed again; the
  // reset button is not blocked because only its enabled state is set.
  const QSignalBlocker b1(chkAlarm_), b2(edtAlarmVal_), b3(cmbAlarmUnits_), b4(chkLatch_);
  chkAlarm_->setChecked(alarm_.enabled());
  // Setting equal text would still move the cursor to the end while the user types, so the text is
  // replaced only when it differs.
  if (edtAlarmVal_->text() != alarm_.threshold()) edtAlarmVal_->setText(alarm_.threshold());
  cmbAlarmUnits_->setCurrentIndex(alarm_.alarmUnit());
  chkLatch_->setChecked(alarm_.latch());
  btbtnReset_->setEnabled(alarm_.resetEnabled());
}

}  // namespace modules::framework
