#pragma once
// A module program from start to end: the caption check, the link, the window, the
// one-second watchdog timer and the event loop.

#include <string>
#include <vector>

#include "modules/framework/core/profile.h"
#include "modules/framework/ui/module_assembly.h"

namespace modules::framework {

// Needs a QApplication. `arguments` are the command-line arguments after the program name.
// Returns the program's exit code: 0 at once when the caption is not the profile's.
int runModule(const Profile& profile, const PanelMaker& makePanel, const std::vector<std::string>& arguments);

}  // namespace modules::framework
