// Ostrel: the display module of one Ostrel Adapter instrument, started by the hub with
// "Ostrel Adapter #<serial>".

#include "modules/countrate/core/profiles.h"
#include "modules/countrate/ui/count_window.h"
#include "modules/framework/ui/run_module.h"

int main(int argc, char** argv) {
  return modules::framework::runModule(modules::countrate::ostrelProfile(VANTOR_FILE_VERSION),
                                       modules::countrate::addOstrelPanels, argc, argv);
}
