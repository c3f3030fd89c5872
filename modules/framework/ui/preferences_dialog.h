#pragma once
// The preferences dialog: the recording and saving settings, shown without blocking the
// main window. "OK" takes them (they apply from the next second on and reach the preference
// file at close), "Cancel" leaves every setting as it was.

#include <QDialog>
#include <array>

#include "modules/framework/core/recording_settings.h"

class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace modules::framework {

class GridRecorder;
class Module;
struct Profile;

class PreferencesDialog : public QDialog {
  Q_OBJECT

 public:
  PreferencesDialog(const Profile& profile, Module& module, RecordingSettings& settings, GridRecorder& grid,
                    QWidget* parent);

  // "Preferences...": fills the dialog from the settings, replacing edits not taken yet, and
  // shows it.
  void showPreferences();
  void acceptPreferences();

  PreferencesEntry entry() const;
  void fill(const PreferencesEntry& entry);

 private:
  Module& module_;
  RecordingSettings& settings_;
  GridRecorder& grid_;
  QCheckBox* chkAutoSaveChart_ = nullptr;
  QLineEdit* edtAutoSaveChartMin_ = nullptr;
  QCheckBox* chkWriteToGrid_ = nullptr;
  QLineEdit* edtIntervalSec_ = nullptr;
  QCheckBox* chkAutoSaveGrid_ = nullptr;
  QLineEdit* edtAutoSaveGridDatapoints_ = nullptr;
  std::array<QRadioButton*, kBlankButton + 1> value1_{};
  std::array<QRadioButton*, kBlankButton + 1> value2_{};
  QCheckBox* chkAudibleAlarm_ = nullptr;
};

}  // namespace modules::framework
