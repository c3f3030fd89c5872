/*
 * Creates one module's objects as members, in declaration order, and wires them together: Module
 * gets a pointer to the family part, and the recorders, the alarm and the meter (only with a
 * gauge) are attached to Module's stages. The views and dialogs are made as children of the window
 * and its areas, and the menu items are enabled and connected. Preferences are built over these
 * objects; they are loaded only when loadPreferences is called and saved when the window emits
 * closing.
 */
#include "modules/framework/ui/module_assembly.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>

#include "modules/framework/core/preference_keys.h"
#include "modules/framework/ui/about_box.h"
#include "modules/framework/ui/alarm_view.h"
#include "modules/framework/ui/chart_view.h"
#include "modules/framework/ui/grid_view.h"
#include "modules/framework/ui/preferences_dialog.h"

namespace modules::framework {

ModuleAssembly::ModuleAssembly(const Profile& profile, const PanelMaker& makePanel, HubLink& hub, Clock& clock,
                               platform::Dialogs& dialogs, ModuleServices services)
    : services_(std::move(services)),
      module_(profile, hub, clock, dialogs),
      meter_([] { QApplication::beep(); }),
      grid_(module_, settings_),
      chart_(module_, settings_),
      alarm_(module_, settings_),
      help_(module_, services_.helpFolders, profile.helpFiles),
      window_(module_, meter_),
      familyPart_(profile.makeFamilyPart(module_)),
      fileSaveDialog_(&window_) {
  module_.setFamilyPart(familyPart_.get());
  if (makePanel) makePanel(*familyPart_, &window_);
  module_.attach(Stage::Grid, grid_);
  module_.attach(Stage::Chart, chart_);
  module_.attach(Stage::Alarm, alarm_);
  // Without the gauge the family has attached its readout at this stage.
  if (profile.meterGauge) module_.attach(Stage::Meter, meter_);
  alarm_.setSound(services_.sound);
  // Injected services take precedence; without them the members fileSaveDialog_ and desktopOpener_
  // are used.
  help_.setOpener(services_.opener ? services_.opener : &desktopOpener_);
  setDataFolder(services_.dataFolder);
  // The meter's alarm indication follows Alarm::indicated() on every change of the alarm.
  QObject::connect(&alarm_, &Alarm::changed, &meter_, [this] { meter_.setAlarm(alarm_.indicated()); });

  // Views are allocated with new and owned by the Qt parents they are built on, not by this
  // object.
  new ChartView(chart_, window_.chartArea(), window_.chartControlsArea(), profile.keyFilters);
  gridView_ = new GridView(grid_, window_.gridArea(), profile.saveGridButton);
  new AlarmView(alarm_, window_.alarmArea(), profile.keyFilters, profile.alarmUnitAppliesDisplay);
  preferencesDialog_ = new PreferencesDialog(profile, module_, settings_, grid_, &window_);
  aboutBox_ = new AboutBox(profile, &window_);
  connectMenus();

  // The meter is left out of the preferences when there is no gauge; the layout is stored as the
  // int value of ModuleWindow::ViewLayout.
  preferences_ = frameworkPreferences({module_, profile.meterGauge ? &meter_ : nullptr, alarm_, chart_, grid_, settings_,
                                       [this] { return static_cast<int>(window_.viewLayout()); },
                                       [this](int layout) { window_.setViewLayout(static_cast<ModuleWindow::ViewLayout>(layout)); }});
  familyPart_->adjustPreferences(preferences_);
  // savePreferences's result is ignored here; a failure has already been reported through the
  // module.
  QObject::connect(&window_, &ModuleWindow::closing, &window_, [this] { savePreferences(); });
}

// familyPart_ is declared after module_ and so is destroyed first; clearing Module's pointer here
// keeps it from outliving the part.
ModuleAssembly::~ModuleAssembly() { module_.setFamilyPart(nullptr); }

void ModuleAssembly::connectMenus() {
  auto action = [this](const char* name) {
    // Each name is an item that buildMenus created disabled; enabling it here marks it as wired.
    QAction* a = window_.findChild<QAction*>(QLatin1String(name));
    a->setEnabled(true);
    return a;
  };
  SaveDialog& save = services_.saveDialog ? *services_.saveDialog : fileSaveDialog_;
  QObject::connect(action("SaveChart1"), &QAction::triggered, &window_, [this, &save] { chart_.saveChartAs(save); });
  QObject::connect(action("SaveGrid1"), &QAction::triggered, &window_, [this, &save] { grid_.saveGridAs(save); });
  if (QPushButton* b = gridView_->saveButton())
    QObject::connect(b, &QPushButton::clicked, &window_, [this, &save] { grid_.saveGridAs(save); });
  QObject::connect(action("Preferences1"), &QAction::triggered, preferencesDialog_,
                   &PreferencesDialog::showPreferences);
  QObject::connect(action("About1"), &QAction::triggered, aboutBox_, &QWidget::show);
  QObject::connect(action("ShowHelp1"), &QAction::triggered, &window_, [this] { help_.showHelp(); });
}

void ModuleAssembly::loadPreferences() {
  if (services_.preferenceFile.empty()) return;
  IniFile file;
  // A file that is there but cannot be read gives every default, as a missing value does;
  // writing it at close meets the same fault and reports it then.
  if (!IniFile::read(services_.preferenceFile, file)) file = IniFile();
  preferences_.load(file);
}

bool ModuleAssembly::savePreferences() {
  if (services_.preferenceFile.empty()) return true;
  IniFile file;
  // Read again: the keys of others in the file are kept. One that cannot be read is not
  // written over either.
  platform::Status s = IniFile::read(services_.preferenceFile, file);
  if (s) {
    preferences_.save(file);
    s = file.write(services_.preferenceFile);
  }
  // When the read failed, s still holds that failure, so its detail is what gets reported.
  if (s) return true;
  module_.report(QStringLiteral("The preferences were not saved: %1").arg(QString::fromStdString(s.detail)));
  return false;
}

// Kept in services_ and passed on to each part that writes files: both recorders and the family
// part.
void ModuleAssembly::setDataFolder(const std::filesystem::path& folder) {
  services_.dataFolder = folder;
  grid_.setDataFolder(folder);
  chart_.setDataFolder(folder);
  familyPart_->setDataFolder(folder);
}

}  // namespace modules::framework
