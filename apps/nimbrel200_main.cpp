// Nimbrel200: the display module of one Nimbrel 200 instrument, started by the hub with
// "Nimbrel 200 #<serial>".

#include "modules/datalog/core/profiles.h"
#include "modules/datalog/ui/data_logging_window.h"
#include "modules/framework/ui/run_module.h"

int main(int argc, char** argv) {
  return modules::framework::runModule(modules::datalog::nimbrel200Profile(VANTOR_FILE_VERSION),
                                       modules::datalog::addDataLoggingControls, argc, argv);
}
