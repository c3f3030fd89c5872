#pragma once
// The simulated instrument bus folder, shared by the simulator and the hub.

#include <string>

#include "platform/status.h"

namespace platform::hid {

// Creates the folder (mode 0700) if it is missing. Any process that can write into it can
// pose as an instrument, so a folder owned by another user or writable by group or others
// is refused with Fault::Insecure.
Status prepareBusFolder(const std::string& dir);

}  // namespace platform::hid
