/*
 * Adds the data-logging controls to a module's main window. addDataLoggingControls casts the
 * framework part and window to their data-logging types. It puts the readout view and a hidden
 * "Refresh Feature" button in the model area and attaches the settings panel dialog. It then
 * creates the memory data window before building the Functions menu, because the menu's
 * data-window action needs that window's pointer. Every menu action forwards to the DataLogging
 * family or to that window; none keeps state of its own.
 */
#include "modules/datalog/ui/data_logging_window.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include "modules/datalog/core/data_logging.h"
#include "modules/datalog/ui/data_window.h"
#include "modules/datalog/ui/readout_view.h"
#include "modules/datalog/ui/settings_panel_dialog.h"
#include "modules/framework/ui/module_window.h"
#include "modules/framework/ui/placement.h"

namespace modules::datalog {
namespace {

// "Functions", between "View" and "Help".
void addFunctionsMenu(DataLogging& family, framework::ModuleWindow& window, QWidget* dataWindow) {
  // The Help menu is found by its object name "Help1". Functions is inserted before Help's action,
  // which puts it just to the left of Help on the bar.
  QMenuBar* bar = window.menuBar();
  auto* help = window.findChild<QMenu*>(QStringLiteral("Help1"));
  auto* functions = new QMenu(QStringLiteral("F&unctions"), bar);
  functions->setObjectName(QStringLiteral("Functions1"));
  bar->insertMenu(help->menuAction(), functions);
  // Each action gets an object name as well as its text, so it can be looked up by name the way
  // the Help menu is.
  auto add = [functions](const char* name, const QString& text) {
    QAction* a = functions->addAction(text);
    a->setObjectName(QLatin1String(name));
    return a;
  };
  QAction* retrieve = add("RetrieveMemory1", QStringLiteral("Retrieve Memory"));
  // The window is the connection's context object, so this lambda, which holds the family by
  // reference, is disconnected when the window is destroyed.
  QObject::connect(retrieve, &QAction::triggered, &window, [&family] { family.memoryRetrieval().retrieve(); });
  // The text comes from the variant: with the default instrument name it reads "Synchronize Zephor
  // to PC Clock". The object name stays the same for every variant.
  QAction* clock = add("SynchronizeTessalytoPCClock1", QString::fromStdString(family.variant().clockMenuText()));
  QObject::connect(clock, &QAction::triggered, &window, [&family] { family.synchronizeClock(); });
  QAction* data = add("DataWindow1", QStringLiteral("Data Window..."));
  // Hidden, the action does not appear in the menu. When triggered, it shows the data window only
  // if that window is not already showing.
  data->setVisible(false);
  QObject::connect(data, &QAction::triggered, dataWindow, [dataWindow] {
    if (!dataWindow->isVisible()) dataWindow->show();
  });
}

}  // namespace

void addDataLoggingControls(framework::ModelFamilyPart& part, QWidget* window) {
  // Paired only with data-logging profiles, whose family part is a DataLogging and whose
  // assembly passes its ModuleWindow.
  auto& family = static_cast<DataLogging&>(part);
  auto& main = static_cast<framework::ModuleWindow&>(*window);
  // The view is a QObject whose parent is the model area, so the area owns it and no pointer is
  // kept here.
  new ReadoutView(family.readout(), QString::fromStdString(family.variant().echoCaption), main.modelArea());
  auto* btnTest = framework::placed(new QPushButton(QStringLiteral("Refresh Feature"), main.modelArea()),
                                    QStringLiteral("btnTest"), 260, 112, 100, 22);
  // The button starts hidden; its clicks go straight to DataLogging::refreshFeature.
  btnTest->hide();
  QObject::connect(btnTest, &QPushButton::clicked, &family, &DataLogging::refreshFeature);
  addSettingsPanel(family.settingsPanel(), window);
  // The window's object name is the class with its first character dropped, the same way the
  // settings panel names itself from panelClass.
  const QString dataClass = QString::fromStdString(family.variant().dataWindowClass).mid(1);  // "frmData"
  // The data window's parent is the main window, which owns it. It stays hidden until a retrieval
  // loads a dump or the Functions action shows it.
  addFunctionsMenu(family, main, new DataWindow(family.memoryRetrieval(), dataClass, window));
}

}  // namespace modules::datalog
