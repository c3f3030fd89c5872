/*
 * Builds the calibration dialog at fixed pixel positions. The fields are filled from
 * Calibration::fields() at once and again on each fieldsChanged. An "Update Settings" click
 * becomes an Entry passed to Calibration::updateSettings. Show, hide and block-arrival focus
 * requests come in as Calibration signals. An event filter on the dead-time field watches for the
 * service chord, which toggles whether the serial number is editable and whether its Update box is
 * shown.
 */
#include "modules/countrate/ui/cal_panel.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>

#include "modules/countrate/core/calibration.h"
#include "modules/framework/ui/placement.h"

namespace modules::countrate {
namespace {

using framework::placed;

// The calibration factor as "00.00": two integer digits at least.
class CalFactorEdit final : public QDoubleSpinBox {
 public:
  using QDoubleSpinBox::QDoubleSpinBox;

 protected:
  // Example: 5.5 becomes "5.50"; its point is at index 1, so a zero is prepended to give "05.50".
  // 12.34 has its point at index 2 and is left as is.
  QString textFromValue(double value) const override {
    QString text = locale().toString(value, 'f', 2);
    // Uses the locale's own point, so the check also holds where the separator is a comma.
    const QChar point = locale().decimalPoint().front();
    if (text.indexOf(point) == 1) text.prepend(QLatin1Char('0'));
    return text;
  }
};

void setReadOnlyLook(QLineEdit* edit, bool readOnly) {
  edit->setReadOnly(readOnly);
  QPalette pal = edit->palette();
  // Read-only fields take the button colour as background and editable ones white, so the service
  // mode can be seen.
  pal.setColor(QPalette::Base, readOnly ? pal.color(QPalette::Button) : QColor(Qt::white));
  edit->setPalette(pal);
}

}  // namespace

CalPanel::CalPanel(Calibration& calibration, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      calibration_(calibration) {
  const CalPanelNames& names = calibration.panelNames();
  setObjectName(names.panel);
  QFont f(QStringLiteral("Tahoma"));
  f.setPointSize(8);
  setFont(f);
  setFixedSize(195, 197);

  placed(new QLabel(QStringLiteral("Serial Number"), this), QStringLiteral("Label6"), 21, 8);
  edtSN_ = placed(new QLineEdit(this), QStringLiteral("edtSN"), 21, 27, 81, 21);
  // Every panel starts with the serial number locked and its Update box hidden.
  setReadOnlyLook(edtSN_, true);
  chkUpdateSN_ = placed(new QCheckBox(QStringLiteral("Update"), this), QStringLiteral("chkUpdateSN"), 108, 29, 66, 17);
  chkUpdateSN_->hide();
  placed(new QLabel(QStringLiteral("DeadTime (sec)"), this), QStringLiteral("Label1"), 21, 54);
  edtDeadTime_ = placed(new QLineEdit(this), QStringLiteral("edtDeadTime"), 21, 75, 81, 21);
  // Only this field is filtered, so the service chord works only while the dead-time field has
  // focus.
  edtDeadTime_->installEventFilter(this);
  chkUpdateDT_ = placed(new QCheckBox(QStringLiteral("Update"), this), QStringLiteral("chkUpdateDT"), 108, 77, 66, 17);
  placed(new QLabel(QStringLiteral("Cal Factor (cps per mR/h)"), this), QStringLiteral("Label2"), 21, 103);
  numedtCalFactor_ = placed(new CalFactorEdit(this), QStringLiteral("numedtCalFactor"), 21, 122, 81, 21);
  numedtCalFactor_->setDecimals(2);
  // From 0, not 0.01: an uncalibrated instrument's "0000" is shown as it is, not as 00.01;
  // "Update Settings" still refuses anything below 0.01.
  numedtCalFactor_->setRange(0, 99.99);
  numedtCalFactor_->setSingleStep(0.01);
  // No arrow buttons; the value is typed.
  numedtCalFactor_->setButtonSymbols(QAbstractSpinBox::NoButtons);
  chkUpdateCalFactor_ = placed(new QCheckBox(QStringLiteral("Update"), this), QStringLiteral("chkUpdateCalFactor"),
                               108, 124, 66, 17);
  // A little wider than the design's 85 pixels: Linux fonts need it for "Update Settings".
  auto* btnUpdate = placed(new QPushButton(QStringLiteral("Update Settings"), this), QStringLiteral("btnUpdate"), 4,
                           157, 91, 26);
  btnCancel_ = placed(new QPushButton(QStringLiteral("Cancel"), this), names.cancel, 100, 157, 91, 26);
  // Neither button is auto-default, so Enter in a field presses neither button.
  btnUpdate->setAutoDefault(false);
  btnCancel_->setAutoDefault(false);

  // The design's tab order: dead time first.
  setTabOrder(edtDeadTime_, edtSN_);
  setTabOrder(edtSN_, chkUpdateSN_);
  setTabOrder(chkUpdateSN_, chkUpdateDT_);
  setTabOrder(chkUpdateDT_, chkUpdateCalFactor_);
  setTabOrder(chkUpdateCalFactor_, numedtCalFactor_);
  setTabOrder(numedtCalFactor_, btnUpdate);
  setTabOrder(btnUpdate, btnCancel_);

  connect(btnUpdate, &QPushButton::clicked, this, [this] {
    Calibration::Entry e;
    // Read even while the box is hidden, so a box left ticked still sends the serial number.
    e.updateSerial = chkUpdateSN_->isChecked();
    e.updateDeadTime = chkUpdateDT_->isChecked();
    e.updateCalFactor = chkUpdateCalFactor_->isChecked();
    e.serial = edtSN_->text();
    e.deadTime = edtDeadTime_->text();
    // Commits text still being typed, so value() matches what the field shows.
    numedtCalFactor_->interpretText();
    e.calFactor = numedtCalFactor_->value();
    calibration_.updateSettings(e);
  });
  // Cancel is handled by Calibration; the panel changes only through the signals connected below.
  connect(btnCancel_, &QPushButton::clicked, &calibration_, &Calibration::cancelPanel);
  connect(&calibration_, &Calibration::fieldsChanged, this, &CalPanel::showFields);
  connect(&calibration_, &Calibration::showRequested, this, [this] {
    // A panel that is already open is not shown again.
    if (!isVisible()) show();
  });
  connect(&calibration_, &Calibration::hideRequested, this, &QWidget::hide);
  connect(&calibration_, &Calibration::cancelFocusRequested, this, [this] {
    btnCancel_->setFocus();
    update();
  });
  // Fills the fields at once, so the panel is right before any fieldsChanged arrives.
  showFields();
}

void CalPanel::showFields() {
  const Calibration::Fields& f = calibration_.fields();
  setWindowTitle(f.caption);
  edtSN_->setText(f.serial);
  edtDeadTime_->setText(f.deadTime);
  // setValue clamps to the 0 to 99.99 range set above.
  numedtCalFactor_->setValue(f.calFactor);
}

bool CalPanel::isServiceChord(const QKeyEvent& event, Qt::MouseButtons buttons) {
  // Only KeypadModifier is ignored; any other extra modifier, such as Alt, or any held mouse
  // button fails the match.
  const Qt::KeyboardModifiers held = event.modifiers() & ~Qt::KeypadModifier;
  return event.key() == Qt::Key_S && held == (Qt::ControlModifier | Qt::ShiftModifier) && buttons == Qt::NoButton;
}

void CalPanel::toggleServiceMode() {
  setReadOnlyLook(edtSN_, !edtSN_->isReadOnly());
  // Hiding the box again leaves it ticked: a ticked box writes the serial number all the same.
  chkUpdateSN_->setVisible(!chkUpdateSN_->isVisibleTo(this));
}

bool CalPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edtDeadTime_ && event->type() == QEvent::KeyPress &&
      isServiceChord(*static_cast<QKeyEvent*>(event), QGuiApplication::mouseButtons()))
    toggleServiceMode();
  return QDialog::eventFilter(watched, event);  // the key goes on to the field as usual
}

void addCalPanel(framework::ModelFamilyPart& part, QWidget* window) {
  // Paired only with count-rate profiles, whose family part is a Calibration.
  new CalPanel(static_cast<Calibration&>(part), window);
}

}  // namespace modules::countrate
