// Zephor: the display module of one Zephor instrument, started by the hub with
// "Zephor #<serial>".

#include "modules/datalog/core/profiles.h"
#include "modules/datalog/ui/data_logging_window.h"
#include "modules/framework/ui/run_module.h"

int main(int argc, char** argv) {
  return modules::framework::runModule(modules::datalog::zephorProfile(VANTOR_FILE_VERSION),
                                       modules::datalog::addDataLoggingControls, argc, argv);
}
