#include "platform/hid/wait_readable.h"

#include <poll.h>

#include <cerrno>
#include <chrono>

namespace platform::hid {

Status waitReadable(int fd, int timeoutMs, const std::string& what) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd p{fd, POLLIN, 0};
    const int n = ::poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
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
