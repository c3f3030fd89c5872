#pragma once
// The objects of one module, wired together: its behaviour, meter, recorders, alarm,
// preferences, main window, dialogs, the model family's part and its panel. The program adds the link,
// the timer and the event loop; tests use it with fakes behind the seams.

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "modules/framework/core/alarm.h"
#include "modules/framework/core/chart_recorder.h"
#include "modules/framework/core/grid_recorder.h"
#include "modules/framework/core/help.h"
#include "modules/framework/core/meter_panel.h"
#include "modules/framework/core/module.h"
#include "modules/framework/core/preferences.h"
#include "modules/framework/core/recording_settings.h"
#include "modules/framework/core/save_dialog.h"
#include "modules/framework/ui/desktop_document_opener.h"
#include "modules/framework/ui/file_save_dialog.h"
#include "modules/framework/ui/module_window.h"

namespace modules::framework {

class AboutBox;
class AlarmSound;
class GridView;
class PreferencesDialog;

// Adds the model family's settings panel to the main window, which owns it; one per family
// (count-rate: the calibration panel).
using PanelMaker = std::function<void(ModelFamilyPart& part, QWidget* window)>;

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
  ModuleAssembly(const Profile& profile, const PanelMaker& makePanel, HubLink& hub, Clock& clock,
                 platform::Dialogs& dialogs, ModuleServices services = {});
  ~ModuleAssembly();

  Module& module() { return module_; }
  MeterPanel& meter() { return meter_; }
  ModuleWindow& window() { return window_; }
  ModelFamilyPart& familyPart() { return *familyPart_; }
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
  std::unique_ptr<ModelFamilyPart> familyPart_;
  FileSaveDialog fileSaveDialog_;
  DesktopDocumentOpener desktopOpener_;
  PreferencesDialog* preferencesDialog_ = nullptr;  // owned by the window
  AboutBox* aboutBox_ = nullptr;                    // owned by the window
  GridView* gridView_ = nullptr;                    // owned by the grid area
  Preferences preferences_;
};

}  // namespace modules::framework
