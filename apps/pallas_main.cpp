// Pallas: the display module of one Pallas USB instrument, started by the hub with
// "Pallas #<serial>".

#include <QApplication>

#include "modules/countrate/core/profiles.h"
#include "modules/countrate/ui/cal_panel.h"
#include "modules/framework/ui/run_module.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  return modules::framework::runModule(modules::countrate::pallasProfile(VANTOR_FILE_VERSION),
                                       modules::countrate::addCalPanel,
                                       std::vector<std::string>(argv + 1, argv + argc));
}
