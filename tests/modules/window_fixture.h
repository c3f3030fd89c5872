#pragma once
// One module program's windows offscreen: a profile's assembly on the fakes, its main window
// shown under a caption, and its controls found by object name.

#include <gtest/gtest.h>

#include <string>

#include "modules/framework/ui/module_assembly.h"
#include "tests/modules/module_fakes.h"

namespace module_testing {

struct ModuleWindowFixture {
  ModuleWindowFixture(modules::framework::Profile p, const modules::framework::PanelMaker& panels,
                      const std::string& caption)
      : profile(std::move(p)), assembly(profile, panels, hub, clock, dialogs) {
    assembly.window().setCaption(caption);
    assembly.window().show();
  }

  template <typename W>
  W* find(const char* name) {
    W* w = assembly.window().findChild<W*>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }

  modules::framework::Profile profile;
  FakeHub hub;
  FakeClock clock;
  RecordingDialogs dialogs;
  modules::framework::ModuleAssembly assembly;
};

}  // namespace module_testing
