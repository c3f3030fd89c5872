#pragma once
// Command-line requests every program answers the same way.

#include <string>
#include <vector>

namespace platform {

// True when an argument asks for the help or the version (-h, -?, --help, --help-all, -v,
// --version). A program answers these before it opens a display, so that they work in a
// terminal without one.
bool asksForHelpOrVersion(const std::vector<std::string>& arguments);

}  // namespace platform
