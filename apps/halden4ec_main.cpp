// Halden4EC: the display module of one Halden 4EC USB instrument, started by the hub with
// "Halden 4EC #<serial>".

#include "modules/countrate/core/profiles.h"
#include "modules/countrate/ui/cal_panel.h"
#include "modules/framework/ui/run_module.h"

int main(int argc, char** argv) {
  return modules::framework::runModule(modules::countrate::halden4ecProfile(VANTOR_FILE_VERSION),
                                       modules::countrate::addCalPanel, argc, argv);
}
