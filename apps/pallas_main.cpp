// Pallas: the display module of one Pallas USB instrument, started by the hub with
// "Pallas #<serial>".

#include "modules/countrate/core/profiles.h"
#include "modules/countrate/ui/cal_panel.h"
#include "modules/framework/ui/run_module.h"

int main(int argc, char** argv) {
  return modules::framework::runModule(modules::countrate::pallasProfile(VANTOR_FILE_VERSION),
                                       modules::countrate::addCalPanel, argc, argv);
}
