#pragma once
// The data-logging settings panel's dialog: shows SettingsPanel's fields, writes the user's
// edits back into them and forwards the buttons.
//
// Service chord: Ctrl+Alt+Shift+S pressed in the serial-number field (no other modifier,
// no mouse button held) toggles service mode: the pulse generator shows or hides, and the
// serial number is editable exactly while it shows.

#include <QDialog>
#include <functional>
#include <vector>

#include "modules/datalog/core/settings_panel.h"

class QCheckBox;
class QKeyEvent;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;

namespace modules::datalog {

// Two forms: the full one of the packed-flags instruments (Zephor; the Halden 200 and 1000EC
// without the isotope controls) and the smaller one of the byte-flags instrument (Nimbrel
// 200), chosen by the variant's layout.
class SettingsPanelDialog : public QDialog {
  Q_OBJECT

 public:
  SettingsPanelDialog(SettingsPanel& panel, QWidget* mainWindow);

  static bool isServiceChord(const QKeyEvent& event, Qt::MouseButtons buttons);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  using Fields = SettingsPanel::Fields;

  void buildFullForm();
  void buildSerialNumber(int x, int y);
  void buildCalibrationColumn();
  void buildIsotopes(int y);
  void buildOperatingColumn();
  void buildByteFlagsForm();
  void buildPulseGenerator(int x, int y);
  void buildContrastBar(int x, int y, int width, int tickEvery, const QString& leftEnd, const QString& rightEnd);
  // "Use Datalogging" down to "Backlight On Time", the same in both forms.
  void buildLoggingSettings(int x, int top);
  void buildButtons(int y);

  // A control that shows its field at every showing and writes the user's edits into it
  // (a plain edit, which a Close leaves as the user made it); the labelled ones stand under
  // their label.
  QLineEdit* textField(const QString& label, const char* name, int x, int y, QString Fields::*field);
  QSpinBox* numberField(const QString& label, const char* name, int x, int y, PanelRange range, int Fields::*field);
  QCheckBox* tickBox(const QString& text, const char* name, int x, int y, bool Fields::*field);
  void whenShown(std::function<void(const Fields&)> show);
  // Enabled while the calibration values may be edited.
  void enableWithCalibration(QWidget* control);

  void showFields();
  void centreOnMainWindow();

  SettingsPanel& panel_;
  QWidget* mainWindow_;
  bool showing_ = false;  // the fields are being shown: the change handlers stay quiet
  std::vector<std::function<void(const Fields&)>> shows_;
  QLineEdit* edtSN_ = nullptr;
  QPushButton* btnClose_ = nullptr;
};

// The data-logging programs' settings panel, owned by `window`.
void addSettingsPanel(SettingsPanel& panel, QWidget* window);

}  // namespace modules::datalog
