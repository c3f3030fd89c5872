/*
 * Builds one module's parts in member order: the meter beeps through the application, the window
 * shows module and meter, and the family's instrument is made last, from them.
 */
#include "modules/framework/assembly.h"

#include <QApplication>

namespace modules::framework {

ModuleAssembly::ModuleAssembly(const Profile& profile, HubLink& hub, Clock& clock, platform::Dialogs& dialogs)
    : module_(profile, hub, clock, dialogs),
      meter_([] { QApplication::beep(); }),
      window_(module_, meter_),
      instrument_(profile.makeInstrument({module_, dialogs, &window_})) {
  module_.setInstrument(instrument_.get());
  module_.attach(Stage::Meter, meter_);
}

// The module outlives instrument_, which is destroyed before it, so the module's pointer is
// cleared first.
ModuleAssembly::~ModuleAssembly() { module_.setInstrument(nullptr); }

}  // namespace modules::framework
