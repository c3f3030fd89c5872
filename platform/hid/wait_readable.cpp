#include "platform/hid/wait_readable.h"

#include <poll.h>

#include <cerrno>

#include "platform/deadline.h"

namespace platform::hid {

Status waitReadable(int fd, int timeoutMs, const std::string& what) {
  const Deadline deadline(timeoutMs);
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    const int n = ::poll(&p, 1, deadline.remainingMs());
    if (n < 0) {
      if (errno == EINTR) continue;  // a signal is no reason to give up; the deadline still holds
      return Status::fromErrno(what);
    }
    if (n == 0) return Status::fail(Fault::Timeout, what);
    if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) return Status::fail(Fault::DeviceGone, what);
    return Status::success();
  }
}

}  // namespace platform::hid
