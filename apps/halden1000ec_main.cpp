// Halden1000EC: the display module of one Halden 1000 EC instrument, started by the hub with
// "Halden 1000 EC #<serial>".

#include "modules/datalog/core/profiles.h"
#include "modules/datalog/ui/data_logging_window.h"
#include "modules/framework/ui/run_module.h"

int main(int argc, char** argv) {
  return modules::framework::runModule(modules::datalog::halden1000ecProfile(VANTOR_FILE_VERSION),
                                       modules::datalog::addDataLoggingControls, argc, argv);
}
