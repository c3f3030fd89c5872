// Halden4: the display module of one Halden 4 USB instrument, started by the hub with
// "Halden 4 #<serial>".

#include "modules/countrate/core/profiles.h"
#include "modules/countrate/ui/cal_panel.h"
#include "modules/framework/ui/run_module.h"

int main(int argc, char** argv) {
  return modules::framework::runModule(modules::countrate::halden4Profile(VANTOR_FILE_VERSION),
                                       modules::countrate::addCalPanel, argc, argv);
}
