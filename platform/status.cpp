/*
 * Maps operating-system error numbers onto the platform's Fault kinds and turns a Status into one
 * sentence for the user. fromErrno sorts related errno values into one kind each and keeps the
 * caller's `what` as the detail. describe then puts that detail after the kind's own wording.
 */
#include "platform/status.h"

#include <cerrno>
#include <cstring>

namespace platform {

// Reads errno when called, so it has to follow the failing system call directly, before any other
// call can set errno again.
Status Status::fromErrno(std::string what) { return fromErrno(errno, std::move(what)); }

Status Status::fromErrno(int err, std::string what) {
  switch (err) {
    case EACCES:
    case EPERM:
      return fail(Fault::NoAccess, std::move(what));
    case ENOENT:
    case ENOTDIR:
      return fail(Fault::NotFound, std::move(what));
    case ENODEV:
    case ENXIO:
    case ESHUTDOWN:
      return fail(Fault::DeviceGone, std::move(what));
    case EPIPE:
    case ECONNRESET:
    case ECONNREFUSED:
      return fail(Fault::PeerGone, std::move(what));
    case ETIMEDOUT:
      return fail(Fault::Timeout, std::move(what));
    case EMSGSIZE:
      return fail(Fault::TooLarge, std::move(what));
    default:
      // Only this catch-all adds strerror's text, because "System error" by itself names no cause;
      // a `what` of "/dev/x" becomes "/dev/x: " followed by that text.
      return fail(Fault::System, what + ": " + std::strerror(err));
  }
}

std::string describe(const Status& s) {
  const std::string& d = s.detail;
  // An empty detail gives the bare sentence; "Not found" with detail "/tmp/a" gives "Not found:
  // /tmp/a".
  auto with = [&](const char* text) { return d.empty() ? std::string(text) : std::string(text) + ": " + d; };
  switch (s.fault) {
    case Fault::None: return "OK";
    case Fault::Timeout: return with("No answer in time");
    case Fault::NoAccess:
      return with("Permission denied") +
             " (for instruments, install the udev rule 70-vantor-usb.rules and plug the instrument in again)";
    case Fault::DeviceGone: return with("The instrument was disconnected");
    case Fault::PeerGone: return with("The other program closed the connection");
    case Fault::NotFound: return with("Not found");
    case Fault::Protocol: return with("Unexpected data from the other side");
    case Fault::BadData: return with("Invalid data");
    case Fault::TooLarge: return with("Too large");
    case Fault::Insecure: return with("Refusing a folder that other users could change");
    case Fault::Busy: return with("Already in use");
    case Fault::System: return with("System error");
  }
  // Reached only for a value outside the enumerators; the detail alone is returned.
  return d;
}

}  // namespace platform
