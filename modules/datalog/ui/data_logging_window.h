#pragma once
// What the data-logging programs add to the module's main window: the readout, the
// "Functions" menu, the hidden "Refresh Feature" button and the settings panel.

#include "modules/framework/core/model_family_part.h"

class QWidget;

namespace modules::datalog {

// The data-logging programs' PanelMaker; `part` is a DataLogging, `window` the ModuleWindow.
void addDataLoggingControls(framework::ModelFamilyPart& part, QWidget* window);

}  // namespace modules::datalog
