#pragma once
// The objects of one module, wired together: its behaviour, meter, main window and the
// model family's part. The program adds the link, the timer and the event loop; tests use
// it with fakes behind the seams.

#include <memory>

#include "modules/framework/meter_panel.h"
#include "modules/framework/module.h"
#include "modules/framework/module_window.h"

namespace modules::framework {

class ModuleAssembly {
 public:
  ModuleAssembly(const Profile& profile, HubLink& hub, Clock& clock, platform::Dialogs& dialogs);
  ~ModuleAssembly();

  Module& module() { return module_; }
  MeterPanel& meter() { return meter_; }
  ModuleWindow& window() { return window_; }
  Instrument& instrument() { return *instrument_; }

 private:
  Module module_;
  MeterPanel meter_;
  ModuleWindow window_;
  std::unique_ptr<Instrument> instrument_;
};

}  // namespace modules::framework
