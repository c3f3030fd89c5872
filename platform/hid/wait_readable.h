#pragma once
// Waiting for a device descriptor to become readable, shared by the hidraw and the
// simulated-bus backends so that both keep a time-out apart from a departed device.

#include <string>

#include "platform/status.h"

namespace platform::hid {

// Success when `fd` has data. Fault::Timeout when nothing came within timeoutMs (0: just
// look). Fault::DeviceGone as soon as the descriptor reports a hang-up, an error or that it
// is invalid, even if data is still queued: a departed device's leftovers are not wanted.
// `what` names the device in the failure.
Status waitReadable(int fd, int timeoutMs, const std::string& what);

}  // namespace platform::hid
