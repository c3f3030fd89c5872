#pragma once
// A module program from start to end: the caption check, the link, the window, the
// one-second watchdog timer and the event loop.

#include <string>
#include <vector>

#include "modules/framework/core/profile.h"
#include "modules/framework/ui/module_assembly.h"

namespace modules::framework {

// Needs a QApplication. `arguments` are the command-line arguments after the program name.
// Returns the program's exit code: 0 at once when the caption is not the profile's, after
// answering --help or --version when they were asked for.
int runModule(const Profile& profile, const PanelMaker& makePanel, const std::vector<std::string>& arguments);

// A module program's whole main(): makes the QApplication itself, so that --help and
// --version are answered before a display is opened.
int runModule(const Profile& profile, const PanelMaker& makePanel, int argc, char** argv);

}  // namespace modules::framework
