#pragma once
// The objects of one module, wired together: its behaviour, meter, recorders, alarm,
// preferences, main window, dialogs and the model family's part. The program adds the link,
// the timer and the event loop; tests use it with fakes behind the seams.

#include <filesystem>
#include <memory>
#include <vector>

#include "modules/framework/alarm.h"
#include "modules/framework/chart_recorder.h"
#include "modules/framework/grid_recorder.h"
#include "modules/framework/help.h"
#include "modules/framework/meter_panel.h"
#include "modules/framework/module.h"
#include "modules/framework/module_window.h"
#include "modules/framework/preferences.h"
#include "modules/framework/recording_settings.h"
#include "modules/framework/save_dialog.h"

namespace modules::framework {

class AboutBox;
class AlarmSound;
class PreferencesDialog;

// What the module is given from outside beyond the link, the clock and the dialogs. Left as
// they are: no preference file, no autosave folder, no help, no sound; the Save menu items
// ask a file dialog and help opens through the desktop.
struct ModuleServices {
  std::filesystem::path preferenceFile;  // empty: none is read or written
  std::filesystem::path dataFolder;      // where the autosaves go
  std::vector<std::filesystem::path> helpFolders;
  AlarmSound* sound = nullptr;
  SaveDialog* saveDialog = nullptr;
  DocumentOpener* opener = nullptr;
};

class ModuleAssembly {
 public:
  ModuleAssembly(const Profile& profile, HubLink& hub, Clock& clock, platform::Dialogs& dialogs,
                 ModuleServices services = {});
  ~ModuleAssembly();

  Module& module() { return module_; }
  MeterPanel& meter() { return meter_; }
  ModuleWindow& window() { return window_; }
  Instrument& instrument() { return *instrument_; }
  RecordingSettings& settings() { return settings_; }
  GridRecorder& grid() { return grid_; }
  ChartRecorder& chart() { return chart_; }
  Alarm& alarm() { return alarm_; }
  Help& help() { return help_; }
  PreferencesDialog& preferencesDialog() { return *preferencesDialog_; }
  AboutBox& aboutBox() { return *aboutBox_; }
  const Preferences& preferences() const { return preferences_; }

  // At start: every key, in load order, applied as it is read.
  void loadPreferences();
  // In the close sequence. A file that cannot be written is reported once; false then.
  bool savePreferences();
  void setDataFolder(const std::filesystem::path& folder);
  void setSound(AlarmSound* sound) { alarm_.setSound(sound); }

 private:
  void connectMenus();

  ModuleServices services_;
  Module module_;
  MeterPanel meter_;
  RecordingSettings settings_;
  GridRecorder grid_;
  ChartRecorder chart_;
  Alarm alarm_;
  Help help_;
  ModuleWindow window_;
  std::unique_ptr<Instrument> instrument_;
  FileSaveDialog fileSaveDialog_;
  DesktopDocumentOpener desktopOpener_;
  PreferencesDialog* preferencesDialog_ = nullptr;  // owned by the window
  AboutBox* aboutBox_ = nullptr;                    // owned by the window
  Preferences preferences_;
};

}  // namespace modules::framework
