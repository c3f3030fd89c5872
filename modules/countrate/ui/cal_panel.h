#pragma once
// The calibration panel's dialog: shows Calibration's fields, forwards "Update Settings"
// and "Cancel", and keeps the service mode in which the serial number can be changed.
//
// Service chord: Ctrl+Shift+S pressed in the dead-time field (no other modifier, no mouse
// button held) toggles the serial-number field between read-only and editable and shows or
// hides its Update box. The mode is not saved; every run starts locked.

#include <QDialog>

#include "modules/framework/core/model_family_part.h"

class QCheckBox;
class QDoubleSpinBox;
class QKeyEvent;
class QLineEdit;
class QPushButton;

namespace modules::countrate {

class Calibration;

class CalPanel : public QDialog {
  Q_OBJECT

 public:
  // Object names from the calibration's profile (CalPanelNames).
  CalPanel(Calibration& calibration, QWidget* parent);

  static bool isServiceChord(const QKeyEvent& event, Qt::MouseButtons buttons);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showFields();
  void toggleServiceMode();

  Calibration& calibration_;
  QLineEdit* edtSN_ = nullptr;
  QCheckBox* chkUpdateSN_ = nullptr;
  QLineEdit* edtDeadTime_ = nullptr;
  QCheckBox* chkUpdateDT_ = nullptr;
  QDoubleSpinBox* numedtCalFactor_ = nullptr;
  QCheckBox* chkUpdateCalFactor_ = nullptr;
  QPushButton* btnCancel_ = nullptr;
};

// The count-rate programs' PanelMaker: a calibration panel for `part`, a Calibration, owned
// by `window`.
void addCalPanel(framework::ModelFamilyPart& part, QWidget* window);

}  // namespace modules::countrate
