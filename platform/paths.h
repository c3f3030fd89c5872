#pragma once
// Where things live on Linux.

#include <filesystem>

#include "platform/status.h"

namespace platform {

// <documents>/Vantor USB Data/, created (one level) when missing. Documents follows
// xdg-user-dirs ($XDG_CONFIG_HOME/user-dirs.dirs), default ~/Documents.
Status dataFolder(std::filesystem::path& out);
// $XDG_CONFIG_HOME/vantor-usb (default ~/.config/vantor-usb), created when missing.
Status configFolder(std::filesystem::path& out);
// The folder of the running program file.
std::filesystem::path programFolder();
// Read-only files installed with the programs (<prefix>/share/vantor-usb), found relative
// to the program folder (<prefix>/lib/vantor-usb); in a build tree, the build's share/.
std::filesystem::path installedDataFolder();

}  // namespace platform
