#pragma once
// The one list of failure kinds the platform layer reports, and the one place that turns
// them into words for the user.

#include <string>

namespace platform {

enum class Fault {
  None,
  Timeout,      // the other side did not answer in time
  NoAccess,     // permission denied: a device node, a folder, a socket
  DeviceGone,   // the instrument was unplugged while in use
  PeerGone,     // the program at the other end of a link connection went away
  NotFound,     // no such window, device, file or folder
  Protocol,     // the other side broke the wire format
  BadData,      // input that cannot be what it claims to be
  TooLarge,     // a payload over its limit
  Insecure,     // a folder others could tamper with
  Busy,         // held by someone else (the single-instance lock)
  System,       // any other operating-system error; the detail carries errno's text
};

struct Status {
  Fault fault = Fault::None;
  std::string detail;  // what failed: a path, a device name, a number

  bool ok() const { return fault == Fault::None; }
  explicit operator bool() const { return ok(); }

  static Status success() { return {}; }
  static Status fail(Fault f, std::string what = {}) { return {f, std::move(what)}; }
  // The current errno as a Status about `what` (EACCES becomes NoAccess, ENOENT NotFound, ...).
  static Status fromErrno(std::string what);
  static Status fromErrno(int err, std::string what);
};

// A sentence for the user: "Permission denied: /dev/hidraw3 (...udev rule...)".
std::string describe(const Status& s);

}  // namespace platform
