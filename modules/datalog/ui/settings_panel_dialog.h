#pragma once
// The data-logging settings panel's dialog: shows SettingsPanel's fields, writes the user's
// edits back into them and forwards the buttons.
//
// Service chord: Ctrl+Alt+Shift+S pressed in the serial-number field (no other modifier,
// no mouse button held) toggles service mode: the pulse generator shows or hides, and the
// serial number is editable exactly while it shows.

#include <QDialog>
#include <array>

#include "modules/datalog/core/settings_panel.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;

namespace modules::datalog {

class SettingsPanelDialog : public QDialog {
  Q_OBJECT

 public:
  SettingsPanelDialog(SettingsPanel& panel, QWidget* mainWindow);

  static bool isServiceChord(const QKeyEvent& event, Qt::MouseButtons buttons);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildLeftColumn();
  void buildPulseGenerator();
  void buildRightColumn();
  void connectEdits();
  void showFields();
  void centreOnMainWindow();

  SettingsPanel& panel_;
  QWidget* mainWindow_;
  bool showing_ = false;  // the fields are being shown: the change handlers stay quiet

  QLineEdit* edtSN_ = nullptr;
  QCheckBox* chkUpdateCalDate_ = nullptr;
  QDateEdit* dtpCalDate_ = nullptr;
  QLineEdit* edtDeadTime_ = nullptr;
  QSpinBox* numSensitivity_ = nullptr;
  QComboBox* cmbAppliedIsotope_ = nullptr;
  std::array<QDoubleSpinBox*, kEfficiencyCount> efficiencies_{};  // in the block's order
  QWidget* isotopeBox_ = nullptr;  // the isotope controls, switched off as a whole
  QWidget* namedIsotopeBox_ = nullptr;
  QCheckBox* chkEditName_ = nullptr;
  QLineEdit* edtName_ = nullptr;
  QSpinBox* numAlarmCPM_ = nullptr;
  QCheckBox* chkAlarmEnabled_ = nullptr;
  QSpinBox* numPresetSec_ = nullptr;
  QCheckBox* chkDatalogging_ = nullptr;
  QLabel* lblBufferFull_ = nullptr;
  QSpinBox* numDataloggingInterval_ = nullptr;
  QCheckBox* chkCircular_ = nullptr;
  QSpinBox* numLCDOnTime_ = nullptr;
  QComboBox* cmbDisplayMode_ = nullptr;
  QLabel* lblContrast_ = nullptr;
  QSlider* trkContrast_ = nullptr;
  QCheckBox* chkAutoAveraging_ = nullptr;
  QCheckBox* chkClicksEnabled_ = nullptr;
  QCheckBox* chkQuietMode_ = nullptr;
  QWidget* pnlPulseGen_ = nullptr;
  std::array<QRadioButton*, kPulseCount> pulses_{};
  QLineEdit* edtExpectedCPM_ = nullptr;
  QLineEdit* edtExpectedCPS_ = nullptr;
  QLineEdit* edtExpectedmrh_ = nullptr;
  QLineEdit* edtExpectedusvh_ = nullptr;
  QPushButton* btnClose_ = nullptr;
};

// The data-logging programs' settings panel, owned by `window`.
void addSettingsPanel(SettingsPanel& panel, QWidget* window);

}  // namespace modules::datalog
