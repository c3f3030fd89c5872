// Nimbrel200: the display module of one Nimbrel 200 instrument, started by the hub with
// "Nimbrel 200 #<serial>".

#include <QApplication>

#include "modules/datalog/core/profiles.h"
#include "modules/datalog/ui/data_logging_window.h"
#include "modules/framework/ui/run_module.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  return modules::framework::runModule(modules::datalog::nimbrel200Profile(VANTOR_FILE_VERSION),
                                       modules::datalog::addDataLoggingControls,
                                       std::vector<std::string>(argv + 1, argv + argc));
}
