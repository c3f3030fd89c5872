#include "modules/datalog/ui/data_logging_window.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include "modules/datalog/core/data_logging.h"
#include "modules/datalog/ui/readout_view.h"
#include "modules/datalog/ui/settings_panel_dialog.h"
#include "modules/framework/ui/module_window.h"
#include "modules/framework/ui/placement.h"

namespace modules::datalog {
namespace {

// "Functions", between "View" and "Help".
void addFunctionsMenu(DataLogging& family, framework::ModuleWindow& window) {
  QMenuBar* bar = window.menuBar();
  auto* help = window.findChild<QMenu*>(QStringLiteral("Help1"));
  auto* functions = new QMenu(QStringLiteral("F&unctions"), bar);
  functions->setObjectName(QStringLiteral("Functions1"));
  bar->insertMenu(help->menuAction(), functions);
  auto add = [functions](const char* name, const QString& text) {
    QAction* a = functions->addAction(text);
    a->setObjectName(QLatin1String(name));
    return a;
  };
  // Memory retrieval comes with the memory data window; until then the item says it is not there.
  add("RetrieveMemory1", QStringLiteral("Retrieve Memory"))->setEnabled(false);
  QAction* clock = add("SynchronizeTessalytoPCClock1", QString::fromStdString(family.variant().clockMenuText()));
  QObject::connect(clock, &QAction::triggered, &window, [&family] { family.synchronizeClock(); });
  add("DataWindow1", QStringLiteral("Data Window..."))->setVisible(false);
}

}  // namespace

void addDataLoggingControls(framework::ModelFamilyPart& part, QWidget* window) {
  // Paired only with data-logging profiles, whose family part is a DataLogging and whose
  // assembly passes its ModuleWindow.
  auto& family = static_cast<DataLogging&>(part);
  auto& main = static_cast<framework::ModuleWindow&>(*window);
  new ReadoutView(family.readout(), QString::fromStdString(family.variant().echoCaption), main.modelArea());
  auto* btnTest = framework::placed(new QPushButton(QStringLiteral("Refresh Feature"), main.modelArea()),
                                    QStringLiteral("btnTest"), 260, 112, 100, 22);
  btnTest->hide();
  QObject::connect(btnTest, &QPushButton::clicked, &family, &DataLogging::refreshFeature);
  addFunctionsMenu(family, main);
  addSettingsPanel(family.settingsPanel(), window);
}

}  // namespace modules::datalog
